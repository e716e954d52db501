#pragma once

// The roads a session takes to its modules, as the end-to-end tables name them: HTTP or DDS
// control, with the data ports or DDS data, and what a road adds to a session's options. DDS runs
// over loopback, unicast, on the domain a case names (DdsFixture.h).

#include <ostream>
#include <string>

namespace halqtest {

struct SessionRoad {
    const char* name; // as a failing row prints it: "DDS control, data ports"
    const char* id;   // as a parameterized case's name carries it: "DdsControlDataPorts"
    bool ddsControl;
    bool ddsData;
};

inline constexpr SessionRoad kHttpControlDataPorts{"HTTP control, data ports", "HttpControlDataPorts", false, false};
inline constexpr SessionRoad kDdsControlDataPorts{"DDS control, data ports", "DdsControlDataPorts", true, false};
inline constexpr SessionRoad kDdsControlDdsData{"DDS control, DDS data", "DdsControlDdsData", true, true};
// Every road, in that order.
inline constexpr SessionRoad kSessionRoads[] = {kHttpControlDataPorts, kDdsControlDataPorts, kDdsControlDdsData};

// Nothing for HTTP control; else the DriverSetup of DDS control on `domain`, and DDS data when
// the road takes it. Appended to options that come before it ("Cache=false").
inline std::string RoadOptions(const SessionRoad& road, int domain)
{
    if (!road.ddsControl)
        return "";
    return ", DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1, DDSDomainID=" + std::to_string(domain) +
           (road.ddsData ? ", DDSData=true" : "");
}

// A parameterized case's name in the test list carries the road's id.
inline void PrintTo(const SessionRoad& road, std::ostream* out) { *out << road.id; }

} // namespace halqtest
