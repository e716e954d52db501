/*
 * Declares a channel class that offers many COM interfaces from one object, with the plain bodies
 * written as macro rows. A call enters through an interface's wrapper and reaches the body named
 * after interface and member; there a Part function picks the sub-object of the model channel
 * whose property or method is used. Bodies that need a value map, several steps or local variables
 * are declared by hand and defined in the source files. The IVI coupling and waveform members lead
 * back to driver entries of the same object, so a change to those entries also changes what IVI
 * callers get.
 */
#pragma once

// The analog channel object: one per channel or channel group name. Every driver member reaches
// one part of the model channel the object's name finds (looked up again on every call) and makes
// one model call; the IVI digitizer members run driver entries of this same object, navigate, or
// answer with the shared bodies of unsupported features (their cells, COM/iface/Channel.h).

#include <cstdint>
#include <vector>

#include "COM/iface/Channel.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"

namespace channelparts {

// The functions in this namespace are Part arguments of the macro rows, which take the member P or
// M from PartT<Part>. They return references because a put on a copy would be lost with the copy.
// Precondition: Overload is set in the channel. For example, Clear(Mask) of
// IHalqDsaChannelOverload finds the channel by name, gets its Overload here and calls Clear on
// that.
inline LibDsaOverload& Overload(LibDsaChannel& c) { return *c.Overload; }
// Serves the IHalqDsaChannelTEDS rows. ReadTEDS and WriteTEDS both take a SAFEARRAY**, so their
// signatures do not show which way the data goes; that follows from the parameter of the model
// method. Changing that parameter between input and output therefore changes what happens to the
// caller's array without any edit to the row.
inline LibDsaTEDS& TEDS(LibDsaChannel& c) { return *c.TEDS; }
// Serves the two properties of IHalqDsaChannelTemperature itself, TransducerType and Units. The
// sensors below it have functions of their own that start again from the channel, because a Part
// function is handed the LibDsaChannel and has to reach its target in one go.
inline LibDsaTemperature& Temperature(LibDsaChannel& c) { return *c.Temperature; }
// Goes two steps down, to Temperature and then to the RTD within it, so both must be set. The
// object's name still finds a channel, not a sensor, which is why the rows use ChannelItem here as
// well. Configure hands over Alpha and Resistance in one model call, whereas put_Alpha followed by
// put_Resistance makes two, with a new lookup of the channel for each.
inline LibDsaTemperatureRTD& RTD(LibDsaChannel& c) { return *c.Temperature->RTD; }
// Configure passes Type, FixedRefJunction and RefJunctionType in that order, the double between
// the two enums. CJCReportingEnabled is not among these arguments and is handed over by its own
// property. The custom conversion is read and written by two separate methods, each of which takes
// the address of the caller's array pointer. Temperature must be set here too, as for the RTD.
inline LibDsaTemperatureThermocouple& Thermocouple(LibDsaChannel& c) { return *c.Temperature->Thermocouple; }
// Serves a single property, Resistance, and no Configure row. The RTD has a double property of the
// same name, and only the interface prefix and the Part argument keep the two apart: a thermistor
// row given the RTD function could still compile and would then reach the other sensor.
inline LibDsaTemperatureThermistor& Thermistor(LibDsaChannel& c) { return *c.Temperature->Thermistor; }
// Serves IHalqDsaChannelTransducer. SetConversion takes a SAFEARRAY** just as GetConversion does,
// so the caller passes the address of its array pointer even where the array is the input.
// UpperLimit and LowerLimit have no combined method in this interface: moving both takes two
// calls, and between them one limit is new and the other still old.
inline LibDsaTransducer& Transducer(LibDsaChannel& c) { return *c.Transducer; }
// Serves the strain rows. Their properties use a short-lived macro that fixes this function and
// the interface, and that is undefined right after the last of them. Configure passes eight
// arguments by position, six of them doubles: if GaugeFactor and PoissonRatio changed places in
// the argument list, the code would still compile and the model would take each value for the
// other. The argument list must therefore follow the model method's order, and the parameter list
// that of the interface.
inline LibDsaStrain& Strain(LibDsaChannel& c) { return *c.Strain; }
// Serves IHalqDsaChannelSampling. Configure covers RecordSize, SampleRate and Oversample in one
// model call; settings such as Span, Prescaler, Multipass and FilterType are handed over by their
// own properties. RecordSize is a LONGLONG, so a count above 2147483647 fits through the
// interface, while Prescaler and DownsamplingFactor are 32-bit LONGs.
inline LibDsaSampling& Sampling(LibDsaChannel& c) { return *c.Sampling; }

} // namespace channelparts

