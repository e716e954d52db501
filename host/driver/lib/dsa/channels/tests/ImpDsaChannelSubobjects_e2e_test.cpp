/*
 * Runs the filter, overload and sampling objects against a simulator, so that requests pass
 * through the real client manager. The fixture connects a session and registers address groups for
 * single channels, a pair, the card's ALL node and a DAC channel; a test builds its objects over
 * one of those group indexes. Results are checked from two sides: what the driver returns, and
 * what the simulator stored or logged. A test that inspects the log first notes its length, so
 * that earlier requests are left out.
 */
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannelFilter.h"
#include "dsa/channels/ImpDsaChannelOverload.h"
#include "dsa/sampling/ImpDsaChannelSampling.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/ClientManager.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::TestSession;

namespace {

// A session connected to a simulated digitizer (CH1..CH4) and multi-function module, with the
// filter, overload and sampling objects of one channel, of a group of two channels and of the
// card's "channels/ALL/" node.
class ChannelSubobjectsE2eTest : public ::testing::Test {
protected:
    ChannelSubobjectsE2eTest()
    {
        // A failed connection is recorded and construction goes on, since gtest's ASSERT macros
        // cannot be used in a constructor.
        EXPECT_EQ(session.Initialize("TCPIP::" + sim.host() + "::INSTR", false, false, "Cache=false"), 0);
        digitizer = sim.cardPath(0, "slot1_1");
        // The returned index is what the channel objects take as their address. The groups are
        // added to the session's client manager, so this comes after the session has connected.
        ch1 = session.clientManager->addAddressGroup({digitizer + "channels/CH1/"});
        ch2 = session.clientManager->addAddressGroup({digitizer + "channels/CH2/"});
        pair = session.clientManager->addAddressGroup({digitizer + "channels/CH1/", digitizer + "channels/CH2/"});
        all = session.clientManager->addAddressGroup({digitizer + "channels/ALL/"});
        dac = session.clientManager->addAddressGroup({sim.cardPath(0, "slot2_1") + "dac/channels/DAC1/"});
    }

    // Asks the simulator directly, without the driver, so a write is not judged by the driver's
    // own read.
    zure::Object Value(const std::string& channelPath)
    {
        return sim->value(0, "slot1_1", "digitizer_1_3/channels/" + channelPath);
    }

    // The PUT bodies the simulator received since `from` for paths ending in `suffix`.
    std::vector<halqsim::LoggedRequest> PutsSince(size_t from, const std::string& suffix)
    {
        // The length test has to come first: for a path shorter than the suffix, the subtraction
        // of the two unsigned sizes would wrap to a huge position. The log is copied once, so the
        // loop sees one fixed state of it.
        std::vector<halqsim::LoggedRequest> puts;
        const auto log = sim->requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].method == "PUT" && log[i].path.size() >= suffix.size() &&
                log[i].path.compare(log[i].path.size() - suffix.size(), suffix.size(), suffix) == 0)
                puts.push_back(log[i]);
        return puts;
    }

    // Turns the expected exception into a value. A call that returns normally fails the test here,
    // and the caller gets an empty exception to compare.
    Corvane::HalqException Failure(const std::function<int32_t()>& call)
    {
        try {
            call();
        } catch (const Corvane::HalqException& e) {
            return e;
        }
        ADD_FAILURE() << "no exception";
        return {};
    }

    // Declared before the session, so it is there to connect to and is destroyed after the session
    // has gone.
    halqtest::SimFixture sim{halqtest::SimFixture::Layout::DigitizerAndMultiFunction};
    TestSession session;
    std::string digitizer;
    int32_t ch1 = -1;
    int32_t ch2 = -1;
    int32_t pair = -1;
    int32_t all = -1;
    int32_t dac = -1;
};

