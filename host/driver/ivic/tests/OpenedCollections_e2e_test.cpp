// The collections an open fills from the modules' listings, as a user's program sees them through
// the library, on every road and over two hosts: each collection has its members, and one whose
// listing every card refuses stays empty while the others are filled, however the listings were
// read (over HTTP they go out together). Each DDS road has a domain of its own: 106, 107.

#include <gtest/gtest.h>

#include <string>

#include "HalqDsa.h"
#include "ivic/tests/e2e/LibrarySession.h"
#include "platform/com/ComRuntime.h"
#include "testsupport/DriverClass.h"
#include "testsupport/SessionRoads.h"

namespace {

using halqtest::LastError;
using halqtest::SessionRoad;
using halqtest::SimFixture;

constexpr int kHosts = 2;

int DomainOf(const SessionRoad& road) { return road.ddsData ? 107 : 106; }

class OpenedCollectionsE2e : public testing::TestWithParam<SessionRoad> {
protected:
    OpenedCollectionsE2e() : sim(Config(GetParam()))
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (GetParam().ddsData)
            for (int host = 0; host < kHosts; ++host)
                sim->setDdsEnabled(host, true);
    }

    static halqsim::SimulatorConfig Config(const SessionRoad& road)
    {
        halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(kHosts, {"digitizer", "mfunc"});
        if (road.ddsControl)
            config.ddsDomain = DomainOf(road);
        return config;
    }

    ViStatus Open(ViSession& vi)
    {
        std::string resource;
        for (int host = 0; host < kHosts; ++host)
            resource += (host ? "|TCPIP::" : "TCPIP::") + sim.host(host) + "::INSTR";
        const std::string options = "Cache=false" + halqtest::RoadOptions(GetParam(), DomainOf(GetParam()));
        return HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE,
                                       const_cast<ViChar*>(options.c_str()), &vi);
    }

    SimFixture sim;
};

ViInt32 Count(ViSession vi, ViAttr attribute)
{
    ViInt32 count = -1;
    EXPECT_EQ(HalqDsa_GetAttributeViInt32(vi, "", attribute, &count), VI_SUCCESS) << LastError(vi).text;
    return count;
}

TEST_P(OpenedCollectionsE2e, ACollectionWhoseListingIsRefusedStaysEmptyAndTheOthersAreFilled)
{
    struct Row {
        const char* name;
        // The listing every card refuses, relative to the card's type ("" for none); common: under the
        // card's "common/" rather than its type.
        const char* refused;
        bool common;
        // Whether each collection has members after the open.
        bool triggerSources;
        bool events;
        bool storageDevices;
    };
    const Row rows[] = {
        {"nothing refused", "", false, true, true, true},
        {"events refused", "events/", false, true, false, true},
        {"trigger sources refused", "trigger/sources/", false, false, true, true},
        {"storage devices refused", "storage/devices/", true, true, true, false},
    };
    const std::string type = sim->cardType(0, "slot1_1") + "/";
    for (size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << row.name << ", on " << GetParam().name);
        sim->clearFaults();
        if (*row.refused) {
            halqsim::Fault refused;
            refused.path = (row.common ? std::string("common/") : type) + row.refused;
            refused.method = "GET";
            refused.status = 404;
            for (int host = 0; host < kHosts; ++host)
                sim->addFault(host, refused);
        }
        ViSession vi = VI_NULL;
        ASSERT_EQ(Open(vi), VI_SUCCESS) << LastError(VI_NULL).text;
        const ViInt32 sources = Count(vi, HALQDSA_ATTR_TRIGGER_SOURCE_COUNT);
        const ViInt32 events = Count(vi, HALQDSA_ATTR_LXI_SYNC_EVENTS_COUNT);
        const ViInt32 devices = Count(vi, HALQDSA_ATTR_STORAGE_DEVICES_COUNT);
        EXPECT_EQ(sources > 0, row.triggerSources) << sources;
        EXPECT_EQ(events > 0, row.events) << events;
        EXPECT_EQ(devices > 0, row.storageDevices) << devices;
        EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
    }
}

// The cases are named by road (PrintTo), and ctest's names with them.
INSTANTIATE_TEST_SUITE_P(Roads, OpenedCollectionsE2e, testing::ValuesIn(halqtest::kSessionRoads));

} // namespace
