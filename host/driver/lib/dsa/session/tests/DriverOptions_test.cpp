/*
 * Checks how one option string becomes a filled DriverOptions block, slot lists and slot values on
 * a session, and which texts are refused. The tables build a session full of junk per row, run the
 * parse, and compare the whole state with defaults plus the row's own changes, so leftovers show
 * as well as wrong values. ParseOptionText is used where only the parsed state matters;
 * ParseOptionString also opens the log files named in the text, which the log tests at the end
 * check on real files in a temporary folder. The helpers for white space, case, separators,
 * integers and booleans are tested on their own too, as the parse results depend on those same
 * rules.
 */
#include "dsa/session/DriverOptions.h"
#include "testsupport/OptionParseStub.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "transport/ErrorStore.h"
#include "transport/FunctionLogger.h"
#include "transport/InternalException.h"
#include "transport/SelfTestLogger.h"

namespace {

namespace fs = std::filesystem;

// The codes have the top bit set and do not fit a positive int32_t, so they are written unsigned
// and cast: 0x8004704B becomes -2147192757, which is what the exception's signed code compares
// with.
constexpr int32_t code(uint32_t value) { return static_cast<int32_t>(value); }
constexpr int32_t unknownName = code(0x8004704BU);
constexpr int32_t unknownValue = code(0x8004704CU);

// Every field, so a failing comparison shows which one differs.
std::string describe(const DriverOptions& o)
{
    // A field added to DriverOptions must be added here as well, or the comparisons in these tests
    // pass without looking at it. Booleans print as 0 or 1, and the brackets around strings make
    // empty text and stray spaces visible.
    std::ostringstream s;
    s << "cache=" << o.cache << " driverSetup=[" << o.driverSetup << "] resourceName=[" << o.resourceName
      << "] interchangeCheck=" << o.interchangeCheck << " queryInstrStatus=" << o.queryInstrStatus
      << " rangeCheck=" << o.rangeCheck << " recordCoercions=" << o.recordCoercions << " simulate=" << o.simulate
      << " reset=" << o.reset << " idQuery=" << o.idQuery << " debugPrint=" << o.debugPrint << " logFile=["
      << o.logFile << "] selfTestLogFile=[" << o.selfTestLogFile << "] logLevel=" << o.logLevel
      << " ddsLogLevel=" << o.ddsLogLevel << " logMode=[" << o.logMode << "] preferPcie=" << o.preferPcieConnection
      << " ddsControl=" << o.ddsControl << " ddsData=" << o.ddsData << " ddsNetworkInterface=["
      << o.ddsNetworkInterface << "] ddsDomainId=" << o.ddsDomainId << " allowInvalidCal=" << o.allowInvalidCal
      << " lnpTimeout=" << o.lnpTimeout << " lnpPort=" << o.lnpPort << " initializedFromIvi=" << o.initializedFromIvi
      << " dataReaderEnabled=" << o.dataReaderEnabled << " model=[" << o.model << "]";
    return s.str();
}

// Joins the entries in the table's own order, so slots 2=a and 7-8=b read "2=>a;7=>b;8=>b;".
std::string describe(const SlotValueTable& values)
{
    std::string s;
    for (const auto& [key, value] : values)
        s += key + "=>" + value + ";";
    return s;
}

// Every field away from its default, so a field the parse forgets to reset shows.
DriverOptions junkOptions()
{
    // Each value must differ from the default, the fields that default to true included: cache,
    // rangeCheck and dataReaderEnabled are therefore false here. A junk value equal to the default
    // would hide a missing reset.
    DriverOptions o;
    o.cache = false;
    o.driverSetup = "old setup";
    o.resourceName = "old resource";
    o.interchangeCheck = true;
    o.queryInstrStatus = true;
    o.rangeCheck = false;
    o.recordCoercions = true;
    o.simulate = true;
    o.reset = true;
    o.idQuery = true;
    o.debugPrint = true;
    o.logFile = "junk.log";
    o.selfTestLogFile = "junk-self.log";
    o.logLevel = 77;
    o.ddsLogLevel = 78;
    o.logMode = "a";
    o.preferPcieConnection = true;
    o.ddsControl = true;
    o.ddsData = true;
    o.ddsNetworkInterface = "junk0";
    o.ddsDomainId = 79;
    o.allowInvalidCal = true;
    o.lnpTimeout = 80;
    o.lnpPort = 81;
    o.initializedFromIvi = true;
    o.dataReaderEnabled = false;
    o.model = "junk";
    return o;
}

// What the parse should leave in a junk-filled block before any option applies.
DriverOptions defaultsAfterJunk()
{
    // Starts from fresh defaults, so lnpPort goes from 81 back to 7117. The four fields set below
    // are the ones the reset leaves alone; driverSetup changes later only if the text has a
    // DriverSetup option.
    DriverOptions o;
    o.driverSetup = "old setup";
    o.resourceName = "old resource";
    o.reset = true;
    o.idQuery = true;
    return o;
}

// A parse target that starts dirty: options, slot lists and slot values all hold junk, so a row
// that expects empty slot lists also proves that the parse clears them.
class Session : public halqtest::OptionParseStub {
public:
    Session()
    {
        options = junkOptions();
        slotLists = {"junk"};
        slotValues = {{"junk", "junk"}};
    }
};

// A session whose hook takes names the parse does not know.
class RecordingSession : public Session {
public:
    // Takes the name without throwing, so the parse goes on to the next option. In the plain
    // Session the same names end in an unknown-name refusal.
    void HandleDriverSetupOption(const std::string& name, const std::string& value) override
    {
        handed.emplace_back(name, value);
    }
    // Name and value pairs in the order the parse handed them over.
    std::vector<std::pair<std::string, std::string>> handed;
};

// One accepted text and the state it must leave. The slot members default to empty, so rows
// without Slots can omit them.
struct GoodCase {
    std::string optionString;
    // Edits a block that already holds the defaults, so a row names only the fields its text
    // changes.
    std::function<void(DriverOptions&)> expect;
    // One comma-separated list per hundreds group, lowest group first, with the hundreds removed:
    // (3,4,105) gives "3,4" and "5". Groups without slots leave no empty list, so 105 alone gives
    // just "5". Duplicates stay: 202, 2, 02, 201, 2 give "2,2,2" and "2,1".
    std::vector<std::string> slotLists = {};
    // Keyed by the slot number as written, so 02 and 2 are separate keys and 202 keeps its
    // hundreds. The first value for a key wins: 2=y followed by 2=w keeps y. A range gives its
    // value to each slot in it, and an empty value, as in (1-2=), adds no entry.
    SlotValueTable slotValues = {};
};

// Pins the defaults of a fresh block, then checks that SetDefaultOptions brings a used block back
// to them.
TEST(DriverOptionsTest, DefaultsAreThoseOfTheOptionTable)
{
    const DriverOptions o;
    DriverOptions expected;
    expected.cache = true;
    expected.rangeCheck = true;
    expected.logMode = "w";
    expected.ddsDomainId = -1;
    expected.dataReaderEnabled = true;
    EXPECT_EQ(describe(expected), describe(o));
    // The block above is itself built from the defaults, so a changed default in a field it does
    // not set would alter both sides and pass. This literal text catches that.
    EXPECT_EQ("cache=1 driverSetup=[] resourceName=[] interchangeCheck=0 queryInstrStatus=0 rangeCheck=1 "
              "recordCoercions=0 simulate=0 reset=0 idQuery=0 debugPrint=0 logFile=[] selfTestLogFile=[] "
              "logLevel=0 ddsLogLevel=0 logMode=[w] preferPcie=0 ddsControl=0 ddsData=0 ddsNetworkInterface=[] "
              "ddsDomainId=-1 allowInvalidCal=0 lnpTimeout=0 lnpPort=7117 initializedFromIvi=0 dataReaderEnabled=1 model=[]",
              describe(o));

    DriverOptions junk = junkOptions();
    SetDefaultOptions(junk);
    EXPECT_EQ(describe(defaultsAfterJunk()), describe(junk));
}

// Runs the accepted texts. They show that case and white space do not matter in names, that empty
// items and a name without a value are skipped, and that the last of two equal names wins, as
// Simulate=1,Simulate=0 ends at false.
TEST(DriverOptionsTest, OptionStringsFillEveryField)
{
    const std::vector<GoodCase> cases = {
        {"", [](DriverOptions&) {}},
        {" \t\r\n", [](DriverOptions&) {}},
        {"Simulate=True, RangeCheck=False", [](DriverOptions& o) { o.simulate = true; o.rangeCheck = false; }},
        {"Simulate=True RangeCheck=False", [](DriverOptions& o) { o.simulate = true; o.rangeCheck = false; }},
        {"simulate=truerangecheck=false", [](DriverOptions& o) { o.simulate = true; o.rangeCheck = false; }},
        {"S i m u l a t e = V I _ T R U E", [](DriverOptions& o) { o.simulate = true; }},
        {"Cache=false,QueryInstrStatus=1,RecordCoercions=False,InterchangeCheck=vi_false,RangeCheck=0",
         [](DriverOptions& o) { o.cache = false; o.queryInstrStatus = true; o.rangeCheck = false; }},
        {"Simulate=1,,Cache=0,", [](DriverOptions& o) { o.simulate = true; o.cache = false; }},
        {"Simulate,Cache=0", [](DriverOptions& o) { o.cache = false; }},
        {"Simulate=1,Simulate=0", [](DriverOptions&) {}},
        {"DriverSetup=", [](DriverOptions& o) { o.driverSetup = ""; }},
        {"Simulate=true,DriverSetup", [](DriverOptions& o) { o.simulate = true; o.driverSetup = ""; }},
        {"Simulate=true DriverSetup= Model = KMR-7710",
         [](DriverOptions& o) { o.simulate = true; o.driverSetup = "model=kmr-7710"; o.model = "kmr-7710"; }},
        {"DriverSetup=DebugPrint=true, LogLevel=12abc, LogMode=A, PreferPCIeConnection=1, DDSControl=vi_true, "
         "DDSData=1, DDSDomainID=+7, DDSLogLevel=-2147483648, AllowInvalidCal=true, LnpTimeout=2147483647, "
         "InitializedFromIVI=TRUE, DataReaderEnabled=0",
         [](DriverOptions& o) {
             // driverSetup keeps the setup text after normalising: lower case, no white space,
             // separators in place.
             o.driverSetup = "debugprint=true,loglevel=12abc,logmode=a,preferpcieconnection=1,ddscontrol=vi_true,"
                             "ddsdata=1,ddsdomainid=+7,ddsloglevel=-2147483648,allowinvalidcal=true,"
                             "lnptimeout=2147483647,initializedfromivi=true,datareaderenabled=0";
             o.debugPrint = true;
             // An integer is read up to the first character that is no digit, so 12abc gives 12.
             o.logLevel = 12;
             o.logMode = "a";
             o.preferPcieConnection = o.ddsControl = o.ddsData = true;
             o.ddsDomainId = 7;
             // The two ends of the int32_t range are accepted; the refusal table has the values
             // one step outside it.
             o.ddsLogLevel = INT32_MIN;
             o.allowInvalidCal = true;
             o.lnpTimeout = INT32_MAX;
             o.initializedFromIvi = true;
             o.dataReaderEnabled = false;
         }},
        // Glued DriverSetup options get their separator back, except DDSDomainID and DDSLogLevel.
        {"DriverSetup=DebugPrint=trueLogLevel=4LnpTimeout=5",
         [](DriverOptions& o) {
             // The stored text shows the commas that were put back, not the glued form the caller
             // passed.
             o.driverSetup = "debugprint=true,loglevel=4,lnptimeout=5";
             o.debugPrint = true;
             o.logLevel = 4;
             o.lnpTimeout = 5;
         }},
        {"DriverSetup=LogLevel=1DDSDomainID=5",
         [](DriverOptions& o) { o.driverSetup = "loglevel=1ddsdomainid=5"; o.logLevel = 1; }},
        {"DriverSetup=PreferDDSConnection=true",
         [](DriverOptions& o) { o.driverSetup = "preferddsconnection=true"; o.ddsControl = o.ddsData = true; }},
        {"DriverSetup=DDSConnection=1,DDSData=0",
         [](DriverOptions& o) { o.driverSetup = "ddsconnection=1,ddsdata=0"; o.ddsControl = true; }},
        {"DriverSetup=LogLevel=1,LogLevel=2", [](DriverOptions& o) { o.driverSetup = "loglevel=1,loglevel=2"; o.logLevel = 2; }},
        {"DriverSetup=LnpTimeout=0", [](DriverOptions& o) { o.driverSetup = "lnptimeout=0"; }},
        {"DriverSetup=LNPPort=40117", [](DriverOptions& o) { o.driverSetup = "lnpport=40117"; o.lnpPort = 40117; }},
        {"DriverSetup=LnpTimeout=5,LNPPort=1",
         [](DriverOptions& o) { o.driverSetup = "lnptimeout=5,lnpport=1"; o.lnpTimeout = 5; o.lnpPort = 1; }},
        {"DriverSetup=SelfTestLogFile=/tmp/Self Test.LOG",
         [](DriverOptions& o) { o.driverSetup = "selftestlogfile=/tmp/selftest.log"; o.selfTestLogFile = "/tmp/Self Test.LOG"; }},
        // Paths and interface names keep the caller's case and inner spaces, and a folder or file
        // named like an option does not cut the path.
        {"DriverSetup=LogFile= /Data/My Logs/Cache Dir/simulate.LOG , LogLevel=2, DDSNetworkInterface= enP3s0 ",
         [](DriverOptions& o) {
             // The same path appears in two forms: lower case without spaces in driverSetup, and
             // as the caller wrote it in logFile. Only the spaces around the path are dropped
             // there.
             o.driverSetup = "logfile=/data/mylogs/cachedir/simulate.log,loglevel=2,ddsnetworkinterface=enp3s0";
             o.logFile = "/Data/My Logs/Cache Dir/simulate.LOG";
             o.logLevel = 2;
             o.ddsNetworkInterface = "enP3s0";
         }},
        {"DriverSetup=LogFile=/x/cachedir/a.logLogLevel=3",
         [](DriverOptions& o) {
             // The comma goes in before loglevel= although the path ends in "log" right in front
             // of it, while "cache" inside cachedir stays whole.
             o.driverSetup = "logfile=/x/cachedir/a.log,loglevel=3";
             o.logFile = "/x/cachedir/a.log";
             o.logLevel = 3;
         }},
        {"DriverSetup=Trace=true, TraceName=MyTrace, TraceArraySizeMax=5, TraceSizeMax=9, TraceSaveInterval=1, "
         "TraceArray=true, Model=X",
         [](DriverOptions& o) {
             // The trace names are accepted but change no field of the block; of this text only
             // Model does.
             o.driverSetup = "trace=true,tracename=mytrace,tracearraysizemax=5,tracesizemax=9,tracesaveinterval=1,"
                             "tracearray=true,model=x";
             o.model = "x";
         }},
        {"DriverSetup=Slots=(3,4,105)", [](DriverOptions& o) { o.driverSetup = "slots=(3,4,105)"; }, {"3,4", "5"}},
        {"DriverSetup=Slots=(1,3-5), Model=Y", [](DriverOptions& o) { o.driverSetup = "slots=(1,3-5),model=y"; o.model = "y"; },
         {"1,3,4,5"}},
        {"DriverSetup=Slots=(2=A,7-8=b)", [](DriverOptions& o) { o.driverSetup = "slots=(2=a,7-8=b)"; }, {"2,7,8"},
         {{"2", "a"}, {"7", "b"}, {"8", "b"}}},
        {"DriverSetup=Slots=105", [](DriverOptions& o) { o.driverSetup = "slots=105"; }, {"5"}},
        {"DriverSetup=Slots=5", [](DriverOptions& o) { o.driverSetup = "slots=5"; }, {"5"}},
        {"DriverSetup=Slots=(0-99)", [](DriverOptions& o) { o.driverSetup = "slots=(0-99)"; },
         {[] {
             // Builds "0,1,2" up to "99" as a single list, since all these slots are below 100.
             // The refusal table has (0-100), one slot wider.
             std::string all;
             for (int n = 0; n < 100; ++n)
                 all += (n == 0 ? "" : ",") + std::to_string(n);
             return all;
         }()}},
        {"DriverSetup=Slots=(202=x,2=y,02=z,201,2=w)", [](DriverOptions& o) { o.driverSetup = "slots=(202=x,2=y,02=z,201,2=w)"; },
         {"2,2,2", "2,1"}, {{"02", "z"}, {"2", "y"}, {"202", "x"}}},
        {"DriverSetup=Slots=(1-2=), Slots=(301)", [](DriverOptions& o) { o.driverSetup = "slots=(1-2=),slots=(301)"; },
         {"1,2", "1"}},
    };
    // Every row gets a fresh session, so no row can pass on what an earlier one left behind.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const GoodCase& row = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.optionString);
        Session session;
        DriverOptions expected = defaultsAfterJunk();
        row.expect(expected);
        try {
            ParseOptionText(row.optionString, session);
        } catch (const InternalException& e) {
            ADD_FAILURE() << "refused: " << e.message;
            // After a refusal the options are only partly applied, so comparing them would bury
            // the real failure under others. The remaining rows still run.
            continue;
        }
        EXPECT_EQ(describe(expected), describe(session.options));
        EXPECT_EQ(row.slotLists, session.slotLists);
        EXPECT_EQ(describe(row.slotValues), describe(session.slotValues));
        // ParseOptionText must open no file, even in the rows that name a LogFile.
        EXPECT_FALSE(session.functionLogger.isOpen());
    }
}

