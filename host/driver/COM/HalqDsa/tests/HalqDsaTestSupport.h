#pragma once

// What the driver object's tests share: the driver's codes they expect, a new HalqDsa with the
// test's reference, a body run the way its generated wrapper will run it (inside RunEntry with the
// member's record), the COM initialization of a test thread and the resource text that addresses a
// simulator. A test file takes them all with `using namespace halqdsatest;`.

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/framework/EntryContract.h"
#include "COM/tests/ErrorInfoReader.h"
#include "platform/com/ComRuntime.h"
#include "testsupport/SimFixture.h"

namespace halqdsatest {

using halqtest::SimFixture;
using platform::com::ComPtr;

// The codes of the message table's rows that many tests expect, typed here rather than read from
// the table, so that a row with a wrong code fails them.
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010U);         // message 8
constexpr HRESULT kMethodNotSupported = static_cast<HRESULT>(0x80047011U);   // message 9
constexpr HRESULT kPropertyNotSupported = static_cast<HRESULT>(0x80047012U); // message 10
constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x8004701DU);         // message 12
constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x80047058U);          // message 22
constexpr HRESULT kUnknownName = static_cast<HRESULT>(0x80047065U);          // message 34
constexpr HRESULT kUnknownPhysical = static_cast<HRESULT>(0x80047067U);      // message 36
constexpr HRESULT kMaxTimeExceeded = static_cast<HRESULT>(0x80042002U);      // message 103

