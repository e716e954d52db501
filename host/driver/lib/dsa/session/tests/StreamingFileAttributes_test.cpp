/*
 * Checks two halves of what goes into a streaming file: collecting a channel's attributes from the
 * module, and writing a gathered set into HDF5 groups. The first half scripts a client manager by
 * URL and calls the Collect functions on one AttributeChannel, counting the drains they ask for;
 * what a failure costs depends on whether the name was read singly or in a group read. The second
 * half writes into a temporary file, closes it and reads the attributes back. The last test joins
 * both ends on a session, through the file its disk manager holds open.
 */
#include "dsa/session/StreamingFileAttributes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/HDFDiskManager.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaIdentity.h"
#include "dsa/tests/TestSession.h"
#include "libHDFStreaming/ImpHDFStreaming.h"
#include "libHDFStreaming/tests/HdfTestFiles.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

const std::string kChannel = "127.0.0.1/digitizer_1_3/channels/CH3/";

// Reads of one channel's group as the module would answer them: values by URL, statuses that
// fail a URL, and URLs that fail as an internal error. A multi-path read answers path by path
// and stops at the first failure.
class ChannelClients : public UrlClientManager {
public:
    using UrlClientManager::UrlClientManager;

    void getGroupPaths(int32_t group, const TextList& paths, ValueList& out) override
    {
        const std::string base = getAddressGroup(group).front();
        for (size_t i = 0; i < paths.size(); ++i) {
            // Checked before the read, so an internal failure wins over a value or a status
            // scripted for the same URL.
            failInternally(base + paths[i]);
            zure::Object value;
            getUrl(base + paths[i], value);
            // Written as it arrives and not at the end, so the answers before a failing path stay
            // with the caller. The caller must have sized out beforehand; answers beyond its size
            // are dropped.
            if (i < out.size()) out[i] = value;
        }
    }
    void getGroup(int32_t group, const std::string& path, ValueList& out) override
    {
        // All addresses are checked before the first is read, so an internal failure leaves out
        // untouched.
        for (const std::string& base : getAddressGroup(group)) failInternally(base + path);
        UrlClientManager::getGroup(group, path, out);
    }
    void set(const std::string& path, zure::Object value) { values[kChannel + path] = std::move(value); }

    std::set<std::string> internalFailures;

private:
    void failInternally(const std::string& url)
    {
        if (internalFailures.count(url) != 0)
            throw InternalException(code(0x80044050U), "Virtual instrument not consistent across slots.");
    }
};

class ChannelListTest : public ::testing::Test {
protected:
    ChannelListTest()
    {
        auto manager = std::make_unique<ChannelClients>(&session);
        clients = manager.get();
        session.clientManager = std::move(manager);
        channel.root = &session;
        channel.groupIndex = clients->addAddressGroup({kChannel});
        // Replaces the reading of the instrument's error queue by a count, so a test can tell
        // whether a failure asked for a drain.
        channel.clearInstrumentErrors = [this] { ++drains; };
    }

    std::set<std::string> Names(const StreamingAttributeList& list)
    {
        std::set<std::string> names;
        for (const auto& entry : list) names.insert(entry.first);
        return names;
    }

    TestSession session;
    ChannelClients* clients = nullptr;
    AttributeChannel channel;
    int drains = 0;
};

