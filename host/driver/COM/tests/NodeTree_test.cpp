/*
 * Exercises the driver's tree of nodes through a test driver: collections of named members,
 * instrument I/O, inherited defaults and simulated property values. The fixture builds a fresh
 * driver for each test, and most tests then open a session through Init, either simulated or over
 * a scripted I/O object. Tests that use the scripted object attach it before the calls that need
 * it and detach it before it goes out of scope. A call context names the method that error
 * messages report, and tests read those messages back after a failure.
 */
#include <gtest/gtest.h>

#include <deque>

#include "COM/framework/Collections.h"
#include "COM/framework/SimulationStore.h"
#include "COM/tests/ErrorInfoReader.h"
#include "COM/tests/TestDriver.h"
#include "platform/ivi/ConfigStore.h"
#include "platform/tests/TempDirectory.h"

namespace {

using platform::com::ComPtr;

BSTR NewBstr(const char* text) { return platform::BstrFromUtf8(text); }

// Answers each written command from a script and records what was written.
class FakeIo final : public IIoSession {
public:
    // Keyed by the exact command text, so a difference in spacing or case counts as an unscripted
    // command.
    std::map<std::string, std::string> replies;
    std::vector<std::string> written;
    std::string pending;
    int clears = 0;

    HRESULT Open(const std::string&, IInstrErrorPoller*, CHalqDsaErrorReporter*, IEnumFormatter*) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT Clear() override
    {
        ++clears;
        return S_OK;
    }
    // An unscripted command fails, except "*CLS", which succeeds without a reply. The pending
    // reply is replaced on each write, so a later read cannot return the answer to an earlier
    // command.
    HRESULT Write(const std::string& text, bool, LONG) override
    {
        written.push_back(text);
        const auto found = replies.find(text);
        pending = found != replies.end() ? found->second : std::string();
        return found != replies.end() || text == "*CLS" ? S_OK : E_FAIL;
    }
    // Reading does not consume the reply: a second read without a write in between returns the
    // same text.
    HRESULT ReadText(std::string* text, LONG) override
    {
        *text = pending;
        return S_OK;
    }
    // Records each generic call as "<call>:<text>:<number>"; a write of `failingText` fails.
    std::vector<std::string> calls;
    // The default is a control character that ordinary commands do not contain, so writes succeed
    // unless a test asks for this text.
    std::string failingText = "\x01";
    HRESULT Call(IoCall call, IoArguments& args) override
    {
        // Recorded before the failure check, so a failing write still appears in the list.
        calls.push_back(std::to_string(static_cast<int>(call)) + ":" + args.text + ":" + std::to_string(args.number));
        if (call == IoCall::Write && args.text == failingText)
            return E_FAIL;
        // Only a read that supplies a variant gets a value, the double 2.5; other calls leave
        // their arguments as they were.
        if (call == IoCall::Read && args.variant != nullptr) {
            args.variant->vt = VT_R8;
            args.variant->dblVal = 2.5;
        }
        return S_OK;
    }
};

// Gives each test a driver that has not been initialized, plus helpers to open a session and to
// list the channels.
class NodeTreeTest : public platform::testing::PlatformFilesTest {
protected:
    void SetUp() override
    {
        // The base goes first because the temporary directory is used on the next line.
        PlatformFilesTest::SetUp();
        // Names a file that is not created here, so tests start without store entries unless they
        // write a store of their own.
        platform::ivi::SetProcessConfigStoreLocation(dir_.file("no-store.json"));
        FactoryFailuresAfter() = 0;
        driver = MakeTestDriver();
    }
    void TearDown() override
    {
        // This counter and the store location outlive the fixture, so both are put back for the
        // tests that follow.
        FactoryFailuresAfter() = 0;
        platform::ivi::SetProcessConfigStoreLocation("");
    }
    // Opens the session with ID query and reset both off. "Simulate=true" needs no I/O object,
    // while an empty option string needs one attached first. The strings remain the caller's and
    // are freed after the call.
    HRESULT Init(const char* options)
    {
        BSTR name = NewBstr("TCPIP::a::INSTR");
        BSTR optionString = NewBstr(options);
        const HRESULT result = driver->Initialize(name, VARIANT_FALSE, VARIANT_FALSE, optionString);
        SysFreeString(name);
        SysFreeString(optionString);
        return result;
    }
    // Joins physical name and stored index, for example "CH2@2", in array order, so a single
    // comparison checks membership, order and renumbering together. Children of this class are
    // expected to be CRepCap objects.
    std::vector<std::string> ChannelNames()
    {
        std::vector<std::string> names;
        for (CNode* child : driver->children()["HalqDsaChannel"]) {
            auto* channel = dynamic_cast<CRepCap*>(child);
            names.push_back(channel->physicalName() + "@" + std::to_string(channel->index()));
        }
        return names;
    }

