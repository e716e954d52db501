/*
 * Exercises the JSON configuration store from file to lookup. Small helpers assemble store text,
 * the fixture writes it to a scratch file and loads it, and the tests then walk the parsed
 * modules, sessions, assets and components. They pin which faults refuse the whole store with an
 * error code and a reason, and which merely leave one value unreadable. Lookups are often made in
 * a different letter case from the stored name, because names match without regard to case. The
 * last test goes through the default location instead and checks which of the process path, the
 * environment and the registry root decides it.
 */
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "TempDirectory.h"
#include "platform/ivi/ConfigStore.h"
#include "platform/win/Registry.h"
#include "platform/win/Win32Error.h"

namespace {

using platform::ivi::ConfigStore;
using platform::ivi::DataComponent;
using platform::ivi::DriverSession;
using platform::testing::PlatformFilesTest;

// Expected when the text parses as JSON but breaks a rule of the store, such as a wrong version, a
// clashing name or a reference to nothing.
const HRESULT kSchema = HRESULT_FROM_WIN32(platform::win::ERROR_BADDB);
// Expected when the text itself is unacceptable whatever it describes: malformed JSON, a file over
// the size cap, or a member repeated within one object.
const HRESULT kInvalid = HRESULT_FROM_WIN32(platform::win::ERROR_INVALID_DATA);
const HRESULT kMissing = HRESULT_FROM_WIN32(platform::win::ERROR_FILE_NOT_FOUND);

std::string sampleStorePath()
{
    return HALQ_SAMPLE_STORE;
}

// Wraps `members` in the header a store must carry. The text is pasted in raw, so it has to be
// comma-separated JSON members without a leading comma; the comma is added here only when there is
// something to follow, so an empty argument still gives valid JSON.
std::string storeWith(const std::string& members)
{
    return R"({"format":"halq-ivi-config-store","version":1)" + (members.empty() ? "" : "," + members) + "}";
}

// Builds one driver session with all six flags present, since a session lacking some of them is
// refused. The flags mix true and false so that a reader that swaps neighbouring fields is likely
// to be noticed. `name` is not escaped and must not contain quotes.
std::string sessionWith(const std::string& name, const std::string& members)
{
    return R"({"name":")" + name + R"(","cache":true,"interchangeCheck":false,"queryInstrStatus":true,)"
           R"("rangeCheck":false,"recordCoercions":true,"simulate":true)" + (members.empty() ? "" : "," + members) + "}";
}

// `depth` Structures nested inside one another, the innermost holding one Integer.
std::string nestedStructures(int depth)
{
    // The text grows from the inside out, so the leaf comes first and each pass puts one more
    // Structure around it.
    std::string value = R"([{"name":"Leaf","type":"Integer","value":1}])";
    // Counting down makes Level1 the outermost: depth 2 gives Level1 holding Level2 holding Leaf.
    // The leaf is not counted in the depth.
    for (int level = depth; level >= 1; --level)
        value = R"([{"name":"Level)" + std::to_string(level) + R"(","type":"Structure","value":)" + value + "}]";
    return R"("softwareModules":[{"name":"HalqDsa","dataComponents":)" + value + "}]";
}

// Gives the tests one call from store text to load result, keeping the file inside the fixture's
// scratch directory.
class ConfigStoreFile : public PlatformFilesTest {
protected:
    // Every call uses the same file name, so a test may load many texts in turn, each replacing
    // the last. The result of Load is passed on untouched, and `reason` may be left out when the
    // caller does not need the explanation.
    HRESULT load(const std::string& contents, std::unique_ptr<const ConfigStore>* store, std::string* reason = nullptr)
    {
        dir_.write("store.json", contents);
        return ConfigStore::Load(dir_.file("store.json"), store, reason);
    }
};

TEST_F(ConfigStoreFile, SampleStoreServesThePlainResourcePath)
{
    std::unique_ptr<const ConfigStore> store;
    std::string reason;
    ASSERT_EQ(ConfigStore::Load(sampleStorePath(), &store, &reason), S_OK) << reason;
    // The stored name is "HalqDsa"; finding it in lower case shows that lookup ignores case, while
    // the name read back keeps its stored spelling.
    const platform::ivi::SoftwareModule* module = store->FindSoftwareModule("halqdsa");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->name, "HalqDsa");
    const DataComponent* settings = platform::ivi::FindDataComponent(module->dataComponents, "configurable initial settings");
    ASSERT_NE(settings, nullptr);
    // An empty structure still exposes its list: the call succeeds and yields a pointer to an
    // empty vector, which differs from the E_POINTER given by a component that has no usable list.
    const std::vector<DataComponent>* items = nullptr;
    EXPECT_EQ(settings->GetComponents(&items), S_OK);
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->empty());

    // The name asked for is not the session's own name, so this goes through a logical name to
    // reach HalqDsaSession.
    const DriverSession* session = store->FindDriverSession("MYHALQDSA");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->name, "HalqDsaSession");
    // A session holds only the name of its asset, so reaching the resource descriptor takes a
    // second lookup in the same store.
    const platform::ivi::HardwareAsset* asset = store->FindHardwareAsset(session->hardwareAsset);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->ioResourceDescriptor, "TCPIP::127.0.0.1::INSTR");
    EXPECT_EQ(store->FindDriverSession("TCPIP::127.0.0.1::INSTR"), nullptr); // a plain resource is no name
}