// One refused text with the exact code and message. The message quotes the name or value in its
// normalised form, so Foo is reported as foo.
struct BadCase {
    std::string optionString;
    int32_t code;
    std::string message;
};

TEST(DriverOptionsTest, RefusalsCarryTheirCodeAndText)
{
    const std::string badName = " name in the option string is unknown.";
    // The leading space separates the quoted value from the text. With an empty value two spaces
    // meet, as in "The  value in".
    const std::string badValue = " value in the option string is unknown.";
    // Some names depend on their place: LogFile is unknown outside DriverSetup, Simulate and Cache
    // inside it. RecordCoercions and InterchangeCheck know their true words but accept only false.
    // LNPPort must lie in 1 to 65535, and a slot range must rise, so (3-3) is refused like (5-3).
    // A bad Slots item rejects the list as a whole, and the message quotes all of it.
    const std::vector<BadCase> cases = {
        {"Foo=1", unknownName, "The foo" + badName},
        {"Simulate=1, LogFile=x", unknownName, "The logfile" + badName},
        {"Simulate=yes", unknownValue, "The yes" + badValue},
        {"Simulate=", unknownValue, "The " + badValue},
        {"RecordCoercions=True", unknownValue, "The true" + badValue},
        {"InterchangeCheck=VI_TRUE", unknownValue, "The vi_true" + badValue},
        {"RecordCoercions=2", unknownValue, "The 2" + badValue},
        {"DriverSetup=Simulate=true", unknownName, "The simulate" + badName},
        {"DriverSetup=Cache=false", unknownName, "The cache" + badName},
        {"DriverSetup=IndividualRelayMode=1", unknownName, "The individualrelaymode" + badName},
        {"DriverSetup=EnablePathDelay=1", unknownName, "The enablepathdelay" + badName},
        {"DriverSetup=PathDelayMs=1", unknownName, "The pathdelayms" + badName},
        {"DriverSetup=Slot=1", unknownName, "The slot" + badName},
        {"DriverSetup=DebugPrint=maybe", unknownValue, "The maybe" + badValue},
        {"DriverSetup=DDSConnection=on", unknownValue, "The on" + badValue},
        {"DriverSetup=LogLevel=abc", unknownValue, "The abc" + badValue},
        {"DriverSetup=LogLevel=", unknownValue, "The " + badValue},
        {"DriverSetup=LogLevel=-", unknownValue, "The -" + badValue},
        {"DriverSetup=LogLevel=2147483648", unknownValue, "The 2147483648" + badValue},
        {"DriverSetup=DDSDomainID=-2147483649", unknownValue, "The -2147483649" + badValue},
        {"DriverSetup=DDSLogLevel=99999999999999999999999999", unknownValue,
         "The 99999999999999999999999999" + badValue},
        {"DriverSetup=LnpTimeout=-5", unknownValue, "The -5" + badValue},
        {"DriverSetup=LNPPort=0", unknownValue, "The 0" + badValue},
        {"DriverSetup=LNPPort=65536", unknownValue, "The 65536" + badValue},
        {"DriverSetup=LNPPort=-7117", unknownValue, "The -7117" + badValue},
        {"DriverSetup=Slots=(5-3)", unknownValue, "The (5-3)" + badValue},
        {"DriverSetup=Slots=(3-3)", unknownValue, "The (3-3)" + badValue},
        {"DriverSetup=Slots=(0-100)", unknownValue, "The (0-100)" + badValue},
        {"DriverSetup=Slots=(1-2147483647)", unknownValue, "The (1-2147483647)" + badValue},
        {"DriverSetup=Slots=(1,x)", unknownValue, "The (1,x)" + badValue},
        {"DriverSetup=Slots=(1o5)", unknownValue, "The (1o5)" + badValue},
        {"DriverSetup=Slots=(1,,2)", unknownValue, "The (1,,2)" + badValue},
        {"DriverSetup=Slots=()", unknownValue, "The ()" + badValue},
        {"DriverSetup=Slots=(3-)", unknownValue, "The (3-)" + badValue},
        {"DriverSetup=Slots=(-3)", unknownValue, "The (-3)" + badValue},
        {"DriverSetup=Slots=(=a)", unknownValue, "The (=a)" + badValue},
        {"DriverSetup=Slots=(a-b=c)", unknownValue, "The (a-b=c)" + badValue},
        {"DriverSetup=Slots=(99999999999)", unknownValue, "The (99999999999)" + badValue},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const BadCase& row = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.optionString);
        Session session;
        try {
            ParseOptionString(row.optionString, session);
            // ADD_FAILURE records the failure without leaving the loop, so the other rows are
            // still checked.
            ADD_FAILURE() << "accepted";
        } catch (const InternalException& e) {
            EXPECT_EQ(row.code, e.code);
            EXPECT_EQ(row.message, e.message);
        }
        EXPECT_FALSE(session.functionLogger.isOpen());
        EXPECT_FALSE(session.selfTestLogger.isOpen());
    }
}