    HeldDriver driver;
    // Supplies the method name 'get_Name' that the expected collection error texts contain.
    MethodInfo nameInfo{IHalqTestItem::kIid, "IHalqDsaChannels", "get_Name"};
};

TEST_F(NodeTreeTest, DuplicateAndMissingNames)
{
    driver->names = {{"HalqDsaChannel", {"CH1", "CH1", "CH2"}}};
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    // Duplicate names are kept as separate members; the index tells them apart, not the name.
    EXPECT_EQ(ChannelNames(), (std::vector<std::string>{"CH1@0", "CH1@1", "CH2@2"}));
    // A class without names still gets its (empty) array.
    LONG count = -1;
    EXPECT_EQ(driver->CollectionCount<TestSource>(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(driver->Close(), S_OK);
    // Closing removes the arrays, so counting then fails instead of returning 0.
    EXPECT_EQ(driver->CollectionCount<TestSource>(&count), E_UNEXPECTED);
}

TEST_F(NodeTreeTest, ModelChecksNeedAnOpenSession)
{
    // The first three checks ask about the connected model, which is unknown before Init.
    // IsModelInFamilyOf is given the model as an argument and therefore works without a session.
    EXPECT_FALSE(driver->IsModelSupported());
    EXPECT_FALSE(driver->IsModel("KMR-7710"));
    EXPECT_FALSE(driver->IsModelInFamily("Multifunction"));
    EXPECT_TRUE(driver->IsModelInFamilyOf("KMR-7720", "Digitizer"));
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    EXPECT_TRUE(driver->IsModelSupported());
    // A simulated session opened without further options takes KMR-7710 as its model.
    EXPECT_TRUE(driver->IsModel("KMR-7710"));
    EXPECT_TRUE(driver->IsModelInFamily("Multifunction"));
    EXPECT_EQ(driver->Close(), S_OK);
}

TEST_F(NodeTreeTest, CollectionItemAndName)
{
    driver->names = {{"HalqDsaChannel", {"CH1", "CH2"}}, {"HalqDsaTriggerSource", {"External"}}};
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    CallContextScope context(static_cast<CNode*>(driver.driver), &nameInfo);
    struct Row {
        const char* name;
        bool channels;    // else the one-member trigger sources
        const char* found; // null: message 36
    };
    // Lookup trims blanks and ignores case. An empty or blank name selects the sole member of a
    // one-member collection, but fails for the two channels because it would be ambiguous.
    const Row rows[] = {
        {" ch2 ", true, "CH2"}, {"CH1", true, "CH1"},  {"", true, nullptr},     {"CH3", true, nullptr},
        {"", false, "External"}, {"   ", false, "External"}, {"external", false, "External"}, {"CH1", false, nullptr},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " '" + row.name + "'");
        // Starts as a non-null dummy so that the null check below proves the failing call cleared
        // it. It is not dereferenced on that path.
        IHalqTestItem* item = reinterpret_cast<IHalqTestItem*>(0x1);
        const HRESULT result = row.channels ? driver->CollectionItem<TestChannel>(NewBstr(row.name), &item)
                                            : driver->CollectionItem<TestSource>(NewBstr(row.name), &item);
        if (row.found == nullptr) {
            EXPECT_EQ(result, static_cast<HRESULT>(0x80047067));
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unknown physical repeated capability selector.");
            continue;
        }
        ASSERT_EQ(result, S_OK);
        BSTR name = nullptr;
        item->get_Name(&name);
        EXPECT_EQ(platform::Utf8FromBstr(name), row.found);
        SysFreeString(name);
        // A found item comes back with a reference that the caller must release.
        item->Release();
    }
    EXPECT_EQ(driver->CollectionItem<TestChannel>(NewBstr("CH1"), static_cast<IHalqTestItem**>(nullptr)), E_POINTER);

    BSTR name = nullptr;
    // Indexes passed to CollectionName start at 1, unlike the stored index, which starts at 0.
    // With two channels, 0, 3 and -1 are all out of range.
    ASSERT_EQ(driver->CollectionName<TestChannel>(1, &name), S_OK);
    EXPECT_EQ(platform::Utf8FromBstr(name), "CH1");
    SysFreeString(name);
    for (const LONG index : {0, 3, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(driver->CollectionName<TestChannel>(index, &name), static_cast<HRESULT>(0x80047010));
        EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '" + std::to_string(index) +
                                                   "' for method 'get_Name', parameter 'Index'.");
    }
    EXPECT_EQ(driver->Close(), S_OK);
}

// Name gives what the store's software module maps the member's qualified name to, the
// repeated-capability name being part of the key.
TEST_F(NodeTreeTest, CollectionNameMapsTheQualifiedNameThroughTheStore)
{
    // The "Channel!!External" entry is a decoy: External exists only as a trigger source, so a
    // lookup that ignored the capability part of the key would wrongly return "Wrong".
    dir_.write("store.json", R"({"format":"halq-ivi-config-store","version":1,
      "softwareModules":[{"name":"HalqDsa","dataComponents":[],
        "qualifiedNames":[{"key":"Channel!!CH1","value":"Left"},{"key":"Channel!!External","value":"Wrong"}]}],
      "hardwareAssets":[],"driverSessions":[],"logicalNames":[]})");
    // Replaces the absent store chosen in SetUp, before the session is opened.
    platform::ivi::SetProcessConfigStoreLocation(dir_.file("store.json"));
    driver->names = {{"HalqDsaChannel", {"CH1", "CH2"}}, {"HalqDsaTriggerSource", {"External"}}};
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    CallContextScope context(static_cast<CNode*>(driver.driver), &nameInfo);
    struct Row {
        bool channels; // else the trigger sources
        LONG index;
        const char* name;
    };
    // CH1 is mapped to "Left". CH2 has no entry, and External has one only under another
    // capability, so both fall back to their physical names.
    const Row rows[] = {{true, 1, "Left"}, {true, 2, "CH2"}, {false, 1, "External"}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + (row.channels ? "channel " : "source ") +
                     std::to_string(row.index));
        BSTR name = nullptr;
        ASSERT_EQ(row.channels ? driver->CollectionName<TestChannel>(row.index, &name)
                               : driver->CollectionName<TestSource>(row.index, &name),
                  S_OK);
        EXPECT_EQ(platform::Utf8FromBstr(name), row.name);
        SysFreeString(name);
    }
    // The physical name still selects the member.
    IHalqTestItem* item = nullptr;
    ASSERT_EQ(driver->CollectionItem<TestChannel>(NewBstr("CH1"), &item), S_OK);
    // Compares object identity. The node pointer is first cast down to TestChannel, then up to the
    // interface, because the two bases are not directly convertible with static_cast.
    EXPECT_EQ(item, static_cast<IHalqTestItem*>(static_cast<TestChannel*>(driver->children()["HalqDsaChannel"][0])));
    item->Release();
    EXPECT_EQ(driver->Close(), S_OK);
}

