// Where the LXI wrappers of the source, event and alarm objects meet their bodies, with tracing on:
// the records each call writes, in order. A member that runs a driver entry nests that entry's
// record inside its own; one served by a body of its own, a shared body or a refusal of its own
// writes one.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "platform/tests/TempDirectory.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;
using repcaptest::Text;

using halqdsatest::kInvalidValue;

// "Interface.Member" of each <Method> record of a trace file, in order.
std::vector<std::string> Records(const std::string& file)
{
    std::vector<std::string> records;
    const std::string open = "<Method Name=\"";
    const std::string iface = "Interface=\"";
    // Records are listed by the position of their opening tags, so a nested entry follows the one
    // that contains it. Resuming at at + 1 steps past the tag just matched.
    for (std::size_t at = file.find(open); at != std::string::npos; at = file.find(open, at + 1)) {
        const std::size_t name = at + open.size();
        // The search starts at the name, so each Method tag must carry its Interface attribute
        // after Name. A tag with Name "Configure" and Interface "IIviLxiSyncEvent" gives
        // "IIviLxiSyncEvent.Configure".
        const std::size_t i = file.find(iface, name) + iface.size();
        records.push_back(file.substr(i, file.find('"', i) - i) + "." + file.substr(name, file.find('"', name) - name));
    }
    return records;
}

template <class I>
ComPtr<I> As(const ComPtr<IUnknown>& object)
{
    ComPtr<I> typed;
    // The result is dropped and the rows below call straight through the returned pointer, so the
    // object passed in has to support I.
    object->QueryInterface(I::kIid, typed.putVoid());
    return typed;
}

