// The driver object's channel collection and the analog channel object's seventeen interfaces: each
// generated descriptor against its member as
// the interface's table reads (order, member ids, connection check, simulated value, the cell that
// replaces the body, trace kinds and names). The rows are typed here in a short form, never read
// back from the production tables:
//   parameters "od val!~, ia *TEDS": kind, traced name, ! checked for null, ~ cleared first;
//   kinds i4/o4 (long or enumeration), i8/o8, id/od (double), ib/ob (VARIANT_BOOL), is/os (BSTR),
//   oi (interface out), oa (array out), ioa (array in and out), ia (array in).

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "COM/iface/Channel.h"
#include "COM/iface/Channels.h"

namespace {

// One expected member, typed by hand and compared field by field with the MemberDescriptor at the
// same position of the interface's table. Parameters and target are held as text, so a mismatch
// prints both readings in the short form; Describe and Target turn the descriptor into that same
// form.
struct Row {
    std::string member;
    std::string parameters;
    // True for rows built by Method, Get and Put; Navigation is the builder call that sets it to
    // false.
    bool checksConnection = true;
    // The test turns a descriptor without simulation into an empty string, so an empty key here
    // asserts that the member has none.
    std::string simulation; // the store key, or empty
    // Empty stands for any cell kind that Target does not name, so an empty target does not tell
    // those kinds apart.
    std::string target;     // "body:<function>", "shared:<function>", "delegate:<I>::<m>", or empty
};

// Pairs the production table with the rows expected of it. The two are matched by index, so the
// order of rows is part of what is tested.
struct Interface {
    std::string name;
    // A view that owns nothing: it refers to the production table itself, which has to outlive the
    // Interface.
    std::span<const MemberDescriptor> descriptors;
    // When false, the test expects a dispid of 0 from each member of the interface.
    bool dispatchIds; // the driver's own interfaces number their members; the IVI ones do not
    std::vector<Row> rows;
};

// Builds one interface's rows in table order.
class Rows {
public:
    // The name goes into the simulation keys. It is typed apart from Interface::name, and the two
    // must agree, or the keys of simulated rows will not match.
    explicit Rows(std::string interfaceName) : interface_(std::move(interfaceName)) {}

