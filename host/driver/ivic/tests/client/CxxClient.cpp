// A C++ client of the installed driver, built with each C++ compiler there is: VI_NULL where a call
// takes a pointer (a null buffer asking for a text's size, a null selector for a driver-level
// attribute), as IVI programs pass it, beside VI_NULL as a session. Exits 0 when every step
// answered as expected, and names each step that did not.
#include <cstdio>
#include <string>
#include <vector>

#include "HalqDsa.h"

namespace {

int failures = 0;

void Expect(bool condition, const char* step, ViStatus status)
{
    if (!condition) {
        std::fprintf(stderr, "%s: unexpected status 0x%08lX\n", step, static_cast<unsigned long>(status));
        ++failures;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCE\n", argv[0]);
        return 2;
    }
    std::string resource = argv[1];
    std::string options = "Cache=false";
    ViSession vi = VI_NULL;
    ViStatus status = HalqDsa_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, options.data(), &vi);
    Expect(status >= 0 && vi != VI_NULL, "InitWithOptions on the simulator", status);
    if (vi == VI_NULL)
        return 1;

    // The driver's prefix, asked with no session and no selector: its size first, with no buffer.
    const ViStatus size = HalqDsa_GetAttributeViString(VI_NULL, VI_NULL, HALQDSA_ATTR_SPECIFIC_DRIVER_PREFIX, 0, VI_NULL);
    Expect(size > 0, "GetAttributeViString asking for the prefix's size", size);
    std::vector<ViChar> prefix(size > 0 ? static_cast<std::size_t>(size) : 1);
    status = HalqDsa_GetAttributeViString(vi, VI_NULL, HALQDSA_ATTR_SPECIFIC_DRIVER_PREFIX,
                                          static_cast<ViInt32>(prefix.size()), prefix.data());
    Expect(status == VI_SUCCESS && std::string(prefix.data()) == "HalqDsa", "GetAttributeViString", status);

    status = HalqDsa_GetNextCoercionRecord(vi, 0, VI_NULL);
    Expect(status > 0, "GetNextCoercionRecord asking for the size with no buffer", status);

    // A refused selector leaves an error whose description's size a null buffer asks for.
    ViBoolean enabled = VI_FALSE;
    status = HalqDsa_GetAttributeViBoolean(vi, "NoSuchChannel", HALQDSA_ATTR_CHANNEL_ENABLED, &enabled);
    ViStatus code = 0;
    const ViStatus needed = HalqDsa_GetError(vi, &code, 0, VI_NULL);
    Expect(status < 0 && code == status && needed > 0, "GetError asking for the size with no buffer", needed);

    status = HalqDsa_close(vi);
    Expect(status == VI_SUCCESS, "close", status);
    return failures == 0 ? 0 : 1;
}