TEST(SyncObjectRecords, EachCallWritesItsRecordAndANestedEntryItsOwnInsideIt)
{
    // Declared outside the session's block so that the directory still exists when the trace is
    // read at the end.
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("records");
    // Grows row by row into one list for the whole trace, so an extra, missing or misplaced record
    // fails the final comparison. Nothing is added for opening the session or fetching the
    // objects, so those steps must leave no Method record.
    std::vector<std::string> expected;
    {
        // TraceName gets the path without an extension; the file read back at the end is that path
        // plus ".xml".
        Session session(halqtest::SimFixture::Layout::OneDigitizer,
                        "Cache=false, DriverSetup=Trace=true, TraceName=" + trace);
        ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
        const ComPtr<IUnknown> trigger = session.Get<IUnknown>("HalqDsaTriggerSource");
        const ComPtr<IUnknown> arm = session.Get<IUnknown>("HalqDsaArmSource");
        const ComPtr<IUnknown> event = session.Get<IUnknown>("HalqDsaEvent");
        const ComPtr<IUnknown> armAlarm = session.Get<IUnknown>("HalqDsaArmAlarm");
        const ComPtr<IUnknown> triggerAlarm = session.Get<IUnknown>("HalqDsaTriggerAlarm");
        ASSERT_TRUE(trigger && arm && event && armAlarm && triggerAlarm);
        // These four are shared by the rows as arguments. What a getter leaves in them is not
        // checked, only its result and its records.
        Text text("LAN1");
        LONG number = 0;
        double real = 0.0;
        VARIANT_BOOL flag = VARIANT_FALSE;
        // The records of a row start with the LXI member called, followed by the driver entry it
        // runs, if it runs one. Trigger source Configure(0.5, 1) expects two: its own and
        // put_Detection. With detection 2 the wrapper refuses before the nested entry starts, so
        // only its own is expected. The rows run in table order, and a new row must list its
        // records in the order the entries open.
        const struct {
            const char* name;
            std::function<HRESULT()> call;
            HRESULT result;
            std::vector<std::string> records;
        } rows[] = {
            {"trigger source Configure", [&] { return As<IIviLxiSyncTriggerSource>(trigger)->Configure(0.5, 1); }, S_OK,
             {"IIviLxiSyncTriggerSource.Configure", "IHalqDsaTriggerSource.put_Detection"}},
            {"trigger source Configure, refused detection",
             [&] { return As<IIviLxiSyncTriggerSource>(trigger)->Configure(0.5, 2); }, kInvalidValue,
             {"IIviLxiSyncTriggerSource.Configure"}},
            {"trigger source put_Detection, refused",
             [&] { return As<IIviLxiSyncTriggerSource>(trigger)->put_Detection(7); }, kInvalidValue,
             {"IIviLxiSyncTriggerSource.put_Detection"}},
            {"trigger source get_Detection", [&] { return As<IIviLxiSyncTriggerSource>(trigger)->get_Detection(&number); },
             S_OK, {"IIviLxiSyncTriggerSource.get_Detection", "IHalqDsaTriggerSource.get_Detection"}},
            {"trigger source get_Delay, no nested entry",
             [&] { return As<IIviLxiSyncTriggerSource>(trigger)->get_Delay(&real); }, S_OK,
             {"IIviLxiSyncTriggerSource.get_Delay"}},
            {"trigger source put_Filter", [&] { return As<IIviLxiSyncTriggerSource>(trigger)->put_Filter(text.value); },
             S_OK, {"IIviLxiSyncTriggerSource.put_Filter", "IHalqDsaTriggerSource.put_Filter"}},
            {"arm source Configure", [&] { return As<IIviLxiSyncArmSource>(arm)->Configure(VARIANT_TRUE, 2); }, S_OK,
             {"IIviLxiSyncArmSource.Configure", "IHalqDsaArmSource.Configure"}},
            {"arm source Configure, refused detection",
             [&] { return As<IIviLxiSyncArmSource>(arm)->Configure(VARIANT_TRUE, 1000); }, kInvalidValue,
             {"IIviLxiSyncArmSource.Configure"}},
            {"arm source get_Enabled", [&] { return As<IIviLxiSyncArmSource>(arm)->get_Enabled(&flag); }, S_OK,
             {"IIviLxiSyncArmSource.get_Enabled", "IHalqDsaArmSource.get_Enabled"}},
            {"event put_Slope", [&] { return As<IIviLxiSyncEvent>(event)->put_Slope(1); }, S_OK,
             {"IIviLxiSyncEvent.put_Slope", "IHalqDsaEvent.put_Slope"}},
            {"event Configure, refused drive mode",
             [&] { return As<IIviLxiSyncEvent>(event)->Configure(3, text.value, text.value, 5); }, kInvalidValue,
             {"IIviLxiSyncEvent.Configure"}},
            {"event Configure", [&] { return As<IIviLxiSyncEvent>(event)->Configure(1, text.value, text.value, 0); },
             S_OK, {"IIviLxiSyncEvent.Configure", "IHalqDsaEvent.Configure"}},
            {"arm alarm get_Period, the driver alarm's body",
             [&] { return As<IIviLxiSyncArmAlarm>(armAlarm)->get_Period(&real); }, S_OK,
             {"IIviLxiSyncArmAlarm.get_Period"}},
            {"arm alarm Configure, the driver alarm's body",
             [&] { return As<IIviLxiSyncArmAlarm>(armAlarm)->Configure(VARIANT_FALSE, 1.0, 0.0, 0.0, 1); }, S_OK,
             {"IIviLxiSyncArmAlarm.Configure"}},
            {"trigger alarm Configure", [&] { return As<IIviLxiSyncTriggerAlarm>(triggerAlarm)->Configure(1, 0, 0, 1); },
             S_OK, {"IIviLxiSyncTriggerAlarm.Configure"}},
        };
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
            EXPECT_EQ(rows[i].call(), rows[i].result) << TakeErrorInfo().description;
            // The call in the message above runs only when the check fails, so this one takes the
            // error info of refusals that were expected, before the next row starts.
            TakeErrorInfo();
            // Appended even if the result check failed, so one wrong result does not by itself
            // upset the comparison of the records.
            expected.insert(expected.end(), rows[i].records.begin(), rows[i].records.end());
        }
        ASSERT_EQ(session.Close(), S_OK);
        // Close is traced as well, under IIviDriver, and its record must be the last one in the
        // file.
        expected.push_back("IIviDriver.Close");
    }
    // Read only after the block has ended and the session is destroyed, so the whole trace, Close
    // included, is there to compare.
    EXPECT_EQ(Records(platform::testing::ReadWholeFile(trace + ".xml")), expected);
}

} // namespace