TEST_F(ConfigStoreFile, EveryFieldIsRead)
{
    // The text varies spelling on purpose: the type "structure" is in lower case, and the session
    // refers to "halqdsa" and "rack" although the entries are named HalqDsa and Rack. Bench has
    // one virtual name with a range and one without, and a logical name Bench points at the
    // session Other.
    const std::string text = storeWith(
        R"("hardwareAssets":[{"name":"Rack","ioResourceDescriptor":"TCPIP::10.0.0.2::INSTR"}],)"
        R"("softwareModules":[{"name":"HalqDsa","qualifiedNames":[{"key":"Channel!!1!CH1","value":"Left"}],)"
        R"("dataComponents":[{"name":"Configurable Initial Settings","type":"structure","value":[)"
        R"({"name":"Model","type":"String","value":"KMR-7710"},{"name":"Gain","type":"Real","value":2.5},)"
        R"({"name":"Count","type":"Integer","value":-7},{"name":"On","type":"Boolean","value":true},)"
        R"({"name":"Api","type":"APIReference","value":"IviDriver"},{"name":"Inner","type":"Structure","value":[]}]}]}],)"
        R"("driverSessions":[)"
        + sessionWith("Bench", R"("softwareModule":"halqdsa","hardwareAsset":"rack","driverSetup":"Model=KMR-7710",)"
                               R"("virtualNames":[{"name":"Ch","mapTo":"CHAN","ranges":[{"min":1,"max":3,"startingPhysicalIndex":0}]},)"
                               R"({"name":"Left","mapTo":"CH1"}])")
        + "," + sessionWith("Other", "") + R"(],"logicalNames":[{"name":"Bench","session":"Other"}])");
    std::unique_ptr<const ConfigStore> store;
    std::string reason;
    ASSERT_EQ(load(text, &store, &reason), S_OK) << reason;

    // The logical name wins over the session of the same name.
    EXPECT_EQ(store->FindDriverSession("bench")->name, "Other");
    // Taken by position because looking up "Bench" returns Other. This also relies on sessions
    // keeping the order they have in the file.
    const DriverSession& bench = store->driverSessions()[0];
    EXPECT_EQ(bench.name, "Bench");
    // References keep the spelling used in the session; they are not rewritten to the name of the
    // entry they match.
    EXPECT_EQ(bench.softwareModule, "halqdsa");
    EXPECT_EQ(bench.hardwareAsset, "rack");
    EXPECT_TRUE(bench.cache);
    EXPECT_FALSE(bench.interchangeCheck);
    EXPECT_TRUE(bench.queryInstrStatus);
    EXPECT_FALSE(bench.rangeCheck);
    EXPECT_TRUE(bench.recordCoercions);
    EXPECT_TRUE(bench.simulate);
    EXPECT_EQ(bench.driverSetup, "Model=KMR-7710");
    ASSERT_EQ(bench.virtualNames.size(), 2u);
    EXPECT_EQ(bench.virtualNames[0].name, "Ch");
    EXPECT_EQ(bench.virtualNames[0].mapTo, "CHAN");
    ASSERT_EQ(bench.virtualNames[0].ranges.size(), 1u);
    EXPECT_EQ(bench.virtualNames[0].ranges[0].min, 1);
    EXPECT_EQ(bench.virtualNames[0].ranges[0].max, 3);
    EXPECT_EQ(bench.virtualNames[0].ranges[0].startingPhysicalIndex, 0);
    // A virtual name without a "ranges" member is accepted and reads as having no ranges.
    EXPECT_TRUE(bench.virtualNames[1].ranges.empty());

    const platform::ivi::SoftwareModule& module = store->softwareModules()[0];
    ASSERT_EQ(module.qualifiedNames.size(), 1u);
    EXPECT_EQ(module.qualifiedNames[0].key, "Channel!!1!CH1");
    EXPECT_EQ(module.qualifiedNames[0].value, "Left");
    const std::vector<DataComponent>* items = nullptr;
    // This must be an ASSERT: the lookups below dereference `items`, which stays null if the call
    // fails.
    ASSERT_EQ(module.dataComponents[0].GetComponents(&items), S_OK);
    std::string text1;
    EXPECT_EQ(platform::ivi::FindDataComponent(*items, "MODEL")->GetString(&text1), S_OK);
    EXPECT_EQ(text1, "KMR-7710");
    double gain = 0;
    EXPECT_EQ(platform::ivi::FindDataComponent(*items, "gain")->GetReal(&gain), S_OK);
    EXPECT_EQ(gain, 2.5);
    int32_t count = 0;
    EXPECT_EQ(platform::ivi::FindDataComponent(*items, "Count")->GetInteger(&count), S_OK);
    EXPECT_EQ(count, -7);
    bool on = false;
    EXPECT_EQ(platform::ivi::FindDataComponent(*items, "On")->GetBoolean(&on), S_OK);
    EXPECT_TRUE(on);
    std::string api;
    EXPECT_EQ(platform::ivi::FindDataComponent(*items, "Api")->GetApiReference(&api), S_OK);
    EXPECT_EQ(api, "IviDriver");
    // A component exposes only its own kind.
    EXPECT_EQ(platform::ivi::FindDataComponent(*items, "Gain")->GetString(&text1), E_POINTER);
    EXPECT_EQ(platform::ivi::FindDataComponent(*items, "Model")->GetInteger(&count), E_POINTER);
    EXPECT_EQ(platform::ivi::FindDataComponent(*items, "Missing"), nullptr);
}