// Options are applied one by one from the left with no rollback, so a caller that catches the
// refusal holds a partly changed block.
TEST(DriverOptionsTest, ARefusalKeepsWhatWasAppliedBeforeIt)
{
    Session session;
    EXPECT_THROW(ParseOptionText("Simulate=1,DriverSetup=LogLevel=5,LnpTimeout=-3,DebugPrint=true", session),
                 InternalException);
    DriverOptions expected = defaultsAfterJunk();
    expected.simulate = true;
    // The whole setup text is stored before its options are applied, so it also contains
    // debugprint=true, which never took effect.
    expected.driverSetup = "loglevel=5,lnptimeout=-3,debugprint=true";
    expected.logLevel = 5;
    // The refused number itself stays in the field: it is stored before the range check throws.
    expected.lnpTimeout = -3;
    EXPECT_EQ(describe(expected), describe(session.options));
}

// Names the parse does not know inside DriverSetup reach the session's hook in lower case and in
// order. Trace and Model are known and are not handed over; Simulate is, because it is no
// DriverSetup option.
TEST(DriverOptionsTest, UnknownDriverSetupNamesGoToTheSessionHook)
{
    RecordingSession session;
    ParseOptionText("DriverSetup=IndividualRelayMode=ON, Trace=true, PathDelayMs=5, Simulate=1, Model=Q", session);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"individualrelaymode", "on"}, {"pathdelayms", "5"}, {"simulate", "1"}};
    EXPECT_EQ(expected, session.handed);
    EXPECT_EQ("q", session.options.model);
}

