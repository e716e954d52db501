// The wrappers the member tables generate, on the test tables of TableTestDriver.h: what each row
// derives from its types and cells, the order of the frame's steps, its refusals, the simulation
// store, and the cells that replace a body.

// The test tables' descriptors are this file's own.
#define HALQ_DEFINE_MEMBER_DESCRIPTORS

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "COM/tests/DescriptorText.h"
#include "COM/tests/ErrorInfoReader.h"
#include "COM/tests/TableTestDriver.h"
#include "platform/ivi/ConfigStore.h"
#include "platform/tests/TempDirectory.h"

namespace {

using K = ParameterKind;

// The frame answers with these two itself, before a body runs: the first when a member that needs
// a session is called without one, the second when a checked pointer is null. A null [in] array is
// refused with E_POINTER instead.
constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x8004701D);
constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x80047058);

// ---- What the rows derive ---------------------------------------------------------------------

struct ExpectedParameter {
    K kind;
    const char* name;
    bool checked;
    // The target is zeroed before the body runs, so a failing getter leaves no stale value.
    bool cleared;
};

struct ExpectedRow {
    const char* member;
    LONG dispid;
    bool checksConnection;
    const char* simulation; // the store row's key, or null
    // Where the call goes: None runs the member's own body, Shared and Body run another function,
    // and Delegate calls another interface's member.
    CellKind target;
    std::vector<ExpectedParameter> parameters;
};

// Compares the tables row by row. The size checks are fatal because the loops index both sides by
// the expected count; a fatal failure leaves only this helper, so the caller still checks its next
// table.
void ExpectRows(std::span<const MemberDescriptor> actual, const std::vector<ExpectedRow>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedRow& row = expected[i];
        const MemberDescriptor& got = actual[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.member);
        EXPECT_EQ(got.member, row.member);
        EXPECT_EQ(got.dispid, row.dispid);
        EXPECT_EQ(got.checksConnection, row.checksConnection);
        EXPECT_EQ(got.simulation != nullptr ? std::string(got.simulation->key) : "",
                  row.simulation != nullptr ? row.simulation : "");
        EXPECT_EQ(got.target, row.target);
        ASSERT_EQ(got.parameterCount, static_cast<int>(row.parameters.size()));
        for (std::size_t j = 0; j < row.parameters.size(); ++j)
            EXPECT_EQ(descriptortext::Parameter(got.parameters[j]), descriptortext::Parameter(row.parameters[j])) << "parameter " << j;
    }
}

TEST(MemberTableDescriptors, EachRowDerivesKindsNamesChecksIdsAndSimulationFromItsTypes)
{
    // Ids follow the row's position, and a put reuses its get's id without closing the gap.
    // get_Filename is row 2 and gets base + 2, put_Filename in row 3 repeats base + 2, and
    // get_FileCount in row 4 gets base + 4. Inserting a row therefore renumbers those after it.
    constexpr LONG base = 0x60010000;
    // The simulation key is the interface and the property name without get_ or put_, so both
    // accessors share one store entry. A null key means that no store row answers for the member,
    // and its body runs even in simulation.
    ExpectRows(tabletest::kIHalqDsaDeviceMembers,
               {
                   {"get_Enabled", base + 0, true, "IHalqDsaDevice.Enabled", CellKind::None,
                    {{K::OutBoolean, "val", true, true}}},
                   // A put takes the id of the get before it.
                   {"put_Enabled", base + 0, true, "IHalqDsaDevice.Enabled", CellKind::None,
                    {{K::InBoolean, "val", false, false}}},
                   {"get_Filename", base + 2, true, "IHalqDsaDevice.Filename", CellKind::None,
                    {{K::OutString, "val", true, true}}},
                   {"put_Filename", base + 2, true, "IHalqDsaDevice.Filename", CellKind::None,
                    {{K::InString, "val", false, false}}},
                   {"get_FileCount", base + 4, true, "IHalqDsaDevice.FileCount", CellKind::None,
                    {{K::OutInt32, "val", true, true}}},
                   {"put_FileCount", base + 4, true, "IHalqDsaDevice.FileCount", CellKind::None,
                    {{K::InInt32, "val", false, false}}},
                   {"get_NumSavedRecords", base + 6, true, "IHalqDsaDevice.NumSavedRecords", CellKind::None,
                    {{K::OutInt64, "val", true, true}}},
                   {"get_Info", base + 7, true, "IHalqDsaDevice.Info", CellKind::None,
                    {{K::OutString, "val", true, true}}},
                   {"get_Label", base + 8, true, nullptr, CellKind::None, {{K::OutString, "val", true, true}}},
                   {"Configure",
                    base + 9,
                    true,
                    nullptr,
                    CellKind::None,
                    {{K::InInt32, "Count", false, false},
                     {K::InInt64, "Size", false, false},
                     {K::InDouble, "Rate", false, false},
                     {K::InBoolean, "On", false, false},
                     {K::InString, "Name", false, false},
                     {K::InInterface, "Sink", false, false},
                     {K::InInt32, "Filter", false, false}}},
                   // Out pointers other than val are checked, never cleared.
                   {"Read",
                    base + 10,
                    true,
                    nullptr,
                    CellKind::None,
                    {{K::InInt32, "Timeout", false, false},
                     {K::OutInt32, "Actual", true, false},
                     {K::OutString, "Channel", true, false},
                     {K::OutArray, "Data", true, false},
                     {K::OutDouble, "Seconds", true, false},
                     {K::OutInt64, "Total", true, false},
                     {K::OutBoolean, "Done", true, false},
                     {K::OutInt32, "Filter", true, false}}},
                   {"Load",
                    base + 11,
                    true,
                    nullptr,
                    CellKind::None,
                    {{K::InArray, "*Coefficients", false, false},
                     {K::InOutArray, "Window", true, false},
                     {K::OutInt32, "Loaded", true, false}}},
                   {"Login",
                    base + 12,
                    true,
                    nullptr,
                    CellKind::None,
                    {{K::InString, "User", false, false}, {K::InSecretString, "Password", false, false}}},
                   // A navigation getter is exempt; a getter with a key is not.
                   {"get_Sampling", base + 13, false, nullptr, CellKind::None, {{K::OutInterface, "val", true, true}}},
                   {"get_Item",
                    base + 14,
                    true,
                    nullptr,
                    CellKind::None,
                    {{K::InString, "Name", false, false}, {K::OutInterface, "val", true, true}}},
                   {"Abort", base + 15, false, nullptr, CellKind::Shared, {}},
                   {"get_Count", base + 16, true, nullptr, CellKind::Body, {{K::OutInt32, "val", true, true}}},
                   {"get_Filter", base + 17, true, nullptr, CellKind::Delegate, {{K::OutInt32, "val", true, true}}},
                   {"SelfTest",
                    base + 18,
                    true,
                    nullptr,
                    CellKind::None,
                    {{K::OutInt32, "TestResult", true, false}, {K::OutString, "TestMessage", true, false}}},
               });
    // The count starts at the same base again, so an id identifies a member only within its own
    // interface. An enumeration counts as Int32, as FilterType shows.
    ExpectRows(tabletest::kIHalqDsaChannelSamplingMembers,
               {
                   {"get_FilterType", base + 0, true, "IHalqDsaChannelSampling.FilterType", CellKind::None,
                    {{K::OutInt32, "val", true, true}}},
                   {"put_FilterType", base + 0, true, "IHalqDsaChannelSampling.FilterType", CellKind::None,
                    {{K::InInt32, "val", false, false}}},
                   {"get_GroupDelay", base + 2, true, "IHalqDsaChannelSampling.GroupDelay", CellKind::None,
                    {{K::OutDouble, "val", true, true}}},
                   {"put_GroupDelay", base + 2, true, "IHalqDsaChannelSampling.GroupDelay", CellKind::None,
                    {{K::InDouble, "val", false, false}}},
                   {"get_Count", base + 4, true, nullptr, CellKind::None, {{K::OutInt32, "val", true, true}}},
                   {"get_Simulate", base + 5, true, nullptr, CellKind::None, {{K::OutBoolean, "val", true, true}}},
               });
    // Rows 16 and 17 are get_Count and get_Filter in the list above, so these indexes must move
    // with them. A body cell names a function, while a delegate cell names the interface and the
    // member that answers.
    EXPECT_EQ(tabletest::kIHalqDsaDeviceMembers[16].targetName, "CountBody");
    EXPECT_EQ(tabletest::kIHalqDsaDeviceMembers[17].targetName, "IHalqDsaChannelSampling::get_FilterType");
}

