/*
 * Checks how a session turns numeric settings into display text and how it gathers the attributes
 * of its active cards. The lookup tests call GetEnumDisplayText on a plain ImpDsa. The card tests
 * replace the session's client manager with one that answers from maps, throws scripted failures
 * and logs its URL reads; the fixture marks the session initialized by hand, so the log begins
 * with the call under test. Tests that call GetInstrumentAttributes more than once clear the log
 * in between, since it otherwise keeps growing.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/session/StreamingFileAttributeTables.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

TEST(EnumDisplayText, LooksUpNameAndValueExactly)
{
    ImpDsa dsa;
    struct Row {
        const char* name;
        int32_t value;
        const char* text;
    };
    // An empty text stands for no match: a number the attribute lacks (1003 under Data Format), a
    // name in the wrong case, or an unknown name. The name takes part in the match because numbers
    // repeat: 1000 is EU Fixed Point for Data Format and Custom for Thermocouple Type.
    const std::vector<Row> rows = {
        {"Data Format", 1102, "Voltage Real64"},
        {"Data Format", 1000, "EU Fixed Point"},
        {"Data Format", 1101, "Raw Int16"},
        {"Data Format", 1003, ""},
        {"data format", 1000, ""},
        {"No Such Attribute", 0, ""},
        {"Timestamp Source", 1002, "System"},
        {"Timestamp Source", 1, "External/PXIeDSTARA"},
        {"Timestamp Source", 4, ""},
        {"Temperature Transducer Type", 1000, "3WireRTD"},
        {"Temperature Transducer Type", 3, "4WireRTD"},
        {"Thermocouple Type", 12, "V"},
        {"Thermocouple Type", 1000, "Custom"},
        {"Thermocouple Type", 13, ""},
        {"System Time Source", 3, "PTP"},
        {"Temperature Units", 2, "Kelvin"},
        {"Coupling", 2, "Gnd Coupling"},
        {"Fifo Mode", 1002, "Stop"},
        {"Function", 1008, "Resistance"},
        {"Weighting", 1004, "Integration"},
        {"Mode", 1002, "Pseudo Differential"},
        {"Bridge Type", 1010, "FourWireOhm"},
        {"Bridge Type", 1000, "Quarter120/Custom1"},
        {"Excitation Type", 1003, "External"},
        {"Shunt Source", 1004, "Remote"},
        {"Completion Resistor", 1003, "1000Ohm/Custom3"},
        {"Excitation Slew Rate", 1001, "Slow"},
        {"Reference Junction Type", 1001, "Fixed"},
        {"Tach Slope", 1000, "Positive"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << rows[i].name << ", " << rows[i].value << ")");
        EXPECT_EQ(dsa.GetEnumDisplayText(rows[i].name, rows[i].value), rows[i].text);
    }
}

TEST(EnumDisplayText, SamplingFilterTypeAndDecimationFilterAgree)
{
    ImpDsa dsa;
    // Indexed by value - 1000, so 1002 expects Medium Latency at index 2; the last entry is the
    // empty text for 1004, one past the known values.
    const std::vector<std::string> expected = {"None", "Low Latency", "Medium Latency", "High Performance", ""};
    for (int32_t value = 1000; value <= 1004; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(dsa.GetEnumDisplayText("Decimation Filter", value), expected[static_cast<size_t>(value - 1000)]);
        EXPECT_EQ(dsa.GetEnumDisplayText("Sampling Filter Type", value), expected[static_cast<size_t>(value - 1000)]);
    }
}

TEST(EnumDisplayText, FirmwareEntryIsVersion)
{
    EXPECT_EQ(MakeFirmwareVersionEntry(), (InstrumentAttributeEntry{"Firmware Version", "version"}));
}

// URL reads answer `values` or throw the scripted failure; group reads answer `groupValues` by
// path. Every URL read is logged in order.
class AttributeClientManager : public TableClientManager {
public:
    using TableClientManager::TableClientManager;

    void getUrl(const std::string& url, zure::Object& value) override
    {
        // Logged before the failure lookup, so a read that throws still counts as sent.
        urls.push_back(url);
        if (auto failure = failures.find(url); failure != failures.end())
            failure->second();
        // An error queue count of 0 is built in, so a drain needs no entry in values.
        if (url.ends_with("common/error_queue/count")) {
            value = zure::Object(0);
            return;
        }
        value = values.at(url);
    }
    void getUrls(const TextList& list, ValueList& out) override
    {
        // Collected aside and moved at the end, so a read that throws leaves out as the caller
        // passed it; the URLs after it are neither read nor logged.
        ValueList answers;
        for (const std::string& url : list) {
            answers.emplace_back();
            getUrl(url, answers.back());
        }
        out = std::move(answers);
    }
    void getGroup(int32_t group, const std::string& path, ValueList& out) override
    {
        // Gives the same value to each address of the group, so a group of none yields an empty
        // list. Group reads do not enter urls.
        out.assign(getAddressGroup(group).size(), groupValues.at(path));
    }

    std::map<std::string, zure::Object> values;
    std::map<std::string, std::function<void()>> failures;
    std::map<std::string, zure::Object> groupValues;
    std::vector<std::string> urls;
};

class InstrumentAttributesTest : public ::testing::Test {
protected:
    InstrumentAttributesTest()
    {
        auto manager = std::make_unique<AttributeClientManager>(&dsa);
        // Kept as a plain pointer because the session takes ownership on the next line; it stays
        // valid as long as dsa keeps this manager.
        clients = manager.get();
        dsa.clientManager = std::move(manager);
        clients->cards = {base};
        dsa.platformGroup = clients->addAddressGroup({});
        dsa.referenceOscillator->group = clients->addAddressGroup({base});
        dsa.activeCards = {cardPath};
        dsa.activeCardsDirty = false;
        dsa.state->initialized = true;

        clients->values = {
            {base + "common/version", zure::Object("3.4.1")},
            {base + "common/model", zure::Object("KMR-7720")},
            {base + "common/serial", zure::Object(123456)},
            {base + "common/temperature", zure::Object(41.5)},
            {cardPath + "measurement/data_format", zure::Object(1102)},
        };
        clients->groupValues = {{"timestamp_source", zure::Object(1002)}};
    }

    // Declared before cardPath, which is built from it: members are initialized in declaration
    // order. Identity and temperature are read below this slot address, the data format below the
    // digitizer's.
    const std::string base = "127.0.0.1:1/card/slot1_1/";
    const std::string cardPath = base + "digitizer_1_3/";
    ImpDsa dsa;
    AttributeClientManager* clients = nullptr;
};

TEST_F(InstrumentAttributesTest, EveryAttributeOfAnAnsweringCard)
{
    const auto result = dsa.GetInstrumentAttributes();
    ASSERT_EQ(result.size(), 1u);
    // The result is keyed by the digitizer's path even though the identity comes from the slot
    // address. The numbers 1102 and 1002 arrive as their display texts. Nothing is scripted for
    // System Time Source; with the platform group empty it comes out as Manual.
    const std::map<std::string, zure::Object> expected = {
        {"Firmware Version", zure::Object("3.4.1")},
        {"Model Number", zure::Object("KMR-7720")},
        {"Serial Number", zure::Object(123456)},
        {"Starting Temperature", zure::Object(41.5)},
        {"Data Format", zure::Object("Voltage Real64")},
        {"System Time Source", zure::Object("Manual")},
        {"Timestamp Source", zure::Object("System")},
    };
    EXPECT_EQ(result.at(cardPath), expected);
    const std::vector<std::string> identityOrder(clients->urls.begin(), clients->urls.begin() + 3);
    EXPECT_EQ(identityOrder, (std::vector<std::string>{base + "common/version", base + "common/model",
                                                        base + "common/serial"}));
}

TEST_F(InstrumentAttributesTest, FailedStepsStoreNothingAndTheOthersStillRun)
{
    struct Row {
        const char* failingUrl;
        std::function<void()> fail;
        std::vector<std::string> missing;
        bool drains;
    };
    // Version, model and serial are stored as one step: when the model or serial fails, the
    // version already answered is dropped too. A CheckTransfer has the error queue drained, a
    // BadTransfer does not.
    const std::vector<Row> rows = {
        {"common/temperature", [] { throw zure::BadTransfer("error during transfer", 404); },
         {"Starting Temperature"}, false},
        {"common/model", [] { throw zure::CheckTransfer("warning during transfer", 202); },
         {"Firmware Version", "Model Number", "Serial Number"}, true},
        {"common/serial", [] { throw zure::BadTransfer("error during transfer", 7); },
         {"Firmware Version", "Model Number", "Serial Number"}, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << rows[i].failingUrl << ")");
        clients->urls.clear();
        clients->failures = {{base + rows[i].failingUrl, rows[i].fail}};
        const auto result = dsa.GetInstrumentAttributes();
        const auto& attributes = result.at(cardPath);
        // Seven names is the full set, so a lost temperature leaves six and a lost identity four.
        EXPECT_EQ(attributes.size(), 7u - rows[i].missing.size());
        for (const std::string& name : rows[i].missing)
            EXPECT_EQ(attributes.count(name), 0u) << name;
        EXPECT_EQ(attributes.at("Data Format"), zure::Object("Voltage Real64"));

        // The drain reads the error queue before the next step's read.
        const auto drained = std::find(clients->urls.begin(), clients->urls.end(), base + "common/error_queue/count");
        const auto temperature = std::find(clients->urls.begin(), clients->urls.end(), base + "common/temperature");
        EXPECT_EQ(drained != clients->urls.end(), rows[i].drains);
        if (rows[i].drains) {
            EXPECT_LT(drained, temperature);
        }
    }
}

TEST_F(InstrumentAttributesTest, DataFormatOfAnotherKindLeaves)
{
    // Text where a number belongs is no failed read: the BadConversion ends the whole call rather
    // than costing one attribute.
    clients->values[cardPath + "measurement/data_format"] = zure::Object("1102");
    EXPECT_THROW(dsa.GetInstrumentAttributes(), zure::BadConversion);
}

TEST_F(InstrumentAttributesTest, InternalFailureLeavesUnlessControlRunsOverDds)
{
    clients->failures = {{base + "common/temperature", [] { throw InternalException(-1, "lost"); }}};
    EXPECT_THROW(dsa.GetInstrumentAttributes(), InternalException);

    // The failure stays scripted; with control over DDS it costs just the temperature, and the
    // error queue is drained as after a warning.
    dsa.options.ddsControl = true;
    clients->urls.clear();
    const auto result = dsa.GetInstrumentAttributes();
    EXPECT_EQ(result.at(cardPath).count("Starting Temperature"), 0u);
    EXPECT_EQ(result.at(cardPath).count("Data Format"), 1u);
    EXPECT_NE(std::find(clients->urls.begin(), clients->urls.end(), base + "common/error_queue/count"),
              clients->urls.end());
}

TEST_F(InstrumentAttributesTest, NoActiveCardsSendsNothing)
{
    dsa.activeCards.clear();
    EXPECT_TRUE(dsa.GetInstrumentAttributes().empty());
    // Shows that no URL was read; group reads would not appear in this log.
    EXPECT_TRUE(clients->urls.empty());
}

} // namespace
