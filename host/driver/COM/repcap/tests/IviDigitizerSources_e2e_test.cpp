// The IVI digitizer trigger-source and arm-source objects against the simulator: the slope and
// coupling maps, the level and hysteresis an arm source shares with the trigger source of its name,
// the edge Configure's two nested entries, the fixed type, the trigger types not supported, the
// navigation between the seven interfaces of one object, and the refusals every member shares.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "COM/framework/TraceSession.h"
#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "platform/Text.h"
#include "platform/tests/TempDirectory.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;

using halqdsatest::kInvalidValue;
using halqdsatest::kMethodNotSupported;
using halqdsatest::kPropertyNotSupported;
constexpr HRESULT kNotInitialized = halqdsatest::kNotConnected;
using halqdsatest::kNullPointer;
// What level and hysteresis return when no trigger source has the object's name.
constexpr HRESULT kUnknownSource = halqdsatest::kUnknownPhysical;

const char* const kTriggerClass = "HalqDsaIviDigitizerTriggerSource";
const char* const kArmClass = "HalqDsaIviDigitizerArmSource";
// The one digitizer's card and its model's path prefix.
const std::string kCard = "slot1_1";
// The tests write their paths without this prefix: Store and Stored add it, and Writes takes its
// 14 characters off again.
const std::string kPrefix = "digitizer_1_3/";
// A trigger source that is also an analog channel, and one (an arm source too) that is not.
const std::string kChannelSource = "101!CH1";
const std::string kExternal = "101!EXT1";

// ---- Any member called with made-up arguments ----

// What a call left in its outputs, as numbers (an interface pointer as its address).
struct Outcome {
    // The HRESULT of the member, or of the QueryInterface before it when that failed; in that case
    // outputs stays empty.
    HRESULT result = S_OK;
    std::vector<double> outputs;
};

// Whether Slot::Pass hands a pointer parameter its variable or null. Input parameters ignore the
// choice.
enum class Outputs { Given, Null };

// An argument of type T: an [in] value, or for a pointer the caller's variable behind it, which
// starts as 7 (a pointer: the address 7, never followed) so that a clear or a write shows.
template <class T>
struct Slot {
    T value = static_cast<T>(3);
    T Pass(Outputs) { return value; }
    void Read(std::vector<double>&) const {}
};
// The specialisation for outputs: Pass gives the address of value, so what the member writes stays
// in the slot until Read turns it into a number. For an interface output T is itself a pointer,
// and the number is its address.
template <class T>
struct Slot<T*> {
    T value = Junk();
    // A cleared output reads 0 and an untouched one 7, so the tests can tell a refusal before the
    // clear from one after it. An unsupported member is expected to leave 0, a member of a closed
    // session 7.
    static T Junk()
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(std::uintptr_t{7});
        else
            return static_cast<T>(7);
    }
    T* Pass(Outputs outputs) { return outputs == Outputs::Null ? nullptr : &value; }
    void Read(std::vector<double>& out) const
    {
        if constexpr (std::is_pointer_v<T>)
            out.push_back(static_cast<double>(reinterpret_cast<std::uintptr_t>(value)));
        else
            out.push_back(static_cast<double>(value));
    }
    // Gives back the reference a successful interface getter handed out. Null and the marker 7 are
    // skipped because neither is an object. The cast to IUnknown works for whichever interface it
    // is, since each COM interface begins with IUnknown's three methods.
    ~Slot()
    {
        if constexpr (std::is_pointer_v<T>)
            if (value != nullptr && value != Junk())
                reinterpret_cast<IUnknown*>(value)->Release();
    }
};

// One member as data, so a test can loop over whole interfaces. call takes an IUnknown of the
// object and does its own QueryInterface; iid is what the error information is expected to name.
struct MemberCall {
    std::string interfaceName;
    std::string member;
    IID iid;
    bool hasOutput;
    std::function<Outcome(IUnknown*, Outputs)> call;
};

template <class I, class... P>
MemberCall Caller(const char* interfaceName, const char* member, HRESULT (I::*function)(P...))
{
    const bool hasOutput = (std::is_pointer_v<P> || ...);
    return {interfaceName, member, I::kIid, hasOutput, [function](IUnknown* object, Outputs outputs) {
                Outcome outcome;
                // Declared before the slots, so it is destroyed after them and holds the object
                // while the slots release what they received.
                ComPtr<I> i;
                outcome.result = object->QueryInterface(I::kIid, i.putVoid());
                if (FAILED(outcome.result))
                    return outcome;
                std::tuple<Slot<P>...> slots;
                outcome.result = std::apply(
                    [&](auto&... slot) { return (i.get()->*function)(slot.Pass(outputs)...); }, slots);
                // The outputs are read as numbers while the slots still live; their destructors
                // then release the interfaces, after which an address in outputs is good only for
                // comparing.
                std::apply([&](const auto&... slot) { (slot.Read(outcome.outputs), ...); }, slots);
                return outcome;
            }};
}

// Every member of the interfaces as the platform declares them, in their order.
#define HALQ_TEST_CALL(member, parameters, arguments) all.push_back(Caller(name, #member, &Interface::member));
// Expands to a block in which Interface and name stand for I, then lets the HALQ_IVI_ list macro
// of that interface run HALQ_TEST_CALL for its entries. The braces let several expansions follow
// one another in one function, which has to declare a vector called all. For
// IIviDigitizerTriggerEdge, the entry put_Slope appends a Caller made from the two names and
// &IIviDigitizerTriggerEdge::put_Slope.
#define HALQ_TEST_INTERFACE(I)                                                                               \
    {                                                                                                        \
        using Interface = I;                                                                                 \
        const char* name = #I;                                                                               \
        HALQ_IVI_##I(HALQ_TEST_CALL)                                                                         \
    }

