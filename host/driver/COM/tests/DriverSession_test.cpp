/*
 * Follows a driver session from Initialize to Close: the tree of repeated-capability objects it
 * builds, the references they hold on the driver, and what remains after a failure at different
 * steps. Each test gets a new driver, with the store location set to a file the fixture does not
 * create, so the option string supplies the settings. Result fields and hooks on the test driver
 * make chosen steps fail, while counters for opened and closed connections show how far a call
 * got. HookLog and FactoryFailuresAfter live outside the driver, so SetUp resets them.
 */
#include <gtest/gtest.h>

#include "COM/framework/TraceSession.h"
#include "platform/com/ClassFactory.h"
#include "COM/tests/ErrorInfoReader.h"
#include "COM/tests/TestDriver.h"
#include "platform/ivi/ConfigStore.h"
#include "platform/tests/TempDirectory.h"

namespace {

using platform::com::ComPtr;

// Owns a string for the length of one call. Null text gives a null BSTR, which SysFreeString
// accepts.
struct Bstr {
    explicit Bstr(const char* text) : value(text != nullptr ? platform::BstrFromUtf8(text) : nullptr) {}
    ~Bstr() { SysFreeString(value); }
    BSTR value;
};

class DriverSessionTest : public platform::testing::PlatformFilesTest {
protected:
    void SetUp() override
    {
        PlatformFilesTest::SetUp();
        platform::ivi::SetProcessConfigStoreLocation(dir_.file("no-store.json"));
        HookLog().clear();
        // Zero lets the factories succeed; a test sets another value to make object creation fail
        // partway through Initialize.
        FactoryFailuresAfter() = 0;
        driver = MakeTestDriver();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the
        // driver without checking it.
        ASSERT_NE(driver.driver, nullptr);
    }
    void TearDown() override { platform::ivi::SetProcessConfigStoreLocation(""); }

    // The defaults ask for neither ID query nor reset, so these steps run only in tests that
    // request them.
    HRESULT Init(const char* options, bool idQuery = false, bool reset = false, const char* resource = "TCPIP::a::INSTR")
    {
        Bstr name(resource);
        Bstr optionString(options);
        return driver->Initialize(name.value, idQuery ? VARIANT_TRUE : VARIANT_FALSE,
                                  reset ? VARIANT_TRUE : VARIANT_FALSE, optionString.value);
    }
    size_t ChildCount(const char* className)
    {
        // Looks the class up with find, because operator[] would insert an empty entry and make a
        // later check that children() is empty fail.
        auto found = driver->children().find(className);
        return found == driver->children().end() ? 0 : found->second.size();
    }
    // The count includes the test's own reference, so a driver without a session reads 1.
    ULONG DriverRefs() { return RefCount(static_cast<IIviDriver*>(driver.driver)); }