// A value that does not suit its declared type is not a fault of the store. Loading succeeds and
// the component is kept, but no getter hands out a value.
TEST_F(ConfigStoreFile, ValueThatDoesNotFitItsTypeReadsAsNotExposingIt)
{
    struct Row {
        const char* component;
    };
    const Row rows[] = {
        {R"({"name":"X","type":"String","value":5})"},
        {R"({"name":"X","type":"String","value":"a\u0000b"})"},
        {R"({"name":"X","type":"String"})"},
        {R"({"name":"X","type":"Integer","value":2147483648})"},
        {R"({"name":"X","type":"Integer","value":1.5})"},
        {R"({"name":"X","type":"Integer","value":"7"})"},
        {R"({"name":"X","type":"Real","value":"2.5"})"},
        {R"({"name":"X","type":"Boolean","value":1})"},
        {R"({"name":"X","type":"Structure","value":{}})"},
        {R"({"name":"X","type":"APIReference","value":null})"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].component);
        std::unique_ptr<const ConfigStore> store;
        std::string reason;
        // The load has to succeed here, unlike for an unknown type name such as "Float", which
        // refuses the whole store.
        ASSERT_EQ(load(storeWith(std::string(R"("softwareModules":[{"name":"M","dataComponents":[)") + rows[i].component + "]}]"),
                       &store, &reason),
                  S_OK)
            << reason;
        const DataComponent& component = store->softwareModules()[0].dataComponents[0];
        std::string text;
        int32_t integer = 0;
        double real = 0;
        bool boolean = false;
        const std::vector<DataComponent>* components = nullptr;
        // All six getters are tried, not just the one for the declared type, so that a mismatched
        // value cannot surface as another kind. An Integer holding "7" must not become readable
        // through GetString.
        EXPECT_EQ(component.GetString(&text), E_POINTER);
        EXPECT_EQ(component.GetInteger(&integer), E_POINTER);
        EXPECT_EQ(component.GetReal(&real), E_POINTER);
        EXPECT_EQ(component.GetBoolean(&boolean), E_POINTER);
        EXPECT_EQ(component.GetComponents(&components), E_POINTER);
        EXPECT_EQ(component.GetApiReference(&text), E_POINTER);
    }
}

