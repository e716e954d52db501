// The IVI digitizer and scope members that have a body of their own: those that reach only the
// model or the framework's helpers, and those that run other members' entries, nested, and map
// what they answer. Members that only pass a call on, and unsupported members, are cells of their
// tables (COM/iface/IviDigitizer.h, IviScopeDriver.h).

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "COM/framework/Collections.h"
#include "COM/framework/StringTokenizer.h"
#include "COM/repcap/RepCapClasses.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"
#include "transport/ExchangeDeadline.h"

namespace {

// Answers the IVI class interfaces for digitizers and scopes on top of the driver's own model.
// Members that touch the model directly do so inside Body; composite members call other COM
// entries first, return a failed result unchanged, and open a Body only for what is left to do.
// Scope trigger members share one notion of "the source", the first enabled one in collection
// order, so what they read or change depends on the source chosen before. Scope record members
// work on the sampling of the channel item "ALL" and convert between time and samples through the
// current rate. Class numbers and driver enumerations are translated here, and values with no
// counterpart are mostly refused through InvalidValue.
constexpr int32_t kIdle = HalqDsaMeasurementStateIdle;
// Between two readings of the state while waiting for the acquisition's end.
constexpr auto kStatePollInterval = std::chrono::milliseconds(10);

// The collection helpers free the name they are given.
BSTR CopyOf(BSTR text)
{
    // SysAllocStringLen would turn a null text into an empty, non-null string; returning early
    // keeps the two apart for the helper that gets the name.
    if (text == nullptr)
        return nullptr;
    // Copied by its stored length, not up to a terminator, so NUL characters inside the text
    // survive.
    BSTR copy = SysAllocStringLen(text, SysStringLen(text));
    // A null result here can only mean that memory ran out, since a null name has already
    // returned. Throwing keeps that from looking like a null name; the callers run this inside
    // Body.
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

// Record size and sample rate go through this one item, so a size written by put_TimePerRecord is
// the size that get_RecordLength and get_TimePerRecord read back.
LibDsaSampling& AllChannelsSampling(LibDsa& m) { return *Channels(m).Item.get("ALL")->Sampling; }

// The class's source operators: 0 is AND and 1 is OR, in both driver enumerations.
constexpr LONG kOperatorAnd = 0;
constexpr LONG kOperatorOr = 1;

// False is 2, not 0, so a status answer must be compared with these values and cannot be tested as
// a boolean.
constexpr LONG kStatusTrue = 1;
constexpr LONG kStatusFalse = 2;
constexpr LONG kScopeStatusComplete = 1;
constexpr LONG kScopeStatusInProgress = 0;
constexpr LONG kScopeCouplingAc = 0;
constexpr LONG kScopeCouplingDc = 1;
constexpr LONG kScopeSlopeNegative = 0;
constexpr LONG kScopeSlopePositive = 1;

// Whether one of the model's channels bears `name`, compared exactly; the first such channel.
LibDsaChannel* ChannelNamed(LibDsa& m, const std::string& name)
{
    // Positions count from 1 to Count inclusive. No match is an ordinary answer, not an error:
    // get_Coupling takes null as a source that is no channel and answers DC, while get_Type
    // refuses it.
    LibDsaChannels& channels = Channels(m);
    int32_t count = 0;
    channels.Count.get(count);
    for (int32_t i = 1; i <= count; ++i)
        if (channels.Name.get(i) == name)
            return channels.Item.get(name);
    return nullptr;
}

// The class's SourceList of the arm or the trigger that `Part` reaches: read, the enabled sources
// in collection order, joined by ","; written, each named source enabled in turn, the sources not
// named keeping their setting.
template <auto Part>
HRESULT ReadSourceList(HalqDsa& object, BSTR* val)
{
    // With sources A, B and C of which A and C are enabled, the answer is "A,C"; with none enabled
    // it is an empty text. The output is written only after the whole loop, so an exception
    // halfway leaves the caller's variable alone.
    return object.Body([&] {
        auto& sources = *Part(object.Model()).Sources;
        int32_t count = 0;
        sources.Count.get(count);
        std::string list;
        for (int32_t i = 1; i <= count; ++i) {
            const std::string name = sources.Name.get(i);
            bool enabled = false;
            sources.Item.get(name)->get_Enabled(enabled);
            if (enabled)
                list += (list.empty() ? "" : ",") + name;
        }
        *val = comconv::TextOut(list);
        return S_OK;
    });
}

template <auto Part>
HRESULT WriteSourceList(HalqDsa& object, BSTR val)
{
    // Names take effect one by one: if the lookup of a later name throws, those before it stay
    // enabled. Because nothing is switched off, writing "B" while A is enabled reads back as both.
    // IIviScopeTrigger_put_Source differs on both points.
    return object.Body([&] {
        auto& sources = *Part(object.Model()).Sources;
        StringTokenizer tokens(comconv::TextIn(val), ",");
        while (tokens.HasMoreTokens())
            sources.Item.get(tokens.NextToken())->put_Enabled(true);
        return S_OK;
    });
}

} // namespace

HRESULT HalqDsa::IIviDigitizerAcquisition_WaitForAcquisitionComplete(LONG MaxTimeMilliseconds)
{
    // The infinite constant is the lowest value let through; zero is valid and means a single look
    // at the state.
    if (MaxTimeMilliseconds < HalqDsaTimeOutInfinite)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "MaxTimeMilliseconds", MaxTimeMilliseconds, "%d");
    return Body([&] {
        ImpDsaMeasurement& measurement = *Model().measurement;
        // The steady clock does not jump when the system time is set. With an infinite wait the
        // deadline computed from it means nothing, which is why both later uses test for the
        // infinite constant first.
        const auto began = std::chrono::steady_clock::now();
        const auto deadline = began + std::chrono::milliseconds(MaxTimeMilliseconds);
        // The state reads keep to the wait's time too, so that a module that stops answering
        // ends the wait by then; the first gets at least a live module's answer time, however
        // late it starts, so that even the shortest wait looks once.
        for (auto lookAtLeast = std::chrono::steady_clock::duration(ExchangeDeadline::kFirstLook);;
             lookAtLeast = {}) {
            // A named local, so that the limit is still in force while the state is read below;
            // each round builds a new one from the same start time, so the rounds share one budget
            // instead of each getting the full time.
            const ExchangeDeadline::CallerTime limit(MaxTimeMilliseconds, began, lookAtLeast);
            int32_t state = 0;
            measurement.State.get(state);
            // Tested before the deadline, so an acquisition found idle counts as success even if
            // the time has just run out. With a limit of 0, one read decides: idle gives S_OK, any
            // other state gives error 103.
            if (state == kIdle)
                return S_OK;
            // Taken after the read, so that the time the read itself needed counts against the
            // limit.
            const auto now = std::chrono::steady_clock::now();
            if (MaxTimeMilliseconds != HalqDsaTimeOutInfinite && now >= deadline)
                return ReportError(103);
            // The rest of the time is cut down to whole milliseconds, and the added one makes the
            // sleep end past the deadline instead of just before it. With 3.4 ms left the pause is
            // 4 ms; with 0.4 ms left it is 1 ms, where 0 would make the loop spin. With 50 ms left
            // it stays at 10 ms. After the last pause the state is read once more before the
            // timeout is reported.
            auto pause = kStatePollInterval;
            if (MaxTimeMilliseconds != HalqDsaTimeOutInfinite)
                pause = std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                            std::chrono::milliseconds(1));
            PauseBetweenReads(pause);
        }
    });
}

