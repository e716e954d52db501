// A C program exits with its own status however it ends, over every control and data transport:
// its session left open, closed from an atexit handler that runs after the library's own teardown,
// from a destructor function that runs after every exit handler, from a thread while main
// returns, or with a thread still inside a module exchange as the process ends. The library's
// teardown at exit and a close from the program meet in one place: whichever comes second finds
// the session ended. HTTP is the baseline road.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/DdsFixture.h"
#include "testsupport/RunProgram.h"
#include "testsupport/SimFixture.h"
#include "testsupport/TempDir.h"

namespace {

struct Ending {
    const char* name; // the program's ENDING argument
    int domain;       // each case runs beside the others: a DDS domain of its own
    // A race with the process's end (a thread's close or exchange against the teardown) is met in
    // some runs only: so many runs of each road.
    int runs;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

struct Road {
    const char* transport;
    std::string driverSetup;
    bool measure; // with a measurement under way, so the data readers are subscribed
};

class ProgramExit : public testing::TestWithParam<Ending> {};

TEST_P(ProgramExit, AProgramExitsWithItsOwnStatusOnEveryRoad)
{
    const Ending& ending = GetParam();
    halqsim::SimulatorConfig config = halqtest::withDds(
        halqtest::SimFixture::configFor(halqtest::SimFixture::Layout::OneDigitizer), ending.domain);
    config.hosts[0].ddsEnabled = true;
    halqtest::SimFixture sim(config);
    sim.speedUpMeasurement({"slot1_1"});
    const std::string dds = "DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1, DDSDomainID=" +
                            std::to_string(ending.domain);
    const Road roads[] = {
        {"HTTP", "", false},
        {"DDS control", ", " + dds, false},
        {"DDS control and data", ", " + dds + ", DDSData=true", false},
        {"DDS control and data, measuring", ", " + dds + ", DDSData=true", true},
    };
    const std::string resource = "TCPIP::" + sim.host() + "::INSTR";
    for (size_t i = 0; i < std::size(roads); ++i) {
        const Road& road = roads[i];
        for (int run = 0; run < ending.runs; ++run) {
            SCOPED_TRACE(testing::Message() << "road " << i << ": " << road.transport << ", ending " << ending.name
                                            << ", run " << run + 1 << " of " << ending.runs);
            TempDir dir;
            ASSERT_TRUE(dir.valid());
            std::vector<std::string> arguments = {resource, "Cache=false" + road.driverSetup, ending.name};
            if (road.measure)
                arguments.push_back("measure");
            const halqtest::Outcome outcome = halqtest::RunProgram(dir.path(), HALQ_ENDING_PROGRAM_EXE, arguments);
            // 0: the program exited by itself, with the status its main returned.
            ASSERT_EQ(outcome.status, 0) << (outcome.exited() ? "exit status " : "wait status ")
                                         << (outcome.exited() ? outcome.code() : outcome.status) << "\n"
                                         << outcome.out << outcome.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgramExit,
                         testing::Values(Ending{"open", 176, 1}, Ending{"atexit", 193, 1},
                                         Ending{"destructor", 194, 1}, Ending{"thread", 195, 4},
                                         Ending{"exchange", 196, 4}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

} // namespace
