/*
 * Checks how a driver turns an IVI configuration store and an option string into its session
 * tables. Each test composes store JSON with Store; Load writes it to a temporary directory, makes
 * it the process's store and runs LoadInitialConfiguration on a new driver. The tests then read
 * back the descriptor, flags, name maps and settings, or the failure code and its error text.
 */
#include <gtest/gtest.h>

#include "COM/tests/ErrorInfoReader.h"
#include "COM/tests/TestDriver.h"
#include "platform/ivi/ConfigStore.h"
#include "platform/tests/TempDirectory.h"

namespace {

// A store with one logical name "Bench" (session "BenchSession") and the driver's software module.
std::string Store(const std::string& sessionExtra, const std::string& moduleName = "HalqDsa",
                  const std::string& moduleSettings = "[]")
{
    // The arguments are spliced in as raw JSON. sessionExtra follows the last member of the
    // session object, so it must begin with its own comma, and moduleSettings must be a complete
    // array. moduleName goes into both the module and the session's reference to it, so the two
    // agree under any name.
    return R"({"format":"halq-ivi-config-store","version":1,
      "softwareModules":[{"name":")" + moduleName + R"(","dataComponents":[
          {"name":"Configurable Initial Settings","type":"Structure","value":)" + moduleSettings + R"(}],
        "qualifiedNames":[{"key":"Channel!!CH1","value":"Left"}]}],
      "hardwareAssets":[{"name":"Asset","ioResourceDescriptor":"TCPIP::127.0.0.1::INSTR"}],
      "driverSessions":[{"name":"BenchSession","softwareModule":")" + moduleName + R"(","hardwareAsset":"Asset",
        "cache":false,"interchangeCheck":false,"queryInstrStatus":false,"rangeCheck":true,
        "recordCoercions":false,"simulate":true)" + sessionExtra + R"(}],
      "logicalNames":[{"name":"Bench","session":"BenchSession"}]})";
}

class ConfigStoreAccessTest : public platform::testing::PlatformFilesTest {
protected:
    // The store location belongs to the process, so it must not go on pointing into this test's
    // directory.
    void TearDown() override { platform::ivi::SetProcessConfigStoreLocation(""); }

    HRESULT Load(const std::string& store, const char* resource, const char* options)
    {
        dir_.write("store.json", store);
        // An empty store text stands for a missing store: the location then names none.json, which
        // is not written.
        platform::ivi::SetProcessConfigStoreLocation(store.empty() ? dir_.file("none.json") : dir_.file("store.json"));
        // A new driver for each load keeps a second Load in the same test from seeing the tables
        // of the first.
        driver = MakeTestDriver();
        BSTR name = platform::BstrFromUtf8(resource);
        BSTR optionString = platform::BstrFromUtf8(options);
        // The result is kept so that both strings, which the caller owns, are freed before
        // returning.
        const HRESULT result = driver->LoadInitialConfiguration(name, optionString);
        SysFreeString(name);
        SysFreeString(optionString);
        return result;
    }

    HeldDriver driver;
};

TEST_F(ConfigStoreAccessTest, LogicalNameSessionFeedsTheTables)
{
    // A range maps number n to startingPhysicalIndex + (n - min), so Ch3 becomes CHAN with 0 + (3
    // - 1) = 2. The range of "Empty" runs from 5 to 4 and yields no names. The target of "Cut" has
    // a qualifier that the mapping drops, and " Gain " has spaces that the lookup must ignore.
    const std::string extra = R"(,"driverSetup":"Model=KMR-7720, TraceSizeMax=5000",
        "virtualNames":[{"name":"Ch","mapTo":"CHAN","ranges":[{"min":1,"max":3,"startingPhysicalIndex":0}]},
                        {"name":"Left","mapTo":"CH1"},{"name":"Cut","mapTo":"Channel!!CH7"},
                        {"name":"Empty","mapTo":"X","ranges":[{"min":5,"max":4,"startingPhysicalIndex":0}]}],
        "dataComponents":[{"name":"Configurable Initial Settings","type":"Structure","value":[
           {"name":" Gain ","type":"Real","value":2.5},{"name":"Nested","type":"Structure","value":[]},
           {"name":"Count","type":"Integer","value":7},{"name":"On","type":"Boolean","value":true}]}])";
    ASSERT_EQ(Load(Store(extra), "Bench", "Cache=true"), S_OK);
    EXPECT_EQ(driver->logicalName(), "Bench");
    EXPECT_EQ(driver->GetResourceDescriptor(), "TCPIP::127.0.0.1::INSTR");
    // The session's flags, then the option string over them.
    EXPECT_TRUE(driver->flags().simulate);
    // The option string does not mention Simulate, so the initial options take it from the session
    // too.
    EXPECT_TRUE(driver->initialOptions().simulate);
    EXPECT_TRUE(driver->flags().cache);
    EXPECT_EQ(driver->GetSessionSetting("tracesizemax"), "5000");

    struct Mapping {
        const char* virtualName;
        const char* physicalName;
    };
    // Lookups ignore case. The number in ch4 is beyond the range's maximum of 3, and a name
    // without a mapping comes back unchanged.
    for (const Mapping& m : {Mapping{"ch1", "CHAN0"}, Mapping{"CH2", "CHAN1"}, Mapping{"ch3", "CHAN2"},
                             Mapping{"LEFT", "CH1"}, Mapping{"cut", "CH7"}, Mapping{"ch4", "ch4"}}) {
        SCOPED_TRACE(m.virtualName);
        EXPECT_EQ(driver->MapVirtualName(m.virtualName), m.physicalName);
    }
    // The reverse lookup ignores case as well, but answers in the store's own spelling.
    EXPECT_EQ(driver->MapPhysicalName("chan2"), "Ch3");
    EXPECT_EQ(driver->MapPhysicalName("ch1"), "Left");
    EXPECT_EQ(driver->virtualToPhysical().count("empty5"), 0u);
    EXPECT_EQ(driver->MapQualifiedName("Channel", "CH1"), "Left");
    // The qualifier, unlike the names above, is matched with its case; without a match the
    // physical name is returned as it is.
    EXPECT_EQ(driver->MapQualifiedName("channel", "CH1"), "CH1");

    double gain = 0;
    EXPECT_TRUE(driver->GetConfigurableSettingReal("GAIN", &gain));
    EXPECT_EQ(gain, 2.5);
    LONG count = 0;
    EXPECT_TRUE(driver->GetConfigurableSettingInt("count", &count));
    EXPECT_EQ(count, 7);
    bool on = false;
    EXPECT_TRUE(driver->GetConfigurableSettingBool("on", &on));
    EXPECT_TRUE(on);
    std::string text;
    // The getters are typed: a real setting is not converted to text, and a nested structure is
    // not offered as a value.
    EXPECT_FALSE(driver->GetConfigurableSettingString("gain", &text));
    EXPECT_FALSE(driver->GetConfigurableSettingReal("nested", &gain));
}