// ---- The frame at run time --------------------------------------------------------------------

// The <Method> records of a trace file, outermost first, each with its full text.
struct TraceRecord {
    std::string name;
    std::string text;
};

// Finds records by their indentation: a newline and exactly one tab before the Method tag. A
// record nested in another has more tabs, so it neither starts a new entry nor ends the outer one
// early, and it stays inside the outer text. This rests on the writer's layout, not on parsing
// XML.
std::vector<TraceRecord> OuterRecords(const std::string& file)
{
    std::vector<TraceRecord> records;
    const std::string open = "\n\t<Method Name=\"";
    for (std::size_t at = file.find(open); at != std::string::npos; at = file.find(open, at + 1)) {
        const std::size_t nameStart = at + open.size();
        const std::size_t end = file.find("\n\t</Method>", at);
        // The text starts at the tab, not at the newline. If the closing tag is absent, end is
        // npos and substr takes the rest of the file.
        records.push_back({file.substr(nameStart, file.find('"', nameStart) - nameStart),
                           file.substr(at + 1, end - at)});
    }
    return records;
}

// The Name and Direction of each top-level parameter of a record, "Name:Direction" in order.
std::vector<std::string> Parameters(const std::string& record)
{
    std::vector<std::string> parameters;
    // Two tabs pick the record's own parameters; anything indented further is passed over. A
    // parameter that is both in and out is written at entry and again at exit, so its name comes
    // up twice in the result.
    const std::regex parameter("\n\t\t<Parameter Name=\"([^\"]*)\" Direction=\"([^\"]*)\"");
    // The iterators keep a pointer to the expression, so it has to be a named object that outlives
    // the loop.
    for (auto it = std::sregex_iterator(record.begin(), record.end(), parameter); it != std::sregex_iterator(); ++it)
        parameters.push_back((*it)[1].str() + ":" + (*it)[2].str());
    return parameters;
}

