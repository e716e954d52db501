// Reads after a command, with the default options: the response cache is on, so a read that a
// command made stale must not be answered from it. Each row sets a state the command changes and
// reads it back (that read is then cached), runs the command through the interface a client
// reaches it by, and reads back through the same member.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "COM/iface/Alarms.h"
#include "COM/iface/Configuration.h"
#include "COM/iface/EventObject.h"
#include "COM/iface/Events.h"
#include "COM/iface/Root.h"
#include "COM/iface/Sources.h"
#include "COM/iface/TriggerArm.h"
#include "COM/module/tests/ClientText.h"
#include "COM/resources/HalqDsaIds.h"
#include "platform/com/ComRuntime.h"
#include "testsupport/SimFixture.h"

namespace {

using platform::com::ComPtr;

// A BSTR for the length of one call.
struct Text {
    // BstrFromUtf8 allocates the string and the destructor frees it. Written inside an argument
    // list, as in `Text(name).value`, the temporary lives until the whole statement ends, so the
    // BSTR outlasts the call it is passed to and nothing leaks.
    explicit Text(const std::string& text) : value(platform::BstrFromUtf8(text)) {}
    ~Text() { SysFreeString(value); }
    // Two copies would free the same BSTR twice.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR value;
};

// Only VARIANT_FALSE (0) is false; VARIANT_TRUE is -1, and another nonzero value such as 1 reads
// as "true" too.
std::string Flag(VARIANT_BOOL value) { return value == VARIANT_FALSE ? "false" : "true"; }

// Default stream formatting drops trailing zeros, so 0.25 becomes "0.25" and 0.0 becomes "0", the
// texts the table compares with; std::to_string would give "0.250000".
std::string Number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The first name a collection lists.
template <class Collection>
std::string FirstName(Collection& collection)
{
    // Index 1 asks for the first entry: these collections count from one.
    BSTR name = nullptr;
    EXPECT_EQ(collection.get_Name(1, &name), S_OK) << ErrorText();
    return Take(name);
}

// Holds one open session on a simulated digitizer together with the interfaces the rows need. All
// rows of the test run in that session, so what one row leaves set is still there for the next.
class CachedReadsE2e : public ::testing::Test {
protected:
    // The first failed assertion ends SetUp. GoogleTest then skips the test body but still runs
    // TearDown, so the members after the failure are still empty there.
    void SetUp() override
    {
        ASSERT_EQ(com.result, S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_HalqDsa, nullptr, CLSCTX_INPROC_SERVER, IID_IHalqDsa, driver.putVoid()), S_OK);
        Text resource("TCPIP::" + sim.host() + "::INSTR");
        Text noOptions("");
        ASSERT_EQ(driver->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE, noOptions.value), S_OK) << ErrorText();
        ASSERT_EQ(driver->get_Trigger(trigger.put()), S_OK);
        ASSERT_EQ(trigger->get_Sources(triggerSources.put()), S_OK);
        ASSERT_EQ(driver->get_Arm(arm.put()), S_OK);
        ASSERT_EQ(arm->get_Sources(armSources.put()), S_OK);
        ASSERT_EQ(driver->get_Alarms(alarms.put()), S_OK);
        ASSERT_EQ(driver->get_Events(events.put()), S_OK);
        ASSERT_EQ(driver->get_Configuration(configuration.put()), S_OK);
        // The LXI view has no getter on the driver; it is another interface of the same object.
        ASSERT_EQ(driver->QueryInterface(IIviLxiSyncTrigger::kIid, lxiTrigger.putVoid()), S_OK);
    }
    void TearDown() override
    {
        // Empty if creation failed in SetUp. The other interfaces are still held while the session
        // closes; they are released when the fixture is destroyed.
        if (driver) {
            EXPECT_EQ(driver->Close(), S_OK) << ErrorText();
        }
    }

    // Asks the collection by name each time it is called, so a row's preparation and both of its
    // reads do not share a kept pointer. The check is an EXPECT because ASSERT can't be used in a
    // function that returns a value.
    ComPtr<IHalqDsaTriggerSource> TriggerSource(const std::string& name)
    {
        ComPtr<IHalqDsaTriggerSource> source;
        EXPECT_EQ(triggerSources->get_Item(Text(name).value, source.put()), S_OK) << ErrorText();
        return source;
    }
    ComPtr<IHalqDsaArmSource> ArmSource(const std::string& name)
    {
        ComPtr<IHalqDsaArmSource> source;
        EXPECT_EQ(armSources->get_Item(Text(name).value, source.put()), S_OK) << ErrorText();
        return source;
    }
    // Takes whichever alarm is listed first, so the test needs no fixed alarm name. Preparation
    // and reads meet at the same alarm as long as the listing order does not change between them.
    ComPtr<IHalqDsaAlarm> Alarm()
    {
        ComPtr<IHalqDsaAlarm> alarm;
        EXPECT_EQ(alarms->get_Item(Text(FirstName(*alarms.get())).value, alarm.put()), S_OK) << ErrorText();
        return alarm;
    }
    ComPtr<IHalqDsaEvent> Event()
    {
        ComPtr<IHalqDsaEvent> event;
        EXPECT_EQ(events->get_Item(Text(FirstName(*events.get())).value, event.put()), S_OK) << ErrorText();
        return event;
    }
    // The start value -1 matches neither delay the rows expect (0.25 and 0), so an output the call
    // never wrote can't pass for an answer.
    HRESULT ReadDelay(std::string& out)
    {
        double delay = -1;
        const HRESULT result = trigger->get_Delay(&delay);
        out = Number(delay);
        return result;
    }
    // The trigger delay that a saved configuration holds, then another one set after it.
    HRESULT SaveDelayThenChangeIt(const std::function<HRESULT()>& save)
    {
        // Zero is the value that goes into the saved configuration. The 0.25 set afterwards is
        // what the row reads and caches first, so a load has to bring the delay from 0.25 back to
        // 0.
        HRESULT result = trigger->put_Delay(0.0);
        if (result == S_OK)
            result = save();
        // A failure of the first write or of the save is returned as it is, and the delay is not
        // changed a second time.
        return result == S_OK ? trigger->put_Delay(0.25) : result;
    }

    // COM for the test's thread, declared first: the interfaces below go before it.
    struct ComInit {
        ComInit() : result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
        ~ComInit()
        {
            // CoUninitialize has to balance successful initialisations only; S_FALSE, for a thread
            // already initialised, counts as one of them.
            if (SUCCEEDED(result))
                CoUninitialize();
        }
        HRESULT result;
    } com;
    // Members are destroyed in reverse order: first the interfaces below, then the simulator, then
    // COM.
    halqtest::SimFixture sim{halqtest::SimFixture::Layout::OneDigitizer};
    ComPtr<IHalqDsa> driver;
    ComPtr<IHalqDsaTrigger> trigger;
    ComPtr<IHalqDsaTriggerSources> triggerSources;
    ComPtr<IHalqDsaArm> arm;
    ComPtr<IHalqDsaArmSources> armSources;
    ComPtr<IHalqDsaAlarms> alarms;
    ComPtr<IHalqDsaEvents> events;
    ComPtr<IHalqDsaConfiguration> configuration;
    ComPtr<IIviLxiSyncTrigger> lxiTrigger;
};