std::vector<MemberCall> TriggerSourceMembers()
{
    std::vector<MemberCall> all;
    HALQ_TEST_INTERFACE(IIviDigitizerTriggerEdge)
    HALQ_TEST_INTERFACE(IIviDigitizerTriggerGlitch)
    HALQ_TEST_INTERFACE(IIviDigitizerTriggerRunt)
    HALQ_TEST_INTERFACE(IIviDigitizerTriggerTV)
    HALQ_TEST_INTERFACE(IIviDigitizerTriggerWidth)
    HALQ_TEST_INTERFACE(IIviDigitizerTriggerWindow)
    HALQ_TEST_INTERFACE(IIviDigitizerTriggerSource)
    return all;
}

std::vector<MemberCall> ArmSourceMembers()
{
    std::vector<MemberCall> all;
    HALQ_TEST_INTERFACE(IIviDigitizerArmEdge)
    HALQ_TEST_INTERFACE(IIviDigitizerArmGlitch)
    HALQ_TEST_INTERFACE(IIviDigitizerArmRunt)
    HALQ_TEST_INTERFACE(IIviDigitizerArmTV)
    HALQ_TEST_INTERFACE(IIviDigitizerArmWidth)
    HALQ_TEST_INTERFACE(IIviDigitizerArmWindow)
    HALQ_TEST_INTERFACE(IIviDigitizerArmSource)
    return all;
}
#undef HALQ_TEST_INTERFACE
#undef HALQ_TEST_CALL

// Looks only at the ending, so "IIviDigitizerTriggerTV" and "IIviDigitizerArmTV" both count, while
// the names ending in Edge and Source don't. It marks the interfaces whose members are expected to
// be refused.
bool IsTriggerType(const std::string& interfaceName)
{
    for (const char* type : {"Glitch", "Runt", "TV", "Width", "Window"})
        if (interfaceName.ends_with(type))
            return true;
    return false;
}

// ---- The fixture ----

CRepCap* Named(Session& session, const char* className, const std::string& name)
{
    // Compares the physical name exactly, letter case included, and takes the first match. With no
    // match the result is null, which is also what the cast gives for an object that is no
    // CRepCap, so null can mean either.
    for (CNode* object : repcaptest::ObjectsOf(session.driver(), className))
        if (repcaptest::PhysicalName(object) == name)
            return dynamic_cast<CRepCap*>(object);
    return nullptr;
}

// googletest builds a new fixture for each test, so each test has its own Session, and an identity
// changed on one test's objects doesn't reach the next.
class IviSources : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test of this fixture
    // runs against a session that isn't initialized.
    void SetUp() override { ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description; }

    CRepCap* Find(const char* className, const std::string& name) { return Named(session, className, name); }
    template <class I>
    ComPtr<I> Trigger(const std::string& name)
    {
        return repcaptest::InterfaceOf<I>(Find(kTriggerClass, name));
    }
    template <class I>
    ComPtr<I> Arm(const std::string& name)
    {
        return repcaptest::InterfaceOf<I>(Find(kArmClass, name));
    }

    // The writes since the last clear, as "<path>=<value>" under the digitizer's prefix.
    std::vector<std::string> Writes()
    {
        // Keeps the PUT requests alone, in the order they were logged. A write of 1.25 to
        // "digitizer_1_3/trigger/sources/EXT1/level" becomes "trigger/sources/EXT1/level=1.25".
        // The prefix is cut off by length and not compared, so this fits only requests under the
        // digitizer.
        std::vector<std::string> writes;
        for (const halqsim::LoggedRequest& request : session.sim()->requests())
            if (request.method == "PUT")
                writes.push_back(request.path.substr(kPrefix.size()) + "=" + Text(request.value));
        return writes;
    }
    // Reals are printed with %g, at most six significant digits, and everything else as a whole
    // number. A real 0.5 gives "0.5", but a real 1.0 gives "1" just as the integer 1 does, so the
    // text doesn't tell the two kinds apart.
    static std::string Text(const zure::Object& value)
    {
        return value.kind() == zure::Object::real ? platform::FormatC("%g", value.toDouble())
                                                  : std::to_string(value.toInt64());
    }
    // Stored and Store go to the simulator directly and not through the driver, so a test can set
    // a value the driver would refuse to write, such as coupling 2.
    zure::Object Stored(const std::string& path) { return session.sim()->value(0, kCard, kPrefix + path); }
    void Store(const std::string& path, const zure::Object& value)
    {
        session.sim()->setValue(0, kCard, kPrefix + path, value);
    }

    // Without the attribute cache every read reaches the simulator.
    Session session{halqtest::SimFixture::Layout::OneDigitizer, "Cache=false"};
};

// The edge interface of either class, for tables over both.
struct EdgeOf {
    const char* className;
    std::string source;
    std::string detectionPath;
    std::function<HRESULT(LONG)> put;
    std::function<HRESULT(LONG*)> get;
};

// Lets the trigger and the arm interface, which are different types, go through one table. The
// lambdas hold the ComPtr by value, so the interface lives as long as the row. A null interface
// gives empty functions, which the test's assertion finds before it calls them.
template <class Edge>
EdgeOf MakeEdge(const char* className, const std::string& source, const std::string& path, ComPtr<Edge> edge)
{
    if (!edge)
        return {className, source, path, {}, {}};
    return {className, source, path, [edge](LONG v) { return edge->put_Slope(v); },
            [edge](LONG* v) { return edge->get_Slope(v); }};
}