TEST_F(ConfigStoreAccessTest, PlainResourceReadsTheSoftwareModule)
{
    const std::string settings = R"([{"name":"Model","type":"String","value":"KMR-7741"}])";
    // The resource is no logical name, so no session applies: the descriptor is the resource
    // itself, while settings and qualified names still come from the module.
    ASSERT_EQ(Load(Store("", "HalqDsa", settings), "TCPIP::10.0.0.1::INSTR", "Simulate=false"), S_OK);
    EXPECT_EQ(driver->logicalName(), "");
    EXPECT_EQ(driver->GetResourceDescriptor(), "TCPIP::10.0.0.1::INSTR");
    EXPECT_FALSE(driver->flags().simulate);
    std::string model;
    EXPECT_TRUE(driver->GetConfigurableSettingString("MODEL", &model));
    EXPECT_EQ(model, "KMR-7741");
    EXPECT_EQ(driver->MapQualifiedName("Channel", "CH1"), "Left");
}

TEST_F(ConfigStoreAccessTest, MissingSoftwareModuleAndMissingStore)
{
    // Once a store exists it must hold the driver's own module, even for a plain resource and a
    // simulated session.
    EXPECT_EQ(Load(Store("", "OtherDriver"), "TCPIP::10.0.0.1::INSTR", "Simulate=true"),
              static_cast<HRESULT>(0x80047000));
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Unrecoverable failure.\r\nSoftware module could not be loaded from the IVI Configuration Store.");

    // A store that does not exist is no failure. The logical name cannot be resolved then and is
    // used as the descriptor.
    ASSERT_EQ(Load("", "Bench", "Simulate=true"), S_OK);
    EXPECT_EQ(driver->GetResourceDescriptor(), "Bench");
    EXPECT_EQ(driver->logicalName(), "");
    EXPECT_TRUE(driver->flags().simulate);
}

TEST_F(ConfigStoreAccessTest, SessionSimulateIsOverriddenByTheOptionString)
{
    ASSERT_EQ(Load(Store(""), "Bench", "Simulate=false"), S_OK);
    EXPECT_FALSE(driver->flags().simulate);
    EXPECT_FALSE(driver->initialOptions().simulate);
}

TEST_F(ConfigStoreAccessTest, SessionTraceThenOptionStringTraceFalseFailsInitialize)
{
    // The session's setup enables tracing first and the option string is applied after it. No
    // trace file is open during the load, so turning tracing off is refused.
    ASSERT_EQ(Load(Store(R"(,"driverSetup":"Trace=true")"), "Bench", "DriverSetup=Trace=false"), E_UNEXPECTED);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: The DriverSetup option 'Trace=false' cannot turn tracing "
                                           "off while tracing is enabled and no trace file is open.");
}

TEST_F(ConfigStoreAccessTest, TooManyVirtualNamesFailTheLoad)
{
    // Each range spans 0 to 30000, which is 30,001 names, so the three ask for 90,003. The error
    // names the Max of a range, not the total.
    std::string names;
    for (int i = 0; i < 3; ++i)
        names += std::string(i ? "," : "") + R"({"name":"V)" + std::to_string(i) +
                 R"(","mapTo":"P","ranges":[{"min":0,"max":30000,"startingPhysicalIndex":0}]})";
    EXPECT_EQ(Load(Store(R"(,"virtualNames":[)" + names + "]"), "Bench", ""), static_cast<HRESULT>(0x80047010));
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Invalid value '30000' for method 'LoadVirtualNames', parameter 'Max'.");
}

} // namespace