// Body rows of the channel: HALQ_CHANNEL_PROPERTY(I, P, Com, Part) is I_get_P and I_put_P on the
// model property P of that part of the channel.
#define HALQ_CHANNEL_PROPERTY(I, P, Com, Part) \
    HALQ_REPCAP_PROPERTY(I, P, Com, repcap::ChannelItem, Part, &repcap::PartT<Part>::P)
// HALQ_CHANNEL_METHOD(I, M, (parameters), (arguments), Part): I_M on the plain model method M of
// that part (repcap::CallMethod converts each argument by the model parameter it fills).
#define HALQ_CHANNEL_METHOD(I, M, Parameters, Arguments, Part) \
    HALQ_REPCAP_METHOD(I, M, Parameters, Arguments, repcap::ChannelItem, Part, &repcap::PartT<Part>::M)
// The read-only form: it makes I_get_P and no I_put_P, as used for Members and for the overload
// Status. Using HALQ_CHANNEL_PROPERTY in its place would also ask for a put body that the
// interface does not call for. Members is a BSTR, which under COM's rules belongs to the caller
// once returned and is freed with SysFreeString. Unlike the strain macro, the three HALQ_CHANNEL_
// body macros stay defined after this header, so an including file must not reuse their names.
#define HALQ_CHANNEL_GET(I, P, Com, Part) \
    HALQ_REPCAP_GET(I, P, Com, repcap::ChannelItem, Part, &repcap::PartT<Part>::P)