// Every row expects different texts before and after its command, so an answer repeated from the
// cache shows up as the old value.
TEST_F(CachedReadsE2e, AReadAfterACommandAnswersWhatTheCommandLeft)
{
    using Call = std::function<HRESULT()>;
    using Read = std::function<HRESULT(std::string&)>;
    // Builds a reader from a function that fetches the object. The fetch happens inside the
    // reader, once per read, not when the table is built. The flag starts as true, so an output
    // left unwritten can't look like the "false" expected after DisableAll.
    const auto enabled = [](auto source) {
        return [source](std::string& out) {
            VARIANT_BOOL on = VARIANT_TRUE;
            const HRESULT result = source()->get_Enabled(&on);
            out = Flag(on);
            return result;
        };
    };
    const Read triggerSourceName = [&](std::string& out) {
        BSTR name = nullptr;
        const HRESULT result = lxiTrigger->get_TriggerSource(&name);
        out = Take(name);
        return result;
    };
    const Read delay = [&](std::string& out) { return ReadDelay(out); };
    const Call saveToDevice = [&] { return configuration->SaveConfigurationToStorageDevice(Text("SD0").value); };

    // `prepared` is what the first read must give and `left` what the read after the command must
    // give; `command` only labels failures.
    struct Row {
        const char* command;
        Call prepare;  // a state the command changes
        Call run;
        Read read;
        const char* prepared;
        const char* left;
    } rows[] = {
        {"trigger sources DisableAll", [&] { return TriggerSource("PXI1")->put_Enabled(VARIANT_TRUE); },
         [&] { return triggerSources->DisableAll(); }, enabled([&] { return TriggerSource("PXI1"); }), "true", "false"},
        {"arm sources DisableAll", [&] { return ArmSource("PXI1")->put_Enabled(VARIANT_TRUE); },
         [&] { return armSources->DisableAll(); }, enabled([&] { return ArmSource("PXI1"); }), "true", "false"},
        {"alarms DisableAll", [&] { return Alarm()->put_Enabled(VARIANT_TRUE); }, [&] { return alarms->DisableAll(); },
         enabled([&] { return Alarm(); }), "true", "false"},
        {"events DisableAll", [&] { return Event()->put_DriveMode(static_cast<HalqDsaEventDriveModeEnum>(0)); },
         [&] { return events->DisableAll(); },
         [&](std::string& out) {
             HalqDsaEventDriveModeEnum mode{};
             const HRESULT result = Event()->get_DriveMode(&mode);
             out = std::to_string(static_cast<int>(mode));
             return result;
         },
         "0", "1"},  // Driven, then Off
        {"LXI trigger source, another one", [&] { return lxiTrigger->put_TriggerSource(Text("PXI1").value); },
         [&] { return lxiTrigger->put_TriggerSource(Text("PXI4").value); }, triggerSourceName, "PXI1", "PXI4"},
        {"LoadSavedConfiguration", [&] { return SaveDelayThenChangeIt([&] { return configuration->SaveConfiguration(); }); },
         [&] { return configuration->LoadSavedConfiguration(); }, delay, "0.25", "0"},
        {"LoadConfigurationFromStorageDevice", [&] { return SaveDelayThenChangeIt(saveToDevice); },
         [&] { return configuration->LoadConfigurationFromStorageDevice(Text("SD0").value); }, delay, "0.25", "0"},
    };
    // The rows run in order in one session. An ASSERT that fails ends the whole loop, while a
    // wrong final value is only recorded and the later rows still run.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.command);
        ASSERT_EQ(row.prepare(), S_OK) << ErrorText();
        std::string value;
        ASSERT_EQ(row.read(value), S_OK) << ErrorText();
        // Shows that the preparation took effect. Without it, a command that found nothing to
        // change could pass, and this same read is the one that leaves the old value behind for
        // the cache.
        ASSERT_EQ(value, row.prepared);
        ASSERT_EQ(row.run(), S_OK) << ErrorText();
        ASSERT_EQ(row.read(value), S_OK) << ErrorText();
        EXPECT_EQ(value, row.left);
    }
}

} // namespace