TEST_F(ChannelListTest, AFailedSingleReadLeavesItsNameOutByTheFailureRules)
{
    // How the upper limit's read ends. NotFound is status 404, Warning is status 200, which the
    // scripted manager also treats as a failure, and Internal throws an InternalException.
    enum Failure { None, NotFound, Warning, Internal };
    struct Row {
        Failure failure;
        bool ddsControl;
        bool present;
        int drains;
        bool throws;
    };
    // A 404 drops the name without a drain, with or without DDS control; a warning drops it and
    // drains once. An internal failure leaves the collector, unless DDS control is on: then it is
    // handled like the warning.
    const std::vector<Row> rows = {
        {None, false, true, 0, false},     {NotFound, false, false, 0, false}, {Warning, false, false, 1, false},
        {Internal, false, false, 0, true}, {Internal, true, false, 1, false},  {NotFound, true, false, 0, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const Row& row = rows[i];
        // The fixture lives through the whole loop, so the drain count and scripted failures of
        // the row before would otherwise leak into this one.
        clients->values.clear();
        clients->statuses.clear();
        clients->internalFailures.clear();
        drains = 0;
        session.options.ddsControl = row.ddsControl;
        clients->set("transducer/conversion", zure::Object(1));
        clients->set("transducer/upper_limit", zure::Object(10.0));
        clients->set("transducer/lower_limit", zure::Object(-10.0));
        const std::string url = kChannel + "transducer/upper_limit";
        if (row.failure == NotFound) clients->statuses[url] = 404;
        if (row.failure == Warning) clients->statuses[url] = 200;
        if (row.failure == Internal) clients->internalFailures.insert(url);
        if (row.throws) {
            EXPECT_THROW(CollectTransducerAttributes(channel), InternalException);
            continue;
        }
        const StreamingAttributeList list = CollectTransducerAttributes(channel);
        EXPECT_EQ(list.count("Transducer Upper Limit"), row.present ? 1u : 0u);
        // The reads after the failed one still run.
        EXPECT_EQ(list.at("Transducer Lower Limit"), zure::Object(-10.0));
        EXPECT_EQ(list.at("Transducer Conversion"), zure::Object(1));
        EXPECT_EQ(drains, row.drains);
    }
}

TEST_F(ChannelListTest, AFailedGroupReadKeepsEveryNameWithWhatArrived)
{
    const char* paths[] = {"clock_frequency", "multipass", "oversample", "prescaler",
                           "record_size",     "sample_rate", "span"};
    // The value tells the position: prescaler is fourth and gets 4, span is seventh and gets 7, so
    // a group read whose answers are put under the wrong names shows up.
    for (int i = 0; i < 7; ++i) clients->set(std::string("sampling/") + paths[i], zure::Object(i + 1));
    clients->set("sampling/downsampling_factor", zure::Object(2));
    clients->set("sampling/filter_type", zure::Object(1001));
    StreamingAttributeList full = CollectChannelSamplingAttributes(channel);
    EXPECT_EQ(Names(full), (std::set<std::string>{"Clock Frequency", "Multipass", "Oversample", "Prescaler",
                                                   "Record Size", "Sample Rate", "Span", "Downsampling Factor",
                                                   "Sampling Filter Type"}));
    EXPECT_EQ(full.at("Prescaler"), zure::Object(4));
    EXPECT_EQ(full.at("Span"), zure::Object(7));

    // The group read stops at the prescaler. Its name and Span's stay in the list as undefined,
    // while Oversample, asked earlier, has its 3. The downsampling factor is read on its own and
    // still arrives; the filter type, also read on its own, loses its name.
    clients->statuses[kChannel + "sampling/prescaler"] = 503;
    clients->statuses[kChannel + "sampling/filter_type"] = 404;
    StreamingAttributeList partial = CollectChannelSamplingAttributes(channel);
    EXPECT_EQ(partial.at("Oversample"), zure::Object(3));
    EXPECT_EQ(partial.at("Prescaler").kind(), zure::Object::undefined);
    EXPECT_EQ(partial.at("Span").kind(), zure::Object::undefined);
    EXPECT_EQ(partial.at("Downsampling Factor"), zure::Object(2));
    EXPECT_EQ(partial.count("Sampling Filter Type"), 0u);
}

TEST_F(ChannelListTest, UserLimitsAreReadOnlyWhenEnabled)
{
    clients->set("overload/user_upper_limit", zure::Object(9.5));
    clients->set("overload/user_lower_limit", zure::Object(-9.5));
    clients->set("overload/user_limit_enabled", zure::Object(false));
    EXPECT_TRUE(CollectOverloadAttributes(channel).empty());

    clients->set("overload/user_limit_enabled", zure::Object(true));
    StreamingAttributeList both = CollectOverloadAttributes(channel);
    EXPECT_EQ(both.at("Overload User Upper Limit"), zure::Object(9.5));
    EXPECT_EQ(both.at("Overload User Lower Limit"), zure::Object(-9.5));

    // One handler for the three reads: a failure keeps what came before it and ends the list.
    clients->statuses[kChannel + "overload/user_lower_limit"] = 200;
    StreamingAttributeList upperOnly = CollectOverloadAttributes(channel);
    EXPECT_EQ(Names(upperOnly), (std::set<std::string>{"Overload User Upper Limit"}));
    EXPECT_EQ(drains, 1);
    clients->statuses.clear();
    clients->statuses[kChannel + "overload/user_upper_limit"] = 404;
    // The lower limit has a value, yet it is absent too, because the failed upper limit ends the
    // list first.
    EXPECT_TRUE(CollectOverloadAttributes(channel).empty());

    // An integer 1 is not accepted as the bool. The upper limit's 404 is still scripted, and the
    // BadConversion gets out all the same, so the flag is converted before that limit is read.
    clients->set("overload/user_limit_enabled", zure::Object(1));
    EXPECT_THROW(CollectOverloadAttributes(channel), zure::BadConversion);
}

TEST_F(ChannelListTest, StrainHasTwentyTwoAttributes)
{
    StreamingAttributeList list = CollectStrainAttributes(channel);
    // Nothing answers: the sixteen names of the group read stay (undefined), the six single
    // reads add nothing.
    EXPECT_EQ(list.size(), 16u);
    clients->values.clear();
    const char* singles[] = {"excitation_pin", "excitation_slew_rate", "remote_shunt_enabled",
                             "short_circuit_test_enabled", "thermal_emf_offset",
                             "thermal_emf_offset_measurement_period"};
    for (const char* path : singles) clients->set(std::string("strain/") + path, zure::Object(true));
    // The one path of the group read that answers. It must be asked first, for the group read ends
    // at the next path, which leaves Shunt Enabled undefined. With the six singles the list has 16
    // + 6 = 22 names.
    clients->set("strain/bridge_type", zure::Object(1003));
    list = CollectStrainAttributes(channel);
    EXPECT_EQ(list.size(), 22u);
    EXPECT_EQ(list.at("Bridge Type"), zure::Object(1003));
    EXPECT_EQ(list.at("Excitation Slew Rate"), zure::Object(true));
    EXPECT_EQ(list.at("Shunt Enabled").kind(), zure::Object::undefined);
}

TEST_F(ChannelListTest, TemperatureAttributesFollowTheTransducerType)
{
    struct Row {
        zure::Object type;
        zure::Object thermocoupleType;
        std::set<std::string> extra;
        bool conversionError;
    };
    // Types 3 and 1000 are the RTD kinds, 1 is the thermistor and 0 the thermocouple, whose own
    // type 1000 adds the custom conversion table; 7 belongs to none and adds nothing. An absent
    // transducer type or a thermocouple type given as text ends the call with BadConversion.
    const std::vector<Row> rows = {
        {zure::Object(3), zure::Object(0), {"RTD Alpha", "RTD Resistance"}, false},
        {zure::Object(1000), zure::Object(0), {"RTD Alpha", "RTD Resistance"}, false},
        {zure::Object(1), zure::Object(0), {"Thermistor Resistance"}, false},
        {zure::Object(0), zure::Object(5), {"Fixed Reference Junction", "Reference Junction Type", "Thermocouple Type"},
         false},
        {zure::Object(0),
         zure::Object(1000),
         {"Fixed Reference Junction", "Reference Junction Type", "Thermocouple Type", "CustomCJCConversion"},
         false},
        {zure::Object(7), zure::Object(0), {}, false},
        {zure::Object(), zure::Object(0), {}, true},
        {zure::Object(0), zure::Object("K"), {}, true},
    };
    zure::Object table;
    table[size_t{0}] = zure::Object(1.5);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        clients->values.clear();
        // Left unscripted for the undefined row, so the read fails and the conversion has nothing
        // to work on.
        if (rows[i].type.kind() != zure::Object::undefined) clients->set("temperature/transducer_type", rows[i].type);
        clients->set("temperature/units", zure::Object(0));
        // Values for all the branches are there in each row, so a name from the wrong branch would
        // be collected and break the comparison.
        clients->set("temperature/thermocouple/fixed_ref_junction", zure::Object(25.0));
        clients->set("temperature/thermocouple/ref_junction_type", zure::Object(1000));
        clients->set("temperature/thermocouple/type", rows[i].thermocoupleType);
        clients->set("temperature/thermocouple/custom_cjc_conversion", table);
        clients->set("temperature/thermistor/resistance", zure::Object(5000.0));
        clients->set("temperature/rtd/alpha", zure::Object(0.00385));
        clients->set("temperature/rtd/resistance", zure::Object(100.0));
        if (rows[i].conversionError) {
            EXPECT_THROW(CollectTemperatureAttributes(channel), zure::BadConversion);
            continue;
        }
        std::set<std::string> expected = rows[i].extra;
        expected.insert("Temperature Transducer Type");
        expected.insert("Temperature Units");
        const StreamingAttributeList list = CollectTemperatureAttributes(channel);
        EXPECT_EQ(Names(list), expected);
        if (list.count("CustomCJCConversion")) {
            EXPECT_EQ(list.at("CustomCJCConversion"), table);
        }
    }
}