// One fault anywhere refuses the whole file: the caller gets no partial store, only a code and a
// reason.
TEST_F(ConfigStoreFile, EachBrokenStoreIsNoStore)
{
    struct Row {
        const char* what;
        std::string contents;
        HRESULT result;
    };
    // The filler alone is as long as the cap, so the JSON around it pushes the text over. The text
    // is otherwise well formed, which leaves its size as the only ground for refusal.
    const std::string oversize = storeWith(R"("hardwareAssets":[{"name":"A","ioResourceDescriptor":")"
                                           + std::string(platform::ivi::kMaxStoreBytes, 'x') + "\"}]");
    // Each row carries a single fault, so the code it expects can be tied to that fault. Names
    // differing only in case, such as "S" and "s", count as duplicates. In the physical index row
    // the range 1 to 3 starts at 2147483647, so its last index would be 2147483647 + 2 =
    // 2147483649, too large for a signed 32-bit value.
    const Row rows[] = {
        {"not JSON", "{", kInvalid},
        {"over the cap", oversize, kInvalid},
        {"not an object", "[]", kSchema},
        {"wrong format", R"({"format":"halq-registry","version":1})", kSchema},
        {"wrong version", R"({"format":"halq-ivi-config-store","version":2})", kSchema},
        {"duplicate member", R"({"format":"halq-ivi-config-store","version":1,"version":1})", kInvalid},
        {"duplicate session names", storeWith(R"("driverSessions":[)" + sessionWith("S", "") + "," + sessionWith("s", "") + "]"), kSchema},
        {"duplicate logical names", storeWith(R"("driverSessions":[)" + sessionWith("S", "") + R"(],"logicalNames":[{"name":"L","session":"S"},{"name":"l","session":"S"}])"), kSchema},
        {"duplicate component names", storeWith(R"("softwareModules":[{"name":"M","dataComponents":[{"name":"A","type":"Real","value":1},{"name":"a","type":"Real","value":2}]}])"), kSchema},
        {"flag of the wrong kind", storeWith(R"("driverSessions":[{"name":"S","cache":1,"interchangeCheck":false,"queryInstrStatus":false,"rangeCheck":false,"recordCoercions":false,"simulate":false}])"), kSchema},
        {"flag missing", storeWith(R"("driverSessions":[{"name":"S","cache":true}])"), kSchema},
        {"list of the wrong kind", storeWith(R"("hardwareAssets":{})"), kSchema},
        {"name missing", storeWith(R"("hardwareAssets":[{"ioResourceDescriptor":"x"}])"), kSchema},
        {"empty name", storeWith(R"("hardwareAssets":[{"name":""}])"), kSchema},
        {"unknown component type", storeWith(R"("softwareModules":[{"name":"M","dataComponents":[{"name":"A","type":"Float","value":1}]}])"), kSchema},
        {"dangling hardware asset", storeWith(R"("driverSessions":[)" + sessionWith("S", R"("hardwareAsset":"Nowhere")") + "]"), kSchema},
        {"dangling software module", storeWith(R"("driverSessions":[)" + sessionWith("S", R"("softwareModule":"Nowhere")") + "]"), kSchema},
        {"dangling session", storeWith(R"("logicalNames":[{"name":"L","session":"Nowhere"}])"), kSchema},
        {"range too wide", storeWith(R"("driverSessions":[)" + sessionWith("S", R"("virtualNames":[{"name":"V","mapTo":"P","ranges":[{"min":0,"max":65536,"startingPhysicalIndex":0}]}])") + "]"), kSchema},
        {"physical index beyond 32 bits", storeWith(R"("driverSessions":[)" + sessionWith("S", R"("virtualNames":[{"name":"V","mapTo":"P","ranges":[{"min":1,"max":3,"startingPhysicalIndex":2147483647}]}])") + "]"), kSchema},
        {"structure 9 deep", storeWith(nestedStructures(9)), kSchema},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<const ConfigStore> store;
        std::string reason;
        EXPECT_EQ(load(row.contents, &store, &reason), row.result);
        EXPECT_EQ(store, nullptr);
        EXPECT_FALSE(reason.empty());
    }
    std::unique_ptr<const ConfigStore> store;
    // No reason is requested here, which shows that the argument is optional on a failing load
    // too.
    EXPECT_EQ(ConfigStore::Load(dir_.file("absent.json"), &store), kMissing);
    // Only failure is required for a directory; the exact code is left open.
    EXPECT_NE(ConfigStore::Load(dir_.path(), &store), S_OK); // a directory
    EXPECT_EQ(store, nullptr);

    // Eight deep is the deepest a structure may go.
    std::string reason;
    ASSERT_EQ(load(storeWith(nestedStructures(8)), &store, &reason), S_OK) << reason;
    // Points into the loaded store, so `store` must not be reloaded or released while the walk
    // goes on.
    const DataComponent* level = &store->softwareModules()[0].dataComponents[0];
    // Each step moves to the first component inside the current one. Starting at Level1, the
    // eighth step leaves `level` on Leaf, whose integer is then read.
    for (int depth = 1; depth <= 8; ++depth) {
        const std::vector<DataComponent>* inner = nullptr;
        ASSERT_EQ(level->GetComponents(&inner), S_OK) << "depth " << depth;
        level = &inner->at(0);
    }
    int32_t leaf = 0;
    EXPECT_EQ(level->GetInteger(&leaf), S_OK);
    EXPECT_EQ(leaf, 1);
}

