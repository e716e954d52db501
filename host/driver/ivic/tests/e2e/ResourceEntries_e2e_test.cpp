// What a resource string names, opened as a user's program opens it (HalqDsa_InitWithOptions, the
// COM Initialize behind it): a host served over LNP only, alone and beside an HTTP host, with and
// without reset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibrarySession.h"
#include "testsupport/LoopbackPort.h"

namespace {

using halqtest::LastError;
using halqtest::LibraryError;
using halqtest::SimFixture;

// Two hosts of a digitizer and a multi-function card each; the second also serves the module-side
// protocol on a port of its own, one unit per card. The resource names it at a port where no HTTP
// service listens, as a module that serves LNP only.
halqsim::SimulatorConfig HostsWithProtocolPeer()
{
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(2, {"digitizer", "mfunc"});
    config.hosts[1].lnp = halqsim::LnpPeerOptions{};
    config.hosts[1].lnp->port = 0;
    return config;
}

class ProtocolHostTest : public testing::Test {
protected:
    ~ProtocolHostTest() override
    {
        if (vi != VI_NULL)
            HalqDsa_close(vi);
    }

    ViStatus Open(const std::string& resource, bool reset)
    {
        const std::string options = "Cache=false, DriverSetup=LNPPort=" + std::to_string(sim->lnpPeer(1)->port());
        return HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, reset ? VI_TRUE : VI_FALSE,
                                       options.c_str(), &vi);
    }

    std::string SerialNumbers()
    {
        ViChar text[1024] = {};
        const ViStatus status = HalqDsa_GetAttributeViString(vi, "", HALQDSA_ATTR_PLATFORM_SERIAL_NUMBER, sizeof text, text);
        return status == VI_SUCCESS ? std::string(text) : "failed: " + LastError(vi).text;
    }

    SimFixture sim{HostsWithProtocolPeer()};
    // "127.0.0.2:<closed port>".
    std::string protocolHost = sim->hostAddress(1).substr(0, sim->hostAddress(1).find(':')) + ":" +
                               std::to_string(halqtest::closedLoopbackPort());
    ViSession vi = VI_NULL;
};

TEST_F(ProtocolHostTest, AHostServedOverLnpOpensFromTheLibraryAloneAndBesideAnHttpHost)
{
    struct Row {
        const char* name;
        bool withHttpHost;
        const char* units; // "" searches the host's units
        bool reset;
        std::vector<int> protocolCards; // their card numbers
    };
    const std::vector<Row> rows = {
        {"LNP host alone, units searched", false, "", false, {1, 2}},
        {"LNP host alone, units searched, reset", false, "", true, {1, 2}},
        {"LNP host alone, units named", false, "::1,2", false, {1, 2}},
        {"LNP host alone, units named, reset", false, "::1,2", true, {1, 2}},
        {"HTTP host and LNP host", true, "", false, {301, 302}},
        {"HTTP host and LNP host, reset", true, "::1,2", true, {301, 302}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.name);
        const std::string resource = std::string("TCPIP::") + (row.withHttpHost ? sim.host(0) + "|" : "") +
                                     protocolHost + row.units + "::INSTR";
        ASSERT_EQ(Open(resource, row.reset), VI_SUCCESS) << resource << ": " << LastError(VI_NULL).text;

        // The HTTP host's cards are identified; the protocol cards have no member.
        if (row.withHttpHost)
            EXPECT_EQ(SerialNumbers(), "{\"101\": \"" + sim->value(0, "slot1_1", "common/serial").stringRef() +
                                           "\", \"201\": \"" +
                                           sim->value(0, "slot2_1", "common/serial").stringRef() + "\"}");
        else
            EXPECT_EQ(SerialNumbers(), "{}");

        // A protocol card is numbered, and what names it is refused naming it.
        for (const int card : row.protocolCards) {
            const std::string channel = std::to_string(card) + "!CH1";
            ViBoolean enabled = VI_FALSE;
            EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, channel.c_str(), HALQDSA_ATTR_CHANNEL_ENABLED, &enabled),
                      static_cast<ViStatus>(0xBFFA0067U));
            EXPECT_EQ(LastError(vi).text, "HalqDsa: Unknown physical repeated capability selector: card " +
                                              std::to_string(card) +
                                              " is served over LNP only: no property or method reaches it.");
        }
        if (row.withHttpHost) {
            // The HTTP host's cards measure as ever.
            EXPECT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
            EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
            EXPECT_EQ(HalqDsa_reset(vi), VI_SUCCESS) << LastError(vi).text;
        } else {
            // No group holds the cards: what needs them says which.
            EXPECT_EQ(HalqDsa_AbortMeasurement(vi), static_cast<ViStatus>(0xBFFA0011U));
            EXPECT_EQ(LastError(vi).text, "HalqDsa: Does not support this class-compliant feature: method Abort "
                                          "(cards 1 and 2 are served over LNP only: no property or method reaches "
                                          "them).");
        }

        EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS) << LastError(vi).text;
        vi = VI_NULL;
    }
}

} // namespace
