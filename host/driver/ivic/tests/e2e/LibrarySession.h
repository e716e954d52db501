#pragma once

// The fixture of the installed library's tests on the simulator: a session opened through the
// library's own init on one simulator layout, reading every value from the modules (Cache=false),
// closed after the test.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HalqDsa.h"
#include "testsupport/SimFixture.h"

namespace halqtest {

// The code and description of a session's last error (VI_NULL: this thread's), as the library's
// HalqDsa_GetError reports them.
struct LibraryError {
    ViStatus code = 0;
    std::string text;
};
inline LibraryError LastError(ViSession vi)
{
    LibraryError error;
    ViChar text[1024] = {};
    HalqDsa_GetError(vi, &error.code, sizeof text, text);
    error.text = text;
    return error;
}

// What the session's error queue holds, each entry taken (at most 16), each on a line of its own
// after a line feed.
inline std::string QueuedErrors(ViSession vi)
{
    std::string queued;
    for (int entry = 0; entry < 16; ++entry) {
        ViInt32 code = 0;
        ViChar message[256] = {};
        if (HalqDsa_error_query(vi, &code, message) != VI_SUCCESS || code == 0)
            break;
        queued += std::string("\n") + message;
    }
    return queued;
}

// What a HalqDsa_ReadMeasurement gave: its status, records, the entries of each channel name and,
// for a failure, the session's last error.
struct ReadResult {
    ViStatus status = 0;
    ViInt32 records = 0;
    std::map<std::string, int> entries; // per channel name
    std::string error;
    std::string Seen() const
    {
        std::string seen;
        for (const auto& [name, count] : entries)
            seen += name + " x" + std::to_string(count) + " ";
        return seen;
    }
};

// Reads `count` records of the measurement under way, into arrays that hold them, within
// `timeoutMs`.
inline ReadResult ReadRecords(ViSession vi, ViInt32 count, ViInt32 timeoutMs = 20000)
{
    ReadResult r;
    std::vector<ViChar> names(1 << 16);
    std::vector<ViReal64> data(1 << 20), seconds(4096), fractions(4096);
    std::vector<ViChar> additional(1 << 16);
    ViInt32 dataActual = 0, secondsActual = 0, fractionsActual = 0;
    r.status = HalqDsa_ReadMeasurement(vi, timeoutMs, count, &r.records, static_cast<ViInt32>(names.size()),
                                       names.data(), static_cast<ViInt32>(data.size()), data.data(), &dataActual,
                                       static_cast<ViInt32>(seconds.size()), seconds.data(), &secondsActual,
                                       static_cast<ViInt32>(fractions.size()), fractions.data(), &fractionsActual,
                                       static_cast<ViInt32>(additional.size()), additional.data());
    if (r.status != VI_SUCCESS)
        r.error = LastError(vi).text;
    std::stringstream list(names.data());
    for (std::string name; std::getline(list, name, ',');)
        ++r.entries[name];
    return r;
}

class LibrarySessionTest : public testing::Test {
protected:
    explicit LibrarySessionTest(SimFixture::Layout layout) : sim(layout) {}

    void SetUp() override
    {
        const std::string resource = "TCPIP::" + sim.host() + "::INSTR";
        ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE, "Cache=false",
                                          &vi),
                  VI_SUCCESS);
    }
    void TearDown() override
    {
        if (vi != VI_NULL) {
            EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
        }
    }

    // The description of the session's last error.
    std::string Error() { return LastError(vi).text; }

    SimFixture sim;
    ViSession vi = VI_NULL;
};

}  // namespace halqtest