// Passes itself as template argument to its bases, so that each Wrappers_ base can call the bodies
// in this class. Bodies carry their interface's name as a prefix, since several interfaces have
// members of the same name: Configure exists for the channel, its filter, overload, strain and
// others. For the same reason, code that calls an entry from inside the class first picks the
// interface by a cast or a reference. A new interface needs a base here, its bodies, an entry in
// InterfaceMap and one wrapper instantiation in a single source file.
class HalqDsaChannel : public _RepCap<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannel<HalqDsaChannel>,
                       public Wrappers_IIviDigitizerChannel<HalqDsaChannel>,
                       public Wrappers_IIviDigitizerChannelFilter<HalqDsaChannel>,
                       public Wrappers_IIviDigitizerChannelMeasurement<HalqDsaChannel>,
                       public Wrappers_IIviDigitizerChannelDownconversion<HalqDsaChannel>,
                       public Wrappers_IIviDigitizerChannelMultiRecordMeasurement<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelFilter<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelMeasurement<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelOverload<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelStrain<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelTEDS<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelTemperature<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelTemperatureRTD<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelTemperatureThermocouple<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelTemperatureThermistor<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelTransducer<HalqDsaChannel>,
                       public Wrappers_IHalqDsaChannelSampling<HalqDsaChannel> {
public:
    // The bodies below have to be public: the wrappers are base classes of this one, and a base
    // has no access to private members of the class derived from it. ReturnNotImplemented is
    // static because it needs neither the object's name nor the model; it answers E_NOTIMPL at
    // once. kCoupling is static too, one map for all channels, and serves both directions, put
    // through MapIn and get through MapOut.
    HALQDSA_REPCAP_TRAITS(Channel)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // The IVI vertical coupling: AC 0, DC 1, Gnd 2, the channel's own values.
    static const repcap::ValueMap kCoupling;

    // Shared bodies of unsupported class-compliant members.
    static HRESULT ReturnNotImplemented() { return E_NOTIMPL; }
    // Accepts 1 and does nothing; message 8 for any other value.
    HRESULT IIviScopeAcquisition_put_NumberOfPointsMin(LONG val);

    // ---- IIviDigitizerChannel ----
    // The entries put_Range, put_Offset, put_Coupling and put_Enabled of this interface in turn, up
    // to the first failure, which is returned as it came: four writes, not the combined one.
    HRESULT IIviDigitizerChannel_Configure(double Range, double Offset, IviDigitizerVerticalCouplingEnum Coupling,
                                           VARIANT_BOOL Enabled);
    // The driver entry, then the value map; a driver value outside it is message 8, val untouched.
    HRESULT IIviDigitizerChannel_get_Coupling(IviDigitizerVerticalCouplingEnum* val);
    // The value map, then the driver entry; a value outside it is message 8 and nothing is called.
    HRESULT IIviDigitizerChannel_put_Coupling(IviDigitizerVerticalCouplingEnum val);
    // A navigation row names the interface, the property and the interface it leads to. Each
    // target is itself a base of this class, so the channel object can answer with another of its
    // own interfaces, and the object's name stays the same. Filter here leads to the IVI filter
    // interface, while the Filter row of IHalqDsaChannel leads to the driver's. Range, Offset and
    // Enabled of this interface have no body in the class, unlike Coupling, which needs the value
    // map.
    HALQ_REPCAP_NAVIGATION(IIviDigitizerChannel, Filter, IIviDigitizerChannelFilter)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerChannel, Measurement, IIviDigitizerChannelMeasurement)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerChannel, Downconversion, IIviDigitizerChannelDownconversion)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerChannel, MultiRecordMeasurement, IIviDigitizerChannelMultiRecordMeasurement)

    // ---- IIviDigitizerChannelMeasurement ----
    // The driver ReadWaveform entry with the time limit widened to 64 bits.
    HRESULT IIviDigitizerChannelMeasurement_ReadWaveformReal64(LONG MaxTimeMilliseconds, SAFEARRAY** WaveformArray,
                                                               LONGLONG* ActualPoints, LONGLONG* FirstValidPoint,
                                                               double* InitialXOffset, double* InitialXTimeSeconds,
                                                               double* InitialXTimeFraction, double* XIncrement);

    // ---- IIviDigitizerChannelDownconversion ----
    // This interface's put_Enabled entry and, only when it succeeded, put_CenterFrequency's; both
    // refuse, so nothing is written.
    HRESULT IIviDigitizerChannelDownconversion_Configure(VARIANT_BOOL Enabled, double CenterFrequency);

    // ---- IHalqDsaChannel ----
    HALQ_CHANNEL_METHOD(IHalqDsaChannel, AutoCal, (), (), repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_METHOD(IHalqDsaChannel, AutoRangeOnce, (), (), repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_METHOD(IHalqDsaChannel, AutoZero, (), (), repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_METHOD(IHalqDsaChannel, Configure,
        (VARIANT_BOOL Enabled, HalqDsaCouplingEnum Coupling, double Range, HalqDsaChannelModeEnum Mode, HalqDsaChannelFunctionEnum Function),
        (Enabled, Coupling, Range, Mode, Function), repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, AutoRangeDirection, HalqDsaAutoRangeDirectionEnum, repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, AutoRangeMode, HalqDsaAutoRangeModeEnum, repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, Coupling, HalqDsaCouplingEnum, repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, Enabled, VARIANT_BOOL, repcap::Whole<LibDsaChannel>)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannel, Filter, IHalqDsaChannelFilter)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, Function, HalqDsaChannelFunctionEnum, repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, IEPECurrent, double, repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, Impedance, double, repcap::Whole<LibDsaChannel>)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannel, Measurement, IHalqDsaChannelMeasurement)
    HALQ_CHANNEL_GET(IHalqDsaChannel, Members, BSTR, repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, Mode, HalqDsaChannelModeEnum, repcap::Whole<LibDsaChannel>)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, Offset, double, repcap::Whole<LibDsaChannel>)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannel, Overload, IHalqDsaChannelOverload)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, Range, double, repcap::Whole<LibDsaChannel>)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannel, Strain, IHalqDsaChannelStrain)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannel, TEDS, IHalqDsaChannelTEDS)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannel, Temperature, IHalqDsaChannelTemperature)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannel, Transducer, IHalqDsaChannelTransducer)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannel, Weighting, HalqDsaWeightingEnum, repcap::Whole<LibDsaChannel>)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannel, Sampling, IHalqDsaChannelSampling)

    // ---- IHalqDsaChannelFilter ----
    HALQ_CHANNEL_METHOD(IHalqDsaChannelFilter, Configure,
        (double MinFrequency, double MaxFrequency),
        (MinFrequency, MaxFrequency), repcap::FilterPart)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelFilter, Bypass, VARIANT_BOOL, repcap::FilterPart)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelFilter, MaxFrequency, double, repcap::FilterPart)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelFilter, MinFrequency, double, repcap::FilterPart)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelFilter, Type, HalqDsaFilterEnum, repcap::FilterPart)

    // ---- IHalqDsaChannelMeasurement ----
    // The model refuses both on every call; the caller's variables and array are written only
    // after it returned, so they keep what they held.
    HRESULT IHalqDsaChannelMeasurement_FetchWaveform(SAFEARRAY** WaveformArray, LONGLONG* ActualPoints,
                                                     LONGLONG* FirstValidPoint, double* InitialXOffset,
                                                     double* InitialXTimeSeconds, double* InitialXTimeFraction,
                                                     double* XIncrement);
    // The model takes the low 32 bits of the time limit.
    HRESULT IHalqDsaChannelMeasurement_ReadWaveform(LONGLONG MaxTimeMilliseconds, SAFEARRAY** WaveformArray,
                                                    LONGLONG* ActualPoints, LONGLONG* FirstValidPoint,
                                                    double* InitialXOffset, double* InitialXTimeSeconds,
                                                    double* InitialXTimeFraction, double* XIncrement);

    // ---- IHalqDsaChannelOverload ----
    HALQ_CHANNEL_METHOD(IHalqDsaChannelOverload, Clear, (LONG Mask), (Mask), channelparts::Overload)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelOverload, Configure,
        (LONG LatchEnabled, LONG Indicator, VARIANT_BOOL UserLimitEnabled, double UserLowerLimit, double UserUpperLimit),
        (LatchEnabled, Indicator, UserLimitEnabled, UserLowerLimit, UserUpperLimit), channelparts::Overload)
    HALQ_CHANNEL_GET(IHalqDsaChannelOverload, Status, LONG, channelparts::Overload)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelOverload, UserLimitEnabled, VARIANT_BOOL, channelparts::Overload)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelOverload, UserUpperLimit, double, channelparts::Overload)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelOverload, UserLowerLimit, double, channelparts::Overload)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelOverload, LatchEnabled, LONG, channelparts::Overload)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelOverload, Indicator, LONG, channelparts::Overload)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelOverload, OTDEnabled, VARIANT_BOOL, channelparts::Overload)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelOverload, EventEnabled, LONG, channelparts::Overload)

    // ---- IHalqDsaChannelTEDS ----
    HALQ_CHANNEL_METHOD(IHalqDsaChannelTEDS, ReadURN, (SAFEARRAY** URN), (URN), channelparts::TEDS)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelTEDS, ReadTEDS, (SAFEARRAY** TEDS), (TEDS), channelparts::TEDS)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelTEDS, WriteTEDS, (SAFEARRAY** TEDS), (TEDS), channelparts::TEDS)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTEDS, Enabled, VARIANT_BOOL, channelparts::TEDS)

    // ---- IHalqDsaChannelTemperature and its sensors ----
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTemperature, TransducerType, HalqDsaTemperatureTransducerTypeEnum,
                          channelparts::Temperature)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannelTemperature, RTD, IHalqDsaChannelTemperatureRTD)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannelTemperature, Thermocouple, IHalqDsaChannelTemperatureThermocouple)
    HALQ_REPCAP_NAVIGATION(IHalqDsaChannelTemperature, Thermistor, IHalqDsaChannelTemperatureThermistor)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTemperature, Units, HalqDsaTemperatureUnitsEnum, channelparts::Temperature)

    HALQ_CHANNEL_METHOD(IHalqDsaChannelTemperatureRTD, Configure,
        (double Alpha, double Resistance),
        (Alpha, Resistance), channelparts::RTD)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTemperatureRTD, Alpha, double, channelparts::RTD)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTemperatureRTD, Resistance, double, channelparts::RTD)

    HALQ_CHANNEL_METHOD(IHalqDsaChannelTemperatureThermocouple, Configure,
        (HalqDsaThermocoupleTypeEnum Type, double FixedRefJunction, HalqDsaRefJunctionTypeEnum RefJunctionType),
        (Type, FixedRefJunction, RefJunctionType), channelparts::Thermocouple)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelTemperatureThermocouple, GetCustomCJCConversion,
        (SAFEARRAY** Conversion),
        (Conversion), channelparts::Thermocouple)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelTemperatureThermocouple, SetCustomCJCConversion,
        (SAFEARRAY** Conversion),
        (Conversion), channelparts::Thermocouple)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTemperatureThermocouple, FixedRefJunction, double, channelparts::Thermocouple)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTemperatureThermocouple, RefJunctionType, HalqDsaRefJunctionTypeEnum,
                          channelparts::Thermocouple)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTemperatureThermocouple, Type, HalqDsaThermocoupleTypeEnum,
                          channelparts::Thermocouple)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTemperatureThermocouple, CJCReportingEnabled, VARIANT_BOOL,
                          channelparts::Thermocouple)

    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTemperatureThermistor, Resistance, double, channelparts::Thermistor)

    // ---- IHalqDsaChannelTransducer ----
    HALQ_CHANNEL_METHOD(IHalqDsaChannelTransducer, GetConversion,
        (SAFEARRAY** Conversion),
        (Conversion), channelparts::Transducer)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelTransducer, SetConversion,
        (SAFEARRAY** Conversion),
        (Conversion), channelparts::Transducer)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTransducer, UpperLimit, double, channelparts::Transducer)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelTransducer, LowerLimit, double, channelparts::Transducer)

    // ---- IHalqDsaChannelStrain ----
    // The measurements read into a local and store it in the caller's variable only on success.
    HALQ_CHANNEL_METHOD(IHalqDsaChannelStrain, MeasureLeadWireResistance,
        (double* LeadWireResistance),
        (LeadWireResistance), channelparts::Strain)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelStrain, MeasureExcitationLevel,
        (double* ExcitationLevel),
        (ExcitationLevel), channelparts::Strain)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelStrain, MeasureUnstrainedVoltage,
        (double* UnstrainedVoltage),
        (UnstrainedVoltage), channelparts::Strain)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelStrain, Configure,
        (HalqDsaBridgeTypeEnum BridgeType, double GaugeFactor, double PoissonRatio, HalqDsaExcitationTypeEnum ExcitationType, double ExcitationLevel, double UnstrainedVoltage, double LeadWireDesensitization, double LeadWireResistance),
        (BridgeType, GaugeFactor, PoissonRatio, ExcitationType, ExcitationLevel, UnstrainedVoltage, LeadWireDesensitization, LeadWireResistance), channelparts::Strain)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelStrain, MeasureWiringResistance,
        (double* WiringResistance),
        (WiringResistance), channelparts::Strain)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelStrain, MeasureThermalEMFOffset,
        (double* ThermalEMFOffset),
        (ThermalEMFOffset), channelparts::Strain)