TEST_F(IviSources, EdgeSlopeIsTheDetectionRiseForOneAndFallForZeroAndRefusesEveryOtherValue)
{
    const EdgeOf edges[] = {
        MakeEdge(kTriggerClass, kChannelSource, "trigger/sources/CH1/detection",
                 Trigger<IIviDigitizerTriggerEdge>(kChannelSource)),
        MakeEdge(kArmClass, kExternal, "arm/sources/EXT1/detection", Arm<IIviDigitizerArmEdge>(kExternal)),
    };
    struct Put {
        LONG slope;
        HRESULT expected;
        std::vector<std::string> writes; // under the source's detection path
    };
    // Slope 1 writes detection 0 and slope 0 writes detection 1, so the numbers are swapped and
    // not passed through. The refused rows expect no write.
    const Put puts[] = {{1, S_OK, {"=0"}}, {0, S_OK, {"=1"}}, {2, kInvalidValue, {}}, {-1, kInvalidValue, {}}};
    // The detections without a slope: High and Low of a trigger source; High and RPMUp of an arm source.
    struct Get {
        LONG detection;
        HRESULT expected;
        LONG slope;
    };
    // Outer index 0 belongs to the trigger source and 1 to the arm source, matching the order of
    // edges. The slope column is 0 in the refused rows because the getter's output is cleared
    // first.
    const std::vector<Get> gets[] = {
        {{0, S_OK, 1}, {1, S_OK, 0}, {1000, kInvalidValue, 0}, {1001, kInvalidValue, 0}},
        {{0, S_OK, 1}, {1, S_OK, 0}, {2, kInvalidValue, 0}, {1000, kInvalidValue, 0}},
    };
    for (std::size_t e = 0; e < std::size(edges); ++e) {
        const EdgeOf& edge = edges[e];
        SCOPED_TRACE(std::string(edge.className) + " " + edge.source);
        ASSERT_TRUE(edge.put && edge.get);
        for (std::size_t i = 0; i < std::size(puts); ++i) {
            SCOPED_TRACE("put row " + std::to_string(i) + ": slope " + std::to_string(puts[i].slope));
            // Starts from a detection that neither slope writes, so a refused call can be seen to
            // have left 1000 in place. The log is cleared afterwards, which keeps this setup out
            // of the check.
            Store(edge.detectionPath, zure::Object(int64_t{1000}));
            session.sim()->clearRequests();
            // Discards error information left by an earlier call, so the description read below
            // belongs to this one.
            TakeErrorInfo();
            EXPECT_EQ(edge.put(puts[i].slope), puts[i].expected);
            std::vector<std::string> expected;
            for (const std::string& value : puts[i].writes)
                expected.push_back(edge.detectionPath + value);
            EXPECT_EQ(Writes(), expected);
            if (FAILED(puts[i].expected)) {
                // Stricter than an empty Writes(): a refused value may not cause a read either.
                EXPECT_TRUE(session.sim()->requests().empty()) << "refused before the lookup";
                EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '" + std::to_string(puts[i].slope) +
                                                           "' for method 'put_Slope', parameter 'val'.");
                EXPECT_EQ(Stored(edge.detectionPath).toInt64(), 1000);
            }
        }
        for (std::size_t i = 0; i < gets[e].size(); ++i) {
            const Get& get = gets[e][i];
            SCOPED_TRACE("get row " + std::to_string(i) + ": detection " + std::to_string(get.detection));
            Store(edge.detectionPath, zure::Object(int64_t{get.detection}));
            TakeErrorInfo();
            // Neither a valid slope nor the cleared 0, so a getter that wrote nothing would show.
            LONG slope = 7;
            EXPECT_EQ(edge.get(&slope), get.expected);
            EXPECT_EQ(slope, get.slope);
            const std::string description = TakeErrorInfo().description;
            if (FAILED(get.expected)) {
                // The message carries the detection that was read, for example '1000', and not a
                // slope.
                EXPECT_EQ(description, "HalqDsa: Invalid value '" + std::to_string(get.detection) +
                                           "' for method 'get_Slope', parameter 'val'.");
            }
        }
    }
}

// The coupling of either class's source interface.
struct CouplingOf {
    const char* className;
    IID iid;
    std::function<HRESULT(LONG)> put;
    std::function<HRESULT(LONG*)> get;
};

template <class Source>
CouplingOf MakeCoupling(const char* className, ComPtr<Source> source)
{
    if (!source)
        return {className, Source::kIid, {}, {}};
    return {className, Source::kIid, [source](LONG v) { return source->put_Coupling(v); },
            [source](LONG* v) { return source->get_Coupling(v); }};
}

TEST_F(IviSources, CouplingOfASourceThatIsNoChannelIsNotSupportedWhateverTheValue)
{
    const CouplingOf sources[] = {
        MakeCoupling(kTriggerClass, Trigger<IIviDigitizerTriggerSource>(kExternal)),
        MakeCoupling(kArmClass, Arm<IIviDigitizerArmSource>(kExternal)),
    };
    for (const CouplingOf& source : sources) {
        SCOPED_TRACE(source.className);
        ASSERT_TRUE(source.put && source.get);
        session.sim()->clearRequests();
        TakeErrorInfo();
        LONG coupling = 7;
        EXPECT_EQ(source.get(&coupling), kPropertyNotSupported);
        EXPECT_EQ(coupling, 0);
        ErrorInfoFields info = TakeErrorInfo();
        EXPECT_EQ(info.description, "HalqDsa: Does not support this class-compliant feature: property 'get_Coupling'.");
        EXPECT_EQ(info.iid, source.iid);
        // The search comes before the value: 2 and 7 are message 10 too, not message 8.
        for (LONG value : {0L, 1L, 2L, 7L}) {
            SCOPED_TRACE("put " + std::to_string(value));
            EXPECT_EQ(source.put(value), kPropertyNotSupported);
            info = TakeErrorInfo();
            EXPECT_EQ(info.description,
                      "HalqDsa: Does not support this class-compliant feature: property 'put_Coupling'.");
            EXPECT_EQ(info.iid, source.iid);
        }
        // Only writes are ruled out here; reads made while searching for the channel would pass.
        EXPECT_TRUE(Writes().empty());
    }
}