    // The general form: the member name is taken as given, so it also serves getters that take
    // arguments, such as get_Item, whose parameters Get cannot express.
    Rows& Method(const std::string& member, const std::string& parameters = "", const std::string& target = "")
    {
        rows_.push_back({member, parameters, true, "", target});
        return *this;
    }
    // A getter has one output called val, checked for null and cleared first. Get("Count", "o4")
    // gives the member get_Count with the parameters "o4 val!~". The kind is passed with its
    // direction letter, unlike in Property.
    Rows& Get(const std::string& property, const std::string& kind, const std::string& target = "")
    {
        rows_.push_back({"get_" + property, kind + " val!~", true, "", target});
        return *this;
    }
    // The input carries neither mark: Put("Range", "id") gives put_Range with "id val". Call it
    // directly after the Get of the same property, because the test expects a put to share the
    // dispid of the last row that is not a put.
    Rows& Put(const std::string& property, const std::string& kind, const std::string& target = "")
    {
        rows_.push_back({"put_" + property, kind + " val", true, "", target});
        return *this;
    }
    // get and put of a read-write property, served by the same kind of target.
    Rows& Property(const std::string& property, const std::string& kind)
    {
        // The kind comes without its direction: "4" becomes "o4" for the get and "i4" for the put.
        // The get has to be added first, since the put takes over its dispid.
        return Get(property, "o" + kind).Put(property, "i" + kind);
    }
    // A simulated property: both members answer from the store under "<interface>.<property>".
    Rows& Simulated(const std::string& property, const std::string& kind)
    {
        // Property has just added exactly two rows, so size() - 2 is the get and back() the put.
        // Both receive the same key: Units on IHalqDsaChannelTemperature gives
        // "IHalqDsaChannelTemperature.Units". The connection check stays on for both.
        Property(property, kind);
        rows_[rows_.size() - 2].simulation = rows_.back().simulation = interface_ + "." + property;
        return *this;
    }
    // The two property names are separate because they can differ between the interfaces:
    // InputImpedance delegated to Impedance of IHalqDsaChannel expects
    // "delegate:IHalqDsaChannel::get_Impedance" for the get and the matching put_Impedance for the
    // put.
    Rows& Delegated(const std::string& property, const std::string& kind, const std::string& to,
                    const std::string& toProperty)
    {
        Get(property, "o" + kind, "delegate:" + to + "::get_" + toProperty);
        return Put(property, "i" + kind, "delegate:" + to + "::put_" + toProperty);
    }
    // A getter that hands out another interface. It adds one row, with no put, and expects no
    // connection check, unlike the rows of the other builder calls.
    Rows& Navigation(const std::string& property)
    {
        rows_.push_back({"get_" + property, "oi val!~", false, "", ""});
        return *this;
    }
    // Returns a copy, so the rows outlive the temporary builder that each chain starts from.
    std::vector<Row> Done() { return rows_; }

private:
    std::string interface_;
    std::vector<Row> rows_;
};

// Indexed by the numeric value of the parameter kind, so the order has to follow the enumeration:
// value 0 reads "i4" and value 5 "od". A kind inserted in the enumeration without its name at the
// same place here would shift the names after it. The names "isecret" and "ii" occur in no row
// below but keep the later ones at their index.
const char* const kKinds[] = {"i4", "o4", "i8", "o8", "id", "od", "ib", "ob", "is", "os", "isecret", "ii", "oi", "oa", "ioa", "ia"};

// Writes a descriptor's parameters in the short form of the rows, so that one string comparison
// covers their count, order, kinds, names and marks. The spelling must match exactly: a comma and
// a space between parameters, "!" before "~". A member without parameters gives an empty string,
// which is the default in Method.
std::string Describe(const MemberDescriptor& d)
{
    std::string text;
    for (int i = 0; i < d.parameterCount; ++i) {
        // The name is copied as the table has it; the star in "ia *TEDS" belongs to the name and
        // is not a mark.
        const ParameterDescriptor& p = d.parameters[i];
        if (i > 0)
            text += ", ";
        text += std::string(kKinds[static_cast<int>(p.kind)]) + " " + std::string(p.name) + (p.checked ? "!" : "") +
                (p.cleared ? "~" : "");
    }
    return text;
}

// Gives the cell that replaces the body as a prefix and a name, for example
// "shared:ReturnNotImplemented". The prefix keeps equal names of different cell kinds apart.
std::string Target(const MemberDescriptor& d)
{
    switch (d.target) {
    case CellKind::Body: return "body:" + std::string(d.targetName);
    case CellKind::Shared: return "shared:" + std::string(d.targetName);
    case CellKind::Delegate: return "delegate:" + std::string(d.targetName);
    // The remaining kinds read as empty, and their targetName is not looked at. A row with an
    // empty target therefore fails as soon as its descriptor becomes a body, shared or delegate
    // cell.
    default: return "";
    }
}

// These strings are built from one another during static initialization, which follows the order
// of definition within one source file; kFetch must stay above kWaveform, and kWaveform above
// kScaled. The outputs are checked for null but, having no "~", are expected not to be cleared
// first.
const std::string kFetch = "od InitialXOffset!, od InitialXTimeSeconds!, od InitialXTimeFraction!, od XIncrement!";
// Six outputs: two 8-byte integers, then the four doubles of kFetch. The array comes before them
// and is written in each row, because its kind differs: "ioa" on the IVI interface, "oa" on the
// driver's own.
const std::string kWaveform = "o8 ActualPoints!, o8 FirstValidPoint!, " + kFetch;
// Eight outputs, used by the Int8, Int16 and Int32 waveform members; the Real64 ones end with
// kWaveform.
const std::string kScaled = kWaveform + ", od ScaleFactor!, od ScaleOffset!";
// Twelve parameters. The point counts and initial X values that are single outputs in kWaveform
// are arrays here, while ActualRecords and XIncrement remain single values. The integer variants
// append ScaleFactor and ScaleOffset, which makes fourteen.
const std::string kMultiRecord = "i8 FirstRecord, i8 NumRecords, i8 OffsetWithinRecord, i8 NumPointsPerRecord, "
                                 "ioa WaveformArray!, o8 ActualRecords!, oa ActualPoints!, oa FirstValidPoint!, "
                                 "oa InitialXOffset!, oa InitialXTimeSeconds!, oa InitialXTimeFraction!, "
                                 "od XIncrement!";

// Builds the whole expectation: the collection first, then the seventeen interfaces of the channel
// object. The order of the interfaces is free, but within each one the rows must stand in table
// order, since both the matching and the dispids go by position.
std::vector<Interface> ChannelInterfaces()
{
    std::vector<Interface> all;

    // The collection's getters take a name or an index, or count: none navigates, all check.
    all.push_back({"IHalqDsaChannels", kIHalqDsaChannelsMembers, true,
                   Rows("IHalqDsaChannels")
                       .Method("AddChannelGroup", "is Name, is Channels")
                       .Method("RemoveAllChannelGroups")
                       .Method("RemoveChannelGroup", "is Name")
                       .Get("Count", "o4")
                       .Method("get_Item", "is Name, oi val!~")
                       .Method("get_Name", "i4 Index, os val!~")
                       .Get("NumChannels", "o4")
                       .Done()});

    // Four methods take positions 0 to 3, so get_AutoRangeDirection is expected at 0x60010004 and
    // its put, at position 5, has the same id. Members is read-only and adds a single row.
    all.push_back({"IHalqDsaChannel", kIHalqDsaChannelMembers, true,
                   Rows("IHalqDsaChannel")
                       .Method("AutoCal")
                       .Method("AutoRangeOnce")
                       .Method("Configure", "ib Enabled, i4 Coupling, id Range, i4 Mode, i4 Function")
                       .Method("AutoZero")
                       .Property("AutoRangeDirection", "4")
                       .Property("AutoRangeMode", "4")
                       .Property("Coupling", "4")
                       .Property("Enabled", "b")
                       .Navigation("Filter")
                       .Property("Function", "4")
                       .Property("IEPECurrent", "d")
                       .Property("Impedance", "d")
                       .Navigation("Measurement")
                       .Get("Members", "os")
                       .Property("Mode", "4")
                       .Property("Offset", "d")
                       .Navigation("Overload")
                       .Property("Range", "d")
                       .Navigation("Strain")
                       .Navigation("TEDS")
                       .Navigation("Temperature")
                       .Navigation("Transducer")
                       .Property("Weighting", "4")
                       .Navigation("Sampling")
                       .Done()});

    // Properties whose get and put go to a shared or body cell are spelled as separate Get and Put
    // calls, because Property takes no target. Configure and Coupling have an empty target, while
    // the impedance, range, offset and enabled properties delegate to IHalqDsaChannel.
    all.push_back({"IIviDigitizerChannel", kIIviDigitizerChannelMembers, false,
                   Rows("IIviDigitizerChannel")
                       .Method("Configure", "id Range, id Offset, i4 Coupling, ib Enabled")
                       .Property("Coupling", "4")
                       .Delegated("InputImpedance", "d", "IHalqDsaChannel", "Impedance")
                       .Delegated("Range", "d", "IHalqDsaChannel", "Range")
                       .Delegated("Offset", "d", "IHalqDsaChannel", "Offset")
                       .Navigation("Filter")
                       .Delegated("Enabled", "b", "IHalqDsaChannel", "Enabled")
                       .Get("Temperature", "od", "shared:ReportPropertyNotSupported")
                       .Navigation("Measurement")
                       .Get("TimeInterleavedChannelList", "os", "shared:ReportPropertyNotSupported")
                       .Put("TimeInterleavedChannelList", "is", "shared:ReportPropertyNotSupported")
                       .Navigation("Downconversion")
                       .Get("DataInterleavedChannelList", "os", "shared:ReportPropertyNotSupported")
                       .Put("DataInterleavedChannelList", "is", "shared:ReportPropertyNotSupported")
                       .Get("InputConnectorSelection", "o4", "shared:ReportPropertyNotSupported")
                       .Put("InputConnectorSelection", "i4", "body:IIviScopeAcquisition_put_NumberOfPointsMin")
                       .Navigation("MultiRecordMeasurement")
                       .Done()});

    // All seven members delegate, Configure included, so this table expects no body of its own
    // anywhere.
    all.push_back({"IIviDigitizerChannelFilter", kIIviDigitizerChannelFilterMembers, false,
                   Rows("IIviDigitizerChannelFilter")
                       .Method("Configure", "id MinFrequency, id MaxFrequency", "delegate:IHalqDsaChannelFilter::Configure")
                       .Delegated("MaxFrequency", "d", "IHalqDsaChannelFilter", "MaxFrequency")
                       .Delegated("MinFrequency", "d", "IHalqDsaChannelFilter", "MinFrequency")
                       .Delegated("Bypass", "b", "IHalqDsaChannelFilter", "Bypass")
                       .Done()});

    // Shared by the integer waveform members and the downconversion properties. It names a
    // different function from the one expected for unsupported properties of IIviDigitizerChannel,
    // so the two are not interchangeable in a row.
    const std::string notImplemented = "shared:ReturnNotImplemented";
    // FetchWaveformReal64 delegates although its array is in and out here and out only on
    // IHalqDsaChannelMeasurement. ReadWaveformReal64 has an empty target; its timeout is a 4-byte
    // integer, whereas ReadWaveform of the driver's own interface takes an 8-byte one.
    all.push_back({"IIviDigitizerChannelMeasurement", kIIviDigitizerChannelMeasurementMembers, false,
                   Rows("IIviDigitizerChannelMeasurement")
                       .Method("FetchWaveformReal64", "ioa WaveformArray!, " + kWaveform,
                               "delegate:IHalqDsaChannelMeasurement::FetchWaveform")
                       .Method("FetchWaveformInt8", "ioa WaveformArray!, " + kScaled, notImplemented)
                       .Method("FetchWaveformInt16", "ioa WaveformArray!, " + kScaled, notImplemented)
                       .Method("FetchWaveformInt32", "ioa WaveformArray!, " + kScaled, notImplemented)
                       .Method("ReadWaveformInt16", "i4 MaxTimeMilliseconds, ioa WaveformArray!, " + kScaled, notImplemented)
                       .Method("ReadWaveformInt32", "i4 MaxTimeMilliseconds, ioa WaveformArray!, " + kScaled, notImplemented)
                       .Method("ReadWaveformInt8", "i4 MaxTimeMilliseconds, ioa WaveformArray!, " + kScaled, notImplemented)
                       .Method("ReadWaveformReal64", "i4 MaxTimeMilliseconds, ioa WaveformArray!, " + kWaveform)
                       .Done()});

    // The six property members share one cell, while Configure is expected with an empty target.
    all.push_back({"IIviDigitizerChannelDownconversion", kIIviDigitizerChannelDownconversionMembers, false,
                   Rows("IIviDigitizerChannelDownconversion")
                       .Method("Configure", "ib Enabled, id CenterFrequency")
                       .Get("Enabled", "ob", notImplemented)
                       .Put("Enabled", "ib", notImplemented)
                       .Get("CenterFrequency", "od", notImplemented)
                       .Put("CenterFrequency", "id", notImplemented)
                       .Get("IQInterleaved", "ob", notImplemented)
                       .Put("IQInterleaved", "ib", notImplemented)
                       .Done()});

    // The method counterpart of ReportPropertyNotSupported, expected of the four multi-record
    // fetches.
    const std::string notSupported = "shared:ReportMethodNotSupported";
    all.push_back({"IIviDigitizerChannelMultiRecordMeasurement", kIIviDigitizerChannelMultiRecordMeasurementMembers,
                   false,
                   Rows("IIviDigitizerChannelMultiRecordMeasurement")
                       .Method("FetchMultiRecordWaveformInt16", kMultiRecord + ", od ScaleFactor!, od ScaleOffset!", notSupported)
                       .Method("FetchMultiRecordWaveformInt8", kMultiRecord + ", od ScaleFactor!, od ScaleOffset!", notSupported)
                       .Method("FetchMultiRecordWaveformInt32", kMultiRecord + ", od ScaleFactor!, od ScaleOffset!", notSupported)
                       .Method("FetchMultiRecordWaveformReal64", kMultiRecord, notSupported)
                       .Done()});

    // The members here are the targets of IIviDigitizerChannelFilter's delegations. Type has no
    // counterpart there.
    all.push_back({"IHalqDsaChannelFilter", kIHalqDsaChannelFilterMembers, true,
                   Rows("IHalqDsaChannelFilter")
                       .Method("Configure", "id MinFrequency, id MaxFrequency")
                       .Property("Bypass", "b")
                       .Property("MaxFrequency", "d")
                       .Property("MinFrequency", "d")
                       .Property("Type", "4")
                       .Done()});

    // FetchWaveform is the target that FetchWaveformReal64 of the IVI interface delegates to.
    all.push_back({"IHalqDsaChannelMeasurement", kIHalqDsaChannelMeasurementMembers, true,
                   Rows("IHalqDsaChannelMeasurement")
                       .Method("FetchWaveform", "oa WaveformArray!, " + kWaveform)
                       .Method("ReadWaveform", "i8 MaxTimeMilliseconds, oa WaveformArray!, " + kWaveform)
                       .Done()});

    // Status has a get only, so it takes one position; the seven properties after it take two
    // each, which makes seventeen rows with the two methods.
    all.push_back({"IHalqDsaChannelOverload", kIHalqDsaChannelOverloadMembers, true,
                   Rows("IHalqDsaChannelOverload")
                       .Method("Clear", "i4 Mask")
                       .Method("Configure", "i4 LatchEnabled, i4 Indicator, ib UserLimitEnabled, id UserLowerLimit, "
                                            "id UserUpperLimit")
                       .Get("Status", "o4")
                       .Property("UserLimitEnabled", "b")
                       .Property("UserUpperLimit", "d")
                       .Property("UserLowerLimit", "d")
                       .Property("LatchEnabled", "4")
                       .Property("Indicator", "4")
                       .Property("OTDEnabled", "b")
                       .Property("EventEnabled", "4")
                       .Done()});

    // The arrays read are outputs checked for null but not cleared; the array written is an input
    // without marks.
    all.push_back({"IHalqDsaChannelTEDS", kIHalqDsaChannelTEDSMembers, true,
                   Rows("IHalqDsaChannelTEDS")
                       .Method("ReadURN", "oa URN!")
                       .Method("ReadTEDS", "oa TEDS!")
                       .Method("WriteTEDS", "ia *TEDS")
                       .Property("Enabled", "b")
                       .Done()});

    // Units is the one simulated property here; TransducerType is an ordinary one, and the three
    // navigation getters skip the connection check.
    all.push_back({"IHalqDsaChannelTemperature", kIHalqDsaChannelTemperatureMembers, true,
                   Rows("IHalqDsaChannelTemperature")
                       .Property("TransducerType", "4")
                       .Navigation("RTD")
                       .Navigation("Thermocouple")
                       .Navigation("Thermistor")
                       .Simulated("Units", "4")
                       .Done()});

    all.push_back({"IHalqDsaChannelTemperatureRTD", kIHalqDsaChannelTemperatureRTDMembers, true,
                   Rows("IHalqDsaChannelTemperatureRTD")
                       .Method("Configure", "id Alpha, id Resistance")
                       .Property("Alpha", "d")
                       .Property("Resistance", "d")
                       .Done()});

    // Configure takes its values in another order than the properties below, and both orders are
    // compared as typed.
    all.push_back({"IHalqDsaChannelTemperatureThermocouple", kIHalqDsaChannelTemperatureThermocoupleMembers, true,
                   Rows("IHalqDsaChannelTemperatureThermocouple")
                       .Method("Configure", "i4 Type, id FixedRefJunction, i4 RefJunctionType")
                       .Method("GetCustomCJCConversion", "oa Conversion!")
                       .Method("SetCustomCJCConversion", "ia *Conversion")
                       .Property("FixedRefJunction", "d")
                       .Property("RefJunctionType", "4")
                       .Property("Type", "4")
                       .Simulated("CJCReportingEnabled", "b")
                       .Done()});

    all.push_back({"IHalqDsaChannelTemperatureThermistor", kIHalqDsaChannelTemperatureThermistorMembers, true,
                   Rows("IHalqDsaChannelTemperatureThermistor").Property("Resistance", "d").Done()});

    all.push_back({"IHalqDsaChannelTransducer", kIHalqDsaChannelTransducerMembers, true,
                   Rows("IHalqDsaChannelTransducer")
                       .Method("GetConversion", "oa Conversion!")
                       .Method("SetConversion", "ia *Conversion")
                       .Property("UpperLimit", "d")
                       .Property("LowerLimit", "d")
                       .Done()});

    // The longest table, with 56 rows: six methods, eleven ordinary properties and fourteen
    // simulated ones at two rows each. A property inserted in the middle moves the expected
    // dispids of all members after it.
    all.push_back({"IHalqDsaChannelStrain", kIHalqDsaChannelStrainMembers, true,
                   Rows("IHalqDsaChannelStrain")
                       .Method("MeasureLeadWireResistance", "od LeadWireResistance!")
                       .Method("MeasureExcitationLevel", "od ExcitationLevel!")
                       .Method("MeasureUnstrainedVoltage", "od UnstrainedVoltage!")
                       .Method("Configure", "i4 BridgeType, id GaugeFactor, id PoissonRatio, i4 ExcitationType, "
                                            "id ExcitationLevel, id UnstrainedVoltage, id LeadWireDesensitization, "
                                            "id LeadWireResistance")
                       .Method("MeasureWiringResistance", "od WiringResistance!")
                       .Method("MeasureThermalEMFOffset", "od ThermalEMFOffset!")
                       .Property("BridgeType", "4")
                       .Property("ShuntEnabled", "b")
                       .Property("ShuntSource", "4")
                       .Property("HalfBridgeLeadWireDesensitization", "d")
                       .Property("LeadWireResistance", "d")
                       .Property("CompletionResistor", "4")
                       .Property("ExcitationLevel", "d")
                       .Property("DynamicExcitationEnabled", "b")
                       .Property("PoissonRatio", "d")
                       .Property("GaugeFactor", "d")
                       .Property("UnstrainedVoltage", "d")
                       .Simulated("ACCalibrationAmplitude", "d")
                       .Simulated("ACCalibrationFrequency", "d")
                       .Simulated("ExcitationType", "4")
                       .Simulated("OhmGaugeResistance", "d")
                       .Simulated("ACCalibrationEnabled", "b")
                       .Simulated("ShortCircuitTestEnabled", "b")
                       .Simulated("RemoteExcitationSenseEnabled", "b")
                       .Simulated("ShuntResistance", "d")
                       .Simulated("CompletionResistance", "d")
                       .Simulated("ExcitationSlewRate", "4")
                       .Simulated("ExcitationPin", "4")
                       .Simulated("ThermalEMFOffset", "d")
                       .Simulated("ThermalEMFOffsetMeasurementPeriod", "d")
                       .Simulated("RemoteShuntEnabled", "b")
                       .Done()});

    // RecordSize is the one property in these tables with an 8-byte integer, giving "o8 val!~" and
    // "i8 val".
    all.push_back({"IHalqDsaChannelSampling", kIHalqDsaChannelSamplingMembers, true,
                   Rows("IHalqDsaChannelSampling")
                       .Method("Configure", "i8 RecordSize, id SampleRate, ib Oversample")
                       .Method("GetFilterCoefficients", "oa FilterCoefficients!")
                       .Method("SetFilterCoefficients", "ia *FilterCoefficients")
                       .Property("ClockFrequency", "d")
                       .Property("Oversample", "b")
                       .Property("RecordSize", "8")
                       .Property("SampleRate", "d")
                       .Property("Span", "d")
                       .Property("Prescaler", "4")
                       .Property("Multipass", "b")
                       .Simulated("DownsamplingFactor", "4")
                       .Simulated("FilterType", "4")
                       .Simulated("GroupDelay", "d")
                       .Done()});
    return all;
}

// Walks each production table beside its typed rows. The fatal checks guard the counts; the
// comparisons of single fields go on after a failure, so one run reports every differing field of
// a table.
TEST(ChannelInterfaceTables, EachDescriptorIsItsMemberAsTheInterfaceTableReads)
{
    const std::vector<Interface> interfaces = ChannelInterfaces();
    // The collection and the channel object's seventeen interfaces. An interface dropped from the
    // list would otherwise go unnoticed, as the loop visits only what is listed.
    ASSERT_EQ(interfaces.size(), 18u);
    std::size_t members = 0;
    for (const Interface& expected : interfaces) {
        SCOPED_TRACE(expected.name);
        // Must be fatal: the inner loop runs over the rows and indexes the descriptors with the
        // same i, so a shorter table would be read past its end.
        ASSERT_EQ(expected.descriptors.size(), expected.rows.size());
        members += expected.rows.size();
        // Declared outside the inner loop so that a put finds the id of its get, and set anew for
        // each interface. The position of a put is skipped: a get at 4 and its put at 5 both
        // expect 0x60010004, and the next get expects 0x60010006.
        LONG dispid = 0;
        for (std::size_t i = 0; i < expected.rows.size(); ++i) {
            const Row& row = expected.rows[i];
            const MemberDescriptor& got = expected.descriptors[i];
            SCOPED_TRACE("row " + std::to_string(i) + " " + row.member);
            // A put takes the id of the get before it; every other member its own position.
            if (expected.dispatchIds && !row.member.starts_with("put_"))
                dispid = 0x60010000 + static_cast<LONG>(i);
            // Each descriptor names its interface itself, so an entry placed in another
            // interface's table fails here even if the member matches.
            EXPECT_EQ(got.interfaceName, expected.name);
            EXPECT_EQ(got.member, row.member);
            // For the IVI interfaces the expected id is 0 in every row.
            EXPECT_EQ(got.dispid, expected.dispatchIds ? dispid : 0);
            EXPECT_EQ(got.checksConnection, row.checksConnection);
            // The simulation pointer is null for members that are not simulated and must be tested
            // before the key is read. Of the simulation entry only the key is compared.
            EXPECT_EQ(got.simulation != nullptr ? std::string(got.simulation->key) : "", row.simulation);
            EXPECT_EQ(Target(got), row.target);
            EXPECT_EQ(Describe(got), row.parameters);
        }
    }
    // Seven members of the collection and 226 of the channel object. The sizes compared above
    // still agree when a member is missing from both a table and its rows; this fixed total does
    // not.
    EXPECT_EQ(members, 7u + 226u);
}

} // namespace