TEST(DriverOptionsTest, TextHelpers)
{
    std::string text = " \tA b\r\nC\v\fd ";
    RemoveWhiteSpace(text);
    EXPECT_EQ("AbCd", text);
    ToLowerInPlace(text);
    EXPECT_EQ("abcd", text);
    // Only A to Z are lowered. The two bytes above 0x7F must come through unchanged, or multi-byte
    // characters would be damaged.
    std::string mixed = "AZaz09_\xC3\x89";
    ToLowerInPlace(mixed);
    EXPECT_EQ("azaz09_\xC3\x89", mixed);

    // A comma is added only in front of a known name that stands on its own. Longer names that
    // contain a shorter one, such as selftestlogfile with logfile in it, stay whole; so do path
    // parts, as cache in /x/cache/ has no equals sign after it. Repeats of one name stay glued, as
    // the last row shows.
    const std::vector<std::pair<std::string, std::string>> separators = {
        {"simulate=truerangecheck=false", "simulate=true,rangecheck=false"},
        {"simulate=true,rangecheck=false", "simulate=true,rangecheck=false"},
        {"cache=0simulate=1driversetup=model=xlogfile=ylnptimeout=1", "cache=0,simulate=1,driversetup=model=x,logfile=y,lnptimeout=1"},
        {"model=xdriversetup:y", "model=x,driversetup:y"},
        {"preferddsconnection=1", "preferddsconnection=1"},
        {"selftestlogfile=a", "selftestlogfile=a"},
        {"tracearraysizemax=1", "tracearraysizemax=1"},
        {"loglevel=1ddsloglevel=2", "loglevel=1ddsloglevel=2"},
        {"loglevel=1ddsdomainid=2", "loglevel=1ddsdomainid=2"},
        {"logfile=/x/cache/simulate.log", "logfile=/x/cache/simulate.log"},
        {"loglevel=1loglevel=2loglevel=3", "loglevel=1loglevel=2loglevel=3"},
    };
    for (std::size_t i = 0; i < separators.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + separators[i].first);
        // The helper edits its argument in place, so it works on a copy.
        std::string s = separators[i].first;
        InsertOptionSeparators(s);
        EXPECT_EQ(separators[i].second, s);
    }
}