// A BSTR for the scope of one call; a null text stays null.
struct Text {
    explicit Text(const char* text) : value(text != nullptr ? platform::BstrFromUtf8(text) : nullptr) {}
    explicit Text(const std::string& text) : value(platform::BstrFromUtf8(text)) {}
    ~Text() { SysFreeString(value); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR value;
};

// Interface `I` of an object reached through `unknown`; null when the object has none.
template <class I>
ComPtr<I> Query(IUnknown* unknown)
{
    ComPtr<I> pointer;
    unknown->QueryInterface(I::kIid, pointer.putVoid());
    return pointer;
}

// A measurement Read of `count` records within `maxTimeMilliseconds` (-1: the driver's own limit)
// whose outputs the test does not look at: only its result counts.
inline HRESULT ReadRecords(IUnknown* unknown, LONG maxTimeMilliseconds, LONG count)
{
    LONG actual = -1;
    BSTR channel = nullptr;
    BSTR additional = nullptr;
    SAFEARRAY* data = nullptr;
    SAFEARRAY* seconds = nullptr;
    SAFEARRAY* fractions = nullptr;
    const HRESULT result = Query<IHalqDsaMeasurement>(unknown)->Read(maxTimeMilliseconds, count, &actual, &channel,
                                                                     &data, &seconds, &fractions, &additional);
    SysFreeString(channel);
    SysFreeString(additional);
    SafeArrayDestroy(data);
    SafeArrayDestroy(seconds);
    SafeArrayDestroy(fractions);
    return result;
}

struct HeldHalqDsa {
    HalqDsa* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    HalqDsa* object = nullptr;
    platform::com::ComPtr<ISupportErrorInfo> reference;
};

inline HeldHalqDsa MakeHalqDsa()
{
    platform::com::ComObject<HalqDsa>* object = nullptr;
    if (FAILED(platform::com::ComObject<HalqDsa>::CreateInstance(&object)))
        return {};
    return {object, platform::com::ComPtr<ISupportErrorInfo>(static_cast<ISupportErrorInfo*>(object))};
}

// `call` runs as the body of member `member` of `interfaceName`: lock, call context, the
// initialized check (unless exempt), trace, as a client's call would.
template <class Call>
HRESULT RunBody(HalqDsa* object, REFIID iid, const char* interfaceName, const char* member, Call&& call,
                Exemption exemption = Exemption::None)
{
    const MethodInfo info(iid, interfaceName, member);
    return RunEntry(object, info, exemption, {}, [](CMethodTrace&) {}, call);
}

// CoInitializeEx for the scope's thread.
struct ScopedComInit {
    ScopedComInit() : result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ScopedComInit()
    {
        if (SUCCEEDED(result))
            CoUninitialize();
    }
    HRESULT result;
};

inline std::string Resource(halqtest::SimFixture& sim) { return "TCPIP::" + sim.host() + "::INSTR"; }

// Initialize through the object's own body, with an option text.
inline HRESULT Initialize(HalqDsa* object, const std::string& resource, const std::string& options = "",
                          bool idQuery = false, bool reset = false)
{
    BSTR name = platform::BstrFromUtf8(resource);
    BSTR optionText = platform::BstrFromUtf8(options);
    const HRESULT result = RunBody(
        object, IID_IIviDriver, "IIviDriver", "Initialize",
        [&] {
            return object->IIviDriver_Initialize(name, idQuery ? VARIANT_TRUE : VARIANT_FALSE,
                                                 reset ? VARIANT_TRUE : VARIANT_FALSE, optionText);
        },
        Exemption::Exempt);
    SysFreeString(name);
    SysFreeString(optionText);
    return result;
}

// A model that connects to the simulator's modules while the driver believes it simulates: the
// model's own simulation has no modules to give a Simulate session (its simulated cards answer
// nothing over HTTP, so its Initialize fails), yet the refusal to leave simulation is the driver's.
struct ConnectedWhileSimulatingRoot : ImpDsa {
    int32_t Initialize(const std::string& resourceName, bool idQuery, bool reset,
                       const std::string& optionString) override
    {
        std::string options = optionString;
        const std::string simulating = "Simulate=True";
        if (const size_t at = options.find(simulating); at != std::string::npos)
            options.replace(at, simulating.size(), "Simulate=False");
        return ImpDsa::Initialize(resourceName, idQuery, reset, options);
    }
};

inline std::string TakeText(BSTR text)
{
    std::string result = platform::Utf8FromBstr(text);
    SysFreeString(text);
    return result;
}

// The <Method> record names of a trace file, in order.
inline std::vector<std::string> RecordNames(const std::string& file)
{
    std::vector<std::string> names;
    const std::string open = "<Method Name=\"";
    for (std::size_t at = file.find(open); at != std::string::npos; at = file.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        names.push_back(file.substr(start, file.find('"', start) - start));
    }
    return names;
}

// The "Interface.member" of each <Method> record of a trace file, in order.
inline std::vector<std::string> QualifiedRecordNames(const std::string& file)
{
    std::vector<std::string> records;
    const std::string open = "<Method Name=\"";
    const std::string interfaceAttribute = "Interface=\"";
    for (std::size_t at = file.find(open); at != std::string::npos; at = file.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        const std::string name = file.substr(start, file.find('"', start) - start);
        const std::size_t iface = file.find(interfaceAttribute, at) + interfaceAttribute.size();
        records.push_back(file.substr(iface, file.find('"', iface) - iface) + "." + name);
    }
    return records;
}

// What the tests of calls stopped from another thread share: their limits, the stops, and a
// call run on a thread of its own. Taken with `using namespace halqdsatest::stopping;`.
namespace stopping {

using Clock = std::chrono::steady_clock;

// An overall limit, generous for a loaded machine and well beyond the driver's 12 s transfer
// time-out, by which a call stays blocked only when the stop was locked out.
constexpr auto kDeadline = std::chrono::seconds(30);
// What a call waiting when a stop came may take to end once the stop got in.
constexpr auto kPrompt = std::chrono::seconds(1);
// The one digitizer card of SimFixture::Layout::OneDigitizer.
constexpr const char* kCard = "slot1_1";

// How a call on a thread of its own ended.
struct Ended {
    HRESULT result = E_FAIL;
    std::string description;
    Clock::time_point at;
};

using ObjectCall = std::function<HRESULT(IUnknown*)>;

// A call that stops the instrument from another thread. A wait it ends is over within endsWithin
// of its call: an Abort at once, a reset or a Close once it made its many exchanges.
struct StopRow {
    const char* name;
    ObjectCall stop;
    bool closes;
    Clock::duration endsWithin;
};

// The aborts first, then the resets, then the Close.
inline const StopRow kStops[] = {
    {"IHalqDsaMeasurement::Abort", [](IUnknown* u) { return Query<IHalqDsaMeasurement>(u)->Abort(); }, false,
     kPrompt},
    {"IIviDigitizerAcquisition::Abort", [](IUnknown* u) { return Query<IIviDigitizerAcquisition>(u)->Abort(); },
     false, kPrompt},
    {"Reset", [](IUnknown* u) { return Query<IIviDriverUtility>(u)->Reset(); }, false, std::chrono::seconds(5)},
    {"ResetWithDefaults", [](IUnknown* u) { return Query<IIviDriverUtility>(u)->ResetWithDefaults(); }, false,
     std::chrono::seconds(5)},
    {"Close", [](IUnknown* u) { return Query<IIviDriver>(u)->Close(); }, true, std::chrono::seconds(5)},
};

// `call` on a thread of its own (COM initialized), with the reference `held` of its own.
inline std::future<Ended> CallOnItsOwnThread(ObjectCall call, ComPtr<IUnknown> held)
{
    return std::async(std::launch::async, [call = std::move(call), held = std::move(held)] {
        ScopedComInit com;
        Ended ended;
        ended.result = call(held.get());
        ended.at = Clock::now();
        ended.description = TakeErrorInfo().description;
        return ended;
    });
}

// A request of `method` (HTTP only) whose path ends in `pathEnd` reached the module since its
// requests were last cleared, over HTTP or to its DDS node.
inline bool RequestReached(SimFixture& sim, const std::string& method, const std::string& pathEnd)
{
    for (const halqsim::LoggedRequest& request : sim->requests())
        if (request.method == method && request.path.ends_with(pathEnd))
            return true;
    if (sim->ddsNode() != nullptr)
        for (const halqsim::DdsLogEntry& request : sim->ddsNode()->requests())
            for (const std::string& path : request.paths)
                if (path.ends_with(pathEnd))
                    return true;
    return false;
}

// A request of `method` whose path ends in `pathEnd` reached the simulator by kDeadline, over
// HTTP or as an address of a DDS configuration request (which carries no method): the call that
// sends it is inside its wait.
inline bool RequestArrives(SimFixture& sim, const std::string& method, const std::string& pathEnd)
{
    const auto until = Clock::now() + kDeadline;
    do {
        if (RequestReached(sim, method, pathEnd))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < until);
    return false;
}

} // namespace stopping

} // namespace halqdsatest
