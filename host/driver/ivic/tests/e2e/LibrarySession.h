#pragma once

// The fixture of the installed library's tests on the simulator: a session opened through the
// library's own init on one simulator layout, reading every value from the modules (Cache=false),
// closed after the test.

#include <gtest/gtest.h>

#include <string>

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