// A constant, 2147483647, given without asking the model; the class's type is 64 bits wide but the
// answer stays within 32.
HRESULT HalqDsa::IIviDigitizerAcquisition_get_MaxSamplesPerChannel(LONGLONG* val)
{
    *val = std::numeric_limits<int32_t>::max();
    return S_OK;
}

HRESULT HalqDsa::IIviDigitizerAcquisition_get_MinRecordSize(LONGLONG* val)
{
    *val = 1;
    return S_OK;
}

HRESULT HalqDsa::IIviDigitizerTrigger_get_PretriggerSamples(LONGLONG* val)
{
    return Body([&] {
        // The model keeps one signed count: below zero it means samples before the trigger. A
        // count of -100 reads as 100, and a count of 0 or 500 reads as 0. The value is widened
        // before its sign is turned, because the negative of -2147483648 does not fit 32 bits.
        int32_t count = 0;
        Trigger(Model()).TriggerCount.get(count);
        *val = count >= 0 ? 0 : -static_cast<LONGLONG>(count);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDigitizerTrigger_put_PretriggerSamples(LONGLONG val)
{
    // Pretrigger samples are a negative trigger count, which must fit the model's 32 bits.
    const LONGLONG count = -val;
    if (val == std::numeric_limits<LONGLONG>::min() || count < std::numeric_limits<int32_t>::min() ||
        count > std::numeric_limits<int32_t>::max())
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", std::to_string(val));
    // A value of 100 is stored as the count -100. A negative value is let through as a positive
    // count, so -500 stores 500, which get_PretriggerSamples then reads as 0.
    return Body([&] {
        Trigger(Model()).TriggerCount.put(static_cast<int32_t>(count));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDigitizerChannels_get_Item(BSTR Name, IIviDigitizerChannel** val)
{
    return Body([&] {
        // The interface id must name the type that the output pointer has, since the cast to
        // void** removes the compiler's check. The same holds for the other collection lookups
        // here.
        return CollectionItem<HalqDsaChannel>(CopyOf(Name), IID_IIviDigitizerChannel, reinterpret_cast<void**>(val));
    });
}

HRESULT HalqDsa::IIviDigitizerTriggerSources_get_Item(BSTR Name, IIviDigitizerTriggerSource** val)
{
    return Body([&] {
        return CollectionItem<HalqDsaIviDigitizerTriggerSource>(CopyOf(Name), IID_IIviDigitizerTriggerSource,
                                                                reinterpret_cast<void**>(val));
    });
}

HRESULT HalqDsa::IIviDigitizerArmSources_get_Item(BSTR Name, IIviDigitizerArmSource** val)
{
    return Body([&] {
        return CollectionItem<HalqDsaIviDigitizerArmSource>(CopyOf(Name), IID_IIviDigitizerArmSource,
                                                            reinterpret_cast<void**>(val));
    });
}

HRESULT HalqDsa::IIviDigitizerArm_get_OutputEnabled(VARIANT_BOOL* val)
{
    *val = VARIANT_FALSE;
    return S_OK;
}

// Arm and trigger share the two templates; the template argument picks which part of the model
// supplies the sources.
HRESULT HalqDsa::IIviDigitizerMultiArm_get_SourceList(BSTR* val) { return ReadSourceList<Arm>(*this, val); }
HRESULT HalqDsa::IIviDigitizerMultiArm_put_SourceList(BSTR val) { return WriteSourceList<Arm>(*this, val); }
HRESULT HalqDsa::IIviDigitizerMultiTrigger_get_SourceList(BSTR* val) { return ReadSourceList<Trigger>(*this, val); }
HRESULT HalqDsa::IIviDigitizerMultiTrigger_put_SourceList(BSTR val) { return WriteSourceList<Trigger>(*this, val); }

HRESULT HalqDsa::IIviScopeAcquisition_get_RecordLength(LONG* val)
{
    return Body([&] {
        // Read at the model's full 64 bits and cut only on output: a record of 3000000000 samples
        // reads as 2147483647.
        int64_t size = 0;
        AllChannelsSampling(Model()).get_RecordSize(size);
        // A record longer than the class's 32-bit length reads as the longest it can name.
        *val = static_cast<LONG>(std::min<int64_t>(size, std::numeric_limits<LONG>::max()));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeAcquisition_get_SampleRate(double* val)
{
    return Body([&] {
        double rate = 0;
        AllChannelsSampling(Model()).get_SampleRate(rate);
        *val = rate;
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeAcquisition_get_Type(LONG* val)
{
    *val = kScopeAcquisitionNormal;
    return S_OK;
}

// Normal is the one type that get_Type reports, so writing it back succeeds and needs no change in
// the model; any other number is refused.
HRESULT HalqDsa::IIviScopeAcquisition_put_Type(LONG val)
{
    if (val != kScopeAcquisitionNormal)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
    return S_OK;
}

HRESULT HalqDsa::IIviScopeAcquisition_get_NumberOfPointsMin(LONG* val)
{
    *val = 1;
    return S_OK;
}

// The minimum is fixed at 1, so only 1 can be written. ConfigureRecord passes its MinNumPts
// through here and therefore stops at any other number.
HRESULT HalqDsa::IIviScopeAcquisition_put_NumberOfPointsMin(LONG val)
{
    if (val != 1)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
    return S_OK;
}

// The element's value is not looked at: every element is reported as valid.
HRESULT HalqDsa::IIviScopeMeasurements_IsWaveformElementInvalid(double, VARIANT_BOOL* val)
{
    *val = VARIANT_FALSE;
    return S_OK;
}

HRESULT HalqDsa::IIviScopeMeasurements_get_Item(BSTR Name, IIviScopeMeasurement** val)
{
    return Body([&] {
        // The same class serves scope measurements and scope channels; only the interface asked
        // for differs from IIviScopeChannels_get_Item.
        return CollectionItem<HalqDsaIviScopeChannel>(CopyOf(Name), IID_IIviScopeMeasurement,
                                                      reinterpret_cast<void**>(val));
    });
}

HRESULT HalqDsa::IIviScopeChannels_get_Item(BSTR Name, IIviScopeChannel** val)
{
    return Body([&] {
        return CollectionItem<HalqDsaIviScopeChannel>(CopyOf(Name), IID_IIviScopeChannel, reinterpret_cast<void**>(val));
    });
}

// Refuses every value, even the one get_Coupling has just returned, because the coupling read
// there is that of the source's channel and is not set through the trigger.
HRESULT HalqDsa::IIviScopeTrigger_put_Coupling(LONG val)
{
    return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
}

// An accepted type is only checked, not stored. get_Type derives its answer from the enabled
// source, so choosing a type in effect means choosing a source.
HRESULT HalqDsa::IIviScopeTrigger_put_Type(LONG val)
{
    if (val != kScopeTriggerEdge && val != kScopeTriggerImmediate)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
    return S_OK;
}

HRESULT HalqDsa::IIviScopeTrigger_get_Source(BSTR* val)
{
    return Body([&] {
        LibDsaTriggerSources& sources = *Trigger(Model()).Sources;
        int32_t count = 0;
        sources.Count.get(count);
        // Stays "None" when no source is enabled. The members that work through ScopeTriggerSource
        // receive that text like any other name.
        std::string source = "None";
        for (int32_t i = 1; i <= count; ++i) {
            const std::string name = sources.Name.get(i);
            bool enabled = false;
            sources.Item.get(name)->get_Enabled(enabled);
            if (enabled) {
                source = name;
                // The scope class knows a single source. If several are enabled, the first in
                // collection order stands for them all, and level, slope, coupling and type follow
                // it.
                break;
            }
        }
        *val = comconv::TextOut(source);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeTrigger_put_Source(BSTR val)
{
    return Body([&] {
        LibDsaTriggerSources& sources = *Trigger(Model()).Sources;
        // An unknown name is refused before any source changes.
        LibDsaTriggerSource* chosen = sources.Item.get(comconv::TextIn(val));
        int32_t count = 0;
        sources.Count.get(count);
        for (int32_t i = 1; i <= count; ++i) {
            LibDsaTriggerSource* source = sources.Item.get(sources.Name.get(i));
            // The chosen source is left out so that, if it is already enabled, it is not switched
            // off and on again.
            if (source != chosen)
                source->put_Enabled(false);
        }
        // Comes last, so the new source is not enabled alongside the old ones. With A and B
        // enabled and C chosen, A and B go off, then C goes on, and get_Source answers "C".
        chosen->put_Enabled(true);
        return S_OK;
    });
}

// ---- Members that run other members' entries ----

HRESULT HalqDsa::IIviDigitizerAcquisition_ConfigureAcquisition(LONGLONG NumRecordsToAcquire, LONGLONG RecordSize,
                                                               double SampleRate)
{
    // The first failure ends the sequence and is returned; settings made before it stay. The same
    // holds for the other Configure members that chain several puts.
    IIviDigitizerAcquisition* acquisition = this;
    HRESULT result = acquisition->put_NumRecordsToAcquire(NumRecordsToAcquire);
    if (SUCCEEDED(result))
        result = acquisition->put_RecordSize(RecordSize);
    if (SUCCEEDED(result))
        result = acquisition->put_SampleRate(SampleRate);
    return result;
}

HRESULT HalqDsa::IIviDigitizerMultiTrigger_Configure(BSTR SourceList, LONG Operator)
{
    // Arm and trigger interfaces both have put_SourceList and put_SourceOperator; the typed
    // pointer picks the trigger's entries. The sources are enabled before the operator is checked,
    // so a refused operator leaves them enabled.
    IIviDigitizerMultiTrigger* multi = this;
    const HRESULT result = multi->put_SourceList(SourceList);
    return FAILED(result) ? result : multi->put_SourceOperator(Operator);
}

HRESULT HalqDsa::IIviDigitizerMultiArm_Configure(BSTR SourceList, LONG Operator)
{
    IIviDigitizerMultiArm* multi = this;
    const HRESULT result = multi->put_SourceList(SourceList);
    return FAILED(result) ? result : multi->put_SourceOperator(Operator);
}

HRESULT HalqDsa::IIviScopeAcquisition_ConfigureRecord(double TimePerRecord, LONG MinNumPts,
                                                      double AcquisitionStartTime)
{
    // The time goes first and changes the record size at once, so a refused minimum or start time
    // leaves the new size in place.
    IIviScopeAcquisition* acquisition = this;
    HRESULT result = acquisition->put_TimePerRecord(TimePerRecord);
    if (SUCCEEDED(result))
        result = acquisition->put_NumberOfPointsMin(MinNumPts);
    if (SUCCEEDED(result))
        result = acquisition->put_StartTime(AcquisitionStartTime);
    return result;
}

HRESULT HalqDsa::IIviScopeTrigger_Configure(LONG Type, double Holdoff)
{
    IIviScopeTrigger* trigger = this;
    const HRESULT result = trigger->put_Type(Type);
    return FAILED(result) ? result : trigger->put_Holdoff(Holdoff);
}

HRESULT HalqDsa::IIviScopeTriggerEdge_Configure(BSTR Source, double Level, LONG Slope)
{
    // The source must be set first: put_Level and put_Slope look up the enabled source themselves,
    // so in another order they would change the level or slope of the previous source.
    IIviScopeTrigger* trigger = this;
    HRESULT result = trigger->put_Source(Source);
    if (SUCCEEDED(result))
        result = trigger->put_Level(Level);
    if (SUCCEEDED(result))
        result = static_cast<IIviScopeTriggerEdge*>(this)->put_Slope(Slope);
    return result;
}

// Shared by the four status members. While the module is measuring, IsMeasuring answers 1 and the
// other three answer 2. Each call reads the state anew, so two answers in a row may belong to
// different moments. On failure the output is not written.
HRESULT HalqDsa::MeasurementStateIs(int32_t state, LONG* val)
{
    HalqDsaMeasurementStateEnum current{};
    const HRESULT result = static_cast<IHalqDsaMeasurement*>(this)->get_State(&current);
    if (FAILED(result))
        return result;
    *val = current == state ? kStatusTrue : kStatusFalse;
    return S_OK;
}

HRESULT HalqDsa::IIviDigitizerAcquisitionStatus_get_IsIdle(LONG* val)
{
    return MeasurementStateIs(HalqDsaMeasurementStateIdle, val);
}

HRESULT HalqDsa::IIviDigitizerAcquisitionStatus_get_IsMeasuring(LONG* val)
{
    return MeasurementStateIs(HalqDsaMeasurementStateMeasuring, val);
}

HRESULT HalqDsa::IIviDigitizerAcquisitionStatus_get_IsWaitingForArm(LONG* val)
{
    return MeasurementStateIs(HalqDsaMeasurementStateWaitingForArm, val);
}

HRESULT HalqDsa::IIviDigitizerAcquisitionStatus_get_IsWaitingForTrigger(LONG* val)
{
    return MeasurementStateIs(HalqDsaMeasurementStateWaitingForTrigger, val);
}

HRESULT HalqDsa::IIviDigitizerMultiTrigger_get_SourceOperator(LONG* val)
{
    HalqDsaTriggerSourceOperatorEnum sourceOperator{};
    const HRESULT result = static_cast<IHalqDsaTrigger*>(this)->get_SourceOperator(&sourceOperator);
    if (FAILED(result))
        return result;
    // The number is passed on as it stands, which works because both enumerations use 0 and 1;
    // anything else has no meaning in the class and is refused before the output is written.
    const LONG value = static_cast<LONG>(sourceOperator);
    if (value != kOperatorAnd && value != kOperatorOr)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", value, "%d");
    *val = value;
    return S_OK;
}

HRESULT HalqDsa::IIviDigitizerMultiTrigger_put_SourceOperator(LONG val)
{
    if (val != kOperatorAnd && val != kOperatorOr)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
    // After the check above, whatever is not OR is AND, so the two-way choice covers every value
    // that gets here.
    return static_cast<IHalqDsaTrigger*>(this)->put_SourceOperator(
        val == kOperatorOr ? HalqDsaTriggerSourceOperatorOR : HalqDsaTriggerSourceOperatorAND);
}

HRESULT HalqDsa::IIviDigitizerMultiArm_get_SourceOperator(LONG* val)
{
    HalqDsaArmSourceOperatorEnum sourceOperator{};
    const HRESULT result = static_cast<IHalqDsaArm*>(this)->get_SourceOperator(&sourceOperator);
    if (FAILED(result))
        return result;
    // Same rule as for the trigger, repeated because the arm has its own enumeration and its own
    // driver interface.
    const LONG value = static_cast<LONG>(sourceOperator);
    if (value != kOperatorAnd && value != kOperatorOr)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", value, "%d");
    *val = value;
    return S_OK;
}

HRESULT HalqDsa::IIviDigitizerMultiArm_put_SourceOperator(LONG val)
{
    if (val != kOperatorAnd && val != kOperatorOr)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
    return static_cast<IHalqDsaArm*>(this)->put_SourceOperator(val == kOperatorOr ? HalqDsaArmSourceOperatorOR
                                                                                  : HalqDsaArmSourceOperatorAND);
}

HRESULT HalqDsa::IIviDigitizerReferenceOscillator_Configure(LONG Source, double Frequency)
{
    return static_cast<IHalqDsaReferenceOscillator*>(this)->Configure(
        static_cast<HalqDsaReferenceOscillatorSourceEnum>(Source), Frequency);
}

HRESULT HalqDsa::IIviDigitizerReferenceOscillator_get_Source(LONG* val)
{
    // Read into the driver's own enumeration type first, so the caller's LONG is written only on
    // success.
    HalqDsaReferenceOscillatorSourceEnum source{};
    const HRESULT result = static_cast<IHalqDsaReferenceOscillator*>(this)->get_Source(&source);
    if (SUCCEEDED(result))
        *val = static_cast<LONG>(source);
    return result;
}

HRESULT HalqDsa::IIviDigitizerReferenceOscillator_put_Source(LONG val)
{
    return static_cast<IHalqDsaReferenceOscillator*>(this)->put_Source(
        static_cast<HalqDsaReferenceOscillatorSourceEnum>(val));
}

HRESULT HalqDsa::IIviScopeAcquisition_get_TimePerRecord(double* val)
{
    // Goes through the scope's own entry, so a failed read of the rate ends the call with that
    // entry's result.
    double rate = 0;
    const HRESULT result = static_cast<IIviScopeAcquisition*>(this)->get_SampleRate(&rate);
    if (FAILED(result))
        return result;
    // A rate that gives no sample period gives no time: the module's value is refused as the put
    // refuses it, not answered as infinity or NaN.
    if (!(rate > 0) || !std::isfinite(rate) || !std::isfinite(1.0 / rate))
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", rate, "%g");
    // Takes the size from the model, not from get_RecordLength, whose 32-bit cut would shorten the
    // time of long records. Example: 512 samples at 1024 per second give 512 * (1 / 1024) = 0.5
    // seconds.
    return Body([&] {
        int64_t size = 0;
        AllChannelsSampling(Model()).get_RecordSize(size);
        *val = static_cast<double>(size) * (1.0 / rate);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeAcquisition_put_TimePerRecord(double val)
{
    // Infinity and NaN are refused before the rate is read.
    if (!std::isfinite(val))
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%g");
    double rate = 0;
    const HRESULT result = static_cast<IIviScopeAcquisition*>(this)->get_SampleRate(&rate);
    if (FAILED(result))
        return result;
    // The record size is the time divided by the sample period, truncated toward zero; it must be
    // a 64-bit count.
    const double size = std::trunc(val / (1.0 / rate));
    // The largest 64-bit integer has no exact double and would round up to 2^63, so the limit is
    // written as 2^63 itself: excluded at the top, included at the bottom, where -2^63 still fits.
    // Example of an accepted time: 0.0015 seconds at 1024 per second is 1.536 samples, stored as
    // 1.
    constexpr double kInt64Limit = 9223372036854775808.0; // 2^63
    // The rate needs its own test: a rate of 0 makes the period infinite and the quotient 0, which
    // would pass the range test as an ordinary size. The negated comparison catches a NaN rate
    // too. The range test must precede the cast below, which is undefined for values outside 64
    // bits.
    if (!(rate > 0) || !std::isfinite(size) || size < -kInt64Limit || size >= kInt64Limit)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%g");
    return Body([&] {
        AllChannelsSampling(Model()).put_RecordSize(static_cast<int64_t>(size));
        return S_OK;
    });
}

// Only idle counts as complete; waiting for arm or trigger is in progress just like measuring.
HRESULT HalqDsa::IIviScopeMeasurements_Status(LONG* val)
{
    HalqDsaMeasurementStateEnum state{};
    const HRESULT result = static_cast<IHalqDsaMeasurement*>(this)->get_State(&state);
    if (FAILED(result))
        return result;
    *val = state == kIdle ? kScopeStatusComplete : kScopeStatusInProgress;
    return S_OK;
}

HRESULT HalqDsa::ScopeTriggerSource(std::string& name)
{
    BSTR source = nullptr;
    const HRESULT result = static_cast<IIviScopeTrigger*>(this)->get_Source(&source);
    if (FAILED(result))
        return result;
    // By COM rules the returned text is the caller's to free. The owner takes it before the
    // conversion, which may throw.
    const collections::OwnedBstr owned{source};
    return Body([&] {
        name = comconv::TextIn(owned.text);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeTrigger_get_Coupling(LONG* val)
{
    // The source is fetched before this member's own Body starts, so a failure there is returned
    // as it is. The other members that depend on the source follow the same pattern.
    std::string source;
    const HRESULT result = ScopeTriggerSource(source);
    if (FAILED(result))
        return result;
    return Body([&]() -> HRESULT {
        LibDsaChannel* channel = ChannelNamed(Model(), source);
        if (channel == nullptr) {
            // An external or digital source: the class's DC.
            *val = kScopeCouplingDc;
            return S_OK;
        }
        HalqDsaCouplingEnum coupling{};
        channel->get_Coupling(coupling);
        // The class has numbers for AC and DC only, so any other channel coupling is refused
        // instead of being reported as one of them.
        if (coupling != HalqDsaCouplingAC && coupling != HalqDsaCouplingDC)
            return GetErrorReporter()->InvalidValue(kCurrentMember, "val", static_cast<LONG>(coupling), "%d");
        *val = coupling == HalqDsaCouplingAC ? kScopeCouplingAc : kScopeCouplingDc;
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeTrigger_get_Level(double* val)
{
    std::string source;
    const HRESULT result = ScopeTriggerSource(source);
    if (FAILED(result))
        return result;
    return Body([&] {
        double level = 0;
        // The level belongs to the source, not to the trigger as a whole: after a change of
        // source, this reads the new source's level.
        Trigger(Model()).Sources->Item.get(source)->get_Level(level);
        *val = level;
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeTrigger_put_Level(double val)
{
    std::string source;
    const HRESULT result = ScopeTriggerSource(source);
    if (FAILED(result))
        return result;
    return Body([&] {
        // Changes the first enabled source only; other enabled sources keep their levels.
        Trigger(Model()).Sources->Item.get(source)->put_Level(val);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeTrigger_get_Type(LONG* val)
{
    std::string source;
    const HRESULT result = ScopeTriggerSource(source);
    if (FAILED(result))
        return result;
    return Body([&]() -> HRESULT {
        // Tested before the channels, so this name means the immediate type without a channel
        // lookup. A channel's name gives edge; any other source, "None" included unless a channel
        // bears that name, is refused, although get_Coupling answers DC for it.
        if (source == "Immediate") {
            *val = kScopeTriggerImmediate;
            return S_OK;
        }
        if (ChannelNamed(Model(), source) == nullptr)
            return GetErrorReporter()->InvalidValue(kCurrentMember, "val", source);
        *val = kScopeTriggerEdge;
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeTriggerEdge_get_Slope(LONG* val)
{
    std::string source;
    const HRESULT result = ScopeTriggerSource(source);
    if (FAILED(result))
        return result;
    return Body([&]() -> HRESULT {
        HalqDsaTriggerSourceDetectionEnum detection{};
        Trigger(Model()).Sources->Item.get(source)->get_Detection(detection);
        // Only rise and fall are slopes; a source set to any other detection has no slope to
        // report.
        if (detection != HalqDsaTriggerSourceDetectionRise && detection != HalqDsaTriggerSourceDetectionFall)
            return GetErrorReporter()->InvalidValue(kCurrentMember, "val", static_cast<LONG>(detection), "%d");
        *val = detection == HalqDsaTriggerSourceDetectionRise ? kScopeSlopePositive : kScopeSlopeNegative;
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeTriggerEdge_put_Slope(LONG val)
{
    if (val != kScopeSlopeNegative && val != kScopeSlopePositive)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
    // The slope has been checked by now, so not positive means negative. Checking it before the
    // source is looked up refuses a wrong number without a read from the model.
    const HalqDsaTriggerSourceDetectionEnum detection =
        val == kScopeSlopePositive ? HalqDsaTriggerSourceDetectionRise : HalqDsaTriggerSourceDetectionFall;
    std::string source;
    const HRESULT result = ScopeTriggerSource(source);
    if (FAILED(result))
        return result;
    return Body([&] {
        Trigger(Model()).Sources->Item.get(source)->put_Detection(detection);
        return S_OK;
    });
}