    HeldDriver driver;
};

TEST_F(DriverSessionTest, InitializeBuildsTheTreeAndCloseReleasesIt)
{
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    EXPECT_TRUE(driver->IsInitialized());
    EXPECT_TRUE(driver->IsDriver());
    // Two channels and one trigger source make three children, so the reference count below is 3 *
    // 2 + 1 = 7.
    EXPECT_EQ(ChildCount("HalqDsaChannel"), 2u);
    EXPECT_EQ(ChildCount("HalqDsaTriggerSource"), 1u);
    // Each child counts the driver twice (its driver and its parent link) beside the test's reference.
    EXPECT_EQ(DriverRefs(), 7u);
    EXPECT_EQ(driver->GetInstrumentModel(), "KMR-7710");

    CNode* channel = driver->children()["HalqDsaChannel"][1];
    auto* repCap = dynamic_cast<CRepCap*>(channel);
    ASSERT_NE(repCap, nullptr);
    EXPECT_EQ(repCap->physicalName(), "CH2");
    // The index counts from zero, so the second channel, CH2, has index 1.
    EXPECT_EQ(repCap->index(), 1);
    EXPECT_TRUE(channel->IsSimulating());
    EXPECT_EQ(channel->GetFullName(), "HalqDsaChannel[CH2]");
    // This reference keeps the channel alive after Close releases the tree; without it the raw
    // pointer used further down would dangle.
    ComPtr<IHalqTestItem> held;
    ASSERT_EQ(channel->QueryInterface(IHalqTestItem::kIid, held.putVoid()), S_OK);

    // Dropping the entries logged so far leaves those of Close alone: one for each of the three
    // children and one for the driver, four in all.
    HookLog().clear();
    ASSERT_EQ(driver->Close(), S_OK);
    EXPECT_FALSE(driver->IsInitialized());
    EXPECT_FALSE(driver->IsDriver());
    EXPECT_TRUE(driver->children().empty());
    EXPECT_EQ(DriverRefs(), 1u);
    // Every repeated-capability object closes before the driver.
    ASSERT_EQ(HookLog().size(), 4u);
    EXPECT_EQ(HookLog().back(), "close driver");

    // The object a client kept is detached: neutral answers, and its entries are refused.
    EXPECT_FALSE(channel->IsInitialized());
    EXPECT_FALSE(channel->IsSimulating());
    EXPECT_EQ(channel->GetInstrumentModel(), "");
    EXPECT_EQ(channel->MapVirtualName("x"), "");
    EXPECT_EQ(channel->GetDriver(), nullptr);
    // The tree has let go of the channel, so the test's pointer is its last reference.
    EXPECT_EQ(RefCount(held.get()), 1u);

    // A closed driver opens again with new objects.
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    // The old channel is still held, so its address cannot have been reused and comparing the
    // pointers is a valid test for a new object.
    EXPECT_NE(driver->children()["HalqDsaChannel"][1], channel);
    EXPECT_EQ(driver->Close(), S_OK);
}

TEST_F(DriverSessionTest, SecondInitializeAndCloseWhenClosed)
{
    // Closing a driver that was never opened is an error, not a call without effect.
    EXPECT_EQ(driver->Close(), static_cast<HRESULT>(0x8004701D));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: A connection to the instrument has not been established.");
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    // The refused call must change nothing: its Simulate=false is not applied and the existing
    // tree is neither rebuilt nor doubled.
    EXPECT_EQ(Init("Simulate=false"), static_cast<HRESULT>(0x80047061));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: The driver is already initialized.");
    EXPECT_TRUE(driver->IsSimulating());
    EXPECT_EQ(ChildCount("HalqDsaChannel"), 2u);
    EXPECT_EQ(driver->Close(), S_OK);
}

TEST_F(DriverSessionTest, FailingStepsLeaveTheDriverClosedAndUnreferenced)
{
    // One way for Initialize to fail. The two counters tell where it stopped: 0 and 0 is before
    // the connection, 1 and 0 is a connection that did not open, and 1 and 1 is a later step,
    // after which the open connection was closed again.
    struct Row {
        const char* name;
        const char* options;
        bool idQuery;
        bool reset;
        std::function<void(TestDriver&)> arrange;
        HRESULT expected;
        const char* description; // null: not checked
        int opens;               // connections opened
        int closes;              // connections closed again
    };
    const Row rows[] = {
        {"interchange check", "Simulate=true, InterchangeCheck=true", false, false, nullptr,
         static_cast<HRESULT>(0x8004704C),
         "HalqDsa: The 'True' value in the option string is unknown.\r\nInterchange checking is not supported by the "
         "driver.",
         0, 0},
        {"bad option value", "Simulate=yes", false, false, nullptr, static_cast<HRESULT>(0x8004704C),
         "HalqDsa: The 'yes' value in the option string is unknown.", 0, 0},
        {"connection refused", "", false, false, [](TestDriver& d) { d.openResult = static_cast<HRESULT>(0x80070005U); },
         static_cast<HRESULT>(0x80070005U), nullptr, 1, 0},
        {"status query without I/O", "QueryInstrStatus=true", false, false, nullptr, static_cast<HRESULT>(0x80047000),
         "HalqDsa: Unrecoverable failure.\r\nIO not available.", 1, 1},
        {"unknown model", "Simulate=true", true, false, [](TestDriver& d) { d.model = "XYZ-1"; },
         static_cast<HRESULT>(0x8004705E), "HalqDsa: Instrument ID query failed.\r\nUnrecognized model: XYZ-1.", 1, 1},
        {"names refused", "Simulate=true", false, false, [](TestDriver& d) { d.namesResult = E_FAIL; }, E_FAIL,
         nullptr, 1, 1},
        {"factory fails", "Simulate=true", false, false, [](TestDriver&) { FactoryFailuresAfter() = 2; },
         E_OUTOFMEMORY, nullptr, 1, 1},
        {"reset fails", "Simulate=true", false, true, [](TestDriver& d) { d.resetResult = E_FAIL; },
         static_cast<HRESULT>(0x8004705F), "HalqDsa: Instrument reset failed.", 1, 1},
        // The session goes with the failure: the reset's own error is the only word of which
        // module failed and why.
        {"reset fails naming the module", "Simulate=true", false, true,
         [](TestDriver& d) {
             // The hook runs during the reset, reports a detailed error and makes its code the
             // reset's result. Initialize answers with its own code but appends the detailed text
             // as a second line, without repeating the "HalqDsa: " prefix. The capture refers to
             // the driver itself, so it stays valid after arrange has returned.
             d.onReset = [&d] {
                 d.resetResult = d.GetErrorReporter()->ReportCodeAndText(
                     static_cast<HRESULT>(0x80044069), "HalqDsa: A network error has occurred: connection refused "
                                                        "(127.0.0.9:8080).");
             };
         },
         static_cast<HRESULT>(0x8004705F),
         "HalqDsa: Instrument reset failed.\r\nA network error has occurred: connection refused (127.0.0.9:8080).", 1,
         1},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + row.name);
        // The previous row may have left failing results and hooks on its driver, and its counters
        // are not zero, so each row starts with a new one.
        driver = MakeTestDriver();
        FactoryFailuresAfter() = 0;
        if (row.arrange)
            row.arrange(*driver.driver);
        EXPECT_EQ(Init(row.options, row.idQuery, row.reset), row.expected);
        // The error is read at once, before other calls on the driver could replace it.
        const ErrorInfoFields error = TakeErrorInfo();
        if (row.description != nullptr) {
            EXPECT_EQ(error.description, row.description);
        }
        EXPECT_FALSE(driver->IsInitialized());
        EXPECT_EQ(driver->opens, row.opens);
        EXPECT_EQ(driver->closes, row.closes);
        EXPECT_TRUE(driver->children().empty());
        EXPECT_FALSE(driver->IsDriver());
        // Children built before the failure must give back both of their references, leaving the
        // test's own. A count above 1 would mean that part of the tree still holds the driver.
        EXPECT_EQ(DriverRefs(), 1u);
        // The next row creates its driver before it resets this value, so an injected failure must
        // not remain set here.
        FactoryFailuresAfter() = 0;
    }
}