TEST_F(NodeTreeTest, CollectionAddAndRemove)
{
    driver->names = {{"HalqDsaChannel", {"CH1", "CH2", "CH3"}}};
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    CallContextScope context(static_cast<CNode*>(driver.driver), &nameInfo);
    // Kept from before the removal, to show that the same object moves down a place instead of
    // being rebuilt.
    CNode* third = driver->children()["HalqDsaChannel"][2];
    ComPtr<IHalqTestItem> removed;
    // Takes a reference to CH2 so that it survives its removal and its count can be checked
    // afterwards.
    driver->children()["HalqDsaChannel"][1]->QueryInterface(IHalqTestItem::kIid, removed.putVoid());

    BSTR name = NewBstr("ch2");
    // Removal ignores case, so "ch2" takes out CH2, and CH3's index drops from 2 to 1 to keep the
    // indexes contiguous.
    EXPECT_EQ(driver->CollectionRemove<TestChannel>(name), S_OK);
    SysFreeString(name);
    EXPECT_EQ(ChannelNames(), (std::vector<std::string>{"CH1@0", "CH3@1"}));
    EXPECT_EQ(dynamic_cast<CRepCap*>(third)->index(), 1);
    EXPECT_EQ(RefCount(removed.get()), 1u); // only the test holds the removed object
    // Remove does not trim.
    name = NewBstr(" CH1 ");
    EXPECT_EQ(driver->CollectionRemove<TestChannel>(name), static_cast<HRESULT>(0x80047067));
    SysFreeString(name);

    name = NewBstr("CH1");
    ASSERT_EQ(driver->CollectionAdd<TestChannel>(name), S_OK);
    // Adding does not check for duplicates: the second CH1 is appended with index 2. Because the
    // session is open, the new node is initialized at once.
    EXPECT_EQ(ChannelNames(), (std::vector<std::string>{"CH1@0", "CH3@1", "CH1@2"}));
    EXPECT_TRUE(driver->children()["HalqDsaChannel"][2]->IsInitialized());
    IHalqTestItem* item = nullptr;
    ASSERT_EQ(driver->CollectionItem<TestChannel>(NewBstr("CH1"), &item), S_OK);
    // With two members called CH1, lookup returns the first in array order.
    EXPECT_EQ(item, static_cast<IHalqTestItem*>(static_cast<TestChannel*>(driver->children()["HalqDsaChannel"][0])));
    item->Release();

    // A factory that yields nothing leaves the array untouched.
    FactoryFailuresAfter() = 1;
    EXPECT_EQ(driver->CollectionAdd<TestChannel>(name), E_OUTOFMEMORY);
    SysFreeString(name);
    EXPECT_EQ(ChannelNames().size(), 3u);
    EXPECT_EQ(driver->Close(), S_OK);
}

