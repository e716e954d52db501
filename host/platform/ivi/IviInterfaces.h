/*
 * Declares the abstract COM interfaces as macro tables, each expanded into a struct of pure
 * virtual methods, an IID and a count of its own rows. A driver object is the entry point:
 * IIviDigitizer and IIviScope extend IIviDriver, and their getters lead to collections, whose
 * get_Item turns a name into one channel, source or measurement object. IIviLxiSync is a separate
 * root on IUnknown. Every member returns an HRESULT, so results travel through pointer parameters.
 * A table must be defined before the HALQ_IVI_INTERFACE line that uses it, and a base interface
 * before the interfaces derived from it.
 */
#pragma once

// The IVI class interfaces the driver object and its repeated-capability objects implement: the
// five inherent interfaces and every IviLxiSync, IviDigitizer and IviScope interface, with their
// published identifiers. They derive from IUnknown (none is a dispatch interface), and a member's
// position in its table is its slot in the binary layout, so the rows keep the published order.
//
// Each interface is one table, HALQ_IVI_<Interface>(M), with one M(member, (parameters), (arguments))
// row per member: the declaration, then the parameter names alone, which a wrapper forwarding the
// call needs and the preprocessor cannot split out of "BSTR* val". HALQ_IVI_INTERFACE turns the
// table into the pure-virtual struct. Code that needs one thing per member (entry wrappers, traces,
// counts) expands the same table with a macro of its own.
//
// Enumeration parameters are 32-bit integers: the IVI classes' enumerations are passed as
// their numbers, and the driver maps and checks them where it uses them.

#include <string_view>

#include "platform/com/Unknown.h"

// An incomplete type is enough because the tables use it only as SAFEARRAY**, in the waveform
// members. Code that creates an array or reads its elements needs the full definition, and the tag
// must stay a struct at global scope to name the same type.
struct SAFEARRAY;

// A plain alias of LONG, so the compiler accepts any integer here and cannot tell it from the
// other enumeration aliases. It appears in Configure, get_Detection and put_Detection of
// IIviLxiSyncArmSource, and changing its width would change the binary signature of all three.
typedef LONG IviLxiSyncArmSourceDetectionEnum;
// The same type as the arm-source alias above, so passing an arm detection value to a trigger
// source compiles without a warning. Only the spelling in IIviLxiSyncTriggerSource shows which set
// of numbers is meant.
typedef LONG IviLxiSyncTriggerSourceDetectionEnum;
// First parameter of IIviLxiSyncEvent's Configure, yet its get/put pair comes last in that table.
// Parameter order and row order are independent, and both belong to the binary contract.
typedef LONG IviLxiSyncEventDriveModeEnum;
// Used for the Slope of IIviLxiSyncEvent. The digitizer and scope tables write their own Slope
// parameters as bare LONG, which is the same type to the compiler and in the call.
typedef LONG IviLxiSyncSourceSlopeEnum;
// Used only for the Coupling of IIviDigitizerChannel. The trigger and arm sources also have a
// Coupling, but declare it as LONG, so a value copied between them is not checked by the type
// system.
typedef LONG IviDigitizerVerticalCouplingEnum;

// The parameters argument arrives with its own parentheses, which keep its commas from splitting
// the macro call and let it be pasted straight after the name: the row for get_Count becomes
// "virtual HRESULT get_Count (LONG* val) = 0;". The arguments column is ignored here. Each row
// adds one slot to the virtual table, so moving or deleting a row shifts the slots after it and
// breaks callers built against the old order.
#define HALQ_IVI_DECLARE_MEMBER(member, parameters, arguments) virtual HRESULT member parameters = 0;
// Each row contributes "+1" to an expression that starts with 0, so a table of three rows gives 0
// +1 +1 +1 = 3 at compile time. The leading 0 keeps the expression valid for a table without rows.
// All three columns are ignored, but the macro must still accept them.
#define HALQ_IVI_COUNT_MEMBER(member, parameters, arguments) +1

// kOwnMembers counts the interface's own rows (not those of its base).
#define HALQ_IVI_INTERFACE(Interface, Base, iid)                                \
    struct Interface : Base {                                                   \
        static constexpr IID kIid = platform::MakeGuid(iid);                    \
        static constexpr int kOwnMembers = 0 HALQ_IVI_##Interface(HALQ_IVI_COUNT_MEMBER); \
        HALQ_IVI_##Interface(HALQ_IVI_DECLARE_MEMBER)                           \
    protected:                                                                  \
        ~Interface() = default;                                                 \
    };                                                                          \
    inline constexpr IID IID_##Interface = Interface::kIid;