TEST_F(ChannelSubobjectsE2eTest, ConfigureRecordsReachEveryModuleOfTheGroup)
{
    ImpDsaFilter filter(pair, &session);
    ImpDsaOverload overload(pair, &session);
    ImpDsaSampling sampling(pair, &session);
    // Marks the end of the log so far, leaving out the requests made while connecting.
    const size_t from = sim->requests().size();

    // The minimum comes first and the maximum second, which is why 5000.0 is later found under
    // max_frequency.
    EXPECT_EQ(static_cast<LibDsaFilter&>(filter).Configure(10.0, 5000.0), 0);
    EXPECT_EQ(static_cast<LibDsaOverload&>(overload).Configure(1, 2, true, -5.0, 5.0), 0);
    EXPECT_EQ(static_cast<LibDsaSampling&>(sampling).Configure(4096, 25600.0, true), 0);

    struct Expected {
        const char* path;
        std::vector<std::string> members;
    };
    // The member names are listed alphabetically, as the record yields them; the vectors are
    // compared in order, so a new name has to go in its sorted place.
    const std::vector<Expected> records = {
        {"filter/configure", {"max_frequency", "min_frequency"}},
        {"overload/configure",
         {"indicator", "latch_enabled", "user_limit_enabled", "user_lower_limit", "user_upper_limit"}},
        {"sampling/configure", {"oversample", "record_size", "sample_rate"}},
    };
    for (const Expected& record : records) {
        SCOPED_TRACE(record.path);
        const auto puts = PutsSince(from, record.path);
        // The pair has two addresses, hence two requests. This is an ASSERT because the next lines
        // index both.
        ASSERT_EQ(puts.size(), 2u);
        // One batch: the two requests may arrive in either order.
        std::set<std::string> paths = {puts[0].path, puts[1].path};
        EXPECT_EQ(paths, (std::set<std::string>{"digitizer_1_3/channels/CH1/" + std::string(record.path),
                                                "digitizer_1_3/channels/CH2/" + std::string(record.path)}));
        for (const halqsim::LoggedRequest& put : puts) {
            std::vector<std::string> members;
            for (const auto& member : put.value.members())
                members.push_back(member.first);
            EXPECT_EQ(members, record.members);
            EXPECT_EQ(put.status, 200);
        }
    }
    for (const char* channel : {"CH1/", "CH2/"}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(Value(std::string(channel) + "filter/max_frequency"), zure::Object(5000.0));
        EXPECT_EQ(Value(std::string(channel) + "overload/user_lower_limit"), zure::Object(-5.0));
        EXPECT_EQ(Value(std::string(channel) + "overload/user_upper_limit"), zure::Object(5.0));
        EXPECT_EQ(Value(std::string(channel) + "sampling/record_size"), zure::Object(4096));
    }
    // The other channels keep their settings.
    EXPECT_EQ(Value("CH3/sampling/record_size"), zure::Object(1024));

    // Starts at 0, so the 5.0 can only come from the read. Both channels hold the same limit by
    // now, so the pair passes the agreement check.
    double upper = 0;
    EXPECT_EQ(static_cast<LibDsaOverload&>(overload).UserUpperLimit.get(upper), 0);
    EXPECT_EQ(upper, 5.0);
}