TEST_F(NodeTreeTest, ReportInvalidValueFormatsNumbersItsOwnWay)
{
    CallContextScope context(static_cast<CNode*>(driver.driver), &nameInfo);
    // A bool is written as a number, a double in short form without trailing zeros, and a SHORT as
    // a signed decimal.
    driver->ReportInvalidValue("m", "p", true);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '1' for method 'm', parameter 'p'.");
    driver->ReportInvalidValue("m", "p", 0.1);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '0.1' for method 'm', parameter 'p'.");
    driver->ReportInvalidValue("m", "p", static_cast<SHORT>(-7));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '-7' for method 'm', parameter 'p'.");
}

TEST_F(NodeTreeTest, IoReadBooleanWithAndWithoutSession)
{
    CallContextScope context(static_cast<CNode*>(driver.driver), &TestDriver::info_ArmCount());
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below shows that the
    // output is set even when the call fails.
    VARIANT_BOOL value = 7;
    EXPECT_EQ(driver->IoReadBoolean(&value), static_cast<HRESULT>(0x80047000));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unrecoverable failure.\r\nIO not available.");
    EXPECT_EQ(value, VARIANT_FALSE);
    EXPECT_EQ(driver->IoReadBoolean(nullptr), E_POINTER);

    FakeIo io;
    driver->io = &io;
    // The query to send comes from this list, and it must equal the key in the scripted replies or
    // the write fails.
    driver->commandFormats().push_back("ARM:ENAB?");
    struct Row {
        const char* reply;
        HRESULT result;
        VARIANT_BOOL value;
    };
    // Surrounding blanks and line ends are ignored. Unrecognized text returns an error and also
    // sets the output to VARIANT_FALSE.
    const Row rows[] = {{" 1, ON\r\n", S_OK, VARIANT_TRUE},
                        {"0, OFF", S_OK, VARIANT_FALSE},
                        {"maybe", static_cast<HRESULT>(0x80047059), VARIANT_FALSE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        io.replies["ARM:ENAB?"] = row.reply;
        value = 7;
        EXPECT_EQ(driver->IoReadBoolean(&value), row.result);
        EXPECT_EQ(value, row.value);
    }
    // Reads the error left by the last row, so the "maybe" row has to stay at the end of the
    // table.
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unexpected response from the instrument.\r\nMethod "
                                           "IHalqDsaArm.ArmCount received unrecognized string 'maybe'.");
    // The I/O object is local to this test while the driver lives on in the fixture, so the
    // pointer is cleared before the object is destroyed.
    driver->io = nullptr;
}

