/*
 * Checks how an option string becomes driver settings, first piece by piece and then end to end.
 * The first two tests feed text to the pair splitter and to the DriverSetup finder and compare
 * what comes back. The third passes whole strings to ProcessOptionString and compares the result
 * code, the error information and the state of the driver, which is made anew for each row so that
 * no setting carries over.
 */
#include <gtest/gtest.h>

#include "COM/framework/InitOptions.h"
#include "COM/framework/TraceSession.h"
#include "COM/tests/ErrorInfoReader.h"
#include "COM/tests/TestDriver.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(SplitNameValuePairs, ScansLikeTheSearchOfOnePairPattern)
{
    struct Row {
        const char* text;
        Pairs pairs;
    };
    // The scan goes on after each match: 'a=b=c, d=e' yields a=b, drops the stray 'c' and
    // continues with d=e. A repeated name keeps its first place but takes the last value, and case
    // counts here, so 'a=1, A=2, a=3' gives a=3 and A=2. An empty name is kept, while a pair with
    // no value is dropped.
    const Row rows[] = {
        {"", {}},
        {"a=b", {{"a", "b"}}},
        {"a=b=c, d=e", {{"a", "b"}, {"d", "e"}}},
        {"  name =  value  ,x=y", {{"name", "value"}, {"x", "y"}}},
        {"a=1, A=2, a=3", {{"a", "3"}, {"A", "2"}}},
        {"lone, =v, k=, k2=v2", {{"", "v"}, {"k2", "v2"}}},
        {",,,===,,", {}},
        {" =1", {{"", "1"}}},
        {"a==b", {}},
        {"x=1,,y=2", {{"x", "1"}, {"y", "2"}}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " '" + rows[i].text + "'");
        EXPECT_EQ(SplitNameValuePairs(rows[i].text), rows[i].pairs);
    }
}

TEST(FindDriverSetup, WordAndEqualsSign)
{
    struct Row {
        const char* text;
        bool found;
        const char* before;
        const char* setup;
    };
    // The word matches in any case, with blanks allowed before the equals sign, and the setup is
    // everything after that sign, commas and leading blanks included. Without the sign the word
    // counts only if nothing but blanks follows it.
    const Row rows[] = {
        {"Cache=false, DriverSetup=Model=KMR-7710, Trace=true", true, "Cache=false, ", "Model=KMR-7710, Trace=true"},
        {"driversetup =x=1", true, "", "x=1"},
        {"DRIVERSETUP  \t = a", true, "", " a"},
        {"DriverSetup ", true, "", ""},
        {"DriverSetup x=1", false, nullptr, nullptr},
        {"Simulate=true", false, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string_view before = "unset";
        std::string_view setup = "unset";
        EXPECT_EQ(FindDriverSetup(row.text, &before, &setup), row.found);
        // The rows that find nothing hold null here, and a string_view must not be compared with a
        // null pointer.
        if (row.found) {
            EXPECT_EQ(before, row.before);
            EXPECT_EQ(setup, row.setup);
        }
    }
}

TEST(ProcessOptionString, OptionsAndDriverSetup)
{
    struct Row {
        const char* options;
        HRESULT result;
        const char* description; // null: no error information expected
        std::function<void(TestDriver&)> check;
    };
    // At this level names match without regard to case and the later one wins, so 'Cache=false,
    // cache=true' leaves the cache on.
    const Row rows[] = {
        {"Simulate=true", S_OK, nullptr, [](TestDriver& d) { EXPECT_TRUE(d.flags().simulate); }},
        {" simulate = VI_TRUE ", S_OK, nullptr,
         [](TestDriver& d) {
             EXPECT_TRUE(d.flags().simulate);
             EXPECT_EQ(d.GetInitOption("Simulate"), "VI_TRUE");
         }},
        {"Simulate=yes", static_cast<HRESULT>(0x8004704C), "HalqDsa: The 'yes' value in the option string is unknown.",
         [](TestDriver& d) {
             EXPECT_FALSE(d.flags().simulate);
             EXPECT_EQ(d.initOptions().count("simulate"), 0u);
         }},
        {"Foo=Bar", S_OK, nullptr, [](TestDriver& d) { EXPECT_EQ(d.GetInitOption("FOO"), "Bar"); }},
        {"Cache=false, DriverSetup=Model=KMR-7710, Trace=true", S_OK, nullptr,
         [](TestDriver& d) {
             EXPECT_FALSE(d.flags().cache);
             EXPECT_EQ(d.driverSetup(), "Model=KMR-7710, Trace=true");
             EXPECT_EQ(d.GetSessionSetting("model"), "KMR-7710");
             EXPECT_TRUE(d.GetTraceSession()->trace);
             EXPECT_EQ(d.initOptions().count("driversetup"), 0u);
         }},
        {"RangeCheck=false, Simulate", S_OK, nullptr,
         [](TestDriver& d) {
             EXPECT_FALSE(d.flags().rangeCheck);
             // A word without an equals sign forms no pair, so 'Simulate' here sets nothing.
             EXPECT_FALSE(d.flags().simulate);
         }},
        {" =1", static_cast<HRESULT>(0x80047010),
         "HalqDsa: Invalid value '0' for method 'ProcessInitOption', parameter 'strNameIn'.", nullptr},
        {"", S_OK, nullptr, [](TestDriver& d) { EXPECT_TRUE(d.initOptions().empty()); }},
        {"Cache=false, cache=true", S_OK, nullptr, [](TestDriver& d) { EXPECT_TRUE(d.flags().cache); }},
        {"a=b=c, d=e", S_OK, nullptr,
         [](TestDriver& d) {
             EXPECT_EQ(d.GetInitOption("a"), "b");
             EXPECT_EQ(d.GetInitOption("d"), "e");
             EXPECT_EQ(d.initOptions().size(), 2u);
         }},
        {"DriverSetup=NumPhases:3, TraceSizeMax=12kB, TraceArraySizeMax=x", S_OK, nullptr,
         [](TestDriver& d) {
             // Inside DriverSetup a colon separates like an equals sign, and a size is read up to
             // its first non-digit: '12kB' gives 12 and 'x' gives 0, both without an error.
             EXPECT_EQ(d.GetSessionSetting("numphases"), "3");
             EXPECT_EQ(d.GetTraceSession()->traceSizeMax, 12);
             EXPECT_EQ(d.GetTraceSession()->traceArraySizeMax, 0);
         }},
        {"DriverSetup=TraceArray=maybe", static_cast<HRESULT>(0x8004704C),
         "HalqDsa: The 'maybe' value in the option string is unknown.",
         [](TestDriver& d) { EXPECT_EQ(d.GetSessionSetting("TraceArray"), "maybe"); }},
        {"Simulate=true, DriverSetup=Trace=bad", static_cast<HRESULT>(0x8004704C),
         "HalqDsa: The 'bad' value in the option string is unknown.",
         // A failing DriverSetup stops the options before it.
         [](TestDriver& d) { EXPECT_FALSE(d.flags().simulate); }},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " '" + row.options + "'");
        HeldDriver driver = MakeTestDriver();
        EXPECT_EQ(driver->ProcessOptionString(row.options), row.result);
        const ErrorInfoFields error = TakeErrorInfo();
        EXPECT_EQ(error.description, row.description != nullptr ? row.description : "");
        // The ' =1' row carries no check, and calling an empty std::function would throw.
        if (row.check)
            row.check(*driver.driver);
    }
}

} // namespace