// A write to "ALL" sets every channel; once two channels differ, the module refuses a read on
// ALL with a warning status, and a group of the two channels fails the agreement check.
TEST_F(ChannelSubobjectsE2eTest, ReadsOnAllAndOnGroupsAgreeOrFail)
{
    ImpDsaFilter allFilter(all, &session);
    ImpDsaFilter ch2Filter(ch2, &session);
    ImpDsaFilter pairFilter(pair, &session);
    LibDsaFilter& onAll = allFilter;
    LibDsaFilter& onCh2 = ch2Filter;
    LibDsaFilter& onPair = pairFilter;

    EXPECT_EQ(onAll.Bypass.put(true), 0);
    for (const char* channel : {"CH1/", "CH2/", "CH3/", "CH4/"})
        EXPECT_EQ(Value(std::string(channel) + "filter/bypass"), zure::Object(true)) << channel;
    // Set to false before each of the two reads, so that true must have been written by that read.
    bool bypass = false;
    EXPECT_EQ(onAll.Bypass.get(bypass), 0);
    EXPECT_TRUE(bypass);
    bypass = false;
    EXPECT_EQ(onPair.Bypass.get(bypass), 0);
    EXPECT_TRUE(bypass);

    // From here CH2 has another type than its neighbours, which is what makes the next two reads
    // fail.
    EXPECT_EQ(onCh2.Type.put(HalqDsaFilterBessel), 0);
    EXPECT_EQ(Value("CH2/filter/type"), zure::Object(1002));

    // Must survive both failing reads. The codes tell who noticed: 0x80047001 comes from the
    // module's refusal on ALL, 0x80044050 from comparing the pair's two answers. CH2 alone has
    // nothing to disagree with and is read normally.
    HalqDsaFilterEnum type = HalqDsaFilterEclipse;
    EXPECT_EQ(Failure([&] { return onAll.Type.get(type); }).code, code(0x80047001U));
    EXPECT_EQ(type, HalqDsaFilterEclipse);
    EXPECT_EQ(Failure([&] { return onPair.Type.get(type); }).code, code(0x80044050U));
    EXPECT_EQ(type, HalqDsaFilterEclipse);
    EXPECT_EQ(onCh2.Type.get(type), 0);
    EXPECT_EQ(type, HalqDsaFilterBessel);
}

TEST_F(ChannelSubobjectsE2eTest, FilterCoefficientsTravelAsArraysOfReals)
{
    ImpDsaSampling sampling(ch1, &session);
    std::vector<double> coefficients;
    EXPECT_EQ(sampling.GetFilterCoefficients(coefficients), 0);
    // 64 coefficients of 1/64 each. These and the values written below are exact in binary, so
    // comparing with equality is sound.
    EXPECT_EQ(coefficients, std::vector<double>(64, 0.015625));

    // The list written replaces the old one as a whole, so three values come back and not 64.
    EXPECT_EQ(sampling.SetFilterCoefficients({0.5, 0.25, 0.25}), 0);
    EXPECT_EQ(sampling.GetFilterCoefficients(coefficients), 0);
    EXPECT_EQ(coefficients, (std::vector<double>{0.5, 0.25, 0.25}));

    // Other channels are untouched.
    ImpDsaSampling other(ch2, &session);
    // The vector still holds three values from the read before; a size of 64 shows that the read
    // replaced its content.
    EXPECT_EQ(other.GetFilterCoefficients(coefficients), 0);
    EXPECT_EQ(coefficients.size(), 64u);
}

// The two reports differ in form: a property is named by its path key, "bypass", without a full
// stop, and a method by its own name, "Clear", with one. The DAC node exists but has neither path.
TEST_F(ChannelSubobjectsE2eTest, ANodeWithoutTheSettingsReportsThemUnsupported)
{
    ImpDsaFilter dacFilter(dac, &session);
    ImpDsaOverload overload(dac, &session);
    bool bypass = true;
    Corvane::HalqException e = Failure([&] { return static_cast<LibDsaFilter&>(dacFilter).Bypass.get(bypass); });
    EXPECT_EQ(e.code, code(0x80047012U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: property bypass");
    EXPECT_TRUE(bypass);
    e = Failure([&] { return overload.Clear(1); });
    EXPECT_EQ(e.code, code(0x80047011U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Clear.");

    // The overload status is read fresh, and the clear command reaches the channel.
    ImpDsaOverload ch1Overload(ch1, &session);
    LibDsaOverload& onCh1 = ch1Overload;
    // Starts at -1, so the 0 has to come from the module.
    int32_t status = -1;
    EXPECT_EQ(onCh1.Status.get(status), 0);
    EXPECT_EQ(status, 0);
    const size_t from = sim->requests().size();
    EXPECT_EQ(onCh1.Clear(-1), 0);
    const auto puts = PutsSince(from, "overload/clear");
    ASSERT_EQ(puts.size(), 1u);
    // The mask with all bits set travels as the signed integer -1.
    EXPECT_EQ(puts[0].value, zure::Object(-1));
}

} // namespace