TEST(DriverOptionsTest, IntegerAndBooleanValues)
{
    ErrorStore errors;
    // Leading zeros do not count towards the limit: 21 digits that end in 1 are still 1.
    const std::vector<std::pair<std::string, int32_t>> numbers = {
        {"0", 0}, {"12abc", 12}, {"+7", 7}, {"-7x", -7}, {"00012", 12},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"000000000000000000001", 1}};
    for (const auto& [text, value] : numbers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(value, ParseIntegerOption(text, errors));
    }
    // Unlike trailing text, leading text or a space is refused, and so is a sign without digits.
    // 18446744073709551617 is 2^64 + 1, which would wrap to 1 in a 64-bit sum, so overflow has to
    // be noticed while the digits are read.
    for (const std::string text : {"", "-", "+", "x1", " 1", "2147483648", "-2147483649", "18446744073709551617"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseIntegerOption(text, errors), InternalException);
    }
    for (const std::string text : {"true", "vi_true", "1"})
        EXPECT_TRUE(ParseBooleanOption(text, errors)) << text;
    for (const std::string text : {"false", "vi_false", "0"})
        EXPECT_FALSE(ParseBooleanOption(text, errors)) << text;
    // The comparison is exact: the caller must have lowered the text and removed its white space
    // first, and 01 does not count as 1.
    for (const std::string text : {"TRUE", "yes", "01", "", "true "})
        EXPECT_THROW(ParseBooleanOption(text, errors), InternalException) << text;
}

