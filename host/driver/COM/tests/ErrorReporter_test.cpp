/*
 * Checks how the reporter turns message ids, codes and texts into a returned HRESULT and the
 * thread's COM error information. A CallContextScope pushes a member for the provider, the
 * reporter asks the provider for it to fill in the interface and method name, and TakeErrorInfo
 * reads the result back. Taking also removes the information, so each check starts without
 * leftovers from the one before.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "COM/framework/ErrorReporter.h"
#include "COM/resources/HalqDsaIds.h"
#include "COM/resources/MessageTable.h"
#include "COM/tests/ErrorInfoReader.h"
#include "platform/com/ComRuntime.h"

namespace {

// Two different interfaces, so a report made under the wrong member shows up as the wrong IID.
constexpr IID kArmIid = platform::MakeGuid("11111111-2222-3333-4444-555555555555");
constexpr IID kChannelIid = platform::MakeGuid("66666666-7777-8888-9999-AAAAAAAAAAAA");

// The calling thread's current member, as the entry contract pushes it.
class ThreadProvider final : public ICallContextProvider {
public:
    // Finds the member by provider and calling thread, so scopes pushed for another provider are
    // not seen. Outside any scope the interface in a report is null.
    const MethodInfo* GetCallContext() override { return CallContextScope::Current(this); }
};

// Only fills the factory slot of a registration; the test needs the ProgID and creates no object.
HRESULT NoClassObject(REFIID, void**) { return E_NOINTERFACE; }

class ErrorReporterTest : public ::testing::Test {
protected:
    // Declared before the reporter, which keeps its address: members are built in this order and
    // destroyed in reverse.
    ThreadProvider provider;
    CHalqDsaErrorReporter reporter{&provider};
    // Scopes are given the address of this record, so it must outlive them; as a fixture member it
    // does.
    MethodInfo arm{kArmIid, "IHalqDsaArm", "put_ArmCount"};
};

TEST_F(ErrorReporterTest, MessagesCarryTheirCodeHelpAndCurrentInterface)
{
    struct Row {
        DWORD id;
        HRESULT code;
        DWORD help;
        const char* text;
    };
    // A sample across the table. Messages 37 and 101 have codes without the top bit, which COM
    // counts as success codes, yet they must publish error information like the failures.
    const Row rows[] = {
        {2, static_cast<HRESULT>(0x80047000), 0, "HalqDsa: Unrecoverable failure."},
        {12, static_cast<HRESULT>(0x8004701D), 0, "HalqDsa: A connection to the instrument has not been established."},
        {36, static_cast<HRESULT>(0x80047067), 0, "HalqDsa: Unknown physical repeated capability selector."},
        {37, static_cast<HRESULT>(0x00047065), 0, "HalqDsa: ID Query is not supported by this instrument."},
        {44, static_cast<HRESULT>(0x80044013), 3,
         "HalqDsa: The device at the specified slot (s) is not a model supported by this driver."},
        {65, static_cast<HRESULT>(0x80044000), 3, "HalqDsa: An internal error has occurred: s."},
        {101, static_cast<HRESULT>(0x00042001), 3, "HalqDsa: One of the elements in the waveform array is invalid."},
        {102, static_cast<HRESULT>(0x80042001), 0, "HalqDsa: Channel CH1 is not enabled."},
        {105, static_cast<HRESULT>(0x80042003), 0, "HalqDsa: Trigger source is not set to software trigger."},
        {107, static_cast<HRESULT>(0x80043001), 4, "HalqDsa: The alarm time is invalid."},
        {116, static_cast<HRESULT>(0x80043010), 4,
         "HalqDsa: The reserved repeated capability cannot be removed from the collection."},
    };
    CallContextScope context(&provider, &arm);
    for (const Row& row : rows) {
        SCOPED_TRACE("message " + std::to_string(row.id));
        // Every row gets the same insert, but only message 102 shows it, as "Channel CH1"; a text
        // without a place for it must come out unchanged.
        EXPECT_EQ(reporter.ReportMessage(row.id, {"CH1"}), row.code);
        const ErrorInfoFields error = TakeErrorInfo();
        ASSERT_TRUE(error.present);
        EXPECT_EQ(error.description, row.text);
        EXPECT_EQ(error.helpContext, row.help);
        // The help file is named only together with a nonzero help context.
        EXPECT_EQ(error.helpFile, row.help != 0 ? "HalqDsa.chm" : "");
        EXPECT_EQ(error.iid, kArmIid);
    }
    // Fixes the size of the table, which makes 117, used further down, an id without a row.
    EXPECT_EQ(MessageRows().size(), 116u);
}

TEST_F(ErrorReporterTest, DetailFollowsAfterOneLineBreak)
{
    CallContextScope context(&provider, &arm);
    EXPECT_EQ(reporter.NotInitialized("more"), static_cast<HRESULT>(0x8004701D));
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: A connection to the instrument has not been established.\r\nmore");
    // An empty detail must not leave a trailing line break.
    reporter.NotInitialized("");
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: A connection to the instrument has not been established.");
}

TEST_F(ErrorReporterTest, InvalidValueForms)
{
    CallContextScope context(&provider, &arm);
    // The value is printed with the caller's format, so 1.5 with %.15g reads '1.5' and not a
    // padded number.
    EXPECT_EQ(reporter.InvalidValue("put_Range", "val", 1.5, "%.15g"), static_cast<HRESULT>(0x80047010));
    ErrorInfoFields error = TakeErrorInfo();
    EXPECT_EQ(error.description, "HalqDsa: Invalid value '1.5' for method 'put_Range', parameter 'val'.");
    EXPECT_EQ(error.helpContext, 0u);
    EXPECT_EQ(error.helpFile, "");
    // Booleans take no format and are spelled out as True or False.
    reporter.InvalidValue("put_Enabled", "val", true);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value 'True' for method 'put_Enabled', parameter 'val'.");
    // kCurrentMember is replaced by the member name of the active scope, here put_ArmCount; an
    // explicit name, as above, is used as it stands.
    reporter.InvalidValue(kCurrentMember, "val", false);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value 'False' for method 'put_ArmCount', parameter 'val'.");
    reporter.InvalidValue(kCurrentMember, "Index", static_cast<LONG>(-3), "%d");
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '-3' for method 'put_ArmCount', parameter 'Index'.");
    // UTF-16 text is converted to UTF-8 in the description, so U+00E9 becomes the two bytes C3 A9.
    reporter.InvalidValue("m", "p", std::u16string_view(u"caf\u00e9"));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value 'caf\xC3\xA9' for method 'm', parameter 'p'.");
}

TEST_F(ErrorReporterTest, IoErrorTakesThePendingDescription)
{
    CallContextScope context(&provider, &arm);
    // Nothing is pending on this thread, so the place for the I/O text stays empty between the
    // colon and the full stop.
    EXPECT_EQ(reporter.IoGeneralFromErrorInfo(), static_cast<HRESULT>(0x800440FD));
    ErrorInfoFields error = TakeErrorInfo();
    EXPECT_EQ(error.description, "HalqDsa: I/O error: .");
    EXPECT_EQ(error.helpContext, 3u);
    EXPECT_EQ(error.helpFile, "HalqDsa.chm");

    // Leaves an error pending for the next call to pick up. Its text must appear inside the new
    // message without a second "HalqDsa: " prefix.
    reporter.ReportCodeAndText(static_cast<HRESULT>(0x80044001), "socket closed");
    EXPECT_EQ(reporter.IoTimeoutFromErrorInfo(), static_cast<HRESULT>(0x800440FE));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: I/O timeout error: socket closed.");
}

TEST_F(ErrorReporterTest, NeverReportsSuccess)
{
    CallContextScope context(&provider, &arm);
    // The text already starts with the prefix, which must not be doubled. The interface is null
    // even though a scope is active, unlike in reports made from a message id.
    EXPECT_EQ(reporter.ReportCodeAndText(static_cast<HRESULT>(0x80044001), "HalqDsa: boom"),
              static_cast<HRESULT>(0x80044001));
    ErrorInfoFields error = TakeErrorInfo();
    EXPECT_EQ(error.description, "HalqDsa: boom");
    EXPECT_EQ(error.iid, GUID_NULL);
    EXPECT_EQ(error.helpContext, 0u);

    // A report with code 0 would tell the client that the call succeeded, so DISP_E_EXCEPTION is
    // returned instead. Message 1, whose text is "Success.", is treated the same way and still
    // publishes that text.
    EXPECT_EQ(reporter.ReportCodeAndText(0, "zero"), DISP_E_EXCEPTION);
    EXPECT_EQ(reporter.ReportMessage(1), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Success.");

    EXPECT_EQ(reporter.ReportMessage(117), DISP_E_EXCEPTION);
    error = TakeErrorInfo();
    // rfind with position 0 can match only at the very start, so this is a prefix test; the reason
    // that follows is not compared word for word.
    EXPECT_EQ(error.description.rfind("Internal Error: Unable to retrieve and format error message from message "
                                      "table.\nResource ID = 117\nLanguage ID = 0\nReason = '",
                                      0),
              0u)
        << error.description;
    EXPECT_THAT(error.description, testing::Not(testing::ContainsRegex("%[0-9]"))) << "the reason leaves no insert";
    // Message 8 needs three inserts; one is a formatting failure, not a text with holes.
    EXPECT_EQ(reporter.ReportMessage(8, {"x"}), DISP_E_EXCEPTION);
    // This entry point does not fall back to the internal error text for an unknown id; it fails
    // with E_UNEXPECTED.
    EXPECT_EQ(reporter.SetErrorInfoFromMessage(117, "text"), E_UNEXPECTED);
}

TEST_F(ErrorReporterTest, OutsideAnyCallTheInterfaceIsNull)
{
    // With no scope active, kCurrentMember becomes an empty name, and the report is still made
    // with its usual code.
    EXPECT_EQ(reporter.NullPointer(kCurrentMember, "val"), static_cast<HRESULT>(0x80047058));
    const ErrorInfoFields error = TakeErrorInfo();
    EXPECT_EQ(error.description, "HalqDsa: Null pointer passed for method '', parameter 'val'.");
    EXPECT_EQ(error.iid, GUID_NULL);
}

// Both threads use the same provider and reporter while each has its own scope open, so the member
// has to be looked up per thread and not stored in the reporter.
TEST_F(ErrorReporterTest, EachThreadReportsItsOwnMember)
{
    MethodInfo channel(kChannelIid, "IHalqDsaChannel", "get_Range");
    CallContextScope context(&provider, &arm);
    std::thread other([&] {
        CallContextScope inner(&provider, &channel);
        reporter.NullPointer(kCurrentMember, "val");
        const ErrorInfoFields error = TakeErrorInfo();
        EXPECT_EQ(error.iid, kChannelIid);
        EXPECT_EQ(error.description, "HalqDsa: Null pointer passed for method 'get_Range', parameter 'val'.");
    });
    other.join();
    // The other thread has reported and ended by now; this thread's member must still be
    // put_ArmCount.
    reporter.NullPointer(kCurrentMember, "val");
    const ErrorInfoFields error = TakeErrorInfo();
    EXPECT_EQ(error.iid, kArmIid);
    EXPECT_EQ(error.description, "HalqDsa: Null pointer passed for method 'put_ArmCount', parameter 'val'.");
}

TEST_F(ErrorReporterTest, SourceIsTheRegisteredProgId)
{
    CallContextScope context(&provider, &arm);
    reporter.NotInitialized();
    // Without a registration there is no ProgID to name, so the source is empty. The second report
    // uses the same reporter and does find it, which shows that the lookup happens per report and
    // not once at construction.
    EXPECT_EQ(TakeErrorInfo().source, "");
    platform::com::ClassRegistration registration({CLSID_HalqDsa, "HalqDsa.HalqDsa.1", &NoClassObject});
    ASSERT_TRUE(registration.registered());
    reporter.NotInitialized();
    EXPECT_EQ(TakeErrorInfo().source, "HalqDsa.HalqDsa.1");
}

// Only the exact lower-case prefixes get_ and put_ are removed, so both accessors of a property
// share one dotted name while Get_Range keeps its whole name.
TEST(CallContext, DottedNamesDropOnlyAccessorPrefixes)
{
    EXPECT_EQ(MethodInfo(kChannelIid, "IHalqDsaChannel", "get_Range").dottedName, "IHalqDsaChannel.Range");
    EXPECT_EQ(MethodInfo(kChannelIid, "IHalqDsaChannel", "put_Range").dottedName, "IHalqDsaChannel.Range");
    EXPECT_EQ(MethodInfo(kChannelIid, "IHalqDsaChannel", "Configure").dottedName, "IHalqDsaChannel.Configure");
    EXPECT_EQ(MethodInfo(kChannelIid, "IHalqDsaChannel", "Get_Range").dottedName, "IHalqDsaChannel.Get_Range");
}

} // namespace
