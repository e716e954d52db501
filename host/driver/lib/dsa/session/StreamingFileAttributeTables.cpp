/*
 * Maps driver enumeration numbers to display texts and gathers the attributes that describe each
 * active card. BuildEnumDisplayTable copies the constant tables into the object's
 * enumDisplayTable, keyed by attribute name and then by value. GetInstrumentAttributes reads
 * identity, temperature and data format through clientManager and takes the two time sources from
 * the driver object. Its reads run inside CollectGuarded, so one that fails in a tolerated way
 * leaves its attributes out while the others still run.
 */
#include "dsa/session/StreamingFileAttributeTables.h"

#include <cstdint>
#include <map>

#include "dsa/session/ImpDsa.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

struct DisplayText {
    int32_t value;
    const char* text;
};

// The list only refers to its elements and does not own them. They last as long as the program
// because the tables are namespace-scope objects; a list from a shorter-lived scope would dangle.
struct DisplayTable {
    const char* attributeName;
    std::initializer_list<DisplayText> texts;
};

// Values are the driver's enumeration values: class-defined members from 0, driver-specific
// members from 1000.
const std::initializer_list<DisplayText> decimationFilterTexts = {
    {1000, "None"}, {1001, "Low Latency"}, {1002, "Medium Latency"}, {1003, "High Performance"}};

// Attribute names serve as keys, and the names GetInstrumentAttributes passes, such as "Data
// Format", are spelled as here. A number has meaning only within its table: 1000 is Wait for Fifo
// Mode but EU Fixed Point for Data Format. The two filter rows copy decimationFilterTexts, so that
// list has to be defined above this one.
const DisplayTable displayTables[] = {
    {"Fifo Mode", {{1000, "Wait"}, {1001, "Overwrite"}, {1002, "Stop"}}},
    {"Data Format",
     {{1000, "EU Fixed Point"}, {1001, "EU Real64"}, {1002, "EU Real32"}, {1100, "Raw Int32"}, {1101, "Raw Int16"},
      {1102, "Voltage Real64"}, {1103, "Voltage Real32"}}},
    {"Decimation Filter", decimationFilterTexts},
    {"Sampling Filter Type", decimationFilterTexts},
    {"Temperature Units", {{0, "Celsius"}, {1, "Fahrenheit"}, {2, "Kelvin"}}},
    {"Function",
     {{1000, "Voltage"}, {1001, "IEPE"}, {1002, "Charge"}, {1003, "Temperature"}, {1004, "Strain"}, {1005, "Mic"},
      {1006, "Mic200"}, {1007, "Cal"}, {1008, "Resistance"}}},
    {"Coupling", {{0, "AC Coupling"}, {1, "DC Coupling"}, {2, "Gnd Coupling"}}},
    {"Weighting", {{1000, "None"}, {1001, "A"}, {1002, "B"}, {1003, "C"}, {1004, "Integration"}}},
    {"Mode", {{1000, "Differential"}, {1001, "SingleEnded"}, {1002, "Pseudo Differential"}}},
    {"Bridge Type",
     {{1000, "Quarter120/Custom1"}, {1001, "Quarter350/Custom2"}, {1002, "QuarterUser"}, {1003, "HalfBending"},
      {1004, "HalfPoisson"}, {1005, "FullBending"}, {1006, "FullPoisson"}, {1007, "FullPoissonBending"},
      {1008, "Quarter1000/Custom3"}, {1009, "TwoWireOhm"}, {1010, "FourWireOhm"}}},
    {"Excitation Type", {{1000, "Voltage"}, {1001, "Current"}, {1002, "None"}, {1003, "External"}}},
    {"Shunt Source",
     {{1000, "External"}, {1001, "Internal"}, {1002, "Internal47k/Custom1"}, {1003, "Internal310k/Custom2"},
      {1004, "Remote"}}},
    {"Completion Resistor", {{1000, "User"}, {1001, "120Ohm/Custom1"}, {1002, "350Ohm/Custom2"}, {1003, "1000Ohm/Custom3"}}},
    {"Excitation Slew Rate", {{1000, "Fast"}, {1001, "Slow"}}},
    {"Temperature Transducer Type",
     {{0, "Thermocouple"}, {1, "Thermistor"}, {2, "2WireRTD"}, {3, "4WireRTD"}, {1000, "3WireRTD"}}},
    {"Reference Junction Type", {{1000, "Internal"}, {1001, "Fixed"}}},
    {"Thermocouple Type",
     {{0, "B"}, {1, "C"}, {2, "D"}, {3, "E"}, {4, "G"}, {5, "J"}, {6, "K"}, {7, "N"}, {8, "R"}, {9, "S"}, {10, "T"},
      {11, "U"}, {12, "V"}, {1000, "Custom"}}},
    {"Tach Slope", {{1000, "Positive"}, {1001, "Negative"}}},
    {"Timestamp Source",
     {{0, "Internal"}, {1, "External/PXIeDSTARA"}, {2, "PXIClk10"}, {3, "PXIeClk100"}, {1002, "System"}}},
    {"System Time Source", {{0, "Mixed"}, {1, "Manual"}, {2, "NTP"}, {3, "PTP"}}},
};