TEST_F(NodeTreeTest, IoOperationRows)
{
    CallContextScope context(static_cast<CNode*>(driver.driver), &nameInfo);
    // Without a session every row fails the same way.
    EXPECT_EQ(IoRows().size(), 75u);
    for (const IoRow& row : IoRows()) {
        SCOPED_TRACE(row.name);
        IoArguments args;
        EXPECT_EQ(driver->RunIoOperation(row, args), static_cast<HRESULT>(0x80047000));
        EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unrecoverable failure.\r\nIO not available.");
    }

    FakeIo io;
    driver->io = &io;
    // Prefix for the command-writing row: "SENS:" and "RANG 5" go out as "SENS:RANG 5".
    driver->commandFormats().push_back("SENS:");
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    VARIANT real;
    VariantInit(&real);
    real.vt = VT_R8;
    struct Row {
        const char* name;
        std::function<void(IoArguments&)> arrange;
        HRESULT result;
        std::vector<std::string> calls; // IoCall number, text and number of each session call
    };
    // The expected strings are built from the enum, so renumbering IoCall does not break the table
    // below.
    const std::string w = std::to_string(static_cast<int>(IoCall::Write));
    const std::string f = std::to_string(static_cast<int>(IoCall::Flush));
    const std::string r = std::to_string(static_cast<int>(IoCall::Read));
    const std::string a = std::to_string(static_cast<int>(IoCall::ArrayRead));
    const std::string width = std::to_string(static_cast<int>(IoCall::Width));
    // An empty call list means the arguments were refused before reaching the session.
    // IoWriteValue appends its number to the text, so "VOLT " and -3 become "VOLT -3". String
    // arrays can be read, but block reads refuse strings and booleans. Widths are checked too: 48
    // is translated to 2 and 20 is rejected. Order matters, because the last row overwrites the
    // variant that an earlier row needs as a string.
    const Row rows[] = {
        {"IoCommandWrite", [](IoArguments& x) { x.text = "RANG 5"; }, S_OK,
         {w + ":SENS:RANG 5:0", w + "::0", f + "::0"}},
        // The first piece fails: nothing more is written, nothing flushed.
        {"IoPrintf", [](IoArguments& x) { x.text = "\x01"; }, E_FAIL, {w + ":\x01:0"}},
        {"IoWriteValue", [](IoArguments& x) { x.text = "VOLT "; x.number = -3; }, S_OK, {w + ":VOLT -3:-3"}},
        {"IoWriteVariant", [&](IoArguments& x) { x.variant = &text; }, E_INVALIDARG, {}},
        {"IoWriteVariant", [&](IoArguments& x) { x.variant = &real; }, S_OK,
         {std::to_string(static_cast<int>(IoCall::TypedWrite)) + "::0"}},
        {"IoReadArrayByType", [](IoArguments& x) { x.vt = VT_BSTR; }, S_OK, {a + "::6"}},
        {"IoReadBlockByType", [](IoArguments& x) { x.vt = VT_BSTR; }, E_INVALIDARG, {}},
        {"IoReadBlockByType", [](IoArguments& x) { x.vt = VT_R4; }, S_OK, {a + "::4"}},
        {"IoReadBlockByType", [](IoArguments& x) { x.vt = VT_BOOL; }, E_INVALIDARG, {}},
        {"IoSelectWidth", [](IoArguments& x) { x.number = 48; }, S_OK, {width + "::2"}},
        {"IoSelectWidth", [](IoArguments& x) { x.number = 20; }, E_INVALIDARG, {}},
        {"IoReadRealVariant", [](IoArguments&) {}, E_POINTER, {}},
        {"IoReadRealVariant", [&](IoArguments& x) { x.variant = &text; }, S_OK, {r + "::0"}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
        const IoRow* io_row = FindIoRow(row.name);
        ASSERT_NE(io_row, nullptr);
        IoArguments args;
        row.arrange(args);
        // One I/O object serves all rows, so its record has to be emptied before each run.
        io.calls.clear();
        EXPECT_EQ(driver->RunIoOperation(*io_row, args), row.result);
        EXPECT_EQ(io.calls, row.calls);
    }
    EXPECT_EQ(text.vt, VT_R8); // the real read came back as a double
    EXPECT_EQ(text.dblVal, 2.5);
    driver->io = nullptr;
}

TEST_F(NodeTreeTest, MessageBasedDefaultsOverASession)
{
    FakeIo io;
    // Fields of the identity reply are split at commas, trimmed, and dropped when empty, so the
    // model is the second remaining field and the serial number the third. The text after them
    // does not disturb this.
    io.replies = {{"*IDN?", "PYX,,KMR-7720 , SN1,FW2,extra"},
                  {":SYST:ERR?", " -113, \"Undefined header\" "},
                  {"*ESR?", "+32"},
                  {"*TST?", "0"}};
    // Must be attached before Init, because an empty option string opens a session that is not
    // simulated.
    driver->io = &io;
    CallContextScope context(static_cast<CNode*>(driver.driver), &nameInfo);
    ASSERT_EQ(Init(""), S_OK);
    EXPECT_EQ(driver->GetInstrumentModel(), "KMR-7720"); // the empty field is skipped
    EXPECT_EQ(driver->GetSerialNumber(), "SN1");

    LONG code = 1;
    BSTR message = nullptr;
    // The CDriver:: qualifier calls the base implementation directly, bypassing virtual dispatch.
    // The reply is split into the number -113 and the message, which loses its quotes.
    ASSERT_EQ(driver->CDriver::ErrorQuery(&code, &message), S_OK);
    EXPECT_EQ(code, -113);
    EXPECT_EQ(platform::Utf8FromBstr(message), "Undefined header");
    SysFreeString(message);
    EXPECT_EQ(driver->CDriver::SelfTest(&code, &message), S_OK);
    EXPECT_EQ(platform::Utf8FromBstr(message), "Selftest passed");
    SysFreeString(message);

    // Bit 0x20 (command error) in the event status register is an instrument error.
    driver->SetQueryInstrumentStatus(true);
    EXPECT_EQ(driver->CheckInstrumentStatus(), static_cast<HRESULT>(0x80047001));
    // The value 2 sets only bit 1, which is not treated as an error, whereas +32 above equals
    // 0x20.
    io.replies["*ESR?"] = "2";
    EXPECT_EQ(driver->CheckInstrumentStatus(), S_OK);
    driver->SetQueryInstrumentStatus(false);
    EXPECT_EQ(driver->Close(), S_OK);
    driver->io = nullptr;
}

TEST_F(NodeTreeTest, InherentDefaults)
{
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    BSTR text = nullptr;
    driver->CDriver::get_Description(&text);
    // The bitness is part of the text, so this expectation fits a 64-bit build.
    EXPECT_EQ(platform::Utf8FromBstr(text), "IVI Driver for HalqDsa [Compiled for 64-bit.]");
    SysFreeString(text);
    driver->CDriver::get_InstrumentFirmwareRevision(&text);
    EXPECT_EQ(platform::Utf8FromBstr(text), "Sim1.13.22.0");
    SysFreeString(text);
    driver->CDriver::GetNextCoercionRecord(&text);
    // With nothing to report, the call still hands back an empty string.
    EXPECT_EQ(platform::Utf8FromBstr(text), "");
    SysFreeString(text);

    CallContextScope context(static_cast<CNode*>(driver.driver), &nameInfo);
    // The inherited properties report a null output pointer with a driver error code and a
    // message, whereas CollectionItem returns plain E_POINTER.
    EXPECT_EQ(driver->CDriver::get_Vendor(nullptr), static_cast<HRESULT>(0x80047058));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Null pointer passed for method 'get_Vendor', parameter 'val'.");
    // An open simulated session cannot be switched to real I/O. Writing the value it already has
    // is accepted.
    EXPECT_EQ(driver->CDriver::put_Simulate(VARIANT_FALSE), static_cast<HRESULT>(0x80047062));
    EXPECT_TRUE(driver->IsSimulating());
    EXPECT_EQ(driver->CDriver::put_Simulate(VARIANT_TRUE), S_OK);
    // Interchange checking can only be set to off; the refused attempt leaves it disabled.
    EXPECT_EQ(driver->CDriver::put_InterchangeCheck(VARIANT_TRUE), static_cast<HRESULT>(0x80047013));
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Does not support this class-compliant feature: Enumeration value 'VARIANT_TRUE' passed as the "
              "value for parameter 'val' in method 'put_InterchangeCheck'.");
    EXPECT_FALSE(driver->IsInterchangeCheckEnabled());
    EXPECT_EQ(driver->CDriver::put_InterchangeCheck(VARIANT_FALSE), S_OK);
    EXPECT_EQ(driver->CDriver::LockObject(), static_cast<HRESULT>(0x80047011));
    // Preset to 5 so that the 0 below proves the output is cleared although the call fails.
    LONG handle = 5;
    EXPECT_EQ(driver->CDriver::get_NativeCHandle(&handle), static_cast<HRESULT>(0x80047012));
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(driver->Close(), S_OK);
}