#define HALQ_CHANNEL_STRAIN_PROPERTY(P, Com) HALQ_CHANNEL_PROPERTY(IHalqDsaChannelStrain, P, Com, channelparts::Strain)
    HALQ_CHANNEL_STRAIN_PROPERTY(BridgeType, HalqDsaBridgeTypeEnum)
    HALQ_CHANNEL_STRAIN_PROPERTY(ShuntEnabled, VARIANT_BOOL)
    HALQ_CHANNEL_STRAIN_PROPERTY(ShuntSource, HalqDsaShuntSourceEnum)
    HALQ_CHANNEL_STRAIN_PROPERTY(HalfBridgeLeadWireDesensitization, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(LeadWireResistance, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(CompletionResistor, HalqDsaCompletionResistorEnum)
    HALQ_CHANNEL_STRAIN_PROPERTY(ExcitationLevel, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(DynamicExcitationEnabled, VARIANT_BOOL)
    HALQ_CHANNEL_STRAIN_PROPERTY(PoissonRatio, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(GaugeFactor, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(UnstrainedVoltage, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(ACCalibrationAmplitude, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(ACCalibrationFrequency, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(ExcitationType, HalqDsaExcitationTypeEnum)
    HALQ_CHANNEL_STRAIN_PROPERTY(OhmGaugeResistance, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(ACCalibrationEnabled, VARIANT_BOOL)
    HALQ_CHANNEL_STRAIN_PROPERTY(ShortCircuitTestEnabled, VARIANT_BOOL)
    HALQ_CHANNEL_STRAIN_PROPERTY(RemoteExcitationSenseEnabled, VARIANT_BOOL)
    HALQ_CHANNEL_STRAIN_PROPERTY(ShuntResistance, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(CompletionResistance, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(ExcitationSlewRate, HalqDsaExcitationSlewRateEnum)
    HALQ_CHANNEL_STRAIN_PROPERTY(ExcitationPin, LONG)
    HALQ_CHANNEL_STRAIN_PROPERTY(ThermalEMFOffset, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(ThermalEMFOffsetMeasurementPeriod, double)
    HALQ_CHANNEL_STRAIN_PROPERTY(RemoteShuntEnabled, VARIANT_BOOL)
#undef HALQ_CHANNEL_STRAIN_PROPERTY

    // ---- IHalqDsaChannelSampling ----
    HALQ_CHANNEL_METHOD(IHalqDsaChannelSampling, Configure,
        (LONGLONG RecordSize, double SampleRate, VARIANT_BOOL Oversample),
        (RecordSize, SampleRate, Oversample), channelparts::Sampling)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelSampling, GetFilterCoefficients,
        (SAFEARRAY** FilterCoefficients),
        (FilterCoefficients), channelparts::Sampling)
    HALQ_CHANNEL_METHOD(IHalqDsaChannelSampling, SetFilterCoefficients,
        (SAFEARRAY** FilterCoefficients),
        (FilterCoefficients), channelparts::Sampling)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelSampling, ClockFrequency, double, channelparts::Sampling)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelSampling, Oversample, VARIANT_BOOL, channelparts::Sampling)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelSampling, RecordSize, LONGLONG, channelparts::Sampling)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelSampling, SampleRate, double, channelparts::Sampling)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelSampling, Span, double, channelparts::Sampling)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelSampling, Prescaler, LONG, channelparts::Sampling)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelSampling, Multipass, VARIANT_BOOL, channelparts::Sampling)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelSampling, DownsamplingFactor, LONG, channelparts::Sampling)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelSampling, FilterType, HalqDsaDecimationFilterEnum, channelparts::Sampling)
    HALQ_CHANNEL_PROPERTY(IHalqDsaChannelSampling, GroupDelay, double, channelparts::Sampling)
};
