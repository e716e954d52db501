/*
 * Checks the XML trace file byte for byte by running calls on a real TestDriver, or by using a
 * CTraceSession alone. The fixture gives each test a temporary directory, a missing configuration
 * store and a clock whose readings are predictable, so start times, timestamps and durations can
 * be written into the expected text. The usual path is Init, which opens the trace through the
 * option string, then some calls, then Close, which writes its own record and ends the root
 * element; only then is the file read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "COM/framework/MethodTrace.h"
#include "COM/tests/ErrorInfoReader.h"
#include "COM/tests/TestDriver.h"
#include "platform/Text.h"
#include "platform/ivi/ConfigStore.h"
#include "platform/win/Paths.h"
#include "platform/tests/TempDirectory.h"

namespace {

using platform::testing::ReadWholeFile;

// A clock for golden files: the calendar stands at 1e9 s (or what a test sets), the local time at
// 10:30:05.123, the counter advances 1000 ns per reading, and every thread is thread 42.
std::atomic<int64_t> gCalendar{1000000000};
// Atomic, because the clock's functions can be called from more than one thread.
std::atomic<int64_t> gCounter{0};
int64_t Calendar() { return gCalendar.load(); }
// The third number, 4, is the weekday, a Thursday, so the date is 21 February 2019. The trace
// writes the time without padding, as 10:30:5:123.
platform::win::LocalTime Local() { return {2019, 2, 4, 21, 10, 30, 5, 123}; }
// The addition returns the new value, so the first reading after a reset is 1000. A plain record
// takes one reading at its start and one at its end; at a frequency of 1e9 the difference of 1000
// is 1.000000e-06 seconds.
int64_t Counter() { return gCounter += 1000; }
int64_t Frequency() { return 1000000000; }
uint32_t Thread() { return 42; }
constexpr TraceClock kGoldenClock{&Calendar, &Local, &Counter, &Frequency, &Thread};

class TraceFileTest : public platform::testing::PlatformFilesTest {
protected:
    void SetUp() override
    {
        PlatformFilesTest::SetUp();
        // The file is not created, so the options in a test do not depend on a store on the
        // machine that runs it.
        platform::ivi::SetProcessConfigStoreLocation(dir_.file("no-store.json"));
        // The clock's variables outlive a test, so they are set back here; otherwise timestamps
        // would depend on which tests ran before.
        gCalendar = 1000000000;
        gCounter = 0;
        driver = MakeTestDriver();
        // Has to come before Initialize, which opens the trace file and starts using the clock.
        driver->GetTraceSession()->SetClock(&kGoldenClock);
    }
    // The store location belongs to the process, so it is set again here and does not go on
    // pointing into this test's directory.
    void TearDown() override { platform::ivi::SetProcessConfigStoreLocation(""); }

    HRESULT Init(const std::string& setup)
    {
        BSTR name = platform::BstrFromUtf8("TCPIP::a::INSTR");
        // DriverSetup comes last so that further trace options can be appended to it. This is why
        // the setup argument starts with a comma: ", TraceArray=true" follows directly after the
        // trace name.
        BSTR options = platform::BstrFromUtf8("Simulate=true, DriverSetup=Trace=true, TraceName=" + trace + setup);
        const HRESULT result = driver->Initialize(name, VARIANT_FALSE, VARIANT_FALSE, options);
        SysFreeString(name);
        SysFreeString(options);
        return result;
    }
    // The trace name has no extension, and the session adds .xml.
    std::string File() { return ReadWholeFile(trace + ".xml"); }

    // dir_ belongs to the base class and is constructed first, so this initializer can use it.
    std::string trace = dir_.file("trace");
    HeldDriver driver;
};

constexpr const char* kHeader = "<?xml version=\"1.0\"?>\r\n<TraceRecords>\r\n";
// Close is the last call in the tests that use this, so its record is followed by the end tag of
// the root. The %d takes the counter value at the start of Close.
constexpr const char* kCloseRecord =
    "\t<Method Name=\"Close\" Interface=\"IIviDriver\" StartTime=\"10:30:5:123\" Thread=\"42\" Timestamp=\"%d\">\r\n"
    "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
    "\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n"
    "\t</Method>\r\n"
    "</TraceRecords>\r\n";

std::string CloseRecord(int timestamp) { return platform::FormatC(kCloseRecord, timestamp); }

TEST_F(TraceFileTest, GetterRecordThenCloseLast)
{
    ASSERT_EQ(Init(""), S_OK);
    LONG count = 0;
    ASSERT_EQ(driver->get_ArmCount(&count), S_OK);
    ASSERT_EQ(driver->Close(), S_OK);
    // The getter takes readings 1000 and 2000, so Close starts at 3000. The first timestamp of
    // 1000 also shows that Initialize took no reading from the counter.
    const std::string expected =
        std::string(kHeader) +
        "\t<Method Name=\"get_ArmCount\" Interface=\"IHalqDsaArm\" StartTime=\"10:30:5:123\" Thread=\"42\" "
        "Timestamp=\"1000\">\r\n"
        "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"5\" DataType=\"Int32\"/>\r\n"
        "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
        "\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n"
        "\t</Method>\r\n" +
        CloseRecord(3000);
    // Initialize is absent: its record was built before the file opened.
    EXPECT_EQ(File(), expected);
    // A later call writes nothing: the file is closed.
    driver->get_ArmCount(&count);
    EXPECT_EQ(File(), expected);
}

TEST_F(TraceFileTest, NestedRecordArraysAndInterfaces)
{
    // The limit of 3 is far below the 100 elements, so three Element lines are expected while
    // DimSizes still reports 100.
    ASSERT_EQ(Init(", TraceArray=true, TraceArraySizeMax=3"), S_OK);
    SAFEARRAY* values = SafeArrayCreateVector(VT_R8, 0, 100);
    for (LONG i = 0; i < 100; ++i) {
        // A half is exact in binary, so the values print as 0.5, 1.5 and so on without rounding
        // digits.
        const double value = i + 0.5;
        SafeArrayPutElement(values, &i, &value);
    }
    driver->onConfigure = [&] {
        LONG count = 0;
        return driver->get_ArmCount(&count);
    };
    // Each kind of character needs its own treatment: markup characters become named entities,
    // tab, CR and LF become numeric references that an XML reader will not normalise away, and
    // \x01, which XML 1.0 does not allow, becomes a question mark.
    BSTR name = platform::BstrFromUtf8("a&b<\"c\">\t\r\n\x01");
    ASSERT_EQ(driver->Configure(name, &values, static_cast<IIviDriver*>(driver.driver)), S_OK);
    // The argument is a valid pointer to a null array, which is traced as NumDims="0" with no
    // type.
    SAFEARRAY* none = nullptr;
    driver->onConfigure = nullptr;
    ASSERT_EQ(driver->Configure(name, &none, nullptr), S_OK);
    SysFreeString(name);
    SafeArrayDestroy(values);
    ASSERT_EQ(driver->Close(), S_OK);

    // Used twice in the expected text, because an in-out array is written on entry and again on
    // exit, after the nested record.
    const std::string array = "\t\t<Parameter Name=\"Values\" Direction=\"InOut\" NumDims=\"1\" DimSizes=\"100\" "
                              "DataType=\"Double[]\">\r\n"
                              "\t\t\t<Element Value=\"0.5\" DataType=\"Double\"/>\r\n"
                              "\t\t\t<Element Value=\"1.5\" DataType=\"Double\"/>\r\n"
                              "\t\t\t<Element Value=\"2.5\" DataType=\"Double\"/>\r\n"
                              "\t\t</Parameter>\r\n";
    const std::string nameParameter = "\t\t<Parameter Name=\"Name\" Direction=\"In\" "
                                      "Value=\"a&amp;b&lt;&quot;c&quot;&gt;&#9;&#13;&#10;?\" DataType=\"String\"/>\r\n";
    // The outer call starts at 1000, the nested one takes 2000 and 3000, and the outer ends at
    // 4000, hence its 3.000000e-06. The second Configure has no nested call and takes 5000 and
    // 6000, so Close starts at 7000.
    const std::string expected =
        std::string(kHeader) +
        "\t<Method Name=\"Configure\" Interface=\"IHalqDsaArm\" StartTime=\"10:30:5:123\" Thread=\"42\" "
        "Timestamp=\"1000\">\r\n" +
        nameParameter + array +
        "\t\t<Parameter Name=\"Sink\" Direction=\"In\" Value=\"(interface)\" DataType=\"IUnknown\"/>\r\n"
        "\t\t<Method Name=\"get_ArmCount\" Interface=\"IHalqDsaArm\" StartTime=\"10:30:5:123\" Thread=\"42\" "
        "Timestamp=\"2000\">\r\n"
        "\t\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"5\" DataType=\"Int32\"/>\r\n"
        "\t\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
        "\t\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n"
        "\t\t</Method>\r\n" +
        array +
        "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
        "\t\t<Execution ExecutionTime=\"3.000000e-06\"/>\r\n"
        "\t</Method>\r\n"
        "\t<Method Name=\"Configure\" Interface=\"IHalqDsaArm\" StartTime=\"10:30:5:123\" Thread=\"42\" "
        "Timestamp=\"5000\">\r\n" +
        nameParameter +
        "\t\t<Parameter Name=\"Values\" Direction=\"InOut\" NumDims=\"0\"/>\r\n"
        "\t\t<Parameter Name=\"Sink\" Direction=\"In\" Value=\"(interface)\" DataType=\"IUnknown\"/>\r\n"
        "\t\t<Parameter Name=\"Values\" Direction=\"InOut\" NumDims=\"0\"/>\r\n"
        "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
        "\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n"
        "\t</Method>\r\n" +
        CloseRecord(7000);
    EXPECT_EQ(File(), expected);
}

// A 100-element array under the array options: off by default, the default limit of 10 elements,
// and a limit above the array's size.
TEST_F(TraceFileTest, ArrayElementsStopAtTheLimit)
{
    struct Row {
        const char* setup;
        int elements;
    };
    const Row rows[] = {{"", 0}, {", TraceArray=true", 10}, {", TraceArray=true, TraceArraySizeMax=200", 100}};
    SAFEARRAY* values = SafeArrayCreateVector(VT_R8, 0, 100);
    for (LONG i = 0; i < 100; ++i) {
        const double value = i + 0.5;
        SafeArrayPutElement(values, &i, &value);
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " '" + row.setup + "'");
        // The same driver is initialized again for each row and writes to the same path. With the
        // counter back at 0, each file starts at timestamp 1000, and comparing the whole file
        // shows that the earlier content is gone.
        gCounter = 0;
        ASSERT_EQ(Init(row.setup), S_OK);
        // A null name is traced as an empty value, and a null sink still as "(interface)".
        ASSERT_EQ(driver->Configure(nullptr, &values, nullptr), S_OK);
        ASSERT_EQ(driver->Close(), S_OK);
        std::string array = "\t\t<Parameter Name=\"Values\" Direction=\"InOut\" NumDims=\"1\" DimSizes=\"100\" "
                            "DataType=\"Double[]\"";
        // Without elements the Parameter tag closes itself; with them it stays open and needs the
        // end tag added below.
        array += row.elements == 0 ? "/>\r\n" : ">\r\n";
        for (int e = 0; e < row.elements; ++e)
            array += platform::FormatC("\t\t\t<Element Value=\"%d.5\" DataType=\"Double\"/>\r\n", e);
        if (row.elements != 0)
            array += "\t\t</Parameter>\r\n";
        const std::string expected =
            std::string(kHeader) +
            "\t<Method Name=\"Configure\" Interface=\"IHalqDsaArm\" StartTime=\"10:30:5:123\" Thread=\"42\" "
            "Timestamp=\"1000\">\r\n"
            "\t\t<Parameter Name=\"Name\" Direction=\"In\" Value=\"\" DataType=\"String\"/>\r\n" +
            array + "\t\t<Parameter Name=\"Sink\" Direction=\"In\" Value=\"(interface)\" DataType=\"IUnknown\"/>\r\n" +
            array +
            "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
            "\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n"
            "\t</Method>\r\n" +
            CloseRecord(3000);
        EXPECT_EQ(File(), expected);
    }
    SafeArrayDestroy(values);
}

TEST_F(TraceFileTest, FailedCallKeepsItsMessageAndSecretsStayHidden)
{
    ASSERT_EQ(Init(""), S_OK);
    // The hexadecimal literal does not fit a signed 32-bit integer and is unsigned, so it needs
    // the cast to compare with an HRESULT.
    EXPECT_EQ(driver->put_ArmCount(-1), static_cast<HRESULT>(0x80047010));
    // Reads the error object that the failed call left on the thread; the same sentence has to
    // appear as the Message in the file.
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '-1' for method 'put_ArmCount', parameter 'val'.");
    BSTR password = platform::BstrFromUtf8("s3cret");
    EXPECT_EQ(driver->Login(password), S_OK);
    SysFreeString(password);
    ASSERT_EQ(driver->Close(), S_OK);
    const std::string text = File();
    EXPECT_NE(text.find("<HRESULT Value=\"0x80047010\" Message=\"HalqDsa: Invalid value '-1' for method "
                        "'put_ArmCount', parameter 'val'.\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Parameter Name=\"Password\" Direction=\"In\" Value=\"(hidden)\" DataType=\"String\"/>"),
              std::string::npos);
    // Searches the whole text, so the password must not turn up in any other record or attribute
    // either.
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
}

TEST_F(TraceFileTest, ValuesOfEveryKind)
{
    struct Row {
        VARTYPE vt;
        // Stored through llVal and read back through the narrower member that vt selects. The same
        // bits 0xFF are -1 as VT_I1 and 255 as VT_UI1, which shows whether the sign is respected;
        // 0xFFFF as VT_BOOL is VARIANT_TRUE.
        LONGLONG bits;
        const char* value;
        const char* type;
    };
    const Row rows[] = {
        {VT_I1, 0xFF, "-1", "Char"},
        {VT_UI1, 0xFF, "255", "Byte"},
        {VT_I2, 0xFFFF, "-1", "Int16"},
        {VT_UI2, 0xFFFF, "65535", "UInt16"},
        {VT_I4, 0xFFFFFFFF, "-1", "Int32"},
        {VT_UI4, 0xFFFFFFFF, "4294967295", "UInt32"},
        {VT_I8, 5000000000LL, "5000000000", "Int64"},
        {VT_UI8, -1, "18446744073709551615", "UInt64"},
        {VT_BOOL, 0xFFFF, "true", "Boolean"},
        {VT_EMPTY, 0, "(empty)", "(unknown)"},
        {VT_NULL, 0, "(null)", "(unknown)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        VARIANT v;
        VariantInit(&v);
        v.vt = row.vt;
        v.llVal = row.bits;
        EXPECT_EQ(TraceValueText(v), row.value);
        EXPECT_EQ(TraceTypeName(row.vt, false), row.type);
    }
    EXPECT_EQ(TraceTypeName(VT_I4, true), "Int32[]");
    // The brackets are added to known types only; an unknown one keeps its plain text even for an
    // array.
    EXPECT_EQ(TraceTypeName(VT_EMPTY, true), "(unknown)");
    LONGLONG big = 1LL << 40;
    VARIANT ref;
    VariantInit(&ref);
    // By reference, the VARIANT holds a pointer, so the text must come from the variable behind
    // it. 2 to the power 40 would print as 0 if only its low 32 bits were read.
    ref.vt = VT_I8 | VT_BYREF;
    ref.pllVal = &big;
    EXPECT_EQ(TraceValueText(ref), "1099511627776");
}

TEST_F(TraceFileTest, SizeLimitPausesAndACheckIntervalOfAnHourStillChecks)
{
    // An interval of 60 minutes: the first record's check (a whole epoch since the last) pauses.
    ASSERT_EQ(Init(", TraceSizeMax=100, TraceSaveInterval=60"), S_OK);
    LONG count = 0;
    driver->get_ArmCount(&count);
    // The header and one record are already longer than 100 characters, so the session pauses once
    // the first record is written. The second getter and Close then add nothing.
    EXPECT_EQ(driver->GetTraceSession()->state(), CTraceSession::State::Paused);
    driver->get_ArmCount(&count);
    ASSERT_EQ(driver->Close(), S_OK);
    const std::string text = File();
    size_t records = 0;
    for (size_t at = text.find("<Method "); at != std::string::npos; at = text.find("<Method ", at + 1))
        ++records;
    EXPECT_EQ(records, 1u);
    // 17 is the length of the end tag, 15 characters, plus CR and LF. A paused session still
    // closes its root element, so the file stays valid XML.
    EXPECT_EQ(text.substr(text.size() - 17), "</TraceRecords>\r\n");
    EXPECT_EQ(driver->GetTraceSession()->state(), CTraceSession::State::Stopped);
}

TEST_F(TraceFileTest, AnEmptySessionIsAnEmptyRoot)
{
    CTraceSession session;
    session.SetClock(&kGoldenClock);
    session.trace = true;
    session.traceName = trace;
    ASSERT_EQ(session.StartTrace("HalqDsa"), S_OK);
    EXPECT_EQ(session.OpenTraceFile(), E_UNEXPECTED); // already running
    session.CloseTraceFile();
    // With no record written, the root is a single self-closing tag and not a start and an end
    // tag.
    EXPECT_EQ(File(), "<?xml version=\"1.0\"?>\r\n<TraceRecords/>\r\n");
}

TEST_F(TraceFileTest, FileNamesAndRefusedFiles)
{
    std::string cwd;
    ASSERT_EQ(platform::win::CurrentDirectory(&cwd), S_OK);
    // Some rows have relative names, which resolve against the current directory. That directory
    // is shared by the process, so it is saved first and restored after the loop.
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    struct Row {
        std::string traceName;
        std::string created; // relative to the test directory
    };
    // A name without an extension gets .xml, and an existing extension is kept, whatever its case.
    // The dot in sub.d is part of a folder and does not count as one. An empty name is replaced by
    // one made from the StartTrace argument and the clock's local date and time.
    const Row rows[] = {{"run1", "run1.xml"},
                        {"run2.XML", "run2.XML"},
                        {dir_.file("log.txt"), "log.txt"},
                        {"", "HalqDsa_2019-02-21_10-30-05.xml"},
                        {"sub.d/run3", "sub.d/run3.xml"}};
    ::mkdir(dir_.file("sub.d").c_str(), 0755);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.traceName);
        CTraceSession session;
        session.SetClock(&kGoldenClock);
        session.trace = true;
        session.traceName = row.traceName;
        ASSERT_EQ(session.StartTrace("HalqDsa"), S_OK);
        // path() is absolute even where the name given was relative.
        EXPECT_EQ(session.path(), dir_.file(row.created));
        session.CloseTraceFile();
        struct stat info {};
        ASSERT_EQ(::stat(dir_.file(row.created).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
    }
    ASSERT_EQ(::chdir(cwd.c_str()), 0);

    // A symbolic link and a FIFO are refused; neither target changes.
    dir_.write("target.xml", "keep");
    ASSERT_EQ(::symlink(dir_.file("target.xml").c_str(), dir_.file("link.xml").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir_.file("fifo.xml").c_str(), 0644), 0);
    // The names lack the extension, so the session itself arrives at link.xml and fifo.xml. A
    // plain blocking open of a FIFO for writing would wait for a reader, so the refusal must also
    // come without hanging.
    for (const char* name : {"link", "fifo"}) {
        SCOPED_TRACE(name);
        CTraceSession session;
        session.trace = true;
        session.traceName = dir_.file(name);
        EXPECT_TRUE(FAILED(session.StartTrace("HalqDsa")));
        // A failed start leaves the session stopped, as if it had not been tried.
        EXPECT_EQ(session.state(), CTraceSession::State::Stopped);
    }
    EXPECT_EQ(ReadWholeFile(dir_.file("target.xml")), "keep");
}

TEST_F(TraceFileTest, StylesheetFromTheIviRootAsAFileUrl)
{
    // The space in the folder name is there to force an escape in the URL.
    const std::string root = dir_.file("ivi root");
    // The session writes the stylesheet line only if the file exists, so one is put where the
    // lookup goes.
    dir_.write("ivi root/Components/PYX Instruments Corporation/trace.xslt", "<xsl/>");
    dir_.write("machine/registry.json",
               R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":)"
               R"({"type":"REG_SZ","data":")" +
                   root + R"("}}}})");
    CTraceSession session;
    session.trace = true;
    session.traceName = trace;
    ASSERT_EQ(session.StartTrace("HalqDsa"), S_OK);
    session.CloseTraceFile();
    std::string encodedRoot;
    // The space is the one character replaced here, by %20; the rest of the path is expected
    // unchanged.
    for (const char c : root)
        encodedRoot += c == ' ' ? std::string("%20") : std::string(1, c);
    EXPECT_EQ(File(), "<?xml version=\"1.0\"?>\r\n<?xml-stylesheet type=\"text/xsl\" href=\"file://" + encodedRoot +
                          "/Components/PYX%20Instruments%20Corporation/trace.xslt\"?>\r\n<TraceRecords/>\r\n");
    // The field keeps the plain file path; the escaped form appears only in the written line.
    EXPECT_EQ(session.traceTransform, root + "/Components/PYX Instruments Corporation/trace.xslt");

    // Without the company folder the fallback folder is used; a missing file writes no line.
    CTraceSession fallback;
    fallback.trace = true;
    fallback.traceName = trace;
    // A bare name gets the .xslt extension and is placed in the chosen folder.
    fallback.traceTransform = "custom";
    ::unlink((root + "/Components/PYX Instruments Corporation/trace.xslt").c_str());
    ::rmdir((root + "/Components/PYX Instruments Corporation").c_str());
    ASSERT_EQ(fallback.StartTrace("HalqDsa"), S_OK);
    fallback.CloseTraceFile();
    // The resolved path is stored although no such file exists; only the line in the trace is left
    // out.
    EXPECT_EQ(fallback.traceTransform, root + "/Components/Larkspur Tools/custom.xslt");
    EXPECT_EQ(File(), "<?xml version=\"1.0\"?>\r\n<TraceRecords/>\r\n");
}

// Checks that every start tag has its end in the right order and that no line is cut.
bool WellFormed(const std::string& text, size_t* records)
{
    // Names of the elements still open, innermost last.
    std::vector<std::string> open;
    *records = 0;
    size_t at = 0;
    // Looking for bare angle brackets is enough, because the trace escapes them inside attribute
    // values.
    while ((at = text.find('<', at)) != std::string::npos) {
        const size_t end = text.find('>', at);
        if (end == std::string::npos)
            return false;
        const std::string tag = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (tag[0] == '?')
            continue;
        if (tag[0] == '/') {
            // An end tag must close the innermost open element. A record written into the middle
            // of another one breaks this order, or leaves a tag without its closing bracket.
            if (open.empty() || open.back() != tag.substr(1))
                return false;
            open.pop_back();
            continue;
        }
        // The name ends at the first space or slash: "Method Name=..." gives Method. With neither
        // present, as in TraceRecords, the whole tag is the name.
        const std::string name = tag.substr(0, tag.find_first_of(" /"));
        if (name == "Method")
            ++*records;
        if (tag.back() != '/')
            open.push_back(name);
    }
    // Anything left on the stack is an element that was not ended, such as the root of a file cut
    // short.
    return open.empty();
}

TEST_F(TraceFileTest, TwoThreadsOnTwoObjectsWriteWholeRecords)
{
    // Real time replaces the golden clock, whose thread number is 42 for every caller.
    driver->GetTraceSession()->SetClock(&SystemTraceClock());
    ASSERT_EQ(Init(", TraceSaveInterval=0"), S_OK);
    // Initialize has created the channel nodes by now, so the first child can be taken. The driver
    // and the channel are separate objects that write to the same trace file.
    CNode* channel = driver->children()["HalqDsaChannel"][0];
    IHalqTestItem* item = nullptr;
    ASSERT_EQ(channel->QueryInterface(IHalqTestItem::kIid, reinterpret_cast<void**>(&item)), S_OK);
    constexpr int kCalls = 300;
    std::thread first([&] {
        for (int i = 0; i < kCalls; ++i) {
            LONG count = 0;
            driver->get_ArmCount(&count);
        }
    });
    std::thread second([&] {
        for (int i = 0; i < kCalls; ++i) {
            BSTR name = nullptr;
            item->get_Name(&name);
            SysFreeString(name);
        }
    });
    // Both threads must be done before the reference is released and Close ends the file, or
    // records could be missing from the count.
    first.join();
    second.join();
    item->Release();
    ASSERT_EQ(driver->Close(), S_OK);
    size_t records = 0;
    EXPECT_TRUE(WellFormed(File(), &records));
    // 300 calls from each thread and one record for Close make 601; fewer would mean a lost
    // record.
    EXPECT_EQ(records, 2u * kCalls + 1);
}

} // namespace