TEST_F(NodeTreeTest, SimulatedValuesBelongToOneObjectUntilInvalidated)
{
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    // No names are scripted here, so these two channels come from the test driver's own defaults.
    CNode& first = *driver->children()["HalqDsaChannel"][0];
    CNode& second = *driver->children()["HalqDsaChannel"][1];
    // Properties are looked up by "Interface.Property". A name outside the simulated table, such
    // as the Range one below, gives null.
    const SimulatedProperty* enabled = FindSimulatedProperty("IHalqDsaChannelStrain.ACCalibrationEnabled");
    const SimulatedProperty* filename = FindSimulatedProperty("IHalqDsaDevice.Filename");
    const SimulatedProperty* filter = FindSimulatedProperty("IHalqDsaChannelSampling.FilterType");
    ASSERT_NE(enabled, nullptr);
    ASSERT_NE(filename, nullptr);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(FindSimulatedProperty("IHalqDsaChannel.Range"), nullptr);

    VARIANT_BOOL flag = 0;
    EXPECT_EQ(SimulatedGet(first, *enabled, &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // Writing through the first channel must not show up in the second, which still reads the
    // default VARIANT_TRUE.
    EXPECT_EQ(SimulatedPut(first, *enabled, VARIANT_FALSE), S_OK);
    SimulatedGet(first, *enabled, &flag);
    EXPECT_EQ(flag, VARIANT_FALSE);
    SimulatedGet(second, *enabled, &flag);
    EXPECT_EQ(flag, VARIANT_TRUE);

    LONG value = 0;
    SimulatedGet(first, *filter, &value);
    EXPECT_EQ(value, 1000);
    SimulatedPut(first, *filter, static_cast<LONG>(-12345)); // no range check
    SimulatedGet(first, *filter, &value);
    EXPECT_EQ(value, -12345);

    BSTR put = NewBstr("run.h5");
    SimulatedPut(first, *filename, put);
    // Freed before reading back, which shows that the simulated value does not depend on the
    // caller's string.
    SysFreeString(put);
    BSTR a = nullptr;
    BSTR b = nullptr;
    SimulatedGet(first, *filename, &a);
    SimulatedGet(first, *filename, &b);
    // Each read returns a separate string, so the caller can and must free both.
    EXPECT_NE(a, b);
    EXPECT_EQ(platform::Utf8FromBstr(a), "run.h5");
    EXPECT_EQ(platform::Utf8FromBstr(b), "run.h5");
    SysFreeString(a);
    SysFreeString(b);

    // Called on the driver, yet it also discards the values held for the child channel: the flag
    // returns to VARIANT_TRUE and the file name to empty.
    driver->CDriver::InvalidateAllAttributes();
    SimulatedGet(first, *enabled, &flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    SimulatedGet(first, *filename, &a);
    EXPECT_EQ(SysStringLen(a), 0u);
    SysFreeString(a);
    EXPECT_EQ(driver->Close(), S_OK);
}

} // namespace