// Gives each test a new table driver and a path for its trace file. The driver starts out
// uninitialized, because some tests first check what is answered before Initialize. Its visits
// list records which bodies ran and in which call context, and is the main proof that a refused or
// simulated call stopped short of its body.
class MemberTableTest : public platform::testing::PlatformFilesTest {
protected:
    void SetUp() override
    {
        PlatformFilesTest::SetUp();
        // The store location belongs to the whole process. It is pointed at a path in the test's
        // own directory before the driver exists, so the results do not depend on a store set up
        // on the machine.
        platform::ivi::SetProcessConfigStoreLocation(dir_.file("no-store.json"));
        reference = MakeTableDriver(&driver);
        ASSERT_NE(driver, nullptr);
        // Plain pointers into the object that reference keeps alive; they take no count of their
        // own and must not be released.
        device = driver;
        sampling = driver;
    }
    void TearDown() override
    {
        if (driver->IsInitialized())
            driver->Close();
        platform::ivi::SetProcessConfigStoreLocation("");
    }
    // The strings are [in] arguments and remain the caller's, so they are freed here whatever
    // Initialize returns. Without a second argument the fixture's own driver is used.
    HRESULT Init(const std::string& options, TableDriver* which = nullptr)
    {
        BSTR name = platform::BstrFromUtf8("TCPIP::a::INSTR");
        BSTR optionString = platform::BstrFromUtf8(options);
        const HRESULT result = (which != nullptr ? which : driver)->Initialize(name, VARIANT_FALSE, VARIANT_FALSE,
                                                                              optionString);
        SysFreeString(name);
        SysFreeString(optionString);
        return result;
    }
    HRESULT InitTraced(const std::string& options = "")
    {
        // DriverSetup has to come last, since it takes all the text after its equals sign.
        // 'Simulate=true' becomes 'Simulate=true, DriverSetup=Trace=true, TraceName=...'; placed
        // after DriverSetup, Simulate would be read as part of the setup.
        return Init(options + (options.empty() ? "" : ", ") + "DriverSetup=Trace=true, TraceName=" + trace);
    }
    // Closes the session and reads its trace records.
    std::vector<TraceRecord> CloseAndReadTrace()
    {
        // Close is itself traced, so the file is read after it. Its record is the last one, while
        // Initialize leaves none, so a session with one traced call makes two records.
        EXPECT_EQ(driver->Close(), S_OK);
        return OuterRecords(platform::testing::ReadWholeFile(trace + ".xml"));
    }

    std::string trace = dir_.file("trace");
    TableDriver* driver = nullptr;
    platform::com::ComPtr<IIviDriver> reference;
    tabletest::IHalqDsaDevice* device = nullptr;
    tabletest::IHalqDsaChannelSampling* sampling = nullptr;
};

TEST_F(MemberTableTest, TheBodyRunsInsideItsContextWithTheErrorInformationAndTheValueCleared)
{
    ASSERT_EQ(InitTraced(), S_OK);
    // Error information a failed call left on the thread.
    EXPECT_EQ(device->get_Item(nullptr, nullptr), kNullPointer);
    BSTR label = reinterpret_cast<BSTR>(0x1234); // junk the getter must clear before its body
    ASSERT_EQ(device->get_Label(&label), S_OK);
    ASSERT_EQ(driver->visits.size(), 1u);
    EXPECT_EQ(driver->visits[0].body, "get_Label");
    EXPECT_EQ(driver->visits[0].context, "get_Label");
    // The refused get_Item left error information behind; that it is gone here shows the frame
    // clears it before it enters the body.
    EXPECT_FALSE(driver->visits[0].errorInfo);
    EXPECT_EQ(driver->visits[0].value, 0); // the body found a null BSTR
    EXPECT_EQ(platform::Utf8FromBstr(label), "label");
    SysFreeString(label);
    EXPECT_EQ(driver->GetCallContext(), nullptr); // popped

    // A failing body leaves the cleared value, not the caller's.
    driver->answer = E_FAIL;
    // 99 plays the caller's old value: the frame writes 0 over it first, and 0 is what remains
    // after the body fails.
    LONG count = 99;
    EXPECT_EQ(device->get_FileCount(&count), E_FAIL);
    EXPECT_EQ(count, 0);
    driver->answer = S_OK;

    const std::vector<TraceRecord> records = CloseAndReadTrace();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].name, "get_Label"); // the refused get_Item wrote none
    EXPECT_NE(records[0].text.find("Interface=\"IHalqDsaDevice\""), std::string::npos) << records[0].text;
    EXPECT_EQ(Parameters(records[0].text), std::vector<std::string>{"val:Out"});
    EXPECT_NE(records[0].text.find("Value=\"label\" DataType=\"String\""), std::string::npos) << records[0].text;
}

TEST_F(MemberTableTest, RefusalsWriteNothingAndLeaveNoRecord)
{
    struct Row {
        const char* name;
        // Rows that need an uninitialized driver must come first: the loop opens the session at
        // the first row that wants one and does not close it between rows.
        bool initialized;
        HRESULT expected;
        const char* description;
        std::function<HRESULT(tabletest::IHalqDsaDevice*, LONG&)> call; // may write through the LONG
    };
    const Row rows[] = {
        {"getter before Initialize", false, kNotConnected,
         "HalqDsa: A connection to the instrument has not been established.",
         [](auto* d, LONG& v) { return d->get_FileCount(&v); }},
        // The connection check comes before the pointer check.
        {"null pointer before Initialize", false, kNotConnected,
         "HalqDsa: A connection to the instrument has not been established.",
         [](auto* d, LONG&) { return d->get_FileCount(nullptr); }},
        {"keyed getter before Initialize", false, kNotConnected,
         "HalqDsa: A connection to the instrument has not been established.",
         [](auto* d, LONG&) {
             tabletest::IHalqDsaChannelSampling* item = nullptr;
             return d->get_Item(nullptr, &item);
         }},
        {"null val", true, kNullPointer, "HalqDsa: Null pointer passed for method 'get_FileCount', parameter 'val'.",
         [](auto* d, LONG&) { return d->get_FileCount(nullptr); }},
        {"null second pointer", true, kNullPointer,
         "HalqDsa: Null pointer passed for method 'SelfTest', parameter 'TestMessage'.",
         [](auto* d, LONG& v) { return d->SelfTest(&v, nullptr); }},
        {"null navigation result", true, kNullPointer,
         "HalqDsa: Null pointer passed for method 'get_Sampling', parameter 'val'.",
         [](auto* d, LONG&) { return d->get_Sampling(nullptr); }},
    };
    // Runs the table twice. The untraced pass closes its session at the end so that the rows
    // marked as uninitialized hold again at the start of the traced pass.
    for (const bool traced : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (traced ? ", traced" : ""));
            if (row.initialized && !driver->IsInitialized()) {
                ASSERT_EQ(traced ? InitTraced() : Init(""), S_OK);
            }
            driver->visits.clear();
            // A write by the frame or the body would replace 77. SelfTest is the telling row: its
            // first pointer is valid and only the second is null, yet nothing reaches the first.
            LONG value = 77;
            EXPECT_EQ(row.call(device, value), row.expected);
            EXPECT_EQ(TakeErrorInfo().description, row.description);
            EXPECT_EQ(value, 77); // untouched
            EXPECT_TRUE(driver->visits.empty());
        }
        if (!traced) {
            ASSERT_EQ(driver->Close(), S_OK);
            continue;
        }
        // Every refusal of this session: not one record.
        for (const TraceRecord& record : CloseAndReadTrace())
            EXPECT_EQ(record.name, "Close") << record.text;
    }
}

