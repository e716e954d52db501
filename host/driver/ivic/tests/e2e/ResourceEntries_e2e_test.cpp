// What a resource string names, opened as a user's program opens it (HalqDsa_InitWithOptions, the
// COM Initialize behind it): a host served over LNP only, alone and beside an HTTP host, with and
// without reset; a resource that names one card twice; a host name that does not resolve. The
// program counts its network calls (interpose/NetworkCallCounter.cpp): a name lookup of anything
// but a loopback literal or "localhost" is refused there, never sent to a name server.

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
    std::string protocolHost = halqtest::closedPortBeside(sim->hostAddress(1));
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

class ResourceRefusalTest : public testing::Test {
protected:
    ~ResourceRefusalTest() override
    {
        if (vi != VI_NULL)
            HalqDsa_close(vi);
    }

    SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
    ViSession vi = VI_NULL;
};

// Refused at open, with or without reset, before any exchange with the module, naming both
// entries (or the one that repeats a card): hosts compare by resolved address and port, the HTTP
// port filled in, and slot lists by the cards they name.
TEST_F(ResourceRefusalTest, AResourceThatNamesOneCardTwiceIsRefusedNamingTheEntries)
{
    const std::string h = sim.host();                              // "127.0.0.1:<port>"
    const std::string port = h.substr(h.find(':'));                // ":<port>"
    struct Row {
        std::string resource;
        std::string named; // what the description says after "An internal error has occurred: "
    };
    const std::vector<Row> rows = {
        {"TCPIP::" + h + "::INSTR|TCPIP::" + h + "::INSTR",
         "the resource entries " + h + " and " + h + " both name the module at " + h},
        {"TCPIP::localhost" + port + "::INSTR|TCPIP::" + h + "::INSTR",
         "the resource entries localhost" + port + " and " + h + " both name the module at " + h},
        {"TCPIP::127.0.0.1|127.0.0.1:80::INSTR",
         "the resource entries 127.0.0.1 and 127.0.0.1:80 both name the module at 127.0.0.1:80"},
        {"TCPIP::" + h + "::101,101::INSTR", "the resource entry " + h + "::101,101 names card 101 twice"},
        {"TCPIP::" + h + "::slot1_1,101::INSTR",
         "the resource entry " + h + "::slot1_1,101 names card slot1_1 (101) twice"},
        {"TCPIP::" + h + "::INSTR|TCPIP::" + h + "::101::INSTR",
         "the resource entries " + h + " and " + h + "::101 both name the module at " + h},
        {"TCPIP::" + h + "::101,201::INSTR|TCPIP::" + h + "::slot2_1::INSTR",
         "the resource entries " + h + "::101,201 and " + h + "::slot2_1 both name card 201 of the module at " + h},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        for (const bool reset : {false, true}) {
            SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].resource << (reset ? ", reset" : ""));
            sim->clearRequests();
            EXPECT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(rows[i].resource.c_str()), VI_FALSE,
                                              reset ? VI_TRUE : VI_FALSE, "Cache=false", &vi),
                      static_cast<ViStatus>(0xBFFA51A0U));
            EXPECT_EQ(LastError(VI_NULL).text, "HalqDsa: An internal error has occurred: " + rows[i].named + ".");
            EXPECT_TRUE(sim->requests().empty()) << "refused before any exchange";
            if (vi != VI_NULL)
                HalqDsa_close(vi);
            vi = VI_NULL;
        }
    }

    // Two entries naming different cards of one module open both cards once.
    const std::string resource = "TCPIP::" + h + "::101|TCPIP::" + h + "::201::INSTR";
    ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_TRUE, "Cache=false", &vi),
              VI_SUCCESS)
        << LastError(VI_NULL).text;
    ViChar text[1024] = {};
    ASSERT_EQ(HalqDsa_GetAttributeViString(vi, "", HALQDSA_ATTR_PLATFORM_SERIAL_NUMBER, sizeof text, text), VI_SUCCESS);
    EXPECT_EQ(std::string(text), "{\"101\": \"" + sim->value(0, "slot1_1", "common/serial").stringRef() +
                                     "\", \"201\": \"" + sim->value(0, "slot2_1", "common/serial").stringRef() +
                                     "\"}");
}

// Among other hosts, the one whose name does not resolve is named (with its port when the entry
// gives one).
TEST_F(ResourceRefusalTest, AHostNameThatDoesNotResolveIsNamed)
{
    for (const std::string unresolved : {"nosuchhost.invalid", "nosuchhost.invalid:8080"}) {
        const std::string resource = "TCPIP::" + sim.host() + "::INSTR|TCPIP::" + unresolved + "::INSTR";
        SCOPED_TRACE(resource);
        EXPECT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE, "Cache=false",
                                          &vi),
                  static_cast<ViStatus>(0xBFFA51A0U));
        EXPECT_EQ(LastError(VI_NULL).text,
                  "HalqDsa: An internal error has occurred: hostname unreachable (" + unresolved + ").");
        if (vi != VI_NULL)
            HalqDsa_close(vi);
        vi = VI_NULL;
    }
}

} // namespace
