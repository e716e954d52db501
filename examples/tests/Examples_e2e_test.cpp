// The example programs as a user meets them: a bad command line, a channel the modules do not
// have, a file that cannot be written and nothing listening each say what went wrong; the
// settings of the command line reach the modules; a stop signal during an acquisition ends it
// with the records so far summarised and the file readable. The acquisition runs twice, as the C++
// program on the model and as the C program on the driver's C interface, and both answer alike.

#include <signal.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libHDFStreaming/tests/HdfTestFiles.h"
#include "testsupport/LoopbackPort.h"
#include "testsupport/RunProgram.h"
#include "testsupport/SimFixture.h"

namespace {

using halqtest::Outcome;
using halqtest::ReadFile;
using halqtest::RunProgram;

// The two acquisition programs, which take the same command line and print the same summary.
const std::vector<std::string> kAcquirers = {HALQ_ACQUIRE_EXE, HALQ_IVIC_ACQUIRE_EXE};

std::string ProgramName(const std::string& exe) { return exe.substr(exe.find_last_of('/') + 1); }

// The summary's lines "<channel> <samples> ...", channel to samples.
std::vector<std::pair<std::string, long long>> SummaryRows(const std::string& out)
{
    std::vector<std::pair<std::string, long long>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find('!') == std::string::npos || line.find(" s + ") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string channel;
        long long samples = -1;
        fields >> channel >> samples;
        rows.emplace_back(channel, samples);
    }
    return rows;
}

class ExamplesTest : public ::testing::Test {
protected:
    std::string resource() const { return "TCPIP::" + sim.host() + "::INSTR"; }

    halqtest::SimFixture sim{halqtest::SimFixture::Layout::DigitizerAndMultiFunction};
    TempDir dir;
};