// Sources are added from the weakest to the strongest, each while the weaker ones stay in place,
// so every step shows the new source taking over.
TEST_F(ConfigStoreFile, LocationIsTheProcessPathThenTheEnvironmentThenTheIviRoot)
{
    // An empty path means that no process path is set, and the search falls through to the other
    // sources.
    platform::ivi::SetProcessConfigStoreLocation("");
    std::unique_ptr<const ConfigStore> store;
    EXPECT_EQ(platform::ivi::ConfigStoreLocation(), ""); // nothing names a store
    EXPECT_EQ(platform::ivi::OpenConfigStore(&store), kMissing);

    platform::win::RegistryBatch batch(platform::win::RegistryRoot::LocalMachine);
    // The registry names only the root directory; the rest of the path,
    // Data/IviConfigurationStore.json, is appended when the location is worked out.
    batch.SetString("SOFTWARE\\IVI", "IviStandardRootDir", dir_.file("ivi"));
    ASSERT_EQ(batch.Commit(), S_OK);
    // The location is reported before the file exists, since the file is written only on the next
    // line. Finding the path and opening the store are separate steps.
    EXPECT_EQ(platform::ivi::ConfigStoreLocation(), dir_.file("ivi/Data/IviConfigurationStore.json"));
    dir_.write("ivi/Data/IviConfigurationStore.json", storeWith(R"("hardwareAssets":[{"name":"FromRoot"}])"));
    ASSERT_EQ(platform::ivi::OpenConfigStore(&store), S_OK);
    EXPECT_NE(store->FindHardwareAsset("FromRoot"), nullptr);

    // Each store contains an asset named after its source, so a successful lookup proves which
    // file was opened.
    dir_.write("env.json", storeWith(R"("hardwareAssets":[{"name":"FromEnvironment"}])"));
    ::setenv("HALQ_IVI_CONFIG_STORE", dir_.file("env.json").c_str(), 1);
    ASSERT_EQ(platform::ivi::OpenConfigStore(&store), S_OK);
    EXPECT_NE(store->FindHardwareAsset("FromEnvironment"), nullptr);

    platform::ivi::SetProcessConfigStoreLocation(sampleStorePath());
    ASSERT_EQ(platform::ivi::OpenConfigStore(&store), S_OK);
    EXPECT_NE(store->FindSoftwareModule("HalqDsa"), nullptr);
    // Clearing the process path brings back the environment's choice, not the registry's, although
    // both are still set.
    platform::ivi::SetProcessConfigStoreLocation("");
    EXPECT_EQ(platform::ivi::ConfigStoreLocation(), dir_.file("env.json"));
}

} // namespace
