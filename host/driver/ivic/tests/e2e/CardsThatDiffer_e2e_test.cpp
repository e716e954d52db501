// Cards of other firmware through the installed library: a card without an identity member opens
// with an empty text there, with or without reset; only the model the ID query needs is required,
// and its absence is refused naming the card and the member.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibrarySession.h"

namespace {

using halqtest::LastError;
using halqtest::SimFixture;

TEST(CardsThatDiffer, ACardWithoutAnIdentityMemberOpensUnlessTheIdQueryNeedsIt)
{
    struct Row {
        const char* member;
        ViBoolean idQuery;
        ViBoolean reset;
        // What the refusal says; empty: the session opens.
        std::string error;
    };
    const std::vector<Row> rows = {
        {"common/serial", VI_FALSE, VI_FALSE, ""},
        {"common/serial", VI_TRUE, VI_TRUE, ""},
        {"common/version", VI_FALSE, VI_TRUE, ""},
        {"common/model", VI_FALSE, VI_FALSE, ""},
        {"common/model", VI_TRUE, VI_FALSE, "which answers no common/model"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.member << " missing, idQuery " << int(row.idQuery)
                                        << ", reset " << int(row.reset));
        SimFixture sim(SimFixture::Layout::OneDigitizer);
        halqsim::Fault missing;
        missing.path = row.member;
        missing.status = 404;
        sim->addFault(0, missing);
        const std::string resource = "TCPIP::" + sim.host() + "::INSTR";
        ViSession vi = VI_NULL;
        const ViStatus opened = HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), row.idQuery, row.reset,
                                                        const_cast<ViChar*>("Cache=false"), &vi);
        if (!row.error.empty()) {
            EXPECT_LT(opened, 0);
            const std::string text = LastError(vi).text;
            EXPECT_NE(text.find("card 101 at " + sim.digitizerBase() + ", " + row.error), std::string::npos) << text;
            EXPECT_EQ(text.find("network"), std::string::npos) << text;
            if (vi != VI_NULL)
                HalqDsa_close(vi);
            continue;
        }
        ASSERT_EQ(opened, VI_SUCCESS) << LastError(vi).text;
        EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
    }
}

} // namespace