// The reference oscillator's time-stamp source: Internal (0) when its group has no card.
int32_t TimestampSourceValue(ImpDsa& dsa)
{
    int32_t value = 0;
    if (dsa.referenceOscillator != nullptr)
        dsa.referenceOscillator->QueryTimestampSource(value);
    return value;
}

// One attribute step: a step that fails stores nothing, and only failures that say nothing
// about the attributes themselves let the next step run.
template <class Step>
void CollectGuarded(ImpDsa& dsa, Step&& step)
{
    // CheckTransfer is dropped and the instrument errors cleared, BadTransfer is dropped without
    // clearing, and InternalException is dropped, with clearing, only when ddsControl is on. An
    // exception that does get out ends GetInstrumentAttributes, and the cards collected so far are
    // lost with it.
    try {
        step();
    } catch (const zure::CheckTransfer&) {
        dsa.ClearInstrumentErrors();
    } catch (const zure::BadTransfer&) {
    } catch (const InternalException&) {
        if (!dsa.options.ddsControl)
            throw;
        dsa.ClearInstrumentErrors();
    }
}

} // namespace

InstrumentAttributeEntry MakeFirmwareVersionEntry() { return {"Firmware Version", "version"}; }

void ImpDsa::BuildEnumDisplayTable()
{
    for (const DisplayTable& table : displayTables) {
        std::map<int32_t, std::string>& texts = enumDisplayTable[table.attributeName];
        // emplace keeps a text already stored for a value, so a second run changes nothing, and of
        // two rows with one value the first would win.
        for (const DisplayText& entry : table.texts)
            texts.emplace(entry.value, entry.text);
    }
}

std::map<std::string, std::map<std::string, zure::Object>> ImpDsa::GetInstrumentAttributes()
{
    // Keyed by display name, so the identity reads go out as "version", "model", "serial".
    const std::map<std::string, std::string> identityAttributes = {
        {"Model Number", "model"}, {"Serial Number", "serial"}, MakeFirmwareVersionEntry()};

    std::map<std::string, std::map<std::string, zure::Object>> result;
    for (const std::string& cardPath : GetActiveCards()) {
        const std::string base = clientManager->getCardAddress(cardPath);
        // Created before any read, so a card whose reads all fail in a tolerated way is still
        // returned, with an empty map.
        std::map<std::string, zure::Object>& attributes = result[cardPath];

        CollectGuarded(*this, [&] {
            TextList urls;
            for (const auto& [name, path] : identityAttributes)
                urls.push_back(base + "common/" + path);
            ValueList values;
            clientManager->getUrls(urls, values);
            // Answers are paired with names by position, in the map's sorted order: the first goes
            // to Firmware Version, the second to Model Number, the third to Serial Number. With
            // fewer answers than names, the later names are left out.
            auto value = values.begin();
            for (auto entry = identityAttributes.begin(); entry != identityAttributes.end() && value != values.end();
                 ++entry, ++value)
                attributes[entry->first] = std::move(*value);
        });
        CollectGuarded(*this, [&] {
            zure::Object temperature;
            clientManager->getUrl(base + "common/temperature", temperature);
            attributes["Starting Temperature"] = std::move(temperature);
        });
        CollectGuarded(*this, [&] {
            zure::Object format;
            clientManager->getUrl(cardPath + "measurement/data_format", format);
            attributes["Data Format"] = zure::Object(GetEnumDisplayText("Data Format", format.toInt()));
        });
        // Neither this step nor the next uses the card, so the same question is asked again for
        // each one. The right side of the assignment is evaluated first, so a throw there leaves
        // no empty entry in the map.
        CollectGuarded(*this, [&] {
            attributes["System Time Source"] =
                zure::Object(GetEnumDisplayText("System Time Source", GetControllerTimeSource()));
        });
        CollectGuarded(*this, [&] {
            attributes["Timestamp Source"] =
                zure::Object(GetEnumDisplayText("Timestamp Source", TimestampSourceValue(*this)));
        });
    }
    return result;
}