TEST_F(DriverSessionTest, NullResourceNameReportsValueZero)
{
    // A null name is reported as the value '0' and refused before a connection is attempted.
    EXPECT_EQ(driver->Initialize(nullptr, VARIANT_FALSE, VARIANT_FALSE, nullptr), static_cast<HRESULT>(0x80047010));
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Invalid value '0' for method 'Initialize', parameter 'ResourceName'.");
    EXPECT_EQ(driver->opens, 0);
}

TEST_F(DriverSessionTest, ResetRunsAsANestedCallOfInitialize)
{
    std::vector<std::string> seen;
    // Records what the driver says of itself in the middle of the reset: the current call must be
    // Reset, not the Initialize around it, and the driver must already count as initialized.
    driver->onReset = [&] {
        const MethodInfo* call = driver->GetCallContext();
        seen.push_back(call != nullptr ? call->dottedName : "none");
        seen.push_back(driver->IsInitialized() ? "initialized" : "closed");
    };
    ASSERT_EQ(Init("Simulate=true", false, true), S_OK);
    EXPECT_EQ(driver->resets, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"IIviDriverUtility.Reset", "initialized"}));
    // Both calls have left: the thread has no context of this driver any more.
    EXPECT_EQ(driver->GetCallContext(), nullptr);
    EXPECT_EQ(driver->Close(), S_OK);
}