// A folder of its own for each test, removed with everything in it at the end. If it cannot be
// created, dir stays empty, and the user has to check for that.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "halq_options_XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer.
        if (::mkdtemp(pattern.data()) != nullptr)
            dir = pattern;
    }
    ~TempDir()
    {
        // The error_code overload reports a failure here instead of throwing, as an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

// Returns empty text when the file cannot be opened, so a search for an expected line then fails.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DriverOptionsLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes to paths
        // built on an empty folder name.
        ASSERT_FALSE(temp.dir.empty());
        // The folder name has upper case, a space and an option's name in it, so the log files
        // open in the right place only if the path escapes the normalising.
        logDir = temp.dir / "Cache Dir";
        fs::create_directories(logDir);
    }
    // Declared before the session, so it is destroyed after it and the folder outlives the session
    // that logs into it.
    TempDir temp;
    fs::path logDir;
    Session session;
};

TEST_F(DriverOptionsLogTest, NamedLogFilesOpenOnTheCallersPaths)
{
    const fs::path functionLog = logDir / "Func Log.TXT";
    const fs::path selfTestLog = logDir / "SelfTest.log";
    ParseOptionString("Simulate=true, DriverSetup=LogFile=" + functionLog.string() + ", LogLevel=3, SelfTestLogFile=" +
                          selfTestLog.string(),
                      session);
    EXPECT_TRUE(session.functionLogger.isOpen());
    EXPECT_TRUE(session.selfTestLogger.isOpen());
    EXPECT_EQ(3, session.functionLogger.level());
    session.functionLogger.logCall("Probe");
    // The logger is still open here, so the line must already be in the file and not only in a
    // buffer.
    EXPECT_NE(std::string::npos, readFile(functionLog).find("Probe"));
    EXPECT_TRUE(fs::exists(selfTestLog));
    // Exactly the two named files: a log opened under a lowered or shortened name in this folder
    // would raise the count.
    EXPECT_EQ(2, std::distance(fs::directory_iterator(logDir), fs::directory_iterator()));
}