TEST_F(ExamplesTest, EveryFailureSaysWhatWentWrong)
{
    ASSERT_TRUE(dir.valid());
    const std::string closed = "127.0.0.1:" + std::to_string(halqtest::closedLoopbackPort());
    struct Row {
        const char* what;
        std::vector<std::string> exes;
        std::vector<std::string> arguments;
        int code;
        // Texts the program's output (standard output and error together) holds.
        std::vector<std::string> said;
    };
    // The host's HTTP service refused; what its protocol port then met follows.
    const std::string refused = "No modules initialized. " + closed + ": connection refused; ";
    const std::vector<Row> rows = {
        {"missing value", kAcquirers, {"--records"}, 2, {"--records needs a value"}},
        {"unknown option last", kAcquirers, {"--records", "5", "--bogus"}, 2, {"unknown option --bogus"}},
        {"not a number", kAcquirers, {"--record-size", "12x"}, 2, {"--record-size takes a whole number"}},
        {"help quotes the channel list", kAcquirers, {"--help"}, 0, {"'101!CH1,201!CH3'"}},
        {"unknown channel",
         kAcquirers,
         {resource(), "--records", "2", "--channels", "101!CH1,101!CH9"},
         1,
         {"no channel \"101!CH9\"", "101!CH1,101!CH2,101!CH3,101!CH4"}},
        {"unwritable file",
         kAcquirers,
         {resource(), "--records", "2", "--hdf5", dir.file("missing/folder/x.h5")},
         1,
         {"queued 0x8004401A Error writing file"}},
        {"nothing listening", {HALQ_ACQUIRE_EXE}, {"TCPIP::" + closed + "::INSTR"}, 1, {"0x80044051: " + refused}},
        // The C interface maps the driver's code to its own status.
        {"nothing listening, C", {HALQ_IVIC_ACQUIRE_EXE}, {"TCPIP::" + closed + "::INSTR"}, 1, {"0xBFFA51BB", refused}},
        {"probe help", {HALQ_PROBE_EXE}, {"--help"}, 0, {"usage: halqdsa-probe [RESOURCE] [PATH ...]"}},
        {"probe unknown option", {HALQ_PROBE_EXE}, {"--bogus"}, 2, {"unknown option --bogus"}},
        {"probe, nothing listening", {HALQ_PROBE_EXE}, {"TCPIP::" + closed + "::INSTR"}, 1, {"0x80044051 " + refused}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        for (const std::string& exe : row.exes) {
            SCOPED_TRACE(testing::Message() << "row " << i << " (" << row.what << "), " << ProgramName(exe));
            const Outcome run = RunProgram(dir.path(), exe, row.arguments);
            const std::string output = run.out + run.err;
            EXPECT_EQ(run.code(), row.code) << output;
            for (const std::string& text : row.said)
                EXPECT_NE(output.find(text), std::string::npos) << "missing \"" << text << "\" in:\n" << output;
        }
    }
}

// The command line's record count, record size, sample rate and channel list reach the modules:
// the programs report the settings read back, every record arrives with the samples of the size
// asked, of the channels named and no other, and a streamed run's file holds every record.
TEST_F(ExamplesTest, TheCommandLineSettingsReachTheModules)
{
    ASSERT_TRUE(dir.valid());
    for (const bool file : {false, true}) {
        for (const std::string& exe : kAcquirers) {
            SCOPED_TRACE(testing::Message() << ProgramName(exe) << (file ? " with" : " without") << " a file");
            const std::string path = dir.file("settings.h5");
            // The modules keep what the run before set: each run starts from other values.
            const std::string measurement = "digitizer_1_3/measurement/";
            const std::string sampling = "digitizer_1_3/channels/CH1/sampling/";
            sim->setValue(0, "slot1_1", measurement + "num_records_per_trigger", zure::Object(1LL));
            sim->setValue(0, "slot1_1", sampling + "record_size", zure::Object(1024LL));
            sim->setValue(0, "slot1_1", sampling + "sample_rate", zure::Object(51200.0));
            std::vector<std::string> arguments{resource(),     "--records",  "23",      "--record-size",
                                               "512",          "--sample-rate", "25600", "--channels",
                                               "101!CH1,,101!CH3"};
            if (file)
                arguments.insert(arguments.end(), {"--hdf5", path});
            const Outcome run = RunProgram(dir.path(), exe, arguments);
            ASSERT_EQ(run.code(), 0) << run.out << run.err;
            EXPECT_NE(run.out.find("acquiring 23 records of 512 samples at 25600 Hz from "), std::string::npos)
                << run.out;
            const std::vector<std::pair<std::string, long long>> expected = {{"101!CH1", 23 * 512},
                                                                             {"101!CH3", 23 * 512}};
            EXPECT_EQ(SummaryRows(run.out), expected) << run.out;
            EXPECT_NE(run.out.find("23 records in "), std::string::npos) << run.out;
            // The record count decides when the modules end a measurement; the summary does not show it.
            EXPECT_EQ(sim->value(0, "slot1_1", measurement + "num_records_per_trigger").toInt64(), 23);
            EXPECT_EQ(sim->value(0, "slot1_1", sampling + "record_size").toInt64(), 512);
            EXPECT_EQ(sim->value(0, "slot1_1", sampling + "sample_rate").toDouble(), 25600.0);
            if (!file)
                continue;
            EXPECT_NE(run.out.find("HDF5 file " + path + ": 23 streamed records"), std::string::npos) << run.out;
            try {
                EXPECT_EQ(ReadTable(path, "/Slot 101/CH1/IF_MEAS_INT32").records.size(), 23u);
                EXPECT_EQ(ReadTable(path, "/Slot 101/CH3/IF_MEAS_INT32").records.size(), 23u);
            } catch (const H5::Exception& e) {
                ADD_FAILURE() << "the file does not read back: " << e.getDetailMsg();
            }
        }
    }
}

// A stop signal once records arrive: the program stops reading, closes the session and the file,
// summarises what it got and exits with 130; the file it wrote opens and holds every record it
// reports on every stream. A SIGTERM while it stops changes nothing: one stop request often
// arrives twice (timeout(1) sends it to the program and again to its process group).
TEST_F(ExamplesTest, AStopSignalEndsTheAcquisitionWithWhatItGot)
{
    ASSERT_TRUE(dir.valid());
    struct Row {
        int signal;
        bool file;
        // Sent once the program says it is stopping; 0: none.
        int again = 0;
    };
    const Row rows[] = {{SIGINT, true},           {SIGTERM, false},         {SIGINT, false},
                        {SIGTERM, false, SIGTERM}, {SIGINT, true, SIGTERM}};
    for (const std::string& exe : kAcquirers)
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << ProgramName(exe) << ", signal " << row.signal << ", then "
                                            << row.again << (row.file ? ", with" : ", without") << " a file");
            const std::string file = dir.file("stopped.h5");
            std::vector<std::string> arguments{resource(), "--records", "1000000"};
            if (row.file)
                arguments.insert(arguments.end(), {"--hdf5", file});
            bool signalled = false;
            bool again = false;
            const Outcome run =
                RunProgram(dir.path(), exe, arguments, [&](pid_t child, const std::string& out, const std::string& err) {
                    if (!signalled) {
                        // Progress lines show that records have come in.
                        if (ReadFile(out).find(" records\n") == std::string::npos)
                            return true;
                        kill(child, row.signal);
                        signalled = true;
                        return row.again != 0;
                    }
                    // Once the signal thread has taken the first signal, the second is one more.
                    if (ReadFile(err).find(": stopping (") == std::string::npos)
                        return true;
                    kill(child, row.again);
                    again = true;
                    return false;
                });
            ASSERT_TRUE(signalled) << run.out << run.err;
            ASSERT_EQ(again, row.again != 0) << run.out << run.err;
            EXPECT_EQ(run.code(), 130) << run.out << run.err;
            EXPECT_NE(run.out.find("interrupted after "), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("101!CH1 "), std::string::npos) << "the summary of what arrived:\n" << run.out;
            if (!row.file)
                continue;
            const std::string mark = "HDF5 file " + file + ": ";
            const size_t at = run.out.find(mark);
            ASSERT_NE(at, std::string::npos) << run.out;
            const long long streamed = std::stoll(run.out.substr(at + mark.size()));
            EXPECT_GT(streamed, 0);
            // A streamed record holds a packet of every stream: the digitizer's channels and the
            // multi-function card's trigger stream. The abort reaches the two cards one after the
            // other, so one of them may have sent a record more than the other: the count is that of
            // the stream with the fewest, and no stream has fewer.
            const std::vector<std::string> tables = {
                "/Slot 101/CH1/IF_MEAS_INT32", "/Slot 101/CH2/IF_MEAS_INT32", "/Slot 101/CH3/IF_MEAS_INT32",
                "/Slot 101/CH4/IF_MEAS_INT32", "/Slot 201/MfuncInfo/MULTIFUNCTION_INFO"};
            try {
                long long fewest = -1;
                std::string counts;
                for (const std::string& table : tables) {
                    const auto held = static_cast<long long>(ReadTable(file, table).records.size());
                    counts += table + ": " + std::to_string(held) + "\n";
                    fewest = fewest < 0 ? held : std::min(fewest, held);
                }
                EXPECT_EQ(fewest, streamed) << counts << run.out << run.err;
            } catch (const H5::Exception& e) {
                ADD_FAILURE() << "the file does not read back: " << e.getDetailMsg();
            }
        }
}