TEST_F(IviSources, CouplingOfAChannelSourceIsTheChannelsAcOrDcAndRefusesGnd)
{
    // An arm source is never a channel on these modules: one named like the channel shows that the
    // arm class runs the same bodies.
    CRepCap* renamed = Find(kArmClass, kExternal);
    ASSERT_NE(renamed, nullptr);
    // Gives the arm object the channel's name and keeps its index. The coupling goes by the name
    // at the time of the call, so this is enough to make the object a channel source.
    renamed->SetIdentity(kChannelSource, renamed->index());
    const CouplingOf sources[] = {
        MakeCoupling(kTriggerClass, Trigger<IIviDigitizerTriggerSource>(kChannelSource)),
        MakeCoupling(kArmClass, repcaptest::InterfaceOf<IIviDigitizerArmSource>(renamed)),
    };
    // The channel's coupling path, from one write.
    session.sim()->clearRequests();
    // The path is taken from the back of the log, which relies on the write being the last request
    // of the put. The checks below make sure that it is a coupling and that it lies outside the
    // trigger tree.
    ASSERT_EQ(sources[0].put(1), S_OK) << TakeErrorInfo().description;
    const std::vector<halqsim::LoggedRequest> log = session.sim()->requests();
    ASSERT_FALSE(log.empty());
    const std::string path = log.back().path.substr(kPrefix.size());
    ASSERT_TRUE(path.ends_with("/coupling")) << path;
    ASSERT_FALSE(path.starts_with("trigger/")) << path;

    for (const CouplingOf& source : sources) {
        SCOPED_TRACE(source.className);
        ASSERT_TRUE(source.put && source.get);
        // 0 and 1 pass through unchanged. Their order matters: the refused values below expect the
        // 1 written last to be still stored.
        for (LONG value : {0L, 1L}) {
            SCOPED_TRACE("put " + std::to_string(value));
            session.sim()->clearRequests();
            EXPECT_EQ(source.put(value), S_OK) << TakeErrorInfo().description;
            EXPECT_EQ(Writes(), std::vector<std::string>{path + "=" + std::to_string(value)});
        }
        for (LONG value : {2L, 3L}) {
            SCOPED_TRACE("put " + std::to_string(value));
            session.sim()->clearRequests();
            TakeErrorInfo();
            EXPECT_EQ(source.put(value), kInvalidValue);
            EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '" + std::to_string(value) +
                                                       "' for method 'put_Coupling', parameter 'val'.");
            EXPECT_TRUE(Writes().empty());
            EXPECT_EQ(Stored(path).toInt64(), 1);
        }
        struct Get {
            int64_t stored;
            HRESULT expected;
            LONG read;
        };
        // The stored 2 reaches the getter only because Store goes past the driver's own check. It
        // is the one failing row, which is why the message below can spell out '2'.
        for (const Get& get : {Get{0, S_OK, 0}, Get{1, S_OK, 1}, Get{2, kInvalidValue, 0}}) {
            SCOPED_TRACE("stored " + std::to_string(get.stored));
            Store(path, zure::Object(get.stored));
            TakeErrorInfo();
            LONG coupling = 7;
            EXPECT_EQ(source.get(&coupling), get.expected);
            EXPECT_EQ(coupling, get.read);
            if (FAILED(get.expected)) {
                EXPECT_EQ(TakeErrorInfo().description,
                          "HalqDsa: Invalid value '2' for method 'get_Coupling', parameter 'val'.");
            }
        }
        Store(path, zure::Object(int64_t{1}));
    }
}

TEST_F(IviSources, ANameThatDiffersFromTheChannelsOnlyInLetterCaseIsNoChannel)
{
    CRepCap* object = Find(kTriggerClass, kChannelSource);
    ASSERT_NE(object, nullptr);
    // Only the letter case differs from the channel's name. The interface fetched next is kept
    // across the second rename, so one pointer shows all the results.
    object->SetIdentity("101!ch1", object->index());
    const ComPtr<IIviDigitizerTriggerSource> source = repcaptest::InterfaceOf<IIviDigitizerTriggerSource>(object);
    LONG coupling = 7;
    EXPECT_EQ(source->get_Coupling(&coupling), kPropertyNotSupported);
    EXPECT_EQ(source->put_Coupling(1), kPropertyNotSupported);
    // The trigger-source collection itself ignores case: the level is that source's.
    double level = 7;
    EXPECT_EQ(source->get_Level(&level), S_OK) << TakeErrorInfo().description;
    object->SetIdentity(kChannelSource, object->index());
    // The same object is supported again under its exact name, so nothing but the name caused the
    // refusals above.
    EXPECT_EQ(source->get_Coupling(&coupling), S_OK) << TakeErrorInfo().description;
}

