// Arbitrary text as an Initialize option string: the parse either fills the option block or
// refuses with InternalException, never crashes or hangs, and keeps the block's invariants. The
// log files are not opened here, so fuzz input never creates files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dsa/session/DriverOptions.h"
#include "testsupport/OptionParseStub.h"
#include "transport/ErrorStore.h"
#include "transport/FunctionLogger.h"
#include "transport/HalqException.h"
#include "transport/InternalException.h"
#include "transport/SelfTestLogger.h"

namespace {

bool hasWhiteSpaceOrUpperCase(const std::string& text)
{
    for (char c : text)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || (c >= 'A' && c <= 'Z'))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    halqtest::OptionParseStub session;
    session.options.resourceName = "resource";
    session.options.reset = true;
    try {
        ParseOptionText(input, session);
    } catch (const InternalException& e) {
        if (e.message.empty())
            __builtin_trap();
    } catch (const Corvane::HalqException&) {
    }
    const DriverOptions& o = session.options;
    if (o.resourceName != "resource" || !o.reset || o.recordCoercions || o.interchangeCheck)
        __builtin_trap();
    if (hasWhiteSpaceOrUpperCase(o.driverSetup) || o.driverSetup.size() > input.size() + 64)
        __builtin_trap();
    if (o.logFile.size() > input.size() || o.selfTestLogFile.size() > input.size() ||
        o.ddsNetworkInterface.size() > input.size())
        __builtin_trap();
    for (const std::string& list : session.slotLists)
        if (list.empty())
            __builtin_trap();
    if (session.functionLogger.isOpen() || session.selfTestLogger.isOpen())
        __builtin_trap();
    return 0;
}
