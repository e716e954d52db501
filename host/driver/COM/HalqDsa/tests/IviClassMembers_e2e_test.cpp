// The driver object's IVI digitizer and scope class members called through their interfaces as a
// client calls them, against the simulator: the null checks of every member, a kept object after
// Close, the members the modules lack, the records of members that run other entries nested, the
// bodies' edge cases, and two clients that know only one class.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "COM/HalqDsa/ModelParts.h"
#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/HalqDsa/tests/IviClassInterfaceRows.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"
#include "platform/tests/TempDirectory.h"

namespace {

using namespace halqdsatest;

// Drives the driver object as a COM client would, through its IVI digitizer and scope class
// interfaces, with the simulator standing in for the instrument. Two table sweeps cover null
// pointers, the closed state and unsupported members, and the other tests follow single bodies
// through their edge cases. Tests act through an interface and then check the effect on another
// side: the driver's own model, the simulator's request log, the error information or the trace.
// The fixture holds the shared session, so a test calls Start or StartTraced before it queries
// interfaces, and clears the log or the faults around the step it measures. The two tests at the
// end stand outside the fixture and reach the driver through class interfaces and IUnknown.
class IviClassMembersE2e : public ::testing::Test {
protected:
    // The extra options are appended directly to "Cache=false", so a non-empty string has to begin
    // with its own comma. An ASSERT that fails here returns from this helper alone, and the
    // calling test runs on.
    void Start(const std::string& options = "")
    {
        // The simulator has to exist before Initialize, because the resource string is made from
        // it.
        sim = std::make_unique<SimFixture>(SimFixture::Layout::OneDigitizer);
        ASSERT_TRUE(d);
        // Tests that replace the simulator's answers or count its GETs rely on reads reaching it,
        // hence the cache is switched off for every session the fixture opens.
        ASSERT_EQ(Initialize(d.object, Resource(*sim), "Cache=false" + options), S_OK) << TakeErrorInfo().description;
    }
    // The trace name is kept without an extension; Records adds ".xml" when it reads the result.
    void StartTraced(const std::string& name)
    {
        trace = dir.file(name);
        Start(", DriverSetup=Trace=true, TraceName=" + trace);
    }
    HRESULT Close()
    {
        // The interface and member names given here are the ones under which the call shows up in
        // the trace, as "IIviDriver.Close".
        return RunBody(d.object, IID_IIviDriver, "IIviDriver", "Close", [&] { return d->IIviDriver_Close(); });
    }
    // The records of the trace, once closed.
    std::vector<std::string> Records()
    {
        // The session is closed before the trace is read, so the closing call is itself the last
        // entry of every expected list.
        EXPECT_EQ(Close(), S_OK);
        return halqdsatest::QualifiedRecordNames(platform::testing::ReadWholeFile(trace + ".xml"));
    }
    template <class I>
    ComPtr<I> Query()
    {
        // A failed query is reported by EXPECT, since ASSERT cannot be used in a function that
        // returns a value. The pointer comes back empty then, which is why callers check it with
        // ASSERT_TRUE before using it.
        ComPtr<I> pointer;
        EXPECT_EQ(d.reference->QueryInterface(I::kIid, pointer.putVoid()), S_OK);
        return pointer;
    }
    // Gives the tests the model behind the COM object. Reading or writing through it adds no
    // record to a trace, as the expected list of the nested test shows.
    LibDsa& model() { return *d->root(); }
    std::vector<std::string> TriggerSourceNames()
    {
        LibDsaTriggerSources& sources = *Trigger(model()).Sources;
        int32_t count = 0;
        sources.Count.get(count);
        std::vector<std::string> names;
        // The collection counts from 1, so the last valid index is count itself.
        for (int32_t i = 1; i <= count; ++i)
            names.push_back(sources.Name.get(i));
        return names;
    }
    std::vector<std::string> EnabledTriggerSources()
    {
        // The result keeps the order of the collection, so two snapshots can be compared directly
        // to tell whether anything was switched on or off.
        std::vector<std::string> enabled;
        for (const std::string& name : TriggerSourceNames()) {
            bool on = false;
            Trigger(model()).Sources->Item.get(name)->get_Enabled(on);
            if (on)
                enabled.push_back(name);
        }
        return enabled;
    }
    // A GET of every path answers `value` until cleared.
    void AnswerEveryRead(const zure::Object& value, const std::string& path = "")
    {
        // An empty path matches every GET, so a single value then stands for whatever the driver
        // reads. The fault stays in force until clearFaults, also across several calls.
        halqsim::Fault fault;
        fault.path = path;
        fault.method = "GET";
        fault.action = halqsim::FaultAction::ReplaceValue;
        fault.value = value;
        sim->sim().addFault(0, fault);
    }
    // Every later PUT of the paths these requests wrote is refused.
    void RefuseWritesOf(const std::vector<halqsim::LoggedRequest>& writes)
    {
        // Without a logged write there would be nothing to refuse, and a test that expects a
        // failure would run against a simulator that accepts everything. Callers therefore first
        // make one write succeed, pass its PUTs here and then repeat the write with another value.
        ASSERT_FALSE(writes.empty());
        for (const halqsim::LoggedRequest& write : writes) {
            halqsim::Fault fault;
            // Each fault is tied to the card and path of one logged write, so writes to other
            // paths still go through. The nested test needs this: the record count must be
            // accepted while the record size is refused.
            fault.card = write.card;
            fault.path = write.path;
            fault.method = "PUT";
            fault.status = 400;
            sim->sim().addFault(0, fault);
        }
    }
    std::vector<halqsim::LoggedRequest> Puts()
    {
        // Copies the PUTs in log order, counted from the last clearRequests, so a test clears the
        // log right before the call it wants to observe.
        std::vector<halqsim::LoggedRequest> puts;
        for (const halqsim::LoggedRequest& request : sim->sim().requests())
            if (request.method == "PUT")
                puts.push_back(request);
        return puts;
    }