TEST_F(IviSources, AnArmSourcesLevelAndHysteresisAreThoseOfTheTriggerSourceOfItsName)
{
    const ComPtr<IIviDigitizerArmSource> arm = Arm<IIviDigitizerArmSource>(kExternal);
    const ComPtr<IIviDigitizerTriggerSource> trigger = Trigger<IIviDigitizerTriggerSource>(kExternal);
    ASSERT_TRUE(arm && trigger);

    session.sim()->clearRequests();
    // The write is expected under trigger/, not arm/. The values in this test are exact in binary
    // and short enough for %g, so both the text and the doubles can be compared for equality.
    ASSERT_EQ(arm->put_Level(1.25), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(Writes(), std::vector<std::string>{"trigger/sources/EXT1/level=1.25"});
    double value = 0;
    ASSERT_EQ(trigger->get_Level(&value), S_OK);
    EXPECT_EQ(value, 1.25);

    session.sim()->clearRequests();
    ASSERT_EQ(trigger->put_Hysteresis(0.125), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(Writes(), std::vector<std::string>{"trigger/sources/EXT1/hysteresis=0.125"});
    ASSERT_EQ(arm->get_Hysteresis(&value), S_OK);
    EXPECT_EQ(value, 0.125);
    // Changed without the driver's knowledge; the arm source sees it because the session runs
    // without the attribute cache.
    Store("trigger/sources/EXT1/level", zure::Object(-2.5));
    ASSERT_EQ(arm->get_Level(&value), S_OK);
    EXPECT_EQ(value, -2.5);

    // An arm source that no trigger source is named like has neither.
    CRepCap* object = Find(kArmClass, kExternal);
    // Renaming the object takes the trigger source away from it without touching the model. The
    // pointer arm still refers to this object, so the next calls meet the new name.
    object->SetIdentity("101!NOSUCH", object->index());
    session.sim()->clearRequests();
    TakeErrorInfo();
    value = 9;
    EXPECT_EQ(arm->get_Level(&value), kUnknownSource);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unknown physical repeated capability selector.");
    EXPECT_EQ(arm->put_Hysteresis(1.0), kUnknownSource);
    EXPECT_TRUE(Writes().empty());
    object->SetIdentity(kExternal, object->index());
}

TEST_F(IviSources, AFailedModelReadIsTheModelsFailureAndLeavesTheClearedValue)
{
    const ComPtr<IIviDigitizerArmSource> arm = Arm<IIviDigitizerArmSource>(kExternal);
    ASSERT_TRUE(arm);
    // The fault answers just the GET of this one path with status 500, so the source is still
    // found by name and the failure comes from the read itself.
    halqsim::Fault fault;
    fault.card = kCard;
    fault.path = kPrefix + "trigger/sources/EXT1/level";
    fault.method = "GET";
    fault.status = 500;
    session.sim()->addFault(0, fault);
    TakeErrorInfo();
    double level = 9;
    const HRESULT result = arm->get_Level(&level);
    EXPECT_TRUE(FAILED(result));
    EXPECT_NE(result, kUnknownSource);
    EXPECT_EQ(level, 0.0);
    EXPECT_TRUE(TakeErrorInfo().description.starts_with("HalqDsa: "));
    session.sim()->clearFaults();
    EXPECT_EQ(arm->get_Level(&level), S_OK);
}

// Configure of either class's edge interface.
struct ConfigureOf {
    const char* className;
    std::string source;
    std::string prefix; // of the source's detection path
    std::function<HRESULT(double, LONG)> configure;
};

TEST_F(IviSources, EdgeConfigureWritesTheLevelThenTheSlopeAndKeepsTheLevelWhenTheSlopeIsRefused)
{
    const ComPtr<IIviDigitizerTriggerEdge> triggerEdge = Trigger<IIviDigitizerTriggerEdge>(kChannelSource);
    const ComPtr<IIviDigitizerArmEdge> armEdge = Arm<IIviDigitizerArmEdge>(kExternal);
    ASSERT_TRUE(triggerEdge && armEdge);
    const ConfigureOf edges[] = {
        {kTriggerClass, "CH1", "trigger", [&](double l, LONG s) { return triggerEdge->Configure(l, s); }},
        {kArmClass, "EXT1", "arm", [&](double l, LONG s) { return armEdge->Configure(l, s); }},
    };
    for (const ConfigureOf& edge : edges) {
        SCOPED_TRACE(edge.className);
        // The level lies under trigger/ for both classes, and only the detection follows the
        // prefix. For the arm source the two paths are trigger/sources/EXT1/level and
        // arm/sources/EXT1/detection.
        const std::string level = "trigger/sources/" + edge.source + "/level";
        const std::string detection = edge.prefix + "/sources/" + edge.source + "/detection";
        // The 1 serves both halves: the refused slope must leave it, and the accepted slope 1 must
        // turn it into 0.
        Store(detection, zure::Object(int64_t{1}));

        session.sim()->clearRequests();
        TakeErrorInfo();
        EXPECT_EQ(edge.configure(0.5, 7), kInvalidValue);
        EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '7' for method 'put_Slope', parameter 'val'.");
        // There is no rollback: the level was written before the slope was refused, and it stays.
        // The message above names the nested put_Slope, not Configure.
        EXPECT_EQ(Writes(), std::vector<std::string>{level + "=0.5"});
        EXPECT_EQ(Stored(detection).toInt64(), 1);

        EXPECT_EQ(session.driver()->GetCallContext(), nullptr) << "the nested contexts and its own are popped";

        session.sim()->clearRequests();
        EXPECT_EQ(edge.configure(0.25, 1), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(Writes(), (std::vector<std::string>{level + "=0.25", detection + "=0"}));
    }

    // A level refused ends the call: the slope is not looked at.
    CRepCap* object = Find(kArmClass, kExternal);
    object->SetIdentity("101!NOSUCH", object->index());
    session.sim()->clearRequests();
    // Slope 0 is acceptable, so the refusal can only come from the level, and the empty log shows
    // that neither part reached the simulator.
    EXPECT_EQ(armEdge->Configure(0.5, 0), kUnknownSource);
    EXPECT_TRUE(session.sim()->requests().empty());
    object->SetIdentity(kExternal, object->index());
}

TEST_F(IviSources, TypeIsTheEdgeTypeOneAndOnlyOneIsAccepted)
{
    const ComPtr<IIviDigitizerTriggerSource> trigger = Trigger<IIviDigitizerTriggerSource>(kExternal);
    const ComPtr<IIviDigitizerArmSource> arm = Arm<IIviDigitizerArmSource>(kExternal);
    ASSERT_TRUE(trigger && arm);
    struct Case {
        const char* className;
        std::function<HRESULT(LONG*)> get;
        std::function<HRESULT(LONG)> put;
    };
    const Case cases[] = {
        {kTriggerClass, [&](LONG* v) { return trigger->get_Type(v); }, [&](LONG v) { return trigger->put_Type(v); }},
        {kArmClass, [&](LONG* v) { return arm->get_Type(v); }, [&](LONG v) { return arm->put_Type(v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        session.sim()->clearRequests();
        LONG type = 0;
        EXPECT_EQ(c.get(&type), S_OK);
        EXPECT_EQ(type, 1);
        EXPECT_EQ(c.put(1), S_OK);
        for (LONG refused : {0L, 2L}) {
            TakeErrorInfo();
            EXPECT_EQ(c.put(refused), kInvalidValue);
            EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '" + std::to_string(refused) +
                                                       "' for method 'put_Type', parameter 'val'.");
        }
        EXPECT_EQ(c.get(&type), S_OK);
        EXPECT_EQ(type, 1);
        // Getter and setter alike answer without the simulator: the type is fixed and isn't stored
        // there.
        EXPECT_TRUE(session.sim()->requests().empty());
    }
}

TEST_F(IviSources, EveryMemberOfTheOtherTriggerTypesReportsItsMessageWithTheMemberAndItsInterface)
{
    struct Class {
        const char* name;
        CRepCap* object;
        std::vector<MemberCall> members;
        int methodMessages; // expected
    };
    // The last number is how many of the 39 refusals use the method message: none for the trigger
    // source, one for the arm source.
    Class classes[] = {{kTriggerClass, Find(kTriggerClass, kChannelSource), TriggerSourceMembers(), 0},
                       {kArmClass, Find(kArmClass, kExternal), ArmSourceMembers(), 1}};
    for (Class& c : classes) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.object, nullptr);
        ComPtr<IUnknown> object = repcaptest::InterfaceOf<IUnknown>(c.object);
        session.sim()->clearRequests();
        int methods = 0;
        int properties = 0;
        for (const MemberCall& m : c.members) {
            if (!IsTriggerType(m.interfaceName))
                continue;
            SCOPED_TRACE(m.interfaceName + "::" + m.member);
            // The arm source's glitch Configure alone is a method's refusal.
            const bool method = std::string(c.name) == kArmClass && m.interfaceName == "IIviDigitizerArmGlitch" &&
                                m.member == "Configure";
            TakeErrorInfo();
            const Outcome outcome = m.call(object.get(), Outputs::Given);
            EXPECT_EQ(outcome.result, method ? kMethodNotSupported : kPropertyNotSupported);
            const ErrorInfoFields info = TakeErrorInfo();
            EXPECT_EQ(info.description, "HalqDsa: Does not support this class-compliant feature: " +
                                            std::string(method ? "method '" : "property '") + m.member + "'.");
            EXPECT_EQ(info.iid, m.iid);
            for (double output : outcome.outputs)
                EXPECT_EQ(output, 0.0) << "the wrapper's clear, nothing written after it";
            EXPECT_EQ(session.driver()->GetCallContext(), nullptr) << "the call's context is popped";
            (method ? methods : properties)++;
        }
        EXPECT_EQ(methods, c.methodMessages);
        // Glitch 7, runt 7, TV 9, width 9 and window 7 make 39; for the arm source that is 1
        // method and 38 properties. The count also fails if IsTriggerType skips an interface.
        EXPECT_EQ(methods + properties, 39);
        EXPECT_TRUE(session.sim()->requests().empty());
    }
}

// A clock for golden records: local time 10:30:05.123, a counter that advances 1000 ns a reading,
// every thread thread 42.
std::atomic<int64_t> gCounter{0};
int64_t Calendar() { return 1000000000; }
platform::win::LocalTime Local() { return {2019, 2, 4, 21, 10, 30, 5, 123}; }
// Returns the value after the addition, so the first reading after a reset to 0 is 1000. With a
// frequency of 1000000000 a second, two successive readings are 1000 ns or 1.000000e-06 s apart.
int64_t Counter() { return gCounter += 1000; }
int64_t Frequency() { return 1000000000; }
uint32_t Thread() { return 42; }
constexpr TraceClock kGoldenClock{&Calendar, &Local, &Counter, &Frequency, &Thread};

// Compares a whole trace file byte for byte. An entry reads the counter once at its start and once
// at its end. The first Configure starts at 1000, put_Level runs from 2000 to 3000, put_Slope from
// 4000 to 5000, and Configure ends at 6000, so its time is 5000 ns or 5.000000e-06 s.
TEST(IviSourcesTrace, GoldenRecordsOfBothEdgeConfiguresHoldTheirTwoEntriesInside)
{
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("golden");
    Session session{halqtest::SimFixture::Layout::OneDigitizer,
                    "Cache=false, DriverSetup=Trace=true, TraceName=" + trace};
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    // The clock goes in after initialization and the counter is set to 0 just before the traced
    // calls, which fixes the first timestamp at 1000.
    session.driver()->GetTraceSession()->SetClock(&kGoldenClock);
    gCounter = 0;
    const ComPtr<IIviDigitizerTriggerEdge> trigger =
        repcaptest::InterfaceOf<IIviDigitizerTriggerEdge>(Named(session, kTriggerClass, kChannelSource));
    const ComPtr<IIviDigitizerArmEdge> arm =
        repcaptest::InterfaceOf<IIviDigitizerArmEdge>(Named(session, kArmClass, kExternal));
    ASSERT_TRUE(trigger && arm);
    EXPECT_EQ(trigger->Configure(0.5, 1), S_OK);
    EXPECT_EQ(arm->Configure(0.5, 7), kInvalidValue);
    // Has to come before the file is read: the expected text ends with Close's own record, at
    // 13000, and the closing tag.
    ASSERT_EQ(session.Close(), S_OK);

    // A format for platform::FormatC, filled with member, interface and timestamp. The start time
    // isn't padded, so 5 seconds appear as 5 and not 05.
    const std::string head = "<Method Name=\"%s\" Interface=\"%s\" StartTime=\"10:30:5:123\" Thread=\"42\" "
                             "Timestamp=\"%d\">\r\n";
    auto record = [&](const char* tabs, const char* member, const char* interfaceName, int timestamp) {
        return tabs + platform::FormatC(head.c_str(), member, interfaceName, timestamp);
    };
    // Lacks the opening bracket so that each use can put its own tabs in front. It is used twice,
    // in put_Slope and in the Configure around it, because Configure returns the nested result.
    const std::string refused = "HRESULT Value=\"0x80047010\" Message=\"HalqDsa: Invalid value '7' for method "
                                "'put_Slope', parameter 'val'.\"/>\r\n";
    // Each nested entry's records lie between the entry and the exit record of its Configure.
    const std::string expected =
        "<?xml version=\"1.0\"?>\r\n<TraceRecords>\r\n" +
        record("\t", "Configure", "IIviDigitizerTriggerEdge", 1000) +
        "\t\t<Parameter Name=\"Level\" Direction=\"In\" Value=\"0.5\" DataType=\"Double\"/>\r\n"
        "\t\t<Parameter Name=\"Slope\" Direction=\"In\" Value=\"1\" DataType=\"Int32\"/>\r\n" +
        record("\t\t", "put_Level", "IIviDigitizerTriggerSource", 2000) +
        "\t\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"0.5\" DataType=\"Double\"/>\r\n"
        "\t\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
        "\t\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n"
        "\t\t</Method>\r\n" +
        record("\t\t", "put_Slope", "IIviDigitizerTriggerEdge", 4000) +
        "\t\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"1\" DataType=\"Int32\"/>\r\n"
        "\t\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
        "\t\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n"
        "\t\t</Method>\r\n"
        "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
        "\t\t<Execution ExecutionTime=\"5.000000e-06\"/>\r\n"
        "\t</Method>\r\n" +
        record("\t", "Configure", "IIviDigitizerArmEdge", 7000) +
        "\t\t<Parameter Name=\"Level\" Direction=\"In\" Value=\"0.5\" DataType=\"Double\"/>\r\n"
        "\t\t<Parameter Name=\"Slope\" Direction=\"In\" Value=\"7\" DataType=\"Int32\"/>\r\n" +
        record("\t\t", "put_Level", "IIviDigitizerArmSource", 8000) +
        "\t\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"0.5\" DataType=\"Double\"/>\r\n"
        "\t\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
        "\t\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n"
        "\t\t</Method>\r\n" +
        record("\t\t", "put_Slope", "IIviDigitizerArmEdge", 10000) +
        "\t\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"7\" DataType=\"Int32\"/>\r\n"
        "\t\t\t<" + refused +
        "\t\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n"
        "\t\t</Method>\r\n"
        "\t\t<" + refused +
        "\t\t<Execution ExecutionTime=\"5.000000e-06\"/>\r\n"
        "\t</Method>\r\n" +
        record("\t", "Close", "IIviDriver", 13000) +
        "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
        "\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n"
        "\t</Method>\r\n"
        "</TraceRecords>\r\n";
    EXPECT_EQ(platform::testing::ReadWholeFile(trace + ".xml"), expected);
}

// Types is deduced from the getter arguments, so each getter is paired with the interface it
// returns. The function returns void because the ASSERT macros need that.
template <class Source, class... Types>
void ExpectNavigation(ComPtr<Source> source, HRESULT (Source::*... getters)(Types**))
{
    ASSERT_TRUE(source);
    // COM requires every query for IUnknown on one object to give the same pointer, so this
    // address identifies the object. It is released at once, as source keeps the object alive and
    // the value is only compared.
    IUnknown* identity = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    identity->Release();
    // An ASSERT in the lambda leaves only the lambda, so after a failed getter the remaining ones
    // are still checked.
    auto check = [&](auto getter, REFIID iid) {
        using Type = std::remove_pointer_t<std::remove_pointer_t<
            std::tuple_element_t<0, typename membertables::Signature<decltype(getter)>::Parameters>>>;
        // Type comes from the getter's one parameter with two pointer levels taken off: an
        // IIviDigitizerTriggerEdge** gives IIviDigitizerTriggerEdge.
        Type* got = nullptr;
        ASSERT_EQ((source.get()->*getter)(&got), S_OK);
        ASSERT_NE(got, nullptr);
        void* queried = nullptr;
        ASSERT_EQ(source->QueryInterface(iid, &queried), S_OK);
        EXPECT_EQ(static_cast<void*>(got), queried) << "the object's own pointer for that interface";
        IUnknown* gotIdentity = nullptr;
        ASSERT_EQ(reinterpret_cast<IUnknown*>(got)->QueryInterface(IID_IUnknown,
                                                                   reinterpret_cast<void**>(&gotIdentity)),
                  S_OK);
        EXPECT_EQ(gotIdentity, identity);
        gotIdentity->Release();
        // Pays back the reference taken by the query, and the next line the one handed out by the
        // getter.
        static_cast<IUnknown*>(queried)->Release();
        reinterpret_cast<IUnknown*>(got)->Release();
    };
    (check(getters, Types::kIid), ...);
}

TEST_F(IviSources, TheTypeGettersHandOutTheSameObjectsOwnInterfaces)
{
    {
        using S = IIviDigitizerTriggerSource;
        SCOPED_TRACE(kTriggerClass);
        ExpectNavigation(Trigger<S>(kChannelSource), &S::get_Edge, &S::get_Glitch, &S::get_Runt, &S::get_TV,
                         &S::get_Width, &S::get_Window);
    }
    {
        using S = IIviDigitizerArmSource;
        SCOPED_TRACE(kArmClass);
        ExpectNavigation(Arm<S>(kExternal), &S::get_Edge, &S::get_Glitch, &S::get_Runt, &S::get_TV, &S::get_Width,
                         &S::get_Window);
    }
    // Neither class answers the driver object's interfaces, nor stands for them in error information.
    for (CRepCap* object : {Find(kTriggerClass, kExternal), Find(kArmClass, kExternal)}) {
        ASSERT_NE(object, nullptr);
        const ComPtr<ISupportErrorInfo> errorInfo = repcaptest::InterfaceOf<ISupportErrorInfo>(object);
        for (const IID& iid : {IID_IHalqDsa, IIviDriver::kIid}) {
            // Non-null at first, so the failed query can be seen to set it to null.
            void* out = reinterpret_cast<void*>(1);
            EXPECT_EQ(object->QueryInterface(iid, &out), E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(iid), S_FALSE);
        }
    }
}

TEST_F(IviSources, ANullOutputIsMessage22NamingTheMemberAndNothingRuns)
{
    struct Class {
        const char* name;
        CRepCap* object;
        std::vector<MemberCall> members;
    };
    Class classes[] = {{kTriggerClass, Find(kTriggerClass, kChannelSource), TriggerSourceMembers()},
                       {kArmClass, Find(kArmClass, kExternal), ArmSourceMembers()}};
    for (Class& c : classes) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.object, nullptr);
        const ComPtr<IUnknown> object = repcaptest::InterfaceOf<IUnknown>(c.object);
        session.sim()->clearRequests();
        int getters = 0;
        for (const MemberCall& m : c.members) {
            if (!m.hasOutput)
                continue;
            SCOPED_TRACE(m.interfaceName + "::" + m.member);
            ++getters;
            TakeErrorInfo();
            EXPECT_EQ(m.call(object.get(), Outputs::Null).result, kNullPointer);
            const ErrorInfoFields info = TakeErrorInfo();
            EXPECT_EQ(info.description, "HalqDsa: Null pointer passed for method '" + m.member + "', parameter 'val'.");
            EXPECT_EQ(info.iid, m.iid);
        }
        // Each class has 18 property getters on its six trigger-type interfaces and 10 getters on
        // its source interface, which make 28.
        EXPECT_EQ(getters, 28);
        EXPECT_TRUE(session.sim()->requests().empty());
    }
}

TEST(IviSourcesAfterClose, AKeptObjectRefusesEveryMemberWithMessage12AndWritesNothing)
{
    struct Kept {
        const char* name;
        ComPtr<IUnknown> object;
        std::vector<MemberCall> members;
    };
    std::vector<Kept> kept;
    {
        // The session lives only in this block; the ComPtrs in kept hold the two objects beyond
        // it.
        Session session{halqtest::SimFixture::Layout::OneDigitizer};
        ASSERT_EQ(session.initialized(), S_OK);
        kept.push_back({kTriggerClass, session.Get<IUnknown>(kTriggerClass), TriggerSourceMembers()});
        kept.push_back({kArmClass, session.Get<IUnknown>(kArmClass), ArmSourceMembers()});
        ASSERT_TRUE(kept[0].object && kept[1].object);
        ASSERT_EQ(session.Close(), S_OK);
    }
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.members.size(), 56u);
        for (const MemberCall& m : k.members) {
            SCOPED_TRACE(m.interfaceName + "::" + m.member);
            TakeErrorInfo();
            const Outcome outcome = m.call(k.object.get(), Outputs::Given);
            EXPECT_EQ(outcome.result, kNotInitialized);
            const ErrorInfoFields info = TakeErrorInfo();
            EXPECT_EQ(info.description, "HalqDsa: A connection to the instrument has not been established.");
            EXPECT_EQ(info.iid, m.iid);
            for (double output : outcome.outputs)
                EXPECT_EQ(output, 7.0) << "a refused call leaves the caller's variable";
        }
    }
}

} // namespace