// Counting slots from zero, IUnknown takes 0 to 2 and the three getters here take 3 to 5.
// IIviDriverIdentity derives from this interface, so a row added here would also move every row of
// that one.
struct IIviComponentIdentity;
// Derives from IIviComponentIdentity, so its eight rows start at slot 6 and end at 13. kOwnMembers
// is 8, not 11: code that must cover the whole identity object has to expand the base's table too.
struct IIviDriverIdentity;
// Reached through IIviDriver's get_DriverOperation. Six flags have a get/put pair, while the
// logical name, resource descriptor and driver setup have a getter only, so this interface offers
// no way to change them. The two GetNext members return one text for each call.
struct IIviDriverOperation;
// LockObject and UnlockObject are separate calls with no scope object, so a caller has to pair
// them on every path, error paths included. SelfTest and ErrorQuery give their outcome in two
// out-parameters, a number and a text, apart from the HRESULT of the call itself.
struct IIviDriverUtility;
// The base of both IIviDigitizer and IIviScope. Its six rows take slots 3 to 8, so the rows of
// each derived interface begin at slot 9, and a row added here would shift both. Initialize and
// Close are the session calls, and get_Initialized lets a client ask for the state between them.
struct IIviDriver;
// Configure takes five values in one call, and each of them also has its own get/put pair. Enabled
// is the first parameter of Configure but the last pair in the table, at slots 12 and 13. The time
// is split into two doubles, TimeSeconds and TimeFraction.
struct IIviLxiSyncArmAlarm;
// A collection keyed by name: get_Item takes a BSTR, while get_Name takes a LONG index and gives
// the name, so a client enumerates with get_Count, then get_Name, then get_Item. DisableAll is at
// slot 3 and Add at 4, the reverse of IIviLxiSyncTriggerAlarms.
struct IIviLxiSyncArmAlarms;
// Filter is at slots 8 and 9 and EventId at 10 and 11. IIviLxiSyncTriggerSource has those two
// pairs the other way round, and as all four members pass a BSTR, a table copied from one to the
// other would compile and read the wrong property.
struct IIviLxiSyncArmSource;
// Beyond the members of a named collection, it has the get/put pair OrEnabled, a setting of the
// collection as a whole and not of one source. The pair follows get_Name, at slots 10 and 11.
struct IIviLxiSyncArmSources;
// Groups the arm side of IIviLxiSync: get_Sources and get_Alarms give the two collections, while
// ArmCount and Delay are set here. The delay therefore belongs to the whole arm; on the trigger
// side it is a property of each source.
struct IIviLxiSyncArm;
// Configure takes four values and has no Enabled parameter, unlike the arm alarm, so enabling goes
// through put_Enabled. The pairs also run in another order, with Period at slot 4 where the arm
// alarm has TimeSeconds; both are doubles, so the compiler would not notice a swap.
struct IIviLxiSyncTriggerAlarm;
// Add comes first, at slot 3, and DisableAll second. Remove, the remove-all member, get_Count,
// get_Item and get_Name then hold the same slots, 5 to 9, as in IIviLxiSyncArmAlarms.
struct IIviLxiSyncTriggerAlarms;
// Configure takes the delay and the detection. EventId and Filter have no place in that call and
// are set only through their own put members, at slots 9 and 11. There is no Enabled member here.
struct IIviLxiSyncTriggerSource;
// Six rows, with neither DisableAll nor OrEnabled, so get_Count is at slot 6 and get_Item at 7,
// one lower than in IIviLxiSyncArmSources. The active source is chosen by name with
// put_TriggerSource on IIviLxiSyncTrigger.
struct IIviLxiSyncTriggerSources;
// get_Alarms is the fourth row, at slot 6, before the TriggerSource pair; in IIviLxiSyncArm the
// matching getter is the last row, at slot 8. TriggerSource passes a name as a BSTR, not a pointer
// to a source object.
struct IIviLxiSyncTrigger;
// Configure sets the same four properties that the get/put pairs expose one at a time. Its
// parameters start with DriveMode, but the pairs start with Source at slot 4 and leave DriveMode
// for last, at slots 10 and 11.
struct IIviLxiSyncEvent;
// A named collection that also carries WiredOrBiasMode at slots 10 and 11. The mode is a LONG that
// applies to the collection, so it is not found on a single IIviLxiSyncEvent.
struct IIviLxiSyncEvents;
// GetNextEntry returns one text for each call and takes no index, so a reader cannot ask for a
// given entry again through this interface. get_EntryCount gives the number to plan for, and Clear
// and the Enabled pair control the log itself.
struct IIviLxiSyncEventLog;
// GetSystemTime returns the time in two doubles. A double holds about 16 significant digits, so
// seconds and fraction in one value would lose the finest digits; adding the two parts together
// gives that precision away. The other two members are read-only flags.
struct IIviLxiSyncTime;
// The root of the LXI part, with five getters at slots 3 to 7. It derives from IUnknown and not
// from IIviDriver, and no table returns a pointer to it, so a client that holds a driver interface
// gets it by asking QueryInterface for its IID.
struct IIviLxiSync;
// Configure takes the minimum before the maximum, but the pairs list MaxFrequency first, at slots
// 4 and 5. All these values are doubles, so exchanged arguments compile. Bypass is left out of
// Configure and has its own pair.
struct IIviDigitizerChannelFilter;
// The four Read members put a time limit in milliseconds in front of the parameters of the
// matching Fetch member. The integer forms end with ScaleFactor and ScaleOffset, which the Real64
// forms lack. The formats run Real64, Int8, Int16, Int32 for Fetch but Int16, Int32, Int8, Real64
// for Read, so a slot cannot be worked out from one order for both.
struct IIviDigitizerChannelMeasurement;
// Obtained from a channel's get_Downconversion. Configure sets Enabled and CenterFrequency in one
// call, while IQInterleaved has to be set apart through put_IQInterleaved.
struct IIviDigitizerChannelDownconversion;
// Fetches several records in one call: four LONGLONG inputs select the records and the points, and
// the actual points, first valid point and start times come back as arrays. XIncrement and, in the
// integer forms, the scale values are single numbers shared by all records. There are four Fetch
// rows and no Read rows, so the acquisition is started elsewhere.
struct IIviDigitizerChannelMultiRecordMeasurement;
// The hub for one channel, with 22 rows. Besides its plain properties it gives four sub-objects:
// the filter at slot 12, the measurement at 16, the downconversion at 19 and the multi-record
// measurement at 24. The two channel lists are passed as one BSTR each, and the temperature can
// only be read.
struct IIviDigitizerChannel;
// Configure takes a level as well as a slope, but only the slope has a pair here. The level is
// read back through get_Level of the IIviDigitizerTriggerSource that owns this object, so an
// implementation needs access to its source.
struct IIviDigitizerTriggerEdge;
// Width comes before Condition, at slots 4 and 5 against 6 and 7. One is a double and the other a
// LONG, so a caller using the arm table's order for this interface would pass a pointer to the
// wrong size of value.
struct IIviDigitizerTriggerGlitch;
// Configure takes the low threshold before the high one, yet the high pair comes first in the
// table, at slots 6 and 7. There is no level parameter, because the two thresholds take its place.
struct IIviDigitizerTriggerRunt;
// The pairs run Polarity, Event, LineNumber, SignalFormat, and all are LONG, so neither the
// compiler nor the call itself would reveal a wrong order. LineNumber is not a parameter of
// Configure and has to be set with its own put member.
struct IIviDigitizerTriggerTV;
// Of the five values Configure takes, Level has no pair here and is read from the owning source.
// Polarity is at slots 4 and 5 and Condition at 6 and 7; the arm version has them exchanged.
struct IIviDigitizerTriggerWidth;
// Takes two thresholds and a condition, with no level and no polarity. Its rows have the same
// order and signatures as IIviDigitizerArmWindow, but the two have separate IIDs and are unrelated
// types.
struct IIviDigitizerTriggerWindow;
// Holds what the trigger types share, namely coupling, hysteresis, level and type, and gives one
// sub-object for each of six kinds at slots 11 to 16. put_Type takes the kind as a number, while
// the details of a kind are set on its sub-object.
struct IIviDigitizerTriggerSource;
// The arm-side twin of IIviDigitizerTriggerEdge, with the same three rows. It is a separate type
// with its own IID, so a pointer to one does not convert to the other even though the layouts
// match.
struct IIviDigitizerArmEdge;
// Condition comes first, at slots 4 and 5, and Width second, at 6 and 7, the reverse of the
// trigger version. Keep this table apart from that one; a shared table would put the wrong member
// in four slots.
struct IIviDigitizerArmGlitch;
// Has the same seven rows in the same order as the trigger runt: Configure, then the polarity,
// high threshold and low threshold pairs. Only the names and the IID differ.
struct IIviDigitizerArmRunt;
// Event is at slot 4, LineNumber at 6 and Polarity at 8, where the trigger version has Polarity,
// Event and LineNumber. SignalFormat is at slot 10 in both. Every value is a LONG, so a mix-up
// would show only as wrong settings.
struct IIviDigitizerArmTV;
// Condition precedes Polarity here, at slots 4 and 6 for the getters. The threshold pairs, high
// before low, occupy slots 8 to 11 as in the trigger version.
struct IIviDigitizerArmWidth;
// Like the trigger window, it has no Level pair, since its Configure is given both thresholds.
// IIviDigitizerArmSource returns it from its last row, at slot 16.
struct IIviDigitizerArmWindow;
// Has the same 14 rows as IIviDigitizerTriggerSource, but its six sub-object getters return the
// Arm types. Three of those, glitch, TV and width, order their rows differently from the trigger
// types, so a cast between the families is not harmless.
struct IIviDigitizerArmSource;
// The four answers are LONG and not VARIANT_BOOL, in spite of the Is names. An implementation must
// therefore write a full 32 bits, and a caller should not compare the result with VARIANT_TRUE,
// which is -1.
struct IIviDigitizerAcquisitionStatus;
// Carries the acquisition's control and settings in 21 rows: Initiate, Abort and a wait with a
// time limit in milliseconds come first, and get_Status at slot 21 gives the status object. Record
// counts and sizes are LONGLONG, so they must not be narrowed to LONG on the way through.
// ConfigureAcquisition sets the record count, record size and sample rate in one call.
struct IIviDigitizerAcquisition;
// Passes its sources as one BSTR list joined by an operator number. That parameter is named
// Operator with a capital letter; in lower case it would be a C++ keyword and the table would not
// compile.
struct IIviDigitizerMultiTrigger;
// A read-only collection with three rows: get_Count at slot 3, get_Item at 4 and get_Name at 5.
// Unlike the LXI collections it has no Add or Remove, so clients cannot change its set of sources
// through this interface.
struct IIviDigitizerTriggerSources;
// Selects the source by name through ActiveSource and gives the source objects through
// get_Sources. Hold-off, delay, modifier and pretrigger samples are set here, once for the
// trigger, and not on each source. PretriggerSamples is a LONGLONG, like the record sizes it
// relates to.
struct IIviDigitizerTrigger;
// Has the same five rows as IIviDigitizerMultiTrigger under another IID. IIviDigitizerArm returns
// it from get_MultiArm, at slot 8.
struct IIviDigitizerMultiArm;
// Has the same three rows as the trigger source collection, but get_Item gives an
// IIviDigitizerArmSource. A client goes from an index to an object in two steps, get_Name and then
// get_Item.
struct IIviDigitizerArmSources;
// Close to IIviDigitizerTrigger but without a modifier, pretrigger samples or hold-off, and with a
// Count pair that can be written. That Count is a setting of the arm; the number of sources is
// get_Count on the collection from get_Sources.
struct IIviDigitizerArm;
// Puts get_Count before get_Item, at slots 3 and 4. IIviScopeChannels has these two exchanged, so
// the two channel collections cannot share one table even though their members have the same
// names.
struct IIviDigitizerChannels;
// A single row with no parameters, so kOwnMembers is 1 and the HRESULT is the only result a caller
// gets from SelfCalibrate.
struct IIviDigitizerCalibration;
// Units can be changed, so a reading from get_BoardTemperature has a meaning only together with
// the units in force. The units are a LONG, and the temperature is a read-only double.
struct IIviDigitizerTemperature;
// Configure takes a source number and a frequency. The frequency's own pair is called
// ExternalFrequency, at slots 6 and 7, and OutputEnabled is set apart from Configure.
struct IIviDigitizerReferenceOscillator;
// Extends the reference oscillator's pattern with a divider. ExternalDivider is the third
// parameter of Configure but the last pair, at slots 10 and 11, after OutputEnabled, so the first
// seven rows match the other table.
struct IIviDigitizerSampleClock;
// The digitizer's root. It derives from IIviDriver, so one pointer serves both Initialize and
// Close and the eight getters at slots 9 to 16. kOwnMembers is 8 and leaves out the six inherited
// rows.
struct IIviDigitizer;
// Three Fetch rows followed by their three Read versions, which add a time limit. The limit is the
// first parameter of ReadWaveform and ReadWaveformMinMax but the second of
// ReadWaveformMeasurement, after MeasFunction; both are LONG there, so exchanged arguments
// compile. Starting and stopping is done on the IIviScopeMeasurements collection.
struct IIviScopeMeasurement;
// Two configure calls divide the settings: Configure takes range, offset, coupling, probe
// attenuation and enabled, and ConfigureCharacteristics takes impedance and maximum frequency. All
// seven also have pairs, while ProbeSense can only be read.
struct IIviScopeChannel;
// ConfigureRecord's three inputs have pairs under slightly different names, for example MinNumPts
// and NumberOfPointsMin. Record length, sample mode and sample rate have a getter only, so a
// client reads back what resulted and cannot set them here. Counts are LONG, not the LONGLONG of
// the digitizer.
struct IIviScopeAcquisition;
// Both the collection of measurements and the control of the acquisition, since Initiate, Abort,
// AutoSetup and Status act on all of them together. Status has no get_ prefix although it returns
// a value. IsWaveformElementInvalid takes one element at a time, so a client asks it about a point
// before using that point.
struct IIviScopeMeasurements;
// get_Item is at slot 3 and get_Count at 4, as in IIviScopeMeasurements and unlike the digitizer
// and LXI collections, which put get_Count first.
struct IIviScopeChannels;
// Configure takes low, mid and high in rising order, but the pairs run High, Low, Mid. All are
// doubles, so calling by position with the wrong order would exchange levels without any error.
struct IIviScopeReferenceLevel;
// Just the Slope pair and no Configure. As in the other scope trigger interfaces, put comes before
// get: put_Slope is at slot 3 and get_Slope at 4, the opposite of the digitizer's pairs.
struct IIviScopeTriggerAcLine;
// Unlike the digitizer's edge trigger, Configure also takes the source name. Neither the source
// nor the level has a pair here; both are properties of IIviScopeTrigger, so this call changes
// state that the parent reports.
struct IIviScopeTriggerEdge;
// The names condition and polarity are in lower case in this table. C++ compares names by case, so
// an implementation that writes put_Condition would not override the pure virtual member and its
// class would stay abstract.
struct IIviScopeTriggerGlitch;
// The high threshold's pair comes before the low one, at slots 6 and 7, put first.
// IIviScopeTriggerWidth has the low threshold first, so the order cannot be carried over between
// the two.
struct IIviScopeTriggerRunt;
// The type is spelled Tv, while the member of IIviScopeTrigger that returns it is get_TV; the
// digitizer spells both TV. LineNumber, the first pair, is the one property that Configure does
// not take.
struct IIviScopeTriggerTv;
// Its threshold pairs put low before high, at slots 8 and 10 for the put members, where the
// digitizer's width interfaces put high first. Configure takes six values, of which Source and
// Level have their pairs on IIviScopeTrigger.
struct IIviScopeTriggerWidth;
// Holds the settings common to all trigger types and gives six type objects at slots 18 to 23.
// There is no collection of sources as in the digitizer: one source, named by a BSTR, and one
// level apply to the trigger as a whole. Pairs put the put member first.
struct IIviScopeTrigger;
// The scope's root on IIviDriver, with five getters at slots 9 to 13. An object that implements
// both this and IIviDigitizer inherits IIviDriver twice, so converting it to IIviDriver or
// IUnknown must name the path, or the compiler calls it ambiguous.
struct IIviScope;

