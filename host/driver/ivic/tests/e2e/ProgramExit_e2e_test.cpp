// A C program that returns from main with its session still open exits with its own status, over
// every control and data transport: the library ends the session's DDS entities in order as it
// unloads, before the DDS library's own statics go (which would delete them out of order and
// abort the program). HTTP is the baseline row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/DdsFixture.h"
#include "testsupport/RunProgram.h"
#include "testsupport/SimFixture.h"
#include "testsupport/TempDir.h"

namespace {

constexpr int kDomain = 176;

struct Ending {
    const char* transport;
    std::string driverSetup;
    bool measure; // with a measurement under way, so the data readers are subscribed
};

TEST(ProgramExit, AProgramThatLeavesItsSessionOpenExitsWithItsOwnStatus)
{
    halqsim::SimulatorConfig config =
        halqtest::withDds(halqtest::SimFixture::configFor(halqtest::SimFixture::Layout::OneDigitizer), kDomain);
    config.hosts[0].ddsEnabled = true;
    halqtest::SimFixture sim(config);
    sim.speedUpMeasurement({"slot1_1"});
    const std::string dds = "DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1, DDSDomainID=" +
                            std::to_string(kDomain);
    const Ending endings[] = {
        {"HTTP", "", false},
        {"DDS control", ", " + dds, false},
        {"DDS control and data", ", " + dds + ", DDSData=true", false},
        {"DDS control and data, measuring", ", " + dds + ", DDSData=true", true},
    };
    const std::string resource = "TCPIP::" + sim.host() + "::INSTR";
    for (size_t i = 0; i < std::size(endings); ++i) {
        const Ending& row = endings[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.transport);
        TempDir dir;
        ASSERT_TRUE(dir.valid());
        std::vector<std::string> arguments = {resource, "Cache=false" + row.driverSetup};
        if (row.measure)
            arguments.push_back("measure");
        const halqtest::Outcome run = halqtest::RunProgram(dir.path(), HALQ_LEAVE_SESSION_OPEN_EXE, arguments);
        // 0: the program exited by itself, with the status its main returned.
        EXPECT_EQ(run.status, 0) << (run.exited() ? "exit status " : "wait status ")
                                 << (run.exited() ? run.code() : run.status) << "\n" << run.out << run.err;
    }
}

} // namespace