TEST_F(DriverSessionTest, OnlyTheDriversObjectsAndLocksHoldTheLibrary)
{
    // The module is shared by the driver's objects, so an object that an earlier test left alive
    // would also make the final S_OK checks fail.
    platform::com::ComModule& library = CNode::Module();
    EXPECT_EQ(library.CanUnloadNow(), S_FALSE); // the fixture's driver
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    // A raw pointer lets the test make the last Release itself and see it return 0.
    IHalqTestItem* channel = nullptr;
    ASSERT_EQ(driver->children()["HalqDsaChannel"][0]->QueryInterface(IHalqTestItem::kIid,
                                                                      reinterpret_cast<void**>(&channel)),
              S_OK);
    ASSERT_EQ(driver->Close(), S_OK);
    // A failed call leaves its error object on this thread.
    LONG count = 0;
    EXPECT_EQ(driver->get_ArmCount(&count), static_cast<HRESULT>(0x8004701D));
    // Gives up the driver, so the channel is the one object left to hold the library.
    driver = {};
    EXPECT_EQ(library.CanUnloadNow(), S_FALSE); // the channel object a client keeps
    EXPECT_EQ(channel->Release(), 0u);
    EXPECT_EQ(library.CanUnloadNow(), S_OK);

    auto& factory = platform::com::ClassFactory<TestDriver>::Instance();
    // No driver object exists at this point, so the lock alone must keep the library loaded, and
    // releasing it must be enough to let it go.
    factory.LockServer(1);
    EXPECT_EQ(library.CanUnloadNow(), S_FALSE);
    factory.LockServer(0);
    EXPECT_EQ(library.CanUnloadNow(), S_OK);
    EXPECT_TRUE(TakeErrorInfo().present); // the error object was alive throughout
}

TEST_F(DriverSessionTest, TraceFalseWhileEnabledAndStoppedFailsInitialize)
{
    const std::string trace = dir_.file("run1");
    const std::string options = "Simulate=true, DriverSetup=Trace=true, TraceName=" + trace;
    ASSERT_EQ(Init(options.c_str()), S_OK);
    ASSERT_EQ(driver->Close(), S_OK);
    // Tracing stays enabled for the next session; turning it off while no file is open is refused.
    EXPECT_EQ(Init("Simulate=true, DriverSetup=Trace=false"), E_UNEXPECTED);
    const ErrorInfoFields error = TakeErrorInfo();
    EXPECT_EQ(error.description, "HalqDsa: The DriverSetup option 'Trace=false' cannot turn tracing off while "
                                 "tracing is enabled and no trace file is open.");
    // The refusal is reported without an interface id.
    EXPECT_EQ(error.iid, GUID_NULL);
    EXPECT_FALSE(driver->IsInitialized());
    // The refused value has still been entered in the session settings and can be read after the
    // failure.
    EXPECT_EQ(driver->GetSessionSetting("TRACE"), "false");
}

TEST_F(DriverSessionTest, FailedInitializeClosesTheTraceFileItOpened)
{
    const std::string trace = dir_.file("failed");
    const std::string options = "Simulate=true, DriverSetup=Trace=true, TraceName=" + trace;
    // The reset comes late in Initialize, when the trace file is already open, so this failure has
    // to close it.
    driver->resetResult = E_FAIL;
    ASSERT_EQ(Init(options.c_str(), false, true), static_cast<HRESULT>(0x8004705F));
    EXPECT_EQ(driver->GetTraceSession()->state(), CTraceSession::State::Stopped);
    // The trace name is given without an extension; the file on disk has .xml added.
    const std::string text = platform::testing::ReadWholeFile(trace + ".xml");
    EXPECT_NE(text.find("<TraceRecords"), std::string::npos);
    // The closing tag has 15 characters and the line break 2, hence 17. Finding it at the very end
    // shows that the file was completed, not just abandoned.
    EXPECT_EQ(text.substr(text.size() - 17), "</TraceRecords>\r\n");
    // The file no longer runs, so a later Initialize opens a new one.
    driver->resetResult = S_OK;
    EXPECT_EQ(Init(options.c_str(), false, true), S_OK);
    EXPECT_EQ(driver->Close(), S_OK);
}

} // namespace