TEST_F(MemberTableTest, PointersAreCheckedInParameterOrder)
{
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    // Read's out pointers in order; row i leaves the first i set, so pointer i is the first null.
    const char* names[] = {"Actual", "Channel", "Data", "Seconds", "Total", "Done", "Filter"};
    // With nulls at 2, Actual and Channel are valid, Data is the first null and must be the one
    // named, although the pointers after it are null too. Filter is passed as null in each round,
    // so the last round, 6, has only that one to complain about.
    for (int nulls = 0; nulls < 7; ++nulls) {
        SCOPED_TRACE(names[nulls]);
        LONG actual = 5;
        BSTR channel = nullptr;
        SAFEARRAY* data = nullptr;
        double seconds = 0;
        LONGLONG total = 0;
        VARIANT_BOOL done = 0;
        EXPECT_EQ(device->Read(0, nulls > 0 ? &actual : nullptr, nulls > 1 ? &channel : nullptr,
                               nulls > 2 ? &data : nullptr, nulls > 3 ? &seconds : nullptr, nulls > 4 ? &total : nullptr,
                               nulls > 5 ? &done : nullptr, nullptr),
                  kNullPointer);
        EXPECT_EQ(TakeErrorInfo().description,
                  std::string("HalqDsa: Null pointer passed for method 'Read', parameter '") + names[nulls] + "'.");
        // Actual is valid from the second round on, so this also shows that the pointers are
        // checked before one is written.
        EXPECT_EQ(actual, 5); // nothing written
    }
    EXPECT_TRUE(driver->visits.empty());
    EXPECT_EQ(device->SelfTest(nullptr, nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Null pointer passed for method 'SelfTest', parameter 'TestResult'.");
}

TEST_F(MemberTableTest, ANullInArrayIsEPointerBeforeAnyRecordAndWithoutErrorInformation)
{
    ASSERT_EQ(InitTraced(), S_OK);
    SAFEARRAY* window = nullptr;
    LONG loaded = 0;
    // An [in] array is refused by a different path from the out pointers: plain E_POINTER and no
    // error information, where a null out pointer gives kNullPointer and a description.
    EXPECT_EQ(device->Load(nullptr, &window, &loaded), E_POINTER);
    EXPECT_FALSE(TakeErrorInfo().present);
    // The [in] array comes first, so it is refused even when a later pointer is null too.
    EXPECT_EQ(device->Load(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_TRUE(driver->visits.empty());

    SAFEARRAY* coefficients = SafeArrayCreateVector(VT_R8, 0, 3);
    ASSERT_NE(coefficients, nullptr);
    EXPECT_EQ(device->Load(&coefficients, nullptr, &loaded), kNullPointer);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Null pointer passed for method 'Load', parameter 'Window'.");
    // window itself is still null, which is allowed: only the address of an in-out array is
    // checked. The 1 in loaded comes from the body.
    EXPECT_EQ(device->Load(&coefficients, &window, &loaded), S_OK);
    EXPECT_EQ(loaded, 1);
    SafeArrayDestroy(coefficients);

    const std::vector<TraceRecord> records = CloseAndReadTrace();
    // The three refused calls left nothing; what remains is the successful Load and Close.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Load");
    // The entry part holds the In and InOut parameters, the exit part the InOut and Out ones.
    EXPECT_EQ(Parameters(records[0].text),
              (std::vector<std::string>{"*Coefficients:In", "Window:InOut", "Window:InOut", "Loaded:Out"}));
    EXPECT_NE(records[0].text.find("DataType=\"Double[]\""), std::string::npos) << records[0].text;
}

TEST_F(MemberTableTest, EveryParameterKindIsTracedInOrderWithItsDirection)
{
    ASSERT_EQ(InitTraced(), S_OK);
    BSTR name = platform::BstrFromUtf8("n");
    // 1 << 40 does not fit in 32 bits, so its full value in the trace, 1099511627776, shows that
    // the 64-bit path is not cut short. The null sink is accepted, as [in] interface pointers are
    // not checked.
    EXPECT_EQ(device->Configure(1, LONGLONG{1} << 40, 2.5, VARIANT_TRUE, name, nullptr, TestFilterSecond), S_OK);
    // Password has the kind InSecretString in the table, unlike User. Its value must be traced as
    // (hidden), and the text itself must not turn up anywhere in the record.
    BSTR password = platform::BstrFromUtf8("secret");
    EXPECT_EQ(device->Login(name, password), S_OK);
    LONG actual = 0;
    BSTR channel = nullptr;
    SAFEARRAY* data = nullptr;
    double seconds = 0;
    LONGLONG total = 0;
    VARIANT_BOOL done = 0;
    TestFilterEnum filter = TestFilterFirst;
    EXPECT_EQ(device->Read(-1, &actual, &channel, &data, &seconds, &total, &done, &filter), S_OK);
    SysFreeString(name);
    SysFreeString(password);

    const std::vector<TraceRecord> records = CloseAndReadTrace();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(Parameters(records[0].text), (std::vector<std::string>{"Count:In", "Size:In", "Rate:In", "On:In",
                                                                     "Name:In", "Sink:In", "Filter:In"}));
    // An enumeration is traced as its number: TestFilterSecond appears as Int32 1001. Double and
    // Boolean are matched by type alone, leaving the format of their values open.
    for (const char* value : {"Value=\"1099511627776\" DataType=\"Int64\"", "Value=\"1001\" DataType=\"Int32\"",
                              "DataType=\"Double\"", "DataType=\"Boolean\"", "Value=\"n\" DataType=\"String\""})
        EXPECT_NE(records[0].text.find(value), std::string::npos) << value << "\n" << records[0].text;
    EXPECT_EQ(Parameters(records[1].text), (std::vector<std::string>{"User:In", "Password:In"}));
    EXPECT_EQ(records[1].text.find("secret"), std::string::npos) << records[1].text;
    EXPECT_NE(records[1].text.find("Value=\"(hidden)\""), std::string::npos) << records[1].text;
    EXPECT_EQ(Parameters(records[2].text),
              (std::vector<std::string>{"Timeout:In", "Actual:Out", "Channel:Out", "Data:Out", "Seconds:Out",
                                        "Total:Out", "Done:Out", "Filter:Out"}));
    // Out values are read when the call ends: what the body wrote.
    EXPECT_NE(records[2].text.find("Name=\"Actual\" Direction=\"Out\" Value=\"3\""), std::string::npos)
        << records[2].text;
}

TEST_F(MemberTableTest, SimulatedPropertiesAnswerFromEachObjectsStoreWithTheirDefaults)
{
    // The second driver is opened in simulation as well, but nothing is written to it; it later
    // shows that a value put on one object is not seen by the other.
    TableDriver* other = nullptr;
    const platform::com::ComPtr<IIviDriver> otherReference = MakeTableDriver(&other);
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    ASSERT_EQ(Init("Simulate=true", other), S_OK);

    // Defaults before any write; the bodies never run.
    VARIANT_BOOL enabled = VARIANT_FALSE;
    // Each variable starts at something other than the expected default, so an answer that was
    // never written would be noticed. Enabled is the property whose default is not zero or empty.
    EXPECT_EQ(device->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    BSTR text = nullptr;
    EXPECT_EQ(device->get_Filename(&text), S_OK);
    ASSERT_NE(text, nullptr); // empty, not null
    EXPECT_EQ(SysStringLen(text), 0u);
    SysFreeString(text);
    LONG count = 5;
    EXPECT_EQ(device->get_FileCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    LONGLONG records = 5;
    EXPECT_EQ(device->get_NumSavedRecords(&records), S_OK); // a 64-bit store row
    EXPECT_EQ(records, 0);
    text = nullptr;
    EXPECT_EQ(device->get_Info(&text), S_OK);
    ASSERT_NE(text, nullptr);
    SysFreeString(text);
    TestFilterEnum filter = TestFilterSecond;
    EXPECT_EQ(sampling->get_FilterType(&filter), S_OK);
    EXPECT_EQ(filter, TestFilterFirst); // the enumeration's first member
    double delay = 1;
    EXPECT_EQ(sampling->get_GroupDelay(&delay), S_OK);
    EXPECT_EQ(delay, 0.0);
    EXPECT_TRUE(driver->visits.empty());

    // Values written are kept unchecked, per object.
    EXPECT_EQ(device->put_FileCount(-40), S_OK);
    EXPECT_EQ(sampling->put_FilterType(static_cast<TestFilterEnum>(7)), S_OK);
    BSTR written = platform::BstrFromUtf8("a.h5");
    EXPECT_EQ(device->put_Filename(written), S_OK);
    // Freed before the value is read back, so the store must have made its own copy of the string.
    SysFreeString(written);
    EXPECT_EQ(device->get_FileCount(&count), S_OK);
    EXPECT_EQ(count, -40);
    EXPECT_EQ(sampling->get_FilterType(&filter), S_OK);
    EXPECT_EQ(filter, 7);
    EXPECT_EQ(device->get_Filename(&text), S_OK);
    EXPECT_EQ(platform::Utf8FromBstr(text), "a.h5");
    SysFreeString(text);
    tabletest::IHalqDsaDevice* otherDevice = other;
    EXPECT_EQ(otherDevice->get_FileCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(driver->visits.empty());
    EXPECT_TRUE(other->visits.empty());
    EXPECT_EQ(other->Close(), S_OK);
    EXPECT_EQ(driver->Close(), S_OK);

    // Outside simulation the bodies answer.
    ASSERT_EQ(Init(""), S_OK);
    // 7 is the body's own answer. The -40 stored during simulation is not consulted once the
    // session runs without it.
    EXPECT_EQ(device->get_FileCount(&count), S_OK);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(device->get_NumSavedRecords(&records), S_OK);
    EXPECT_EQ(records, LONGLONG{1} << 40);
    EXPECT_EQ(sampling->get_FilterType(&filter), S_OK);
    EXPECT_EQ(filter, TestFilterSecond);
    ASSERT_EQ(driver->visits.size(), 3u);
    EXPECT_EQ(driver->visits[0].body, "get_FileCount");
}

TEST_F(MemberTableTest, CellsReplaceTheBodyAndADelegateRunsItsOwnEntryNested)
{
    // SHARED with NOCHECK: the stub runs before Initialize.
    EXPECT_EQ(device->Abort(), S_OK);
    ASSERT_EQ(driver->visits.size(), 1u);
    EXPECT_EQ(driver->visits[0].body, "AbortStub");
    EXPECT_EQ(driver->visits[0].context, "Abort");
    // A navigation getter answers before Initialize.
    tabletest::IHalqDsaChannelSampling* navigated = nullptr;
    EXPECT_EQ(device->get_Sampling(&navigated), S_OK);
    EXPECT_EQ(navigated, sampling);
    // The getter hands out the object's own interface with a reference added, which the caller
    // gives back here.
    navigated->Release();

    ASSERT_EQ(InitTraced(), S_OK);
    driver->visits.clear();
    LONG count = 0;
    EXPECT_EQ(device->get_Count(&count), S_OK);
    EXPECT_EQ(count, 11);
    TestFilterEnum filter = TestFilterFirst;
    // The outer entry has no body of its own. It goes through the complete wrapper of
    // get_FilterType, with its own context and trace record, so the list of visits holds
    // get_FilterType and not get_Filter.
    EXPECT_EQ(device->get_Filter(&filter), S_OK);
    EXPECT_EQ(filter, TestFilterSecond);
    ASSERT_EQ(driver->visits.size(), 2u);
    EXPECT_EQ(driver->visits[0].body, "CountBody");
    EXPECT_EQ(driver->visits[0].context, "get_Count");
    EXPECT_EQ(driver->visits[1].body, "get_FilterType");
    EXPECT_EQ(driver->visits[1].context, "get_FilterType"); // the nested entry's context

    const std::vector<TraceRecord> records = CloseAndReadTrace();
    // get_Count, get_Filter and Close. The delegate's inner record is indented further and so is
    // not counted on its own.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "get_Count");
    EXPECT_EQ(records[1].name, "get_Filter");
    // The delegate's record sits inside the outer one.
    EXPECT_NE(records[1].text.find("\t\t<Method Name=\"get_FilterType\" Interface=\"IHalqDsaChannelSampling\""),
              std::string::npos)
        << records[1].text;
}

TEST_F(MemberTableTest, SameNamedMembersOfTwoInterfacesAndOfCDriverStaySeparate)
{
    // Simulation is on, yet the two get_Count members have no store row, so their bodies still
    // answer: 4 for the sampling interface and 11 from CountBody for the device.
    ASSERT_EQ(InitTraced("Simulate=true"), S_OK);
    LONG count = 0;
    EXPECT_EQ(sampling->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(device->get_Count(&count), S_OK);
    EXPECT_EQ(count, 11);
    // CDriver's own get_Simulate still answers the session's flag; the interface's is its body.
    VARIANT_BOOL simulate = VARIANT_FALSE;
    EXPECT_EQ(static_cast<CDriver*>(driver)->get_Simulate(&simulate), S_OK);
    EXPECT_EQ(simulate, VARIANT_TRUE);
    EXPECT_EQ(sampling->get_Simulate(&simulate), S_OK);
    EXPECT_EQ(simulate, VARIANT_FALSE);
    // Of the four calls only three leave a visit: CDriver's get_Simulate is not one of the table
    // bodies. It leaves no outer trace record either, so the four records below are the three
    // wrapped calls and Close.
    ASSERT_EQ(driver->visits.size(), 3u);
    EXPECT_EQ(driver->visits[0].body, "IHalqDsaChannelSampling_get_Count");
    EXPECT_EQ(driver->visits[1].body, "CountBody");
    EXPECT_EQ(driver->visits[2].body, "get_Simulate");

    const std::vector<TraceRecord> records = CloseAndReadTrace();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_NE(records[0].text.find("Name=\"get_Count\" Interface=\"IHalqDsaChannelSampling\""), std::string::npos);
    EXPECT_NE(records[1].text.find("Name=\"get_Count\" Interface=\"IHalqDsaDevice\""), std::string::npos);
    EXPECT_NE(records[2].text.find("Name=\"get_Simulate\" Interface=\"IHalqDsaChannelSampling\""), std::string::npos);
}

TEST_F(MemberTableTest, ADelegateToASimulatedPropertyAnswersFromTheStore)
{
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    // 1003 reaches the store under IHalqDsaChannelSampling.FilterType. get_Filter has no store row
    // itself, but its delegate enters get_FilterType, which finds the value there.
    EXPECT_EQ(sampling->put_FilterType(static_cast<TestFilterEnum>(1003)), S_OK);
    TestFilterEnum filter = TestFilterFirst;
    EXPECT_EQ(device->get_Filter(&filter), S_OK);
    EXPECT_EQ(filter, 1003);
    EXPECT_TRUE(driver->visits.empty());
    // Not connected: the outer entry refuses before the delegate is reached.
    EXPECT_EQ(driver->Close(), S_OK);
    // The refusal comes before val is cleared, so filter keeps the 1003 of the earlier call.
    EXPECT_EQ(device->get_Filter(&filter), kNotConnected);
    TakeErrorInfo();
    EXPECT_EQ(filter, 1003);
}

} // namespace

// ---- IVI tables: a layer holding its base's rows, and IIviDriver expanded in the class ----------

namespace tabletest {

// One row per member: M receives the name, the typed parameter list and the bare argument names.
// The macros below that take IHalqDsa build its declaration, wrappers, bodies and descriptors from
// this one list.
#define HALQ_DSA_IHalqDsa(M) M(GetLib, (LONGLONG* val), (val))
// IHalqDsa derives from IIviDriver, so a class with both has two copies of that base. The cell
// lists that follow must stand before the wrapper macros, which expand them. NOCHECK marks members
// that answer without a session; Initialize needs it, as no session could otherwise be opened.
HALQ_DSA_INTERFACE(IHalqDsa, IIviDriver)
#define HALQ_CELLS_IHalqDsa(C)
#define HALQ_CELLS_IIviDriver(C) C(Initialize, NOCHECK) C(get_Initialized, NOCHECK)
#define HALQ_CELLS_IIviComponentIdentity(C) C(get_Vendor, NOCHECK)
#define HALQ_CELLS_IIviDriverIdentity(C) C(get_Identifier, NOCHECK)

HALQ_WRAPPERS(IHalqDsa)
HALQ_IVI_WRAPPERS_WITH_BASE(IIviDriverIdentity, IIviComponentIdentity)
HALQ_WRAPPER_BODIES(IHalqDsa)
HALQ_IVI_WRAPPER_BODIES_WITH_BASE(IIviDriverIdentity, IIviComponentIdentity)
HALQ_DESCRIPTORS(IHalqDsa)
HALQ_IVI_DESCRIPTORS(IIviDriver)

} // namespace tabletest

// TestDriver's hand-written IIviDriver entries give way to generated ones that override both of the
// object's IIviDriver copies (its own and IHalqDsa's); their bodies call CDriver's qualified.
class IviTableDriver : public TestDriver,
                       public tabletest::Wrappers_IHalqDsa<IviTableDriver>,
                       public tabletest::Wrappers_IIviDriverIdentity<IviTableDriver> {
public:
    // IIviComponentIdentity is an alias because its rows are served through the derived
    // IIviDriverIdentity, whose pointer serves for its base too. The map is static since the
    // returned span only refers to it.
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap()
    {
        using platform::com::ComEntry;
        static const platform::com::ComInterfaceEntry map[] = {
            ComEntry<IviTableDriver, tabletest::IHalqDsa>(),
            ComEntry<IviTableDriver, IIviDriverIdentity>(),
            platform::com::ComAlias<IviTableDriver, IIviDriverIdentity>(IIviComponentIdentity::kIid),
        };
        return map;
    }

    // These wrappers run the frame's steps and then call the IIviDriver_ functions below, matched
    // by name. HALQ_WRAPPER_BODIES_IN_CLASS after the class supplies their definitions.
    HALQ_WRAPPERS_IN_CLASS(IviTableDriver, IIviDriver)

    HRESULT IIviDriver_get_DriverOperation(IIviDriverOperation** val) { return TestDriver::get_DriverOperation(val); }
    HRESULT IIviDriver_get_Identity(IIviDriverIdentity** val)
    {
        *val = this;
        // The caller owns the returned reference and releases it. The cast says which base's
        // AddRef is meant, as the class inherits several.
        static_cast<IIviDriverIdentity*>(this)->AddRef();
        return S_OK;
    }
    HRESULT IIviDriver_get_Utility(IIviDriverUtility** val) { return TestDriver::get_Utility(val); }
    HRESULT IIviDriver_Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString)
    {
        // The qualified name calls CDriver's code directly. A plain Initialize would dispatch to
        // the generated wrapper, which calls this body, and the two would go round without end.
        // The same holds for the other bodies that forward.
        return CDriver::Initialize(ResourceName, IdQuery, Reset, OptionString);
    }
    HRESULT IIviDriver_get_Initialized(VARIANT_BOOL* val) { return CDriver::get_Initialized(val); }
    HRESULT IIviDriver_Close() { return CDriver::Close(); }
    HRESULT IHalqDsa_GetLib(LONGLONG* val)
    {
        *val = 42;
        return S_OK;
    }
// For the identity getters that return a string. The Interface argument forms the body's name, so
// the three inherited ones keep the IIviComponentIdentity prefix. The two version getters take a
// LONG and are written out below.
#define HALQ_TEST_IDENTITY_BODY(Interface, member) \
    HRESULT Interface##_##member(BSTR* val) { return CDriver::member(val); }
    HALQ_TEST_IDENTITY_BODY(IIviComponentIdentity, get_Description)
    HALQ_TEST_IDENTITY_BODY(IIviComponentIdentity, get_Revision)
    HALQ_TEST_IDENTITY_BODY(IIviComponentIdentity, get_Vendor)
    HALQ_TEST_IDENTITY_BODY(IIviDriverIdentity, get_InstrumentManufacturer)
    HALQ_TEST_IDENTITY_BODY(IIviDriverIdentity, get_InstrumentModel)
    HALQ_TEST_IDENTITY_BODY(IIviDriverIdentity, get_InstrumentFirmwareRevision)
    HALQ_TEST_IDENTITY_BODY(IIviDriverIdentity, get_Identifier)
    HALQ_TEST_IDENTITY_BODY(IIviDriverIdentity, get_SupportedInstrumentModels)
    HALQ_TEST_IDENTITY_BODY(IIviDriverIdentity, get_GroupCapabilities)
#undef HALQ_TEST_IDENTITY_BODY
    HRESULT IIviDriverIdentity_get_SpecificationMajorVersion(LONG* val) { return CDriver::get_SpecificationMajorVersion(val); }
    HRESULT IIviDriverIdentity_get_SpecificationMinorVersion(LONG* val) { return CDriver::get_SpecificationMinorVersion(val); }
};

HALQ_WRAPPER_BODIES_IN_CLASS(IviTableDriver, IIviDriver)

namespace {

TEST(MemberTableDescriptors, TheRootCountsItsIdsFromTheSecondLevelAndIviTablesCarryNone)
{
    ASSERT_EQ(std::size(tabletest::kIHalqDsaMembers), 1u);
    EXPECT_EQ(tabletest::kIHalqDsaMembers[0].dispid, 0x60020000);
    EXPECT_TRUE(tabletest::kIHalqDsaMembers[0].checksConnection);
    ASSERT_EQ(std::size(tabletest::kIIviDriverMembers), 6u);
    const bool checks[] = {false, false, false, false, false, true}; // navigation x3, two NOCHECK, Close
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(tabletest::kIIviDriverMembers[i].member);
        EXPECT_EQ(tabletest::kIIviDriverMembers[i].dispid, 0);
        EXPECT_EQ(tabletest::kIIviDriverMembers[i].checksConnection, checks[i]);
    }
    // Row 3 is Initialize: a BSTR resource name comes first, and the option string is its fourth
    // parameter.
    EXPECT_EQ(tabletest::kIIviDriverMembers[3].parameters[0].kind, ParameterKind::InString);
    EXPECT_EQ(tabletest::kIIviDriverMembers[3].parameters[3].name, "OptionString");
}

TEST(IviMemberTables, OneSetOfIIviDriverWrappersServesEveryCopyAndBaseRowsKeepTheirInterface)
{
    platform::testing::TempDirectory dir;
    platform::ivi::SetProcessConfigStoreLocation(dir.file("no-store.json"));
    platform::com::ComObject<IviTableDriver>* object = nullptr;
    ASSERT_EQ(platform::com::ComObject<IviTableDriver>::CreateInstance(&object), S_OK);
    // root keeps the object alive for the whole test; own and rootsCopy below are plain pointers
    // into it.
    const platform::com::ComPtr<tabletest::IHalqDsa> root(static_cast<tabletest::IHalqDsa*>(object));
    // A direct cast from object to IIviDriver would be ambiguous, since the class holds that base
    // twice. Each cast goes through one of the two paths, and the check on the addresses makes
    // sure the loop below does not test one copy two times.
    IIviDriver* own = static_cast<TestDriver*>(object);
    IIviDriver* rootsCopy = static_cast<tabletest::IHalqDsa*>(object);
    ASSERT_NE(static_cast<void*>(own), static_cast<void*>(rootsCopy));

    // Before Initialize: GetLib and Close refuse, Initialized answers (NOCHECK), through either copy.
    LONGLONG lib = 1;
    EXPECT_EQ(root->GetLib(&lib), kNotConnected);
    // The interface id in the error information tells which interface's row refused the call:
    // IHalqDsa for GetLib, IIviDriver for Close, whichever copy it came through.
    EXPECT_EQ(TakeErrorInfo().iid, tabletest::IHalqDsa::kIid);
    for (IIviDriver* driver : {own, rootsCopy}) {
        EXPECT_EQ(driver->Close(), kNotConnected);
        EXPECT_EQ(TakeErrorInfo().iid, IIviDriver::kIid);
        VARIANT_BOOL initialized = VARIANT_TRUE;
        EXPECT_EQ(driver->get_Initialized(&initialized), S_OK);
        EXPECT_EQ(initialized, VARIANT_FALSE);
    }
    // IIviComponentIdentity's rows report under their own interface.
    IIviDriverIdentity* identity = nullptr;
    ASSERT_EQ(rootsCopy->get_Identity(&identity), S_OK); // navigation: no check
    BSTR text = nullptr;
    // Called through an IIviDriverIdentity pointer, yet refused in the name of the base that
    // declares the row. get_Vendor, from the same base, answers because its cell is NOCHECK.
    EXPECT_EQ(identity->get_Description(&text), kNotConnected);
    EXPECT_EQ(TakeErrorInfo().iid, IIviComponentIdentity::kIid);
    EXPECT_EQ(identity->get_Vendor(&text), S_OK);
    EXPECT_EQ(platform::Utf8FromBstr(text), "PYX Instruments Corporation");
    SysFreeString(text);

    const std::string trace = dir.file("ivi");
    BSTR name = platform::BstrFromUtf8("TCPIP::a::INSTR");
    BSTR options = platform::BstrFromUtf8("Simulate=true, DriverSetup=Trace=true, TraceName=" + trace);
    // The session is opened through one copy and closed through the other, which works because
    // both lead to the same driver.
    EXPECT_EQ(rootsCopy->Initialize(name, VARIANT_FALSE, VARIANT_FALSE, options), S_OK);
    SysFreeString(name);
    SysFreeString(options);
    EXPECT_EQ(root->GetLib(&lib), S_OK);
    EXPECT_EQ(lib, 42);
    EXPECT_EQ(identity->get_Revision(&text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(own->Close(), S_OK);
    identity->Release();

    const std::vector<TraceRecord> records = OuterRecords(platform::testing::ReadWholeFile(trace + ".xml"));
    // Initialize leaves no record, and the calls before it had no trace to write to, so GetLib,
    // get_Revision and Close remain.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NE(records[0].text.find("Name=\"GetLib\" Interface=\"IHalqDsa\""), std::string::npos) << records[0].text;
    EXPECT_NE(records[1].text.find("Name=\"get_Revision\" Interface=\"IIviComponentIdentity\""), std::string::npos)
        << records[1].text;
    EXPECT_NE(records[2].text.find("Name=\"Close\" Interface=\"IIviDriver\""), std::string::npos) << records[2].text;
    platform::ivi::SetProcessConfigStoreLocation("");
}

} // namespace