// Inherent interfaces

#define HALQ_IVI_IIviComponentIdentity(M) \
    M(get_Description, (BSTR* val), (val)) \
    M(get_Revision, (BSTR* val), (val)) \
    M(get_Vendor, (BSTR* val), (val))
// The first argument is pasted onto the table prefix, so its spelling must match the table macro's
// name. This line yields the struct, kOwnMembers = 3 and the constant IID_IIviComponentIdentity.
// The struct's destructor is protected and not virtual: it takes no slot in the COM layout, and
// deleting an object through the interface pointer does not compile, which leaves Release as the
// way to give it up. The macro ends with its own semicolon, so none follows here.
HALQ_IVI_INTERFACE(IIviComponentIdentity, IUnknown, "47ED5185-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDriverIdentity(M) \
    M(get_InstrumentManufacturer, (BSTR* val), (val)) \
    M(get_InstrumentModel, (BSTR* val), (val)) \
    M(get_InstrumentFirmwareRevision, (BSTR* val), (val)) \
    M(get_Identifier, (BSTR* val), (val)) \
    M(get_SupportedInstrumentModels, (BSTR* val), (val)) \
    M(get_SpecificationMajorVersion, (LONG* val), (val)) \
    M(get_SpecificationMinorVersion, (LONG* val), (val)) \
    M(get_GroupCapabilities, (BSTR* val), (val))
HALQ_IVI_INTERFACE(IIviDriverIdentity, IIviComponentIdentity, "47ED5186-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDriverOperation(M) \
    M(get_LogicalName, (BSTR* val), (val)) \
    M(get_IoResourceDescriptor, (BSTR* val), (val)) \
    M(get_Cache, (VARIANT_BOOL* val), (val)) \
    M(put_Cache, (VARIANT_BOOL val), (val)) \
    M(get_InterchangeCheck, (VARIANT_BOOL* val), (val)) \
    M(put_InterchangeCheck, (VARIANT_BOOL val), (val)) \
    M(get_QueryInstrumentStatus, (VARIANT_BOOL* val), (val)) \
    M(put_QueryInstrumentStatus, (VARIANT_BOOL val), (val)) \
    M(get_RangeCheck, (VARIANT_BOOL* val), (val)) \
    M(put_RangeCheck, (VARIANT_BOOL val), (val)) \
    M(get_RecordCoercions, (VARIANT_BOOL* val), (val)) \
    M(put_RecordCoercions, (VARIANT_BOOL val), (val)) \
    M(get_Simulate, (VARIANT_BOOL* val), (val)) \
    M(put_Simulate, (VARIANT_BOOL val), (val)) \
    M(get_DriverSetup, (BSTR* val), (val)) \
    M(InvalidateAllAttributes, (), ()) \
    M(ClearInterchangeWarnings, (), ()) \
    M(GetNextInterchangeWarning, (BSTR* val), (val)) \
    M(ResetInterchangeCheck, (), ()) \
    M(GetNextCoercionRecord, (BSTR* val), (val))
HALQ_IVI_INTERFACE(IIviDriverOperation, IUnknown, "47ED5188-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDriverUtility(M) \
    M(Reset, (), ()) \
    M(ResetWithDefaults, (), ()) \
    M(Disable, (), ()) \
    M(SelfTest, (LONG* TestResult, BSTR* TestMessage), (TestResult, TestMessage)) \
    M(ErrorQuery, (LONG* ErrorCode, BSTR* ErrorMessage), (ErrorCode, ErrorMessage)) \
    M(LockObject, (), ()) \
    M(UnlockObject, (), ())
HALQ_IVI_INTERFACE(IIviDriverUtility, IUnknown, "47ED5189-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDriver(M) \
    M(get_DriverOperation, (IIviDriverOperation** val), (val)) \
    M(get_Identity, (IIviDriverIdentity** val), (val)) \
    M(get_Utility, (IIviDriverUtility** val), (val)) \
    M(Initialize, (BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString), (ResourceName, IdQuery, Reset, OptionString)) \
    M(get_Initialized, (VARIANT_BOOL* val), (val)) \
    M(Close, (), ())
HALQ_IVI_INTERFACE(IIviDriver, IUnknown, "47ED5184-A398-11D4-BA58-000064657374")


// IviLxiSync interfaces

#define HALQ_IVI_IIviLxiSyncArmAlarm(M) \
    M(Configure, (VARIANT_BOOL Enabled, double TimeSeconds, double TimeFraction, double Period, LONG RepeatCount), (Enabled, TimeSeconds, TimeFraction, Period, RepeatCount)) \
    M(get_TimeSeconds, (double* val), (val)) \
    M(put_TimeSeconds, (double val), (val)) \
    M(get_TimeFraction, (double* val), (val)) \
    M(put_TimeFraction, (double val), (val)) \
    M(get_Period, (double* val), (val)) \
    M(put_Period, (double val), (val)) \
    M(get_RepeatCount, (LONG* val), (val)) \
    M(put_RepeatCount, (LONG val), (val)) \
    M(get_Enabled, (VARIANT_BOOL* val), (val)) \
    M(put_Enabled, (VARIANT_BOOL val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncArmAlarm, IUnknown, "47ED5348-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncArmAlarms(M) \
    M(DisableAll, (), ()) \
    M(Add, (BSTR AlarmName), (AlarmName)) \
    M(Remove, (BSTR AlarmName), (AlarmName)) \
    M(RemoveAllCustomArmAlarms, (), ()) \
    M(get_Count, (LONG* val), (val)) \
    M(get_Item, (BSTR Name, IIviLxiSyncArmAlarm** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))
HALQ_IVI_INTERFACE(IIviLxiSyncArmAlarms, IUnknown, "47ED5349-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncArmSource(M) \
    M(Configure, (VARIANT_BOOL Enabled, IviLxiSyncArmSourceDetectionEnum Detection), (Enabled, Detection)) \
    M(get_Enabled, (VARIANT_BOOL* val), (val)) \
    M(put_Enabled, (VARIANT_BOOL val), (val)) \
    M(get_Detection, (IviLxiSyncArmSourceDetectionEnum* val), (val)) \
    M(put_Detection, (IviLxiSyncArmSourceDetectionEnum val), (val)) \
    M(get_Filter, (BSTR* val), (val)) \
    M(put_Filter, (BSTR val), (val)) \
    M(get_EventId, (BSTR* val), (val)) \
    M(put_EventId, (BSTR val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncArmSource, IUnknown, "47ED534A-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncArmSources(M) \
    M(Add, (BSTR SourceName), (SourceName)) \
    M(Remove, (BSTR SourceName), (SourceName)) \
    M(DisableAll, (), ()) \
    M(RemoveAllCustomArmSources, (), ()) \
    M(get_Count, (LONG* val), (val)) \
    M(get_Item, (BSTR Name, IIviLxiSyncArmSource** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val)) \
    M(get_OrEnabled, (VARIANT_BOOL* val), (val)) \
    M(put_OrEnabled, (VARIANT_BOOL val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncArmSources, IUnknown, "47ED534B-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncArm(M) \
    M(get_Sources, (IIviLxiSyncArmSources** val), (val)) \
    M(get_ArmCount, (LONG* val), (val)) \
    M(put_ArmCount, (LONG val), (val)) \
    M(get_Delay, (double* val), (val)) \
    M(put_Delay, (double val), (val)) \
    M(get_Alarms, (IIviLxiSyncArmAlarms** val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncArm, IUnknown, "47ED5347-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncTriggerAlarm(M) \
    M(Configure, (double TimeSeconds, double TimeFraction, double Period, LONG RepeatCount), (TimeSeconds, TimeFraction, Period, RepeatCount)) \
    M(get_Period, (double* val), (val)) \
    M(put_Period, (double val), (val)) \
    M(get_RepeatCount, (LONG* val), (val)) \
    M(put_RepeatCount, (LONG val), (val)) \
    M(get_TimeFraction, (double* val), (val)) \
    M(put_TimeFraction, (double val), (val)) \
    M(get_TimeSeconds, (double* val), (val)) \
    M(put_TimeSeconds, (double val), (val)) \
    M(get_Enabled, (VARIANT_BOOL* val), (val)) \
    M(put_Enabled, (VARIANT_BOOL val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncTriggerAlarm, IUnknown, "47ED5351-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncTriggerAlarms(M) \
    M(Add, (BSTR AlarmName), (AlarmName)) \
    M(DisableAll, (), ()) \
    M(Remove, (BSTR AlarmName), (AlarmName)) \
    M(RemoveAllTriggerAlarms, (), ()) \
    M(get_Count, (LONG* val), (val)) \
    M(get_Item, (BSTR Name, IIviLxiSyncTriggerAlarm** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))
HALQ_IVI_INTERFACE(IIviLxiSyncTriggerAlarms, IUnknown, "47ED5352-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncTriggerSource(M) \
    M(Configure, (double Delay, IviLxiSyncTriggerSourceDetectionEnum Detection), (Delay, Detection)) \
    M(get_Delay, (double* val), (val)) \
    M(put_Delay, (double val), (val)) \
    M(get_Detection, (IviLxiSyncTriggerSourceDetectionEnum* val), (val)) \
    M(put_Detection, (IviLxiSyncTriggerSourceDetectionEnum val), (val)) \
    M(get_EventId, (BSTR* val), (val)) \
    M(put_EventId, (BSTR val), (val)) \
    M(get_Filter, (BSTR* val), (val)) \
    M(put_Filter, (BSTR val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncTriggerSource, IUnknown, "47ED5353-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncTriggerSources(M) \
    M(Add, (BSTR SourceName), (SourceName)) \
    M(Remove, (BSTR SourceName), (SourceName)) \
    M(RemoveAllCustomTriggerSources, (), ()) \
    M(get_Count, (LONG* val), (val)) \
    M(get_Item, (BSTR Name, IIviLxiSyncTriggerSource** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))
HALQ_IVI_INTERFACE(IIviLxiSyncTriggerSources, IUnknown, "47ED5354-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncTrigger(M) \
    M(get_Sources, (IIviLxiSyncTriggerSources** val), (val)) \
    M(get_TriggerCount, (LONG* val), (val)) \
    M(put_TriggerCount, (LONG val), (val)) \
    M(get_Alarms, (IIviLxiSyncTriggerAlarms** val), (val)) \
    M(get_TriggerSource, (BSTR* val), (val)) \
    M(put_TriggerSource, (BSTR val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncTrigger, IUnknown, "47ED5350-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncEvent(M) \
    M(Configure, (IviLxiSyncEventDriveModeEnum DriveMode, BSTR Source, BSTR DestinationPath, IviLxiSyncSourceSlopeEnum Slope), (DriveMode, Source, DestinationPath, Slope)) \
    M(get_Source, (BSTR* val), (val)) \
    M(put_Source, (BSTR val), (val)) \
    M(get_DestinationPath, (BSTR* val), (val)) \
    M(put_DestinationPath, (BSTR val), (val)) \
    M(get_Slope, (IviLxiSyncSourceSlopeEnum* val), (val)) \
    M(put_Slope, (IviLxiSyncSourceSlopeEnum val), (val)) \
    M(get_DriveMode, (IviLxiSyncEventDriveModeEnum* val), (val)) \
    M(put_DriveMode, (IviLxiSyncEventDriveModeEnum val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncEvent, IUnknown, "47ED534C-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncEvents(M) \
    M(DisableAll, (), ()) \
    M(Add, (BSTR EventName), (EventName)) \
    M(Remove, (BSTR EventName), (EventName)) \
    M(RemoveAllCustomEvents, (), ()) \
    M(get_Count, (LONG* val), (val)) \
    M(get_Item, (BSTR Name, IIviLxiSyncEvent** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val)) \
    M(get_WiredOrBiasMode, (LONG* val), (val)) \
    M(put_WiredOrBiasMode, (LONG val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncEvents, IUnknown, "47ED534E-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncEventLog(M) \
    M(Clear, (), ()) \
    M(GetNextEntry, (BSTR* val), (val)) \
    M(get_EntryCount, (LONG* val), (val)) \
    M(get_Enabled, (VARIANT_BOOL* val), (val)) \
    M(put_Enabled, (VARIANT_BOOL val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncEventLog, IUnknown, "47ED534D-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSyncTime(M) \
    M(GetSystemTime, (double* TimeSeconds, double* TimeFractional), (TimeSeconds, TimeFractional)) \
    M(get_IsMaster, (VARIANT_BOOL* val), (val)) \
    M(get_IsSynchronized, (VARIANT_BOOL* val), (val))
HALQ_IVI_INTERFACE(IIviLxiSyncTime, IUnknown, "47ED534F-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviLxiSync(M) \
    M(get_Arm, (IIviLxiSyncArm** val), (val)) \
    M(get_EventLog, (IIviLxiSyncEventLog** val), (val)) \
    M(get_Events, (IIviLxiSyncEvents** val), (val)) \
    M(get_Time, (IIviLxiSyncTime** val), (val)) \
    M(get_Trigger, (IIviLxiSyncTrigger** val), (val))
HALQ_IVI_INTERFACE(IIviLxiSync, IUnknown, "47ED5346-A398-11D4-BA58-000064657374")


// IviDigitizer interfaces: channel

#define HALQ_IVI_IIviDigitizerChannelFilter(M) \
    M(Configure, (double MinFrequency, double MaxFrequency), (MinFrequency, MaxFrequency)) \
    M(get_MaxFrequency, (double* val), (val)) \
    M(put_MaxFrequency, (double val), (val)) \
    M(get_MinFrequency, (double* val), (val)) \
    M(put_MinFrequency, (double val), (val)) \
    M(get_Bypass, (VARIANT_BOOL* val), (val)) \
    M(put_Bypass, (VARIANT_BOOL val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerChannelFilter, IUnknown, "47ED541B-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerChannelMeasurement(M) \
    M(FetchWaveformReal64, (SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint, double* InitialXOffset, double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement), (WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement)) \
    M(FetchWaveformInt8, (SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint, double* InitialXOffset, double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement, double* ScaleFactor, double* ScaleOffset), (WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement, ScaleFactor, ScaleOffset)) \
    M(FetchWaveformInt16, (SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint, double* InitialXOffset, double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement, double* ScaleFactor, double* ScaleOffset), (WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement, ScaleFactor, ScaleOffset)) \
    M(FetchWaveformInt32, (SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint, double* InitialXOffset, double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement, double* ScaleFactor, double* ScaleOffset), (WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement, ScaleFactor, ScaleOffset)) \
    M(ReadWaveformInt16, (LONG MaxTimeMilliseconds, SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint, double* InitialXOffset, double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement, double* ScaleFactor, double* ScaleOffset), (MaxTimeMilliseconds, WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement, ScaleFactor, ScaleOffset)) \
    M(ReadWaveformInt32, (LONG MaxTimeMilliseconds, SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint, double* InitialXOffset, double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement, double* ScaleFactor, double* ScaleOffset), (MaxTimeMilliseconds, WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement, ScaleFactor, ScaleOffset)) \
    M(ReadWaveformInt8, (LONG MaxTimeMilliseconds, SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint, double* InitialXOffset, double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement, double* ScaleFactor, double* ScaleOffset), (MaxTimeMilliseconds, WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement, ScaleFactor, ScaleOffset)) \
    M(ReadWaveformReal64, (LONG MaxTimeMilliseconds, SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint, double* InitialXOffset, double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement), (MaxTimeMilliseconds, WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement))
HALQ_IVI_INTERFACE(IIviDigitizerChannelMeasurement, IUnknown, "47ED541C-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerChannelDownconversion(M) \
    M(Configure, (VARIANT_BOOL Enabled, double CenterFrequency), (Enabled, CenterFrequency)) \
    M(get_Enabled, (VARIANT_BOOL* val), (val)) \
    M(put_Enabled, (VARIANT_BOOL val), (val)) \
    M(get_CenterFrequency, (double* val), (val)) \
    M(put_CenterFrequency, (double val), (val)) \
    M(get_IQInterleaved, (VARIANT_BOOL* val), (val)) \
    M(put_IQInterleaved, (VARIANT_BOOL val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerChannelDownconversion, IUnknown, "47ED542C-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerChannelMultiRecordMeasurement(M) \
    M(FetchMultiRecordWaveformInt16, (LONGLONG FirstRecord, LONGLONG NumRecords, LONGLONG OffsetWithinRecord, LONGLONG NumPointsPerRecord, SAFEARRAY** WaveformArray, LONGLONG* ActualRecords, SAFEARRAY** ActualPoints, SAFEARRAY** FirstValidPoint, SAFEARRAY** InitialXOffset, SAFEARRAY** InitialXTimeSeconds, SAFEARRAY** InitialXTimeFraction, double* XIncrement, double* ScaleFactor, double* ScaleOffset), (FirstRecord, NumRecords, OffsetWithinRecord, NumPointsPerRecord, WaveformArray, ActualRecords, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement, ScaleFactor, ScaleOffset)) \
    M(FetchMultiRecordWaveformInt8, (LONGLONG FirstRecord, LONGLONG NumRecords, LONGLONG OffsetWithinRecord, LONGLONG NumPointsPerRecord, SAFEARRAY** WaveformArray, LONGLONG* ActualRecords, SAFEARRAY** ActualPoints, SAFEARRAY** FirstValidPoint, SAFEARRAY** InitialXOffset, SAFEARRAY** InitialXTimeSeconds, SAFEARRAY** InitialXTimeFraction, double* XIncrement, double* ScaleFactor, double* ScaleOffset), (FirstRecord, NumRecords, OffsetWithinRecord, NumPointsPerRecord, WaveformArray, ActualRecords, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement, ScaleFactor, ScaleOffset)) \
    M(FetchMultiRecordWaveformInt32, (LONGLONG FirstRecord, LONGLONG NumRecords, LONGLONG OffsetWithinRecord, LONGLONG NumPointsPerRecord, SAFEARRAY** WaveformArray, LONGLONG* ActualRecords, SAFEARRAY** ActualPoints, SAFEARRAY** FirstValidPoint, SAFEARRAY** InitialXOffset, SAFEARRAY** InitialXTimeSeconds, SAFEARRAY** InitialXTimeFraction, double* XIncrement, double* ScaleFactor, double* ScaleOffset), (FirstRecord, NumRecords, OffsetWithinRecord, NumPointsPerRecord, WaveformArray, ActualRecords, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement, ScaleFactor, ScaleOffset)) \
    M(FetchMultiRecordWaveformReal64, (LONGLONG FirstRecord, LONGLONG NumRecords, LONGLONG OffsetWithinRecord, LONGLONG NumPointsPerRecord, SAFEARRAY** WaveformArray, LONGLONG* ActualRecords, SAFEARRAY** ActualPoints, SAFEARRAY** FirstValidPoint, SAFEARRAY** InitialXOffset, SAFEARRAY** InitialXTimeSeconds, SAFEARRAY** InitialXTimeFraction, double* XIncrement), (FirstRecord, NumRecords, OffsetWithinRecord, NumPointsPerRecord, WaveformArray, ActualRecords, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, XIncrement))
HALQ_IVI_INTERFACE(IIviDigitizerChannelMultiRecordMeasurement, IUnknown, "47ED542D-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerChannel(M) \
    M(Configure, (double Range, double Offset, IviDigitizerVerticalCouplingEnum Coupling, VARIANT_BOOL Enabled), (Range, Offset, Coupling, Enabled)) \
    M(get_Coupling, (IviDigitizerVerticalCouplingEnum* val), (val)) \
    M(put_Coupling, (IviDigitizerVerticalCouplingEnum val), (val)) \
    M(get_InputImpedance, (double* val), (val)) \
    M(put_InputImpedance, (double val), (val)) \
    M(get_Range, (double* val), (val)) \
    M(put_Range, (double val), (val)) \
    M(get_Offset, (double* val), (val)) \
    M(put_Offset, (double val), (val)) \
    M(get_Filter, (IIviDigitizerChannelFilter** val), (val)) \
    M(get_Enabled, (VARIANT_BOOL* val), (val)) \
    M(put_Enabled, (VARIANT_BOOL val), (val)) \
    M(get_Temperature, (double* val), (val)) \
    M(get_Measurement, (IIviDigitizerChannelMeasurement** val), (val)) \
    M(get_TimeInterleavedChannelList, (BSTR* val), (val)) \
    M(put_TimeInterleavedChannelList, (BSTR val), (val)) \
    M(get_Downconversion, (IIviDigitizerChannelDownconversion** val), (val)) \
    M(get_DataInterleavedChannelList, (BSTR* val), (val)) \
    M(put_DataInterleavedChannelList, (BSTR val), (val)) \
    M(get_InputConnectorSelection, (LONG* val), (val)) \
    M(put_InputConnectorSelection, (LONG val), (val)) \
    M(get_MultiRecordMeasurement, (IIviDigitizerChannelMultiRecordMeasurement** val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerChannel, IUnknown, "47ED541A-A398-11D4-BA58-000064657374")


// IviDigitizer interfaces: trigger sources

#define HALQ_IVI_IIviDigitizerTriggerEdge(M) \
    M(Configure, (double Level, LONG Slope), (Level, Slope)) \
    M(get_Slope, (LONG* val), (val)) \
    M(put_Slope, (LONG val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerTriggerEdge, IUnknown, "47ED5424-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerTriggerGlitch(M) \
    M(Configure, (double Level, double Width, LONG Polarity, LONG Condition), (Level, Width, Polarity, Condition)) \
    M(get_Width, (double* val), (val)) \
    M(put_Width, (double val), (val)) \
    M(get_Condition, (LONG* val), (val)) \
    M(put_Condition, (LONG val), (val)) \
    M(get_Polarity, (LONG* val), (val)) \
    M(put_Polarity, (LONG val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerTriggerGlitch, IUnknown, "47ED5425-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerTriggerRunt(M) \
    M(Configure, (double ThresholdLow, double ThresholdHigh, LONG Polarity), (ThresholdLow, ThresholdHigh, Polarity)) \
    M(get_Polarity, (LONG* val), (val)) \
    M(put_Polarity, (LONG val), (val)) \
    M(get_ThresholdHigh, (double* val), (val)) \
    M(put_ThresholdHigh, (double val), (val)) \
    M(get_ThresholdLow, (double* val), (val)) \
    M(put_ThresholdLow, (double val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerTriggerRunt, IUnknown, "47ED5426-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerTriggerTV(M) \
    M(Configure, (LONG SignalFormat, LONG Event, LONG Polarity), (SignalFormat, Event, Polarity)) \
    M(get_Polarity, (LONG* val), (val)) \
    M(put_Polarity, (LONG val), (val)) \
    M(get_Event, (LONG* val), (val)) \
    M(put_Event, (LONG val), (val)) \
    M(get_LineNumber, (LONG* val), (val)) \
    M(put_LineNumber, (LONG val), (val)) \
    M(get_SignalFormat, (LONG* val), (val)) \
    M(put_SignalFormat, (LONG val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerTriggerTV, IUnknown, "47ED5429-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerTriggerWidth(M) \
    M(Configure, (double Level, double ThresholdLow, double ThresholdHigh, LONG Polarity, LONG Condition), (Level, ThresholdLow, ThresholdHigh, Polarity, Condition)) \
    M(get_Polarity, (LONG* val), (val)) \
    M(put_Polarity, (LONG val), (val)) \
    M(get_Condition, (LONG* val), (val)) \
    M(put_Condition, (LONG val), (val)) \
    M(get_ThresholdHigh, (double* val), (val)) \
    M(put_ThresholdHigh, (double val), (val)) \
    M(get_ThresholdLow, (double* val), (val)) \
    M(put_ThresholdLow, (double val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerTriggerWidth, IUnknown, "47ED542A-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerTriggerWindow(M) \
    M(Configure, (double ThresholdLow, double ThresholdHigh, LONG Condition), (ThresholdLow, ThresholdHigh, Condition)) \
    M(get_Condition, (LONG* val), (val)) \
    M(put_Condition, (LONG val), (val)) \
    M(get_ThresholdHigh, (double* val), (val)) \
    M(put_ThresholdHigh, (double val), (val)) \
    M(get_ThresholdLow, (double* val), (val)) \
    M(put_ThresholdLow, (double val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerTriggerWindow, IUnknown, "47ED542B-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerTriggerSource(M) \
    M(get_Coupling, (LONG* val), (val)) \
    M(put_Coupling, (LONG val), (val)) \
    M(get_Hysteresis, (double* val), (val)) \
    M(put_Hysteresis, (double val), (val)) \
    M(get_Level, (double* val), (val)) \
    M(put_Level, (double val), (val)) \
    M(get_Type, (LONG* val), (val)) \
    M(put_Type, (LONG val), (val)) \
    M(get_Edge, (IIviDigitizerTriggerEdge** val), (val)) \
    M(get_Glitch, (IIviDigitizerTriggerGlitch** val), (val)) \
    M(get_Runt, (IIviDigitizerTriggerRunt** val), (val)) \
    M(get_TV, (IIviDigitizerTriggerTV** val), (val)) \
    M(get_Width, (IIviDigitizerTriggerWidth** val), (val)) \
    M(get_Window, (IIviDigitizerTriggerWindow** val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerTriggerSource, IUnknown, "47ED5427-A398-11D4-BA58-000064657374")


// IviDigitizer interfaces: arm sources

#define HALQ_IVI_IIviDigitizerArmEdge(M) \
    M(Configure, (double Level, LONG Slope), (Level, Slope)) \
    M(get_Slope, (LONG* val), (val)) \
    M(put_Slope, (LONG val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerArmEdge, IUnknown, "47ED5411-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerArmGlitch(M) \
    M(Configure, (double Level, double Width, LONG Polarity, LONG Condition), (Level, Width, Polarity, Condition)) \
    M(get_Condition, (LONG* val), (val)) \
    M(put_Condition, (LONG val), (val)) \
    M(get_Width, (double* val), (val)) \
    M(put_Width, (double val), (val)) \
    M(get_Polarity, (LONG* val), (val)) \
    M(put_Polarity, (LONG val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerArmGlitch, IUnknown, "47ED5412-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerArmRunt(M) \
    M(Configure, (double ThresholdLow, double ThresholdHigh, LONG Polarity), (ThresholdLow, ThresholdHigh, Polarity)) \
    M(get_Polarity, (LONG* val), (val)) \
    M(put_Polarity, (LONG val), (val)) \
    M(get_ThresholdHigh, (double* val), (val)) \
    M(put_ThresholdHigh, (double val), (val)) \
    M(get_ThresholdLow, (double* val), (val)) \
    M(put_ThresholdLow, (double val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerArmRunt, IUnknown, "47ED5413-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerArmTV(M) \
    M(Configure, (LONG SignalFormat, LONG Event, LONG Polarity), (SignalFormat, Event, Polarity)) \
    M(get_Event, (LONG* val), (val)) \
    M(put_Event, (LONG val), (val)) \
    M(get_LineNumber, (LONG* val), (val)) \
    M(put_LineNumber, (LONG val), (val)) \
    M(get_Polarity, (LONG* val), (val)) \
    M(put_Polarity, (LONG val), (val)) \
    M(get_SignalFormat, (LONG* val), (val)) \
    M(put_SignalFormat, (LONG val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerArmTV, IUnknown, "47ED5416-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerArmWidth(M) \
    M(Configure, (double Level, double ThresholdLow, double ThresholdHigh, LONG Polarity, LONG Condition), (Level, ThresholdLow, ThresholdHigh, Polarity, Condition)) \
    M(get_Condition, (LONG* val), (val)) \
    M(put_Condition, (LONG val), (val)) \
    M(get_Polarity, (LONG* val), (val)) \
    M(put_Polarity, (LONG val), (val)) \
    M(get_ThresholdHigh, (double* val), (val)) \
    M(put_ThresholdHigh, (double val), (val)) \
    M(get_ThresholdLow, (double* val), (val)) \
    M(put_ThresholdLow, (double val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerArmWidth, IUnknown, "47ED5417-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerArmWindow(M) \
    M(Configure, (double ThresholdLow, double ThresholdHigh, LONG Condition), (ThresholdLow, ThresholdHigh, Condition)) \
    M(get_Condition, (LONG* val), (val)) \
    M(put_Condition, (LONG val), (val)) \
    M(get_ThresholdHigh, (double* val), (val)) \
    M(put_ThresholdHigh, (double val), (val)) \
    M(get_ThresholdLow, (double* val), (val)) \
    M(put_ThresholdLow, (double val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerArmWindow, IUnknown, "47ED5418-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerArmSource(M) \
    M(get_Coupling, (LONG* val), (val)) \
    M(put_Coupling, (LONG val), (val)) \
    M(get_Hysteresis, (double* val), (val)) \
    M(put_Hysteresis, (double val), (val)) \
    M(get_Level, (double* val), (val)) \
    M(put_Level, (double val), (val)) \
    M(get_Type, (LONG* val), (val)) \
    M(put_Type, (LONG val), (val)) \
    M(get_Edge, (IIviDigitizerArmEdge** val), (val)) \
    M(get_Glitch, (IIviDigitizerArmGlitch** val), (val)) \
    M(get_Runt, (IIviDigitizerArmRunt** val), (val)) \
    M(get_TV, (IIviDigitizerArmTV** val), (val)) \
    M(get_Width, (IIviDigitizerArmWidth** val), (val)) \
    M(get_Window, (IIviDigitizerArmWindow** val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerArmSource, IUnknown, "47ED5414-A398-11D4-BA58-000064657374")


// IviDigitizer interfaces: root level

#define HALQ_IVI_IIviDigitizerAcquisitionStatus(M) \
    M(get_IsIdle, (LONG* val), (val)) \
    M(get_IsMeasuring, (LONG* val), (val)) \
    M(get_IsWaitingForArm, (LONG* val), (val)) \
    M(get_IsWaitingForTrigger, (LONG* val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerAcquisitionStatus, IUnknown, "47ED542E-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerAcquisition(M) \
    M(Initiate, (), ()) \
    M(Abort, (), ()) \
    M(WaitForAcquisitionComplete, (LONG MaxTimeMilliseconds), (MaxTimeMilliseconds)) \
    M(ConfigureAcquisition, (LONGLONG NumRecordsToAcquire, LONGLONG RecordSize, double SampleRate), (NumRecordsToAcquire, RecordSize, SampleRate)) \
    M(QueryMinWaveformMemory, (LONG DataWidth, LONGLONG NumRecords, LONGLONG OffsetWithinRecord, LONGLONG NumPointsPerRecord, LONGLONG* val), (DataWidth, NumRecords, OffsetWithinRecord, NumPointsPerRecord, val)) \
    M(get_MaxSamplesPerChannel, (LONGLONG* val), (val)) \
    M(get_NumAcquiredRecords, (LONGLONG* val), (val)) \
    M(get_SampleRate, (double* val), (val)) \
    M(put_SampleRate, (double val), (val)) \
    M(get_TimeInterleavedChannelListAuto, (VARIANT_BOOL* val), (val)) \
    M(put_TimeInterleavedChannelListAuto, (VARIANT_BOOL val), (val)) \
    M(get_MinRecordSize, (LONGLONG* val), (val)) \
    M(get_RecordSize, (LONGLONG* val), (val)) \
    M(put_RecordSize, (LONGLONG val), (val)) \
    M(get_NumRecordsToAcquire, (LONGLONG* val), (val)) \
    M(put_NumRecordsToAcquire, (LONGLONG val), (val)) \
    M(get_SampleMode, (LONG* val), (val)) \
    M(put_SampleMode, (LONG val), (val)) \
    M(get_Status, (IIviDigitizerAcquisitionStatus** val), (val)) \
    M(get_MaxFirstValidPointValue, (LONGLONG* val), (val)) \
    M(put_MaxFirstValidPointValue, (LONGLONG val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerAcquisition, IUnknown, "47ED540F-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerMultiTrigger(M) \
    M(Configure, (BSTR SourceList, LONG Operator), (SourceList, Operator)) \
    M(get_SourceList, (BSTR* val), (val)) \
    M(put_SourceList, (BSTR val), (val)) \
    M(get_SourceOperator, (LONG* val), (val)) \
    M(put_SourceOperator, (LONG val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerMultiTrigger, IUnknown, "47ED541F-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerTriggerSources(M) \
    M(get_Count, (LONG* val), (val)) \
    M(get_Item, (BSTR Name, IIviDigitizerTriggerSource** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))
HALQ_IVI_INTERFACE(IIviDigitizerTriggerSources, IUnknown, "47ED5428-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerTrigger(M) \
    M(SendSoftwareTrigger, (), ()) \
    M(get_ActiveSource, (BSTR* val), (val)) \
    M(put_ActiveSource, (BSTR val), (val)) \
    M(get_MultiTrigger, (IIviDigitizerMultiTrigger** val), (val)) \
    M(get_Sources, (IIviDigitizerTriggerSources** val), (val)) \
    M(get_Modifier, (LONG* val), (val)) \
    M(put_Modifier, (LONG val), (val)) \
    M(get_PretriggerSamples, (LONGLONG* val), (val)) \
    M(put_PretriggerSamples, (LONGLONG val), (val)) \
    M(get_Holdoff, (double* val), (val)) \
    M(put_Holdoff, (double val), (val)) \
    M(get_Delay, (double* val), (val)) \
    M(put_Delay, (double val), (val)) \
    M(get_OutputEnabled, (VARIANT_BOOL* val), (val)) \
    M(put_OutputEnabled, (VARIANT_BOOL val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerTrigger, IUnknown, "47ED5423-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerMultiArm(M) \
    M(Configure, (BSTR SourceList, LONG Operator), (SourceList, Operator)) \
    M(get_SourceList, (BSTR* val), (val)) \
    M(put_SourceList, (BSTR val), (val)) \
    M(get_SourceOperator, (LONG* val), (val)) \
    M(put_SourceOperator, (LONG val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerMultiArm, IUnknown, "47ED541E-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerArmSources(M) \
    M(get_Count, (LONG* val), (val)) \
    M(get_Item, (BSTR Name, IIviDigitizerArmSource** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))
HALQ_IVI_INTERFACE(IIviDigitizerArmSources, IUnknown, "47ED5415-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerArm(M) \
    M(SendSoftwareArm, (), ()) \
    M(get_ActiveSource, (BSTR* val), (val)) \
    M(put_ActiveSource, (BSTR val), (val)) \
    M(get_Count, (LONG* val), (val)) \
    M(put_Count, (LONG val), (val)) \
    M(get_MultiArm, (IIviDigitizerMultiArm** val), (val)) \
    M(get_Sources, (IIviDigitizerArmSources** val), (val)) \
    M(get_Delay, (double* val), (val)) \
    M(put_Delay, (double val), (val)) \
    M(get_OutputEnabled, (VARIANT_BOOL* val), (val)) \
    M(put_OutputEnabled, (VARIANT_BOOL val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerArm, IUnknown, "47ED5410-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerChannels(M) \
    M(get_Count, (LONG* val), (val)) \
    M(get_Item, (BSTR Name, IIviDigitizerChannel** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))
HALQ_IVI_INTERFACE(IIviDigitizerChannels, IUnknown, "47ED541D-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerCalibration(M) \
    M(SelfCalibrate, (), ())
HALQ_IVI_INTERFACE(IIviDigitizerCalibration, IUnknown, "47ED5419-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerTemperature(M) \
    M(get_Units, (LONG* val), (val)) \
    M(put_Units, (LONG val), (val)) \
    M(get_BoardTemperature, (double* val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerTemperature, IUnknown, "47ED5422-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerReferenceOscillator(M) \
    M(Configure, (LONG Source, double Frequency), (Source, Frequency)) \
    M(get_Source, (LONG* val), (val)) \
    M(put_Source, (LONG val), (val)) \
    M(get_ExternalFrequency, (double* val), (val)) \
    M(put_ExternalFrequency, (double val), (val)) \
    M(get_OutputEnabled, (VARIANT_BOOL* val), (val)) \
    M(put_OutputEnabled, (VARIANT_BOOL val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerReferenceOscillator, IUnknown, "47ED5420-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizerSampleClock(M) \
    M(Configure, (LONG Source, double Frequency, double Divider), (Source, Frequency, Divider)) \
    M(get_Source, (LONG* val), (val)) \
    M(put_Source, (LONG val), (val)) \
    M(get_ExternalFrequency, (double* val), (val)) \
    M(put_ExternalFrequency, (double val), (val)) \
    M(get_OutputEnabled, (VARIANT_BOOL* val), (val)) \
    M(put_OutputEnabled, (VARIANT_BOOL val), (val)) \
    M(get_ExternalDivider, (double* val), (val)) \
    M(put_ExternalDivider, (double val), (val))
HALQ_IVI_INTERFACE(IIviDigitizerSampleClock, IUnknown, "47ED5421-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviDigitizer(M) \
    M(get_Acquisition, (IIviDigitizerAcquisition** val), (val)) \
    M(get_Trigger, (IIviDigitizerTrigger** val), (val)) \
    M(get_Channels, (IIviDigitizerChannels** val), (val)) \
    M(get_Calibration, (IIviDigitizerCalibration** val), (val)) \
    M(get_Temperature, (IIviDigitizerTemperature** val), (val)) \
    M(get_ReferenceOscillator, (IIviDigitizerReferenceOscillator** val), (val)) \
    M(get_SampleClock, (IIviDigitizerSampleClock** val), (val)) \
    M(get_Arm, (IIviDigitizerArm** val), (val))
HALQ_IVI_INTERFACE(IIviDigitizer, IIviDriver, "47ED540E-A398-11D4-BA58-000064657374")


// IviScope interfaces

#define HALQ_IVI_IIviScopeMeasurement(M) \
    M(FetchWaveform, (SAFEARRAY** WaveformArray, double* InitialX, double* XIncrement), (WaveformArray, InitialX, XIncrement)) \
    M(FetchWaveformMeasurement, (LONG MeasFunction, double* Measurement), (MeasFunction, Measurement)) \
    M(FetchWaveformMinMax, (SAFEARRAY** MinWaveform, SAFEARRAY** MaxWaveform, double* InitialX, double* XIncrement), (MinWaveform, MaxWaveform, InitialX, XIncrement)) \
    M(ReadWaveform, (LONG MaxTimeMilliseconds, SAFEARRAY** WaveformArray, double* InitialX, double* XIncrement), (MaxTimeMilliseconds, WaveformArray, InitialX, XIncrement)) \
    M(ReadWaveformMeasurement, (LONG MeasFunction, LONG MaxTimeMilliseconds, double* Measurement), (MeasFunction, MaxTimeMilliseconds, Measurement)) \
    M(ReadWaveformMinMax, (LONG MaxTimeMilliseconds, SAFEARRAY** MinWaveform, SAFEARRAY** MaxWaveform, double* InitialX, double* XIncrement), (MaxTimeMilliseconds, MinWaveform, MaxWaveform, InitialX, XIncrement))
HALQ_IVI_INTERFACE(IIviScopeMeasurement, IUnknown, "47ED5252-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeChannel(M) \
    M(Configure, (double Range, double Offset, LONG Coupling, double ProbeAttenuation, VARIANT_BOOL Enabled), (Range, Offset, Coupling, ProbeAttenuation, Enabled)) \
    M(ConfigureCharacteristics, (double InputImpedance, double InputFrequencyMax), (InputImpedance, InputFrequencyMax)) \
    M(get_ProbeSense, (double* val), (val)) \
    M(get_Coupling, (LONG* val), (val)) \
    M(put_Coupling, (LONG val), (val)) \
    M(get_Enabled, (VARIANT_BOOL* val), (val)) \
    M(put_Enabled, (VARIANT_BOOL val), (val)) \
    M(get_InputFrequencyMax, (double* val), (val)) \
    M(put_InputFrequencyMax, (double val), (val)) \
    M(get_InputImpedance, (double* val), (val)) \
    M(put_InputImpedance, (double val), (val)) \
    M(get_Offset, (double* val), (val)) \
    M(put_Offset, (double val), (val)) \
    M(get_ProbeAttenuation, (double* val), (val)) \
    M(put_ProbeAttenuation, (double val), (val)) \
    M(get_Range, (double* val), (val)) \
    M(put_Range, (double val), (val))
HALQ_IVI_INTERFACE(IIviScopeChannel, IUnknown, "47ED524F-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeAcquisition(M) \
    M(ConfigureRecord, (double TimePerRecord, LONG MinNumPts, double AcquisitionStartTime), (TimePerRecord, MinNumPts, AcquisitionStartTime)) \
    M(get_NumberOfAverages, (LONG* val), (val)) \
    M(put_NumberOfAverages, (LONG val), (val)) \
    M(get_NumberOfEnvelopes, (LONG* val), (val)) \
    M(put_NumberOfEnvelopes, (LONG val), (val)) \
    M(get_Interpolation, (LONG* val), (val)) \
    M(put_Interpolation, (LONG val), (val)) \
    M(get_RecordLength, (LONG* val), (val)) \
    M(get_SampleMode, (LONG* val), (val)) \
    M(get_SampleRate, (double* val), (val)) \
    M(get_Type, (LONG* val), (val)) \
    M(put_Type, (LONG val), (val)) \
    M(get_NumberOfPointsMin, (LONG* val), (val)) \
    M(put_NumberOfPointsMin, (LONG val), (val)) \
    M(get_StartTime, (double* val), (val)) \
    M(put_StartTime, (double val), (val)) \
    M(get_TimePerRecord, (double* val), (val)) \
    M(put_TimePerRecord, (double val), (val))
HALQ_IVI_INTERFACE(IIviScopeAcquisition, IUnknown, "47ED524D-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeMeasurements(M) \
    M(get_Item, (BSTR Name, IIviScopeMeasurement** val), (Name, val)) \
    M(get_Count, (LONG* val), (val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val)) \
    M(Initiate, (), ()) \
    M(Abort, (), ()) \
    M(AutoSetup, (), ()) \
    M(Status, (LONG* val), (val)) \
    M(IsWaveformElementInvalid, (double Element, VARIANT_BOOL* val), (Element, val))
HALQ_IVI_INTERFACE(IIviScopeMeasurements, IUnknown, "47ED5251-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeChannels(M) \
    M(get_Item, (BSTR Name, IIviScopeChannel** val), (Name, val)) \
    M(get_Count, (LONG* val), (val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))
HALQ_IVI_INTERFACE(IIviScopeChannels, IUnknown, "47ED524E-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeReferenceLevel(M) \
    M(Configure, (double Low, double Mid, double High), (Low, Mid, High)) \
    M(get_High, (double* val), (val)) \
    M(put_High, (double val), (val)) \
    M(get_Low, (double* val), (val)) \
    M(put_Low, (double val), (val)) \
    M(get_Mid, (double* val), (val)) \
    M(put_Mid, (double val), (val))
HALQ_IVI_INTERFACE(IIviScopeReferenceLevel, IUnknown, "47ED5250-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeTriggerAcLine(M) \
    M(put_Slope, (LONG val), (val)) \
    M(get_Slope, (LONG* val), (val))
HALQ_IVI_INTERFACE(IIviScopeTriggerAcLine, IUnknown, "47ED5254-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeTriggerEdge(M) \
    M(Configure, (BSTR Source, double Level, LONG Slope), (Source, Level, Slope)) \
    M(put_Slope, (LONG val), (val)) \
    M(get_Slope, (LONG* val), (val))
HALQ_IVI_INTERFACE(IIviScopeTriggerEdge, IUnknown, "47ED5255-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeTriggerGlitch(M) \
    M(Configure, (BSTR Source, double Level, double Width, LONG polarity, LONG condition), (Source, Level, Width, polarity, condition)) \
    M(put_condition, (LONG val), (val)) \
    M(get_condition, (LONG* val), (val)) \
    M(put_polarity, (LONG val), (val)) \
    M(get_polarity, (LONG* val), (val)) \
    M(put_Width, (double val), (val)) \
    M(get_Width, (double* val), (val))
HALQ_IVI_INTERFACE(IIviScopeTriggerGlitch, IUnknown, "47ED5256-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeTriggerRunt(M) \
    M(Configure, (BSTR Source, double ThresholdLow, double ThresholdHigh, LONG polarity), (Source, ThresholdLow, ThresholdHigh, polarity)) \
    M(put_polarity, (LONG val), (val)) \
    M(get_polarity, (LONG* val), (val)) \
    M(put_ThresholdHigh, (double val), (val)) \
    M(get_ThresholdHigh, (double* val), (val)) \
    M(put_ThresholdLow, (double val), (val)) \
    M(get_ThresholdLow, (double* val), (val))
HALQ_IVI_INTERFACE(IIviScopeTriggerRunt, IUnknown, "47ED5257-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeTriggerTv(M) \
    M(Configure, (BSTR Source, LONG SignalFormat, LONG Event, LONG polarity), (Source, SignalFormat, Event, polarity)) \
    M(put_LineNumber, (LONG val), (val)) \
    M(get_LineNumber, (LONG* val), (val)) \
    M(put_Event, (LONG val), (val)) \
    M(get_Event, (LONG* val), (val)) \
    M(put_polarity, (LONG val), (val)) \
    M(get_polarity, (LONG* val), (val)) \
    M(put_SignalFormat, (LONG val), (val)) \
    M(get_SignalFormat, (LONG* val), (val))
HALQ_IVI_INTERFACE(IIviScopeTriggerTv, IUnknown, "47ED5258-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeTriggerWidth(M) \
    M(Configure, (BSTR Source, double Level, double ThresholdLow, double ThresholdHigh, LONG polarity, LONG condition), (Source, Level, ThresholdLow, ThresholdHigh, polarity, condition)) \
    M(put_condition, (LONG val), (val)) \
    M(get_condition, (LONG* val), (val)) \
    M(put_polarity, (LONG val), (val)) \
    M(get_polarity, (LONG* val), (val)) \
    M(put_ThresholdLow, (double val), (val)) \
    M(get_ThresholdLow, (double* val), (val)) \
    M(put_ThresholdHigh, (double val), (val)) \
    M(get_ThresholdHigh, (double* val), (val))
HALQ_IVI_INTERFACE(IIviScopeTriggerWidth, IUnknown, "47ED5259-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScopeTrigger(M) \
    M(Configure, (LONG Type, double Holdoff), (Type, Holdoff)) \
    M(put_Continuous, (VARIANT_BOOL val), (val)) \
    M(get_Continuous, (VARIANT_BOOL* val), (val)) \
    M(put_Coupling, (LONG val), (val)) \
    M(get_Coupling, (LONG* val), (val)) \
    M(put_Level, (double val), (val)) \
    M(get_Level, (double* val), (val)) \
    M(put_Modifier, (LONG val), (val)) \
    M(get_Modifier, (LONG* val), (val)) \
    M(put_Source, (BSTR val), (val)) \
    M(get_Source, (BSTR* val), (val)) \
    M(put_Holdoff, (double val), (val)) \
    M(get_Holdoff, (double* val), (val)) \
    M(put_Type, (LONG val), (val)) \
    M(get_Type, (LONG* val), (val)) \
    M(get_AcLine, (IIviScopeTriggerAcLine** val), (val)) \
    M(get_Edge, (IIviScopeTriggerEdge** val), (val)) \
    M(get_Glitch, (IIviScopeTriggerGlitch** val), (val)) \
    M(get_Runt, (IIviScopeTriggerRunt** val), (val)) \
    M(get_TV, (IIviScopeTriggerTv** val), (val)) \
    M(get_Width, (IIviScopeTriggerWidth** val), (val))
HALQ_IVI_INTERFACE(IIviScopeTrigger, IUnknown, "47ED5253-A398-11D4-BA58-000064657374")

#define HALQ_IVI_IIviScope(M) \
    M(get_Acquisition, (IIviScopeAcquisition** val), (val)) \
    M(get_Channels, (IIviScopeChannels** val), (val)) \
    M(get_Measurements, (IIviScopeMeasurements** val), (val)) \
    M(get_ReferenceLevel, (IIviScopeReferenceLevel** val), (val)) \
    M(get_Trigger, (IIviScopeTrigger** val), (val))
HALQ_IVI_INTERFACE(IIviScope, IIviDriver, "47ED524C-A398-11D4-BA58-000064657374")