// Two digitizers of one host, synchronized through a line by the acquisition's start, take their
// first samples on the same clock edge: the summary gives every channel the same first timestamp.
TEST(ExamplesTimestamps, SynchronizedCardsReportOneFirstTimestamp)
{
    halqtest::SimFixture cards{halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer"})};
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    for (const std::string& exe : kAcquirers) {
        SCOPED_TRACE(ProgramName(exe));
        const Outcome run = RunProgram(dir.path(), exe,
                                       {"TCPIP::" + cards.host() + "::INSTR", "--records", "10", "--channels",
                                        "101!CH1,201!CH1,201!CH4"});
        ASSERT_EQ(run.code(), 0) << run.out << run.err;
        // "<channel> <samples> <min> <max> <rms>  <seconds> s + <fraction>"
        std::vector<std::string> stamps;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("101!", 0) != 0 && line.rfind("201!", 0) != 0)
                continue;
            ASSERT_NE(line.find(" s + "), std::string::npos) << line;
            std::istringstream fields(line);
            std::string channel, samples, min, max, rms, seconds, s, plus, fraction;
            fields >> channel >> samples >> min >> max >> rms >> seconds >> s >> plus >> fraction;
            stamps.push_back(seconds + " s + " + fraction);
        }
        ASSERT_EQ(stamps.size(), 3u) << run.out;
        EXPECT_EQ(stamps[1], stamps[0]) << run.out;
        EXPECT_EQ(stamps[2], stamps[0]) << run.out;
    }
}

} // namespace
