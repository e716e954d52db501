/*
 * Holds the string table of the library's version block and hands it out, with its language and
 * code page, as one object built on the first call and shared by later callers.
 */
#include "COM/resources/Version.h"

namespace {

constexpr platform::win::VersionString kStrings[] = {
    {"Comments", "IVI Driver for HalqDsa"},
    {"CompanyName", "PYX Instruments Corporation"},
    {"FileDescription", "HalqDsa Module"},
    {"FileVersion", "1, 13, 22, 0"},
    {"InternalName", "HalqDsa"},
    {"OriginalFilename", "HalqDsa.dll"},
    {"ProductName", "HalqDsa Module"},
    {"ProductVersion", "1, 13, 22, 0"},
    {"OLESelfRegister", ""},
};

} // namespace

const platform::win::VersionResource& DriverVersionResource()
{
    static const platform::win::VersionResource resource{0x0409, 1200, kStrings};
    return resource;
}
