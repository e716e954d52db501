// A host that answers the open without end, through the installed library: the open fails as the
// reply passes what any reply may be, naming the host and what passed, and the process holds no
// more than that bound on the way.

#include <gtest/gtest.h>

#include <string>

#include "LibrarySession.h"
#include "testsupport/EndlessReplyServer.h"
#include "testsupport/ResidentMemory.h"

namespace {

using halqtest::LastError;

TEST(AnswersWithoutEnd, AnOpenAgainstAHostThatNeverEndsItsListingFailsNamingIt)
{
    // The card listing: an array of 200-byte strings, chunked, that never ends.
    const std::string element = std::string("\x27") + static_cast<char>(197) + std::string(198, 's');
    halqtest::EndlessReplyServer host(
        "HTTP/1.1 200 OK\r\nContent-Type: application/zure\r\nTransfer-Encoding: chunked\r\n\r\n", "[", element,
        size_t{256} << 20, true);
    const std::string resource = "TCPIP::" + host.module() + "::INSTR";
    ASSERT_TRUE(halqtest::resetPeakResident());
    const int64_t before = halqtest::residentBytes();
    ViSession vi = VI_NULL;
    const ViStatus opened = HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE,
                                                    const_cast<ViChar*>("Cache=false"), &vi);
    const int64_t growth = halqtest::peakResident() - before;
    EXPECT_LT(opened, 0);
    const std::string text = LastError(vi).text;
    EXPECT_NE(text.find("Maximum size exceeded. The reply of " + host.module() +
                        " was refused: a body longer than 16777216 bytes."),
              std::string::npos)
        << text;
    EXPECT_LT(growth, int64_t{128} << 20) << "the process grew by " << growth << " bytes";
    if (vi != VI_NULL)
        HalqDsa_close(vi);
}

} // namespace
