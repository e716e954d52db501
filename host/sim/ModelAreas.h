#pragma once

#include <string>
#include <vector>

namespace halqsim {

// What an area of a built-in model needs to know of the card it is part of.
struct ModelShape {
    enum class Kind { Digitizer, MultiFunction };
    Kind kind = Kind::Digitizer;
    std::string type;                   // the card type, the first segment of every path ("digitizer_1_3")
    std::vector<std::string> channels;  // the analog channel names ("CH1", ...); none on a multi-function card
    bool bridgeInputs = true;           // the analog channels carry strain, temperature, transducer and TEDS settings
};

// Each area of the module contributes one part of every built-in model: a JSON text with the sections
// of a card model ("values", "commands", "records", "reports", "noCache", "invalidate", "fanout";
// "{}" for none). The parts are merged into the model; a path declared twice is a model error.
// In a part's text "@TYPE@" stands for the card type and "@CH@" for the brace group of the analog
// channel names ("{CH1,CH2}"); `expandModelText` replaces both.
std::string referenceOscillatorModelArea(const ModelShape& shape);
std::string triggerModelArea(const ModelShape& shape);
std::string syncModelArea(const ModelShape& shape);
std::string calibrationModelArea(const ModelShape& shape);
std::string storageModelArea(const ModelShape& shape);
std::string strainTemperatureModelArea(const ModelShape& shape);
std::string tachDioModelArea(const ModelShape& shape);
std::string dacModelArea(const ModelShape& shape);
// The chassis controller's part of the sync area ("platform/" paths; it has no card type).
std::string controllerSyncModelArea();
// Time, start and LXI events of every card; the alarms of a digitizer ("{}" on another card); the
// controller's part of the time base.
std::string timeEventsModelArea(const ModelShape& shape);
std::string alarmModelArea(const ModelShape& shape);
std::string controllerTimeModelArea();

std::string expandModelText(std::string text, const ModelShape& shape);

}  // namespace halqsim