TEST_F(DriverOptionsLogTest, AppendModeKeepsTheOldLines)
{
    const fs::path functionLog = logDir / "f.log";
    // The temporary stream closes at the end of this statement, so the old line is on disk before
    // the parse opens the file.
    std::ofstream(functionLog) << "old line\n";
    ParseOptionString("DriverSetup=LogMode=a,LogFile=" + functionLog.string(), session);
    session.functionLogger.logCall("Probe");
    session.functionLogger.close();
    const std::string text = readFile(functionLog);
    // Position 0 shows that the old content was neither cut off nor moved behind the new lines.
    EXPECT_EQ(0U, text.find("old line\n"));
    EXPECT_NE(std::string::npos, text.find("Probe"));
}

TEST_F(DriverOptionsLogTest, LoggerFailuresPassOnAndARefusedParseOpensNothing)
{
    const fs::path functionLog = logDir / "f.log";
    try {
        // The parse itself takes any LogMode text; x is refused only when the logger opens the
        // file, and that error reaches the caller with its own code.
        ParseOptionString("DriverSetup=LogMode=x,LogFile=" + functionLog.string(), session);
        ADD_FAILURE() << "accepted";
    } catch (const InternalException& e) {
        EXPECT_EQ(E_HALQDSA_INVALID_LOG_FILE_ACCESS_MODE, e.code);
    }
    // The valid LogFile comes first and the unknown name after it, so this shows that files are
    // opened only once the whole text has been accepted.
    EXPECT_THROW(ParseOptionString("DriverSetup=LogFile=" + functionLog.string() + ",Foo=1", session),
                 InternalException);
    EXPECT_FALSE(session.functionLogger.isOpen());
    EXPECT_FALSE(fs::exists(functionLog));

    // The same session works again after the failures. The mode x from the first attempt is gone,
    // because each parse starts by resetting the options, which puts logMode back to "w".
    ParseOptionString("DriverSetup=LogFile=" + functionLog.string(), session);
    EXPECT_TRUE(session.functionLogger.isOpen());
    try {
        // Parsing again while the log is open is an error even for the same path; the open log has
        // to be closed first.
        ParseOptionString("DriverSetup=LogFile=" + functionLog.string(), session);
        ADD_FAILURE() << "accepted";
    } catch (const InternalException& e) {
        EXPECT_EQ(E_HALQDSA_LOG_FILE_ALREADY_OPEN, e.code);
        EXPECT_EQ("Log file already open.", e.message);
    }
}

} // namespace