// ---- Writing into a file ----

class AttributeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // HDF5 prints its error stack to stderr by default, and one test here makes a write fail
        // on purpose.
        DisableHdf5ErrorPrinting();
        ASSERT_TRUE(dir.valid());
        // The 1 and 2 give the group name Slot 102 in the tests below. The second card is known to
        // the client manager but gets no attributes, so no group for it may appear in the file.
        clients.addCard("127.0.0.1/digitizer_1_3/", "digitizer_1_3", 1, 2);
        clients.addCard("127.0.0.2/digitizer_1_3/", "digitizer_1_3", 3, 4);
    }

    std::map<std::string, AttributeValue> Read(const std::string& path)
    {
        std::map<std::string, AttributeValue> out;
        for (auto& [name, value] : ReadAttributes(file, path)) out[name] = value;
        return out;
    }

    TempDir dir;
    // Needs dir to be built first, so the order of these members matters; likewise clients takes
    // the address of session.
    std::string file = dir.file("attributes.h5");
    TestSession session;
    UrlClientManager clients{&session};
    ErrorStore errors;
    // An empty answer makes the writer store the number itself, so Coupling 1 becomes the text DC
    // Coupling while Coupling 7 stays the integer 7.
    DisplayTextLookup displayText = [](const std::string& name, int32_t value) -> std::string {
        if (name == "Coupling" && value == 1) return "DC Coupling";
        if (name == "Function" && value == 1003) return "Temperature";
        return "";
    };
};