    // Members are destroyed in reverse order of declaration. The driver object is therefore
    // released while the simulator still exists, and COM is uninitialized after both; moving these
    // lines changes that order.
    halqdsatest::ScopedComInit com;
    std::unique_ptr<SimFixture> sim;
    halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    platform::testing::TempDirectory dir;
    std::string trace;
};

// The cases of the null sweep: each checked pointer of the member alone, then all at once (the
// first is named).
std::vector<std::pair<unsigned, const char*>> NullCases(const ivirows::Member& member)
{
    // Bit i of a mask stands for parameter i. With checked pointers at positions 0 and 2 the cases
    // are the masks 1, 4 and 5, the last one named after parameter 0. A member without checked
    // pointers yields no case and is skipped by the sweep.
    std::vector<std::pair<unsigned, const char*>> cases;
    unsigned all = 0;
    for (std::size_t i = 0; i < member.parameters.size(); ++i)
        if (member.parameters[i].checked) {
            cases.emplace_back(1U << i, member.parameters[i].name);
            all |= 1U << i;
        }
    // With a single checked pointer the combined mask would repeat the case already in the list.
    if (cases.size() > 1)
        cases.emplace_back(all, cases.front().second);
    return cases;
}

// On an initialized session each null pointer of every member is message 22 naming the member and
// the parameter under the member's own interface, before anything is written or traced.
TEST_F(IviClassMembersE2e, EachNullPointerIsMessage22OfItsMemberAndLeavesNoRecord)
{
    // Tracing is on so that the missing records can be proved at the end.
    StartTraced("nulls");
    int refusals = 0;
    for (const ivirows::Interface& expected : ivirows::Interfaces()) {
        for (const ivirows::Member& member : expected.members) {
            for (const auto& [mask, parameter] : NullCases(member)) {
                SCOPED_TRACE(std::string(expected.name) + "." + member.name + ", null mask " + std::to_string(mask));
                // The mask tells the row which of its pointers to pass as null; the outcome holds
                // the result and whether the caller's other variables kept their values.
                const ivirows::Outcome outcome = member.call(d.reference.get(), mask);
                // The error information is taken straight after the call, before another call on
                // this thread can replace it.
                const ErrorInfoFields error = TakeErrorInfo();
                EXPECT_EQ(outcome.result, kNullPointer);
                EXPECT_TRUE(outcome.untouched);
                EXPECT_EQ(error.description, std::string("HalqDsa: Null pointer passed for method '") + member.name +
                                                 "', parameter '" + parameter + "'.");
                EXPECT_EQ(error.iid, expected.iid);
                // A refused call must not leave its call context behind on the driver object.
                EXPECT_EQ(d->GetCallContext(), nullptr);
                ++refusals;
            }
        }
    }
    // Every getter and QueryMinWaveformMemory, IsWaveformElementInvalid and Status: one output each.
    EXPECT_EQ(refusals, 114);
    // Closing is the one call expected in the trace, so none of the refusals above may have
    // written a record.
    EXPECT_EQ(Records(), std::vector<std::string>{"IIviDriver.Close"});
}

// An object kept after Close refuses every member that checks the connection, as before
// Initialize, and leaves the caller's variables alone; the navigation getters still hand out
// nothing.
TEST_F(IviClassMembersE2e, AfterCloseTheKeptObjectRefusesEveryCheckingMember)
{
    Start();
    ASSERT_EQ(Close(), S_OK);
    // Closing may have sent requests of its own; the log is emptied so that the check at the end
    // speaks for the sweep alone.
    sim->sim().clearRequests();
    for (const ivirows::Interface& expected : ivirows::Interfaces())
        for (const ivirows::Member& member : expected.members) {
            SCOPED_TRACE(std::string(expected.name) + "." + member.name);
            const ivirows::Outcome outcome = member.call(d.reference.get(), 0);
            const ErrorInfoFields error = TakeErrorInfo();
            // Two groups are told apart by checksConnection. Checking members fail with the
            // not-connected code, set error information and leave the outputs alone. The others
            // answer E_NOTIMPL without error information and do clear their output, so "untouched"
            // is expected to be false for them.
            EXPECT_EQ(outcome.result, member.checksConnection ? kNotConnected : E_NOTIMPL);
            EXPECT_EQ(outcome.untouched, member.checksConnection);
            EXPECT_EQ(error.present, member.checksConnection);
        }
    EXPECT_TRUE(sim->sim().requests().empty());
}

// The members the modules lack answer without reaching one: E_NOTIMPL without error information,
// or message 9 (methods) or 10 (properties) naming the member under its interface's identifier,
// a getter's output left cleared; the fixed answers are constants.
TEST_F(IviClassMembersE2e, UnsupportedAndFixedMembersAnswerWithoutAModuleRequest)
{
    Start();
    // Initialize has filled the log by now; from here to the end of the test it has to stay empty.
    sim->sim().clearRequests();
    int answered = 0;
    for (const ivirows::Interface& expected : ivirows::Interfaces())
        for (const ivirows::Member& member : expected.members) {
            // Rows with another target reach a body of their own and are covered elsewhere in
            // these tests or by the sweeps; the shared targets are the common answers for absent
            // features.
            if (member.target != CellKind::Shared)
                continue;
            SCOPED_TRACE(std::string(expected.name) + "." + member.name);
            const std::string_view stub = member.targetName;
            const ivirows::Outcome outcome = member.call(d.reference.get(), 0);
            const ErrorInfoFields error = TakeErrorInfo();
            bool output = false;
            // A member counts as having an output when at least one of its parameters is marked as
            // cleared. For a setter or a plain method none is, so its variables must come back
            // untouched.
            for (const ivirows::Parameter& p : member.parameters)
                output = output || p.cleared;
            EXPECT_EQ(outcome.untouched, !output) << "a getter's output stays cleared";
            // The stub's name decides the expected answer: one stub returns a bare E_NOTIMPL, the
            // other kinds report an error that names the member and says whether it is a method or
            // a property.
            if (stub == parameterrows::kReturnNotImplemented) {
                EXPECT_EQ(outcome.result, E_NOTIMPL);
                EXPECT_FALSE(error.present);
            } else {
                const bool method = stub == parameterrows::kReportMethodNotSupported;
                EXPECT_EQ(outcome.result, method ? kMethodNotSupported : kPropertyNotSupported);
                EXPECT_EQ(error.description, std::string("HalqDsa: Does not support this class-compliant feature: ") +
                                                 (method ? "method '" : "property '") + member.name + "'.");
                EXPECT_EQ(error.iid, expected.iid);
            }
            ++answered;
        }
    // 105 shared rows in all. A row added to or removed from the table has to be matched here.
    EXPECT_EQ(answered, 36 + 6 + 63);

    const ComPtr<IIviDigitizerAcquisition> acquisition = Query<IIviDigitizerAcquisition>();
    const ComPtr<IIviDigitizerArm> arm = Query<IIviDigitizerArm>();
    const ComPtr<IIviScopeAcquisition> scope = Query<IIviScopeAcquisition>();
    const ComPtr<IIviScopeMeasurements> measurements = Query<IIviScopeMeasurements>();
    ASSERT_TRUE(acquisition && arm && scope && measurements);
    // The start values -1 and 7 differ from every expected answer, so a getter that returns S_OK
    // without writing its output is caught.
    LONGLONG wide = -1;
    LONG narrow = -1;
    VARIANT_BOOL flag = 7;
    // Each row pairs a call with a function that reads the result. Both capture the variables by
    // reference, so the value is fetched after the call has run. The setters have no output and
    // compare a constant 0 with 0, which leaves their S_OK as the real check.
    const struct {
        const char* member;
        std::function<HRESULT()> call;
        std::function<double()> value;
        double expected;
    } fixed[] = {
        {"get_MaxSamplesPerChannel", [&] { return acquisition->get_MaxSamplesPerChannel(&wide); },
         [&] { return static_cast<double>(wide); }, 2147483647},
        {"get_MinRecordSize", [&] { return acquisition->get_MinRecordSize(&wide); },
         [&] { return static_cast<double>(wide); }, 1},
        {"get_OutputEnabled", [&] { return arm->get_OutputEnabled(&flag); }, [&] { return double(flag); }, 0},
        {"get_Type", [&] { return scope->get_Type(&narrow); }, [&] { return double(narrow); }, 0},
        {"put_Type 0", [&] { return scope->put_Type(0); }, [] { return 0.0; }, 0},
        {"get_NumberOfPointsMin", [&] { return scope->get_NumberOfPointsMin(&narrow); },
         [&] { return double(narrow); }, 1},
        {"put_NumberOfPointsMin 1", [&] { return scope->put_NumberOfPointsMin(1); }, [] { return 0.0; }, 0},
        {"IsWaveformElementInvalid NaN",
         [&] { return measurements->IsWaveformElementInvalid(std::numeric_limits<double>::quiet_NaN(), &flag); },
         [&] { return double(flag); }, 0},
    };
    for (std::size_t i = 0; i < std::size(fixed); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + fixed[i].member);
        // The variables are shared between rows and are reset each time, otherwise a row could
        // pass on the answer left by the row before it.
        wide = narrow = -1;
        flag = 7;
        ASSERT_EQ(fixed[i].call(), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(fixed[i].value(), fixed[i].expected);
    }
    // The setters of fixed properties accept the value their getter reports and refuse another:
    // type 0 passed above, and 2 is refused with the value in the message.
    EXPECT_EQ(scope->put_Type(2), kInvalidValue);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '2' for method 'put_Type', parameter 'val'.");
    EXPECT_EQ(scope->put_NumberOfPointsMin(2), kInvalidValue);
    TakeErrorInfo();
    // The message is built only when the check fails, so front() is not evaluated on an empty log.
    EXPECT_TRUE(sim->sim().requests().empty()) << sim->sim().requests().front().target;
}

// With tracing on, a member that runs other entries writes their records inside its own, in call
// order, and stops at the first that fails; the failing inner entry's code and error information,
// its own interface's identifier included, reach the client unchanged.
TEST_F(IviClassMembersE2e, NestedEntriesWriteTheirRecordsInsideTheOuterOneAndStopAtAFailure)
{
    // Each interface call from here to Records leaves a record, the getters used for checking
    // included. A call added, removed or moved has to be reflected in the expected list at the
    // end.
    StartTraced("nested");
    const ComPtr<IIviDigitizerAcquisition> acquisition = Query<IIviDigitizerAcquisition>();
    const ComPtr<IIviDigitizerReferenceOscillator> oscillator = Query<IIviDigitizerReferenceOscillator>();
    const ComPtr<IHalqDsaReferenceOscillator> ownOscillator = Query<IHalqDsaReferenceOscillator>();
    const ComPtr<IIviScopeTriggerEdge> edge = Query<IIviScopeTriggerEdge>();
    const ComPtr<IIviScopeChannels> channels = Query<IIviScopeChannels>();
    ASSERT_TRUE(acquisition && oscillator && ownOscillator && edge && channels);

    ASSERT_EQ(acquisition->ConfigureAcquisition(2, 4096, 25600), S_OK) << TakeErrorInfo().description;
    LONGLONG records = 0;
    ASSERT_EQ(acquisition->get_NumRecordsToAcquire(&records), S_OK);
    EXPECT_EQ(records, 2);
    double rate = 0;
    ASSERT_EQ(acquisition->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 25600);
    // A refused record size stops the call: the record count stays written, the rate untouched.
    sim->sim().clearRequests();
    // Writes the size that is already set, with the single purpose of logging which paths a record
    // size goes to. Those paths are then refused.
    ASSERT_EQ(acquisition->put_RecordSize(4096), S_OK) << TakeErrorInfo().description;
    RefuseWritesOf(Puts());
    // The three values are written in order: the count 3 is accepted, the size 8192 is refused,
    // and the rate 51200 is not reached.
    const HRESULT refused = acquisition->ConfigureAcquisition(3, 8192, 51200);
    const ErrorInfoFields refusedError = TakeErrorInfo();
    EXPECT_TRUE(FAILED(refused));
    // The same refusal is provoked by calling the inner member directly. Comparing the two shows
    // that the outer member passes on the code, the text and the interface identifier without
    // wrapping them.
    const HRESULT direct = acquisition->put_RecordSize(8192);
    const ErrorInfoFields directError = TakeErrorInfo();
    EXPECT_EQ(refused, direct);
    EXPECT_EQ(refusedError.description, directError.description);
    EXPECT_EQ(refusedError.iid, directError.iid);
    sim->sim().clearFaults();
    ASSERT_EQ(acquisition->get_NumRecordsToAcquire(&records), S_OK);
    // The earlier step is not rolled back: the count went from 2 to 3 although the call as a whole
    // failed.
    EXPECT_EQ(records, 3);
    ASSERT_EQ(acquisition->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 25600);

    // The source passes to the driver's member unchanged; its refusal comes back as it is.
    sim->sim().clearRequests();
    // The class interface takes the driver's own enumeration value here, and the driver's getter
    // below must return the same one.
    ASSERT_EQ(oscillator->put_Source(HalqDsaReferenceOscillatorSourceExternal), S_OK) << TakeErrorInfo().description;
    HalqDsaReferenceOscillatorSourceEnum written{};
    ASSERT_EQ(ownOscillator->get_Source(&written), S_OK);
    EXPECT_EQ(written, HalqDsaReferenceOscillatorSourceExternal);
    // The successful write above supplied the paths, so the next put of either interface fails in
    // the simulator and not in a check of the argument.
    RefuseWritesOf(Puts());
    const HRESULT badSource = oscillator->put_Source(HalqDsaReferenceOscillatorSourceInternal);
    const ErrorInfoFields badSourceError = TakeErrorInfo();
    EXPECT_TRUE(FAILED(badSource));
    // Calling the driver's member directly gives the reference for the comparison, as with the
    // record size above.
    EXPECT_EQ(badSource, ownOscillator->put_Source(HalqDsaReferenceOscillatorSourceInternal));
    const ErrorInfoFields ownError = TakeErrorInfo();
    EXPECT_EQ(badSourceError.description, ownError.description);
    EXPECT_EQ(badSourceError.iid, ownError.iid);
    sim->sim().clearFaults();

    const std::string source = Trigger(model()).Sources->Name.get(1);
    Text sourceText(source);
    ASSERT_EQ(edge->Configure(sourceText.value, 0.5, 1), S_OK) << TakeErrorInfo().description;
    // The slope's refusal is the inner member's own: its name and its interface.
    EXPECT_EQ(edge->Configure(sourceText.value, 0.25, 4), kInvalidValue);
    const ErrorInfoFields slopeError = TakeErrorInfo();
    EXPECT_EQ(slopeError.description, "HalqDsa: Invalid value '4' for method 'put_Slope', parameter 'val'.");
    EXPECT_EQ(slopeError.iid, IIviScopeTriggerEdge::kIid);
    ComPtr<IIviScopeTrigger> scopeTrigger = Query<IIviScopeTrigger>();
    double level = 0;
    ASSERT_EQ(scopeTrigger->get_Level(&level), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(level, 0.25) << "the level before the refused slope stays written";
    LONG slope = -1;
    ASSERT_EQ(edge->get_Slope(&slope), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(slope, 1) << "the slope of the first Configure";
    scopeTrigger = {};

    ComPtr<IIviScopeChannel> channel;
    Text channelName(Channels(model()).Name.get(1));
    ASSERT_EQ(channels->get_Item(channelName.value, channel.put()), S_OK) << TakeErrorInfo().description;
    // Configure writes the range first and then fails at the offset, which the modules lack. The
    // arguments after the offset are not reached, so no further member appears in the trace.
    EXPECT_EQ(channel->Configure(5.0, 0.0, 1, 1.0, VARIANT_TRUE), kPropertyNotSupported);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Does not support this class-compliant feature: property 'put_Offset'.");
    // The range is read now, while the session is open, and compared at the end of the test, after
    // Records has closed it.
    double range = 0;
    ASSERT_EQ(channel->get_Range(&range), S_OK);
    channel = {};

    // An outer member stands before the members it runs. The level and slope members run
    // get_Source first to find the source they act on, which accounts for the many entries of that
    // name. The refused slope 4 has none after it, because its value is rejected before the source
    // is looked up.
    const std::vector<std::string> expected = {
        "IIviDigitizerAcquisition.ConfigureAcquisition",
        "IIviDigitizerAcquisition.put_NumRecordsToAcquire",
        "IHalqDsaMeasurement.put_NumRecordsPerTrigger",
        "IIviDigitizerAcquisition.put_RecordSize",
        "IIviDigitizerAcquisition.put_SampleRate",
        "IIviDigitizerAcquisition.get_NumRecordsToAcquire",
        "IHalqDsaMeasurement.get_NumRecordsPerTrigger",
        "IIviDigitizerAcquisition.get_SampleRate",
        "IIviDigitizerAcquisition.put_RecordSize",
        "IIviDigitizerAcquisition.ConfigureAcquisition",
        "IIviDigitizerAcquisition.put_NumRecordsToAcquire",
        "IHalqDsaMeasurement.put_NumRecordsPerTrigger",
        "IIviDigitizerAcquisition.put_RecordSize",
        "IIviDigitizerAcquisition.put_RecordSize",
        "IIviDigitizerAcquisition.get_NumRecordsToAcquire",
        "IHalqDsaMeasurement.get_NumRecordsPerTrigger",
        "IIviDigitizerAcquisition.get_SampleRate",
        "IIviDigitizerReferenceOscillator.put_Source",
        "IHalqDsaReferenceOscillator.put_Source",
        "IHalqDsaReferenceOscillator.get_Source",
        "IIviDigitizerReferenceOscillator.put_Source",
        "IHalqDsaReferenceOscillator.put_Source",
        "IHalqDsaReferenceOscillator.put_Source",
        "IIviScopeTriggerEdge.Configure",
        "IIviScopeTrigger.put_Source",
        "IIviScopeTrigger.put_Level",
        "IIviScopeTrigger.get_Source",
        "IIviScopeTriggerEdge.put_Slope",
        "IIviScopeTrigger.get_Source",
        "IIviScopeTriggerEdge.Configure",
        "IIviScopeTrigger.put_Source",
        "IIviScopeTrigger.put_Level",
        "IIviScopeTrigger.get_Source",
        "IIviScopeTriggerEdge.put_Slope",
        "IIviScopeTrigger.get_Level",
        "IIviScopeTrigger.get_Source",
        "IIviScopeTriggerEdge.get_Slope",
        "IIviScopeTrigger.get_Source",
        "IIviScopeChannels.get_Item",
        "IIviScopeChannel.Configure",
        "IIviScopeChannel.put_Range",
        "IIviScopeChannel.put_Offset",
        "IIviScopeChannel.get_Range",
        "IIviDriver.Close",
    };
    // Comparing the complete list also rules out extra records, for example a put_SampleRate after
    // the refused record size.
    EXPECT_EQ(Records(), expected);
    EXPECT_EQ(range, 5.0) << "the range was written before the offset was refused";
}

// The wait reads the state with a pause between readings, never more than 100 times a second:
// 0 allows one reading, a bound ends it with message 103 once passed, -1 waits for idle however
// late it comes.
TEST_F(IviClassMembersE2e, WaitForAcquisitionCompleteIsBoundedAndPacesItsReadings)
{
    Start();
    const ComPtr<IIviDigitizerAcquisition> acquisition = Query<IIviDigitizerAcquisition>();
    ASSERT_TRUE(acquisition);
    // Counts the state readings in the log since it was last cleared; other requests of the wait
    // are not counted.
    const auto stateReads = [&] {
        int reads = 0;
        for (const halqsim::LoggedRequest& request : sim->sim().requests())
            reads += request.method == "GET" && request.path.ends_with("measurement/state") ? 1 : 0;
        return reads;
    };
    using std::chrono::milliseconds;
    // The lower bounds prove that the wait did not end early, the upper ones that it ended at all.
    // The upper ones are generous, so they say nothing about exact timing.
    const struct {
        const char* name;
        LONG maxTime;
        milliseconds idleAfter; // 0: measuring for good
        HRESULT expected;
        milliseconds atLeast;
        milliseconds below; // far from atLeast: a loaded machine delays a reading by tens of ms
    } rows[] = {
        {"no time", 0, milliseconds(0), kMaxTimeExceeded, milliseconds(0), milliseconds(1000)},
        {"300 ms", 300, milliseconds(0), kMaxTimeExceeded, milliseconds(300), milliseconds(1500)},
        {"no limit, idle late", -1, milliseconds(400), S_OK, milliseconds(400), milliseconds(3000)},
        {"a bound, idle before it", 5000, milliseconds(200), S_OK, milliseconds(200), milliseconds(3000)},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        sim->sim().clearFaults();
        // Pins the state to measuring whatever the simulator is doing, so the wait cannot end by
        // itself. Removing the fault lets the real state through, which is idle because no
        // measurement was started.
        AnswerEveryRead(zure::Object(HalqDsaMeasurementStateMeasuring), "digitizer_1_3/measurement/state");
        sim->sim().clearRequests();
        std::thread idle;
        // The delay is copied into the lambda, while the fixture is used by reference from the
        // second thread. That thread must be joined before the row ends.
        if (rows[i].idleAfter.count() > 0)
            idle = std::thread([&, after = rows[i].idleAfter] {
                std::this_thread::sleep_for(after);
                sim->sim().clearFaults();
            });
        const auto started = std::chrono::steady_clock::now();
        const HRESULT result = acquisition->WaitForAcquisitionComplete(rows[i].maxTime);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // A joinable std::thread that is destroyed terminates the program. No ASSERT may therefore
        // be placed between the start of the thread and this join, since it would leave the test
        // early.
        if (idle.joinable())
            idle.join();
        EXPECT_EQ(result, rows[i].expected);
        const ErrorInfoFields error = TakeErrorInfo();
        // The rows that end in S_OK have no message to compare.
        if (rows[i].expected == kMaxTimeExceeded) {
            EXPECT_EQ(error.description, "HalqDsa: Maximum time exceeded before the operation completed.");
        }
        EXPECT_GE(elapsed, rows[i].atLeast);
        EXPECT_LT(elapsed, rows[i].below);
        const auto elapsedMs = std::chrono::duration_cast<milliseconds>(elapsed).count();
        EXPECT_GE(stateReads(), 1);
        // A wait of 300 ms may read the state at most 300 / 10 + 2 = 32 times. The 2 allows for
        // the reading at the start and for the rounding down to whole milliseconds.
        EXPECT_LE(stateReads(), elapsedMs / 10 + 2) << "at most one reading per 10 ms";
        if (rows[i].maxTime == 0) {
            // A limit of 0 still looks at the state once, so a caller can use it to poll.
            EXPECT_EQ(stateReads(), 1);
        }
    }
    sim->sim().clearFaults();
    // Among the negative values -1 has a meaning of its own; -2 must be refused and not be taken
    // for "no limit".
    EXPECT_EQ(acquisition->WaitForAcquisitionComplete(-2), kInvalidValue);
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Invalid value '-2' for method 'WaitForAcquisitionComplete', parameter 'MaxTimeMilliseconds'.");
}

// The scope's trigger source is looked up before any source changes: an unknown name, "None" and
// a null text leave the enabled sources as they were; a known one is then the only one enabled.
TEST_F(IviClassMembersE2e, TheScopeTriggerSourceChangesNothingForANameItDoesNotKnow)
{
    Start();
    const ComPtr<IIviScopeTrigger> trigger = Query<IIviScopeTrigger>();
    ASSERT_TRUE(trigger);
    const std::vector<std::string> names = TriggerSourceNames();
    // Three sources are needed: the first and third are enabled, and the second is chosen later. A
    // successful put then has to switch off two sources and switch on a new one.
    ASSERT_GE(names.size(), 3U);
    Trigger(model()).Sources->DisableAll();
    Trigger(model()).Sources->Item.get(names[0])->put_Enabled(true);
    Trigger(model()).Sources->Item.get(names[2])->put_Enabled(true);
    const std::vector<std::string> before = EnabledTriggerSources();
    Text unknown("NOSUCH");
    Text none("None");
    // The cast is needed because the list must deduce one element type, and a bare nullptr is not
    // a BSTR.
    for (BSTR name : {unknown.value, none.value, static_cast<BSTR>(nullptr)}) {
        SCOPED_TRACE(name == nullptr ? std::string("null") : platform::Utf8FromBstr(name));
        // The log is cleared for each name, so that the setup's own writes are not mistaken for
        // writes of the refused call.
        sim->sim().clearRequests();
        EXPECT_EQ(trigger->put_Source(name), kUnknownPhysical);
        TakeErrorInfo();
        // Comparing the enabled sources alone would miss a source switched off and on again. The
        // empty PUT log shows that nothing was written even for a moment.
        EXPECT_TRUE(Puts().empty()) << Puts().front().path;
        EXPECT_EQ(EnabledTriggerSources(), before);
    }
    Text chosen(names[1]);
    ASSERT_EQ(trigger->put_Source(chosen.value), S_OK) << TakeErrorInfo().description;
    // Selecting a source is exclusive: the two enabled before are off afterwards.
    EXPECT_EQ(EnabledTriggerSources(), std::vector<std::string>{names[1]});
    BSTR got = nullptr;
    ASSERT_EQ(trigger->get_Source(&got), S_OK);
    EXPECT_EQ(TakeText(got), names[1]);
}

// The scope trigger's coupling, type and level are those of the first enabled source, and the edge
// slope is its detection: no source reads "None", whose type is message 8; a source no channel
// bears couples DC; a grounded channel's coupling is message 8.
TEST_F(IviClassMembersE2e, TheScopeTriggerReadsTheFirstEnabledSourceInClassTerms)
{
    Start();
    const ComPtr<IIviScopeTrigger> trigger = Query<IIviScopeTrigger>();
    const ComPtr<IIviScopeTriggerEdge> edge = Query<IIviScopeTriggerEdge>();
    ASSERT_TRUE(trigger && edge);
    const std::string channel = Channels(model()).Name.get(1);
    LibDsaChannel& modelChannel = *Channels(model()).Item.get(channel);
    // Coupling reads 0 for AC and 1 for DC; type reads 1 for a channel's source and 6 for
    // Immediate. The first two rows set the channel to AC and still expect 1, which shows that a
    // channel's coupling does not count unless that channel is the source.
    const struct {
        const char* source; // null: no source enabled
        HalqDsaCouplingEnum channelCoupling;
        HRESULT typeResult;
        LONG type;
        HRESULT couplingResult;
        LONG coupling;
    } rows[] = {
        {nullptr, HalqDsaCouplingAC, kInvalidValue, 0, S_OK, 1},
        {"Immediate", HalqDsaCouplingAC, S_OK, 6, S_OK, 1},
        {"channel", HalqDsaCouplingAC, S_OK, 1, S_OK, 0},
        {"channel", HalqDsaCouplingDC, S_OK, 1, S_OK, 1},
        {"channel", HalqDsaCouplingGnd, S_OK, 1, kInvalidValue, 0},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // The word "channel" in a row stands for the name of the first channel, which is known
        // only at run time. A null source becomes "None", the text the getter must return.
        const std::string source = rows[i].source == nullptr ? "None"
                                   : std::string(rows[i].source) == "channel" ? channel
                                                                              : rows[i].source;
        SCOPED_TRACE("row " + std::to_string(i) + " " + source);
        // All sources are switched off first, because the getters answer for the first enabled one
        // and a source left over from the previous row could come before it.
        Trigger(model()).Sources->DisableAll();
        if (rows[i].source != nullptr)
            Trigger(model()).Sources->Item.get(source)->put_Enabled(true);
        // Model calls return 0 for success, unlike the COM calls around them, which return an
        // HRESULT.
        ASSERT_EQ(modelChannel.put_Coupling(rows[i].channelCoupling), 0);
        BSTR name = nullptr;
        ASSERT_EQ(trigger->get_Source(&name), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(TakeText(name), source);
        LONG type = -1;
        EXPECT_EQ(trigger->get_Type(&type), rows[i].typeResult);
        const ErrorInfoFields typeError = TakeErrorInfo();
        // On a refusal the output is 0 and not the initial -1: the getter clears it before it
        // fails.
        EXPECT_EQ(type, rows[i].type);
        if (FAILED(rows[i].typeResult)) {
            EXPECT_EQ(typeError.description, "HalqDsa: Invalid value '" + source +
                                                 "' for method 'get_Type', parameter 'val'.");
        }
        LONG coupling = -1;
        EXPECT_EQ(trigger->get_Coupling(&coupling), rows[i].couplingResult);
        TakeErrorInfo();
        EXPECT_EQ(coupling, rows[i].coupling);
    }
    double level = -1;
    Trigger(model()).Sources->DisableAll();
    // With nothing enabled the source reads "None". The level belongs to a source, and none can be
    // found under that name.
    EXPECT_EQ(trigger->get_Level(&level), kUnknownPhysical) << "no source is named None";
    TakeErrorInfo();
    EXPECT_EQ(level, 0);
    // Even a value the getter can return is refused, since the coupling is taken from the channel
    // and is not a setting of the trigger.
    EXPECT_EQ(trigger->put_Coupling(1), kInvalidValue) << "the coupling is not written";
    TakeErrorInfo();

    // The slope and level checks below need one known source that is enabled; its model object is
    // then read directly to see what was stored.
    Text source(channel);
    ASSERT_EQ(trigger->put_Source(source.value), S_OK) << TakeErrorInfo().description;
    LibDsaTriggerSource& modelSource = *Trigger(model()).Sources->Item.get(channel);
    // The rows depend on their order: slope 2 is refused, so the detection must still be the
    // falling edge set by the row before.
    const struct {
        LONG put;
        HRESULT result;
        HalqDsaTriggerSourceDetectionEnum detection;
    } slopes[] = {
        {1, S_OK, HalqDsaTriggerSourceDetectionRise},
        {0, S_OK, HalqDsaTriggerSourceDetectionFall},
        {2, kInvalidValue, HalqDsaTriggerSourceDetectionFall},
    };
    for (std::size_t i = 0; i < std::size(slopes); ++i) {
        SCOPED_TRACE("slope row " + std::to_string(i));
        EXPECT_EQ(edge->put_Slope(slopes[i].put), slopes[i].result);
        TakeErrorInfo();
        HalqDsaTriggerSourceDetectionEnum detection{};
        ASSERT_EQ(modelSource.get_Detection(detection), 0);
        EXPECT_EQ(detection, slopes[i].detection);
        LONG slope = -1;
        ASSERT_EQ(edge->get_Slope(&slope), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(slope, detection == HalqDsaTriggerSourceDetectionRise ? 1 : 0);
    }
    // Detecting a high level has no slope, so the getter refuses instead of reporting one of the
    // two edges.
    ASSERT_EQ(modelSource.put_Detection(HalqDsaTriggerSourceDetectionHigh), 0);
    LONG slope = -1;
    EXPECT_EQ(edge->get_Slope(&slope), kInvalidValue);
    TakeErrorInfo();
    EXPECT_EQ(slope, 0) << "left cleared";
    // The level is written through the class interface and read back from the source object, which
    // shows that it reached the selected source.
    ASSERT_EQ(trigger->put_Level(0.75), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(modelSource.get_Level(level), 0);
    EXPECT_EQ(level, 0.75);
}

// The status members map the measurement state: the digitizer's 1 for its own state and 2 for any
// other, the scope's Complete (1) for idle and InProgress (0) otherwise.
TEST_F(IviClassMembersE2e, TheStatusMembersMapTheMeasurementState)
{
    Start();
    const ComPtr<IIviDigitizerAcquisitionStatus> status = Query<IIviDigitizerAcquisitionStatus>();
    const ComPtr<IIviScopeMeasurements> measurements = Query<IIviScopeMeasurements>();
    ASSERT_TRUE(status && measurements);
    // In the digitizer columns 1 means yes and 2 means no, so 0 would be wrong there, while the
    // scope column uses 0 and 1. The mixed state matches none of the four questions and gives 2
    // for each of them.
    const struct {
        LONG state;
        LONG idle, measuring, waitingForArm, waitingForTrigger, scope;
    } rows[] = {
        {HalqDsaMeasurementStateIdle, 1, 2, 2, 2, 1},
        {HalqDsaMeasurementStateWaitingForArm, 2, 2, 1, 2, 0},
        {HalqDsaMeasurementStateWaitingForTrigger, 2, 2, 2, 1, 0},
        {HalqDsaMeasurementStateMeasuring, 2, 1, 2, 2, 0},
        {HalqDsaMeasurementStateMixed, 2, 2, 2, 2, 0},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " state " + std::to_string(rows[i].state));
        sim->sim().clearFaults();
        // The simulator answers the state of each row itself, so states that are hard to reach
        // with a real measurement can be tested as well.
        AnswerEveryRead(zure::Object(static_cast<long long>(rows[i].state)), "digitizer_1_3/measurement/state");
        // The start value -1 is not an answer of either interface, so an output that was not
        // written shows up.
        LONG got[5] = {-1, -1, -1, -1, -1};
        ASSERT_EQ(status->get_IsIdle(&got[0]), S_OK) << TakeErrorInfo().description;
        ASSERT_EQ(status->get_IsMeasuring(&got[1]), S_OK);
        ASSERT_EQ(status->get_IsWaitingForArm(&got[2]), S_OK);
        ASSERT_EQ(status->get_IsWaitingForTrigger(&got[3]), S_OK);
        ASSERT_EQ(measurements->Status(&got[4]), S_OK);
        EXPECT_EQ(got[0], rows[i].idle);
        EXPECT_EQ(got[1], rows[i].measuring);
        EXPECT_EQ(got[2], rows[i].waitingForArm);
        EXPECT_EQ(got[3], rows[i].waitingForTrigger);
        EXPECT_EQ(got[4], rows[i].scope);
    }
    sim->sim().clearFaults();
}

// The multi-trigger and multi-arm lists: a null list is the empty text and changes nothing; a
// Configure whose operator is refused keeps the sources its list enabled and leaves the operator.
TEST_F(IviClassMembersE2e, MultiSourceListsTakeANullListAsEmptyAndConfigureStopsAtABadOperator)
{
    Start();
    // One body serves the trigger and the arm, whose interfaces have the same members but
    // unrelated types. The operator is read through a callback from the model, so it is checked
    // independently of the class getter. An ASSERT in here ends the lambda, not the test.
    const auto check = [&](auto* multi, auto& sources, const std::function<LONG()>& driverOperator) {
        int32_t count = 0;
        sources.Count.get(count);
        ASSERT_GE(count, 3);
        const std::string first = sources.Name.get(1);
        const std::string second = sources.Name.get(2);
        // Lists the enabled names in collection order, each followed by a semicolon, so one string
        // comparison covers all sources.
        const auto enabled = [&] {
            std::string list;
            for (int32_t i = 1; i <= count; ++i) {
                bool on = false;
                sources.Item.get(sources.Name.get(i))->get_Enabled(on);
                list += on ? sources.Name.get(i) + ";" : "";
            }
            return list;
        };
        sources.DisableAll();
        sources.Item.get(first)->put_Enabled(true);
        // Operator 0 is the known start value, needed below to show that a refused operator
        // changes nothing.
        ASSERT_EQ(multi->put_SourceOperator(0), S_OK) << TakeErrorInfo().description;
        // A null list enables nothing and, equally, disables nothing: the first source stays on.
        EXPECT_EQ(multi->put_SourceList(nullptr), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(enabled(), first + ";");

        // The commas at both ends make empty entries, which must be skipped and not looked up as
        // names. The list adds to the sources already enabled, so the first one stays on beside
        // the second.
        Text list("," + second + ",");
        EXPECT_EQ(multi->Configure(list.value, 5), kInvalidValue);
        EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '5' for method 'put_SourceOperator', parameter 'val'.");
        EXPECT_EQ(enabled(), first + ";" + second + ";") << "the list was added before the operator was refused";
        EXPECT_EQ(driverOperator(), 0);
        // The second source is already enabled by the failed call; naming it again is accepted,
        // and this time the operator is written.
        ASSERT_EQ(multi->Configure(list.value, 1), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(driverOperator(), 1);
        LONG got = -1;
        ASSERT_EQ(multi->get_SourceOperator(&got), S_OK);
        EXPECT_EQ(got, 1);
        BSTR text = nullptr;
        ASSERT_EQ(multi->get_SourceList(&text), S_OK);
        // Reading the list gives the names separated by commas in collection order, without the
        // empty entries that were passed in.
        EXPECT_EQ(TakeText(text), first + "," + second);
    };
    const ComPtr<IIviDigitizerMultiTrigger> multiTrigger = Query<IIviDigitizerMultiTrigger>();
    const ComPtr<IIviDigitizerMultiArm> multiArm = Query<IIviDigitizerMultiArm>();
    ASSERT_TRUE(multiTrigger && multiArm);
    {
        SCOPED_TRACE("trigger");
        check(multiTrigger.get(), *Trigger(model()).Sources, [&] {
            HalqDsaTriggerSourceOperatorEnum value{};
            Trigger(model()).SourceOperator.get(value);
            return static_cast<LONG>(value);
        });
    }
    {
        SCOPED_TRACE("arm");
        check(multiArm.get(), *Arm(model()).Sources, [&] {
            HalqDsaArmSourceOperatorEnum value{};
            Arm(model()).SourceOperator.get(value);
            return static_cast<LONG>(value);
        });
    }
}

// Pretrigger samples are the negative trigger count in 64-bit arithmetic: a value whose negation
// leaves the 32 bits is message 8 in decimal and writes nothing. A record longer than 32 bits can
// count reads as the longest the scope class can name.
TEST_F(IviClassMembersE2e, PretriggerSamplesAndRecordLengthStayWithinTheirRanges)
{
    Start();
    const ComPtr<IIviDigitizerTrigger> trigger = Query<IIviDigitizerTrigger>();
    const ComPtr<IHalqDsaTrigger> own = Query<IHalqDsaTrigger>();
    ASSERT_TRUE(trigger && own);
    const LONGLONG two31 = LONGLONG(1) << 31;
    // A LONG reaches down to -2^31, so 2^31 samples fit as the lowest trigger count and 2^31 + 1
    // do not. The lowest LONGLONG is refused as well, since its negation does not fit even in 64
    // bits. The refused rows expect the values left by the row before them, so the order matters.
    const struct {
        LONGLONG put;
        HRESULT result;
        LONG triggerCount;
        LONGLONG readBack;
    } rows[] = {
        {100, S_OK, -100, 100},
        {0, S_OK, 0, 0},
        {two31, S_OK, std::numeric_limits<LONG>::min(), two31},
        {two31 + 1, kInvalidValue, std::numeric_limits<LONG>::min(), two31},
        {std::numeric_limits<LONGLONG>::min(), kInvalidValue, std::numeric_limits<LONG>::min(), two31},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " put " + std::to_string(rows[i].put));
        sim->sim().clearRequests();
        EXPECT_EQ(trigger->put_PretriggerSamples(rows[i].put), rows[i].result);
        const ErrorInfoFields error = TakeErrorInfo();
        if (rows[i].result == kInvalidValue) {
            // The message must show the full 64-bit value that was passed, not one cut to 32 bits.
            EXPECT_EQ(error.description, "HalqDsa: Invalid value '" + std::to_string(rows[i].put) +
                                             "' for method 'put_PretriggerSamples', parameter 'val'.");
            EXPECT_TRUE(Puts().empty());
        }
        LONG count = 12345;
        ASSERT_EQ(own->get_TriggerCount(&count), S_OK);
        EXPECT_EQ(count, rows[i].triggerCount);
        LONGLONG samples = -1;
        ASSERT_EQ(trigger->get_PretriggerSamples(&samples), S_OK);
        EXPECT_EQ(samples, rows[i].readBack);
    }
    // A positive count delays the start past the trigger, so the getter reports 0 and not -5.
    ASSERT_EQ(own->put_TriggerCount(5), S_OK);
    LONGLONG samples = -1;
    ASSERT_EQ(trigger->get_PretriggerSamples(&samples), S_OK);
    EXPECT_EQ(samples, 0) << "a positive trigger count has no pretrigger samples";

    const ComPtr<IIviScopeAcquisition> scope = Query<IIviScopeAcquisition>();
    ASSERT_TRUE(scope);
    // 2^32 + 5 cut to 32 bits would read as a harmless-looking 5. The getter must return the
    // largest LONG instead.
    AnswerEveryRead(zure::Object((1LL << 32) + 5));
    LONG length = 0;
    EXPECT_EQ(scope->get_RecordLength(&length), S_OK) << TakeErrorInfo().description;
    sim->sim().clearFaults();
    EXPECT_EQ(length, std::numeric_limits<LONG>::max());
}

// The time per record is the record size over the sample rate; the put writes the time times the
// rate, truncated. A time or rate that gives no finite 64-bit size is message 8 and writes nothing;
// a rate that gives no sample period is message 8 for the get too, which then answers nothing.
TEST_F(IviClassMembersE2e, TimePerRecordWritesTheTruncatedSizeAndRefusesWhatGivesNoSize)
{
    Start();
    const ComPtr<IIviScopeAcquisition> scope = Query<IIviScopeAcquisition>();
    ASSERT_TRUE(scope);
    // 0.3 s at 1024 Hz is 307.2 samples, written as 307. The last row separates the two
    // directions: 0.5 × 1e-310 truncates to 0 samples, which can be written, but 1 / 1e-310 is
    // beyond the range of a double, so the getter has no sample period to work with.
    const struct {
        const char* name;
        double rate;
        double time;
        HRESULT result;
        long long written; // -1: nothing
        bool getRefused;   // the get refuses the rate too
    } rows[] = {
        {"0.5 s at 1024 Hz", 1024, 0.5, S_OK, 512, false},
        {"0.3 s at 1024 Hz", 1024, 0.3, S_OK, 307, false},
        {"NaN", 1024, std::numeric_limits<double>::quiet_NaN(), kInvalidValue, -1, false},
        {"infinite", 1024, std::numeric_limits<double>::infinity(), kInvalidValue, -1, false},
        {"beyond 64 bits", 1024, 1e300, kInvalidValue, -1, false},
        {"rate 0", 0, 0.5, kInvalidValue, -1, true},
        {"negative rate", -1024, 0.5, kInvalidValue, -1, true},
        {"NaN rate", std::numeric_limits<double>::quiet_NaN(), 0.5, kInvalidValue, -1, true},
        {"infinite rate", std::numeric_limits<double>::infinity(), 0.5, kInvalidValue, -1, true},
        {"rate without a period", 1e-310, 0.5, S_OK, 0, true},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        sim->sim().clearFaults();
        // Every GET now answers the row's rate, so odd values such as NaN reach the driver's
        // calculation although no setter would have to accept them.
        AnswerEveryRead(zure::Object(rows[i].rate));
        sim->sim().clearRequests();
        EXPECT_EQ(scope->put_TimePerRecord(rows[i].time), rows[i].result);
        const ErrorInfoFields error = TakeErrorInfo();
        const std::vector<halqsim::LoggedRequest> puts = Puts();
        // A refused time must leave the log without a PUT. The text is checked from the member
        // name on, because the value printed before it differs from row to row.
        if (rows[i].written < 0) {
            EXPECT_TRUE(puts.empty()) << puts.front().path;
            EXPECT_NE(error.description.find("for method 'put_TimePerRecord', parameter 'val'."), std::string::npos)
                << error.description;
        } else {
            ASSERT_FALSE(puts.empty()) << error.description;
            // The size may be written to more than one path. Every write has to be a record size
            // and carry the same truncated number.
            for (const halqsim::LoggedRequest& put : puts) {
                EXPECT_TRUE(put.path.ends_with("record_size")) << put.path;
                EXPECT_EQ(put.value.toInt64(), rows[i].written) << put.path;
            }
        }
        if (rows[i].getRefused) {
            // The start value 12345 differs from the cleared 0, so the check shows that the getter
            // wrote its output before refusing.
            double time = 12345;
            EXPECT_EQ(scope->get_TimePerRecord(&time), kInvalidValue);
            EXPECT_EQ(time, 0) << "the cleared value, not a time";
            EXPECT_NE(TakeErrorInfo().description.find("for method 'get_TimePerRecord', parameter 'val'."),
                      std::string::npos);
        }
    }
    sim->sim().clearFaults();
    // Once the replaced answers are gone, real settings are written through the model: 12800
    // samples at 25600 Hz last 0.5 s.
    ASSERT_EQ(Sampling(model()).SampleRate.put(25600), 0);
    ASSERT_EQ(Sampling(model()).RecordSize.put(12800), 0);
    double time = 0;
    ASSERT_EQ(scope->get_TimePerRecord(&time), S_OK) << TakeErrorInfo().description;
    EXPECT_DOUBLE_EQ(time, 0.5);
}

// A client that knows only the IVI digitizer class: from IUnknown to its interfaces, a configured
// acquisition that runs to its end.
TEST(IviClassOnlyClientsE2e, ADigitizerClassClientAcquiresRecordsToTheEnd)
{
    // The locals are destroyed in reverse order, so the interface pointers go first, then the
    // driver object, the simulator and finally COM.
    halqdsatest::ScopedComInit com;
    SimFixture sim(SimFixture::Layout::OneDigitizer);
    const halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    ASSERT_TRUE(d);
    // The client starts from IUnknown and asks for each interface by its identifier, as one
    // without knowledge of the driver's own interfaces has to.
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(d.reference->QueryInterface(IID_IUnknown, unknown.putVoid()), S_OK);
    ComPtr<IIviDigitizer> digitizer;
    ASSERT_EQ(unknown->QueryInterface(IIviDigitizer::kIid, digitizer.putVoid()), S_OK);
    Text resource(Resource(sim));
    Text options("Cache=false");
    ASSERT_EQ(digitizer->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE, options.value), S_OK)
        << TakeErrorInfo().description;
    ComPtr<IIviDigitizerAcquisition> acquisition;
    ComPtr<IIviDigitizerAcquisitionStatus> status;
    ASSERT_EQ(unknown->QueryInterface(IIviDigitizerAcquisition::kIid, acquisition.putVoid()), S_OK);
    ASSERT_EQ(unknown->QueryInterface(IIviDigitizerAcquisitionStatus::kIid, status.putVoid()), S_OK);

    // One record of 1024 samples at 51200 Hz takes 20 ms, far less than the 10 seconds the wait
    // below allows.
    ASSERT_EQ(acquisition->ConfigureAcquisition(1, 1024, 51200), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(acquisition->Initiate(), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(acquisition->WaitForAcquisitionComplete(10000), S_OK) << TakeErrorInfo().description;
    LONG idle = 0;
    ASSERT_EQ(status->get_IsIdle(&idle), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(idle, 1);
    LONG measuring = 0;
    ASSERT_EQ(status->get_IsMeasuring(&measuring), S_OK);
    // 2 is the "no" of the status members, not a count: the acquisition is idle and therefore not
    // measuring.
    EXPECT_EQ(measuring, 2);
    LONGLONG acquired = 0;
    ASSERT_EQ(acquisition->get_NumAcquiredRecords(&acquired), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(acquired, 1);
    EXPECT_EQ(digitizer->Close(), S_OK) << TakeErrorInfo().description;
}

// A client that knows only the IVI scope class: a record configured by time, a channel as the
// trigger source, a measurement started and watched to its end.
TEST(IviClassOnlyClientsE2e, AScopeClassClientRunsAMeasurementToItsEnd)
{
    // Declared first for the same reason as in the digitizer test, so that COM outlives the
    // interface pointers.
    halqdsatest::ScopedComInit com;
    SimFixture sim(SimFixture::Layout::OneDigitizer);
    const halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    ASSERT_TRUE(d);
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(d.reference->QueryInterface(IID_IUnknown, unknown.putVoid()), S_OK);
    ComPtr<IIviScope> scope;
    ASSERT_EQ(unknown->QueryInterface(IIviScope::kIid, scope.putVoid()), S_OK);
    Text resource(Resource(sim));
    Text options("Cache=false");
    ASSERT_EQ(scope->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE, options.value), S_OK)
        << TakeErrorInfo().description;
    ComPtr<IIviScopeAcquisition> acquisition;
    ComPtr<IIviScopeTrigger> trigger;
    ComPtr<IIviScopeMeasurements> measurements;
    ComPtr<IIviScopeChannels> channels;
    ASSERT_EQ(unknown->QueryInterface(IIviScopeAcquisition::kIid, acquisition.putVoid()), S_OK);
    ASSERT_EQ(unknown->QueryInterface(IIviScopeTrigger::kIid, trigger.putVoid()), S_OK);
    ASSERT_EQ(unknown->QueryInterface(IIviScopeMeasurements::kIid, measurements.putVoid()), S_OK);
    ASSERT_EQ(unknown->QueryInterface(IIviScopeChannels::kIid, channels.putVoid()), S_OK);

    double rate = 0;
    // The rate is read and not assumed, and it must be positive because the record time is
    // computed by dividing by it.
    ASSERT_EQ(acquisition->get_SampleRate(&rate), S_OK) << TakeErrorInfo().description;
    ASSERT_GT(rate, 0);
    // The time 2048 / rate has to turn back into exactly 2048 samples. The size is truncated, so a
    // product just below 2048 would give 2047 and fail the check that follows.
    ASSERT_EQ(acquisition->ConfigureRecord(2048 / rate, 1, 0.0), S_OK) << TakeErrorInfo().description;
    LONG length = 0;
    ASSERT_EQ(acquisition->get_RecordLength(&length), S_OK);
    EXPECT_EQ(length, 2048);

    // The first channel's trigger source, named as the channel collection names it.
    BSTR first = nullptr;
    // The name comes from the channel collection and is passed on unchanged as a trigger source,
    // which shows that both use the same names for a channel.
    ASSERT_EQ(channels->get_Name(1, &first), S_OK) << TakeErrorInfo().description;
    const std::string channel = TakeText(first);
    Text source(channel);
    ASSERT_EQ(trigger->put_Source(source.value), S_OK) << TakeErrorInfo().description;
    LONG type = 0;
    ASSERT_EQ(trigger->get_Type(&type), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(type, 1) << "a channel's source is an edge trigger";

    // A channel's edge never fires on the simulator's modules: the scope starts on Immediate.
    Text immediate("Immediate");
    // Choosing another source replaces the channel's, so the type changes from 1 to 6 and the
    // measurement can start without waiting for an edge.
    ASSERT_EQ(trigger->put_Source(immediate.value), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(trigger->get_Type(&type), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(type, 6);

    ASSERT_EQ(measurements->Initiate(), S_OK) << TakeErrorInfo().description;
    // Status 0 means in progress and 1 complete, so the loop ends at 1.
    LONG status = 0;
    // The scope class is polled here, with a limit of 10 seconds so that a measurement which does
    // not finish fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The status is read at least once, and the pause is skipped after the reading that reports
    // completion.
    do {
        ASSERT_EQ(measurements->Status(&status), S_OK) << TakeErrorInfo().description;
        if (status != 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (status != 1 && std::chrono::steady_clock::now() < deadline);
    // The loop also ends at the deadline, so the last status has to be checked to tell the two
    // endings apart.
    EXPECT_EQ(status, 1) << "complete";
    EXPECT_EQ(scope->Close(), S_OK) << TakeErrorInfo().description;
}

} // namespace
