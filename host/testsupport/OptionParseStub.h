#pragma once

// What the option parse writes besides the option block, held by a plain object: the stand-in
// for the session in the parse's tests and fuzz target. Header-only for the fuzz target.

#include <string>
#include <vector>

#include "dsa/session/DriverOptions.h"
#include "transport/ErrorStore.h"
#include "transport/FunctionLogger.h"
#include "transport/SelfTestLogger.h"

namespace halqtest {

class OptionParseStub : public OptionParseTarget {
public:
    OptionParseStub() : functionLogger(&errorStore), selfTestLogger(&errorStore) {}

    OptionParseFields optionParseFields() override
    {
        return {options, slotLists, slotValues, errorStore, functionLogger, selfTestLogger};
    }

    ErrorStore errorStore;
    FunctionLogger functionLogger;
    SelfTestLogger selfTestLogger;
    DriverOptions options;
    std::vector<std::string> slotLists;
    SlotValueTable slotValues;
};

} // namespace halqtest