TEST_F(AttributeFileTest, FileSlotAndChannelGroupsGetTheirAttributes)
{
    StreamingFileAttributeSet set;
    set.resourceString = "TCPIP::127.0.0.1::INSTR";
    set.driver = "HalqDsa";
    set.revision = "1.0";
    set.customAttributes = {{"Operator", "Ann"}, {"Bench", ""}};
    set.instruments["127.0.0.1/digitizer_1_3/"] = {{"Serial Number", zure::Object("S1")},
                                                   {"Starting Temperature", zure::Object(31.5)},
                                                   {"Data Format", zure::Object("EU Real32")}};
    zure::Object table;
    table[size_t{0}] = zure::Object(1);
    table[size_t{1}] = zure::Object(2.5);
    // A value with named members is left out of the file, as is the undefined Unread; of CH3's
    // seven entries five are written.
    zure::Object nested;
    nested["x"] = zure::Object(1);
    set.analogChannels["127.0.0.1/digitizer_1_3/"] = {
        {0x00010203,
         {{"Coupling", zure::Object(1)},
          {"Function", zure::Object(1003)},
          {"Prescaler", zure::Object(4)},
          {"Shunt Enabled", zure::Object(true)},
          {"CustomCJCConversion", table},
          {"Nested", nested},
          {"Unread", zure::Object()}}},
        {0x00010204, {{"Coupling", zure::Object(7)}}},
    };
    // A card without an attribute entry gets no groups.
    set.analogChannels["127.0.0.9/digitizer_1_3/"] = {{0x00090901, {{"Coupling", zure::Object(1)}}}};
    // The ids differ in the low byte: 0x03 comes out as CH3, 0x04 as CH4 and the tach map's 0x0C
    // as TACH2, while this digital id gives plain DIO. The cast is needed because 0x80010200 is
    // above the int32_t maximum and braces refuse to narrow it.
    set.dioChannels["127.0.0.1/digitizer_1_3/"] = {{static_cast<int32_t>(0x80010200U), {{"Span", zure::Object(8)}}}};
    set.tachChannels["127.0.0.1/digitizer_1_3/"] = {{0x0001020C, {{"Tach Slope", zure::Object(1000)}}}};
    {
        // The inner block ends the writer's life before Read opens the same file.
        ImpHDFStreaming h5(file);
        WriteStreamingFileAttributes(h5, set, clients, displayText, errors);
    }
    const auto root = Read("/");
    EXPECT_EQ(root.size(), 5u);
    EXPECT_EQ(root.at("Resource String").text, "TCPIP::127.0.0.1::INSTR");
    EXPECT_EQ(root.at("Driver").text, "HalqDsa");
    EXPECT_EQ(root.at("Revision").text, "1.0");
    EXPECT_EQ(root.at("Operator").text, "Ann");
    EXPECT_EQ(root.at("Bench").text, "");
    EXPECT_EQ(GroupMembers(file, "/"), (std::vector<std::string>{"Slot 102"}));

    const auto slot = Read("/Slot 102");
    EXPECT_EQ(slot.at("Serial Number").text, "S1");
    EXPECT_EQ(slot.at("Starting Temperature").typeClass, H5T_FLOAT);
    EXPECT_EQ(slot.at("Starting Temperature").real, 31.5);
    EXPECT_EQ(slot.at("Data Format").text, "EU Real32");

    EXPECT_EQ(GroupMembers(file, "/Slot 102"), (std::vector<std::string>{"CH3", "CH4", "DIO", "TACH2"}));
    const auto ch3 = Read("/Slot 102/CH3");
    EXPECT_EQ(ch3.size(), 5u);
    EXPECT_EQ(ch3.at("Coupling").text, "DC Coupling");
    EXPECT_EQ(ch3.at("Function").text, "Temperature");
    EXPECT_EQ(ch3.at("Prescaler").typeClass, H5T_INTEGER);
    EXPECT_EQ(ch3.at("Prescaler").integer, 4);
    EXPECT_EQ(ch3.at("Shunt Enabled").text, "True");
    EXPECT_EQ(ch3.at("CustomCJCConversion").text, "[1,2.5]");
    const auto ch4 = Read("/Slot 102/CH4");
    EXPECT_EQ(ch4.at("Coupling").typeClass, H5T_INTEGER);
    EXPECT_EQ(ch4.at("Coupling").integer, 7);
    EXPECT_EQ(Read("/Slot 102/DIO").at("Span").integer, 8);
    EXPECT_EQ(Read("/Slot 102/TACH2").at("Tach Slope").integer, 1000);
}