namespace {

// The edge Configure (two nested entries), the coupling (a channel search and a lookup) and an arm
// source's level (the trigger-source collection) racing Reset and Close on another thread: each
// call ends with its own result or a refusal, never a crash or a hang.
TEST(IviSourcesRaces, EdgeConfigureCouplingAndLevelRacingResetAndCloseEndWithTheirResultOrARefusal)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer);
    ASSERT_EQ(session.initialized(), S_OK);
    HalqDsa* driver = session.driver();
    const ComPtr<IIviDigitizerTriggerEdge> edge =
        repcaptest::InterfaceOf<IIviDigitizerTriggerEdge>(Named(session, kTriggerClass, kChannelSource));
    const ComPtr<IIviDigitizerTriggerSource> source =
        repcaptest::InterfaceOf<IIviDigitizerTriggerSource>(Named(session, kTriggerClass, kChannelSource));
    const ComPtr<IIviDigitizerArmSource> arm =
        repcaptest::InterfaceOf<IIviDigitizerArmSource>(Named(session, kArmClass, kExternal));
    // Checked before the threads start. From there to the join only EXPECT is used, since an early
    // return would destroy threads that can still be joined, and that ends the process.
    ASSERT_TRUE(edge && source && arm);

    // Each entry runs on its own thread. The lambdas refer to the pointers above, and the threads
    // refer to the entries, so both must last until the join.
    const std::function<HRESULT()> calls[] = {
        [&] { return edge->Configure(0.5, 1); },
        [&] {
            LONG coupling = 0;
            return source->get_Coupling(&coupling);
        },
        [&] {
            double level = 0;
            return arm->get_Level(&level);
        },
    };
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::mutex unexpectedLock;
    std::set<HRESULT> unexpected;
    std::vector<std::thread> threads;
    for (const std::function<HRESULT()>& call : calls)
        threads.emplace_back([&] {
            // COM is initialized for each thread, not for the process, so each worker needs its
            // own.
            halqdsatest::ScopedComInit com;
            while (!stop.load()) {
                const HRESULT result = call();
                ++made;
                // A Reset rebuilds the model's lists under the call: the lookups may miss a name.
                if (result != S_OK && result != kNotInitialized && result != kUnknownSource &&
                    result != static_cast<HRESULT>(0x80047065U)) {
                    std::lock_guard lock(unexpectedLock);
                    unexpected.insert(result);
                }
            }
        });

    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(halqdsatest::RunBody(driver, IID_IIviDriverUtility, "IIviDriverUtility", "Reset",
                                       [&] { return driver->IIviDriverUtility_Reset(); }),
                  S_OK);
    EXPECT_EQ(session.Close(), S_OK);
    // Waits for 30 more calls, counted over the three threads, so that some run against the closed
    // session. The five-second limit keeps a stuck call from holding this loop for good.
    const int beforeStop = made.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (made.load() < beforeStop + 30 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    // After the join the set needs no lock. The streamed part is evaluated only when the check
    // fails, so begin() is not read from an empty set.
    EXPECT_TRUE(unexpected.empty()) << "first unexpected result: 0x" << std::hex << *unexpected.begin();
    // With the race over, the result is no longer a choice: each call must give the closed
    // session's refusal.
    for (const std::function<HRESULT()>& call : calls)
        EXPECT_EQ(call(), kNotInitialized);
}

} // namespace