TEST_F(AttributeFileTest, ACustomAttributeNamedLikeAFixedOneEndsTheWriteWithAFileError)
{
    StreamingFileAttributeSet set;
    set.resourceString = "r";
    set.driver = "d";
    set.revision = "v";
    // Clashes with the fixed Driver attribute, which is already written by the time the custom
    // ones are.
    set.customAttributes = {{"Driver", "mine"}};
    set.instruments["127.0.0.1/digitizer_1_3/"] = {{"Serial Number", zure::Object("S1")}};
    {
        ImpHDFStreaming h5(file);
        try {
            WriteStreamingFileAttributes(h5, set, clients, displayText, errors);
            ADD_FAILURE() << "no exception";
        } catch (const InternalException& e) {
            EXPECT_EQ(e.code, code(0x8004401AU));
            EXPECT_EQ(e.message, "Error writing file: Object already exists");
        }
    }
    // The three fixed attributes written before the clash stay in the file. The slot groups would
    // come after the custom attributes, so none exists although the set holds an instrument.
    EXPECT_EQ(Read("/").size(), 3u);
    EXPECT_TRUE(GroupMembers(file, "/").empty());
}

// The hook on a session: nothing without an open file; with one, the session's texts and the
// active card's attributes.
TEST_F(AttributeFileTest, TheHookWritesIntoTheDiskManagersOpenFile)
{
    ImpDsa root;
    auto manager = std::make_unique<UrlClientManager>(&root);
    UrlClientManager* urls = manager.get();
    root.clientManager = std::move(manager);
    const std::string card = "127.0.0.1/mfunc_1_2/";
    urls->addCard(card, "mfunc_1_2", 1, 2);
    root.allCards = {card};
    root.multifunctionCards = {card};
    root.options.resourceName = "TCPIP::127.0.0.1::INSTR";
    root.state->initialized = true;
    urls->values[card + "common/version"] = zure::Object("2.1");
    urls->values[card + "common/model"] = zure::Object("KMR-7710");
    urls->values[card + "common/serial"] = zure::Object("S9");
    // timestamp_source is read through this group, so the card must be in it; its 1002 comes back
    // as System.
    root.referenceOscillator->group = urls->addAddressGroup({card});
    urls->values[card + "timestamp_source"] = zure::Object(1002);
    ASSERT_TRUE(root.streamManager);
    HDFDiskManager& disk = root.streamManager->diskManager();

    // No file is open yet, so the call must return before it reads anything from the card.
    WriteStreamingFileAttributes(root);
    EXPECT_TRUE(urls->gets.empty());

    disk.setFilename(file);
    disk.restart();
    ASSERT_NE(disk.m_file.load(), nullptr);
    WriteStreamingFileAttributes(root);
    // The disk manager keeps the file open after the write, so it is closed here before Read opens
    // it.
    disk.closeFile();
    const auto attributes = Read("/");
    EXPECT_EQ(attributes.at("Resource String").text, "TCPIP::127.0.0.1::INSTR");
    std::string identifier;
    root.identity->get_Identifier(identifier);
    EXPECT_EQ(attributes.at("Driver").text, identifier);
    const auto slot = Read("/Slot 102");
    EXPECT_EQ(slot.at("Firmware Version").text, "2.1");
    EXPECT_EQ(slot.at("Model Number").text, "KMR-7710");
    EXPECT_EQ(slot.at("Serial Number").text, "S9");
    EXPECT_EQ(slot.at("Timestamp Source").text, "System");
}

} // namespace
