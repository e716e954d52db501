// A recording whose process is killed outright (SIGKILL: no handler, no close) leaves a streaming
// file that opens with the HDF5 API and holds every packet the writer had flushed, each intact,
// whenever the kill comes, its first second included.
//
// The test program runs twice: as the test, which starts the simulator, and as the recording
// child it spawns (this same program, this same test, told by its environment), which records
// through the simulator and reports over a pipe once its measurement has started or once the
// writer has flushed enough packets, data packets among them. The test then kills it, while it goes on recording, and
// reads the file back.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/HDFDiskManager.h"
#include "common/StreamManager.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "libHDFStreaming/ImpHDFStreamingChannel.h"
#include "libHDFStreaming/tests/HdfTestFiles.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

extern char** environ;

namespace {

constexpr int64_t kRecordSize = 256;
// Packets (data and context together) the writer must have flushed before the child reports,
// some of them data packets.
constexpr int64_t kFlushedBeforeKill = 60;
constexpr const char* kHostVariable = "HALQ_INTERRUPTED_RECORDING_HOST";
constexpr const char* kFileVariable = "HALQ_INTERRUPTED_RECORDING_FILE";
constexpr const char* kPipeVariable = "HALQ_INTERRUPTED_RECORDING_FD";
constexpr const char* kReportVariable = "HALQ_INTERRUPTED_RECORDING_REPORT";

// Whether the writer has made the data table's key its channel. It then appends that key's batch
// before any other: a flush of more packets than it had written when the channel was seen holds
// data packets. The flushed count alone does not tell: on a loaded machine the context packets
// queued first may be all of the first flushes.
bool MadeTheDataChannel(const HDFDiskManager& disk)
{
    for (const auto& [key, channel] : disk.m_channel_ptr)
        if (channel != nullptr && key >> 32 == HDF_CLASS_IF_MEAS_INT32)
            return true;
    return false;
}

// The child's part: records 101!CH1 until it is killed, and writes the writer's flushed-packet
// count to the pipe once it has reached `reportAt` with data packets among them (0: as soon as
// Initiate returns). Never returns; a child left alone for a minute ends itself.
[[noreturn]] void RecordUntilKilled(const std::string& host, const std::string& file, int pipe, int64_t reportAt)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    try {
        ImpDsa session;
        session.Initialize(host, false, false, "Cache=false");
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        sampling.SampleRate.put(25600.0);
        sampling.RecordSize.put(kRecordSize);
        session.channels->Item.get("ALL")->Enabled.put(false);
        session.channels->Item.get("101!CH1")->Enabled.put(true);
        session.measurement->put_NumRecordsPerTrigger(100000);
        LibDsaStreamingData& streaming = *session.streamingData;
        streaming.Filename.put(file);
        streaming.MemoryChannelList.put("101!CH1");
        streaming.EnableStreaming();
        session.measurement->Initiate();
        const HDFDiskManager& disk = session.streamManager->diskManager();
        bool reported = false;
        int64_t writtenBeforeData = -1;
        while (std::chrono::steady_clock::now() < deadline) {
            int32_t actual = 0;
            std::string names, context;
            std::vector<double> samples, seconds, fractions;
            streaming.MemoryRead(-1, actual, names, samples, seconds, fractions, context);
            if (writtenBeforeData < 0 && MadeTheDataChannel(disk))
                writtenBeforeData = disk.m_written.load();
            const int64_t flushed = disk.flushedPackets();
            const bool dataFlushed = reportAt == 0 || (writtenBeforeData >= 0 && flushed > writtenBeforeData);
            if (!reported && flushed >= reportAt && dataFlushed) {
                const std::string line = std::to_string(flushed) + "\n";
                if (write(pipe, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    std::_Exit(4);
                reported = true;
            }
            if (actual == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } catch (const Corvane::HalqException& e) {
        const std::string line = "error " + e.message + "\n";
        [[maybe_unused]] const ssize_t ignored = write(pipe, line.data(), line.size());
        std::_Exit(3);
    }
    std::_Exit(2);
}

// The first line the child writes, or "" when none comes within `timeout`.
std::string ReadLine(int fd, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return "";
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char c = 0;
        if (read(fd, &c, 1) != 1)
            return line;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

struct KillMoment {
    const char* what;
    // The flushed packets the child reports at; the kill comes `delay` after the report.
    int64_t reportAt;
    std::chrono::milliseconds delay;
};

// Spawns the recording child, kills it at the moment given and returns the flushed-packet count
// it reported (-1 when it reported none or ended before the kill).
int64_t KillARecorder(const std::string& host, const std::string& file, const KillMoment& moment)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string(kHostVariable) + "=" + host);
    environment.push_back(std::string(kFileVariable) + "=" + file);
    environment.push_back(std::string(kPipeVariable) + "=" + std::to_string(fds[1]));
    environment.push_back(std::string(kReportVariable) + "=" + std::to_string(moment.reportAt));
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=InterruptedRecording.AKilledRecorderLeavesAFileWithEveryFlushedPacketIntact";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
    close(fds[1]);
    if (!spawned) {
        close(fds[0]);
        return -1;
    }
    const std::string reported = ReadLine(fds[0], std::chrono::seconds(60));
    std::this_thread::sleep_for(moment.delay);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before the kill";
    if (reported.empty() || reported.find_first_not_of("0123456789") != std::string::npos) {
        ADD_FAILURE() << "the child reported \"" << reported << "\"";
        return -1;
    }
    return std::stoll(reported);
}

TEST(InterruptedRecording, AKilledRecorderLeavesAFileWithEveryFlushedPacketIntact)
{
    if (const char* host = std::getenv(kHostVariable))
        RecordUntilKilled(host, std::getenv(kFileVariable), std::atoi(std::getenv(kPipeVariable)),
                          std::atoll(std::getenv(kReportVariable)));

    TempDir dir;
    ASSERT_TRUE(dir.valid());
    using std::chrono::milliseconds;
    const KillMoment moments[] = {
        {"as Initiate returns", 0, milliseconds(0)},
        {"0.1 s after Initiate", 0, milliseconds(100)},
        {"0.3 s after Initiate", 0, milliseconds(300)},
        {"0.6 s after Initiate", 0, milliseconds(600)},
        {"0.9 s after Initiate", 0, milliseconds(900)},
        {"once data packets are flushed", kFlushedBeforeKill, milliseconds(0)},
    };
    for (size_t i = 0; i < std::size(moments); ++i) {
        const KillMoment& moment = moments[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " (killed " << moment.what << ")");
        // A simulator of its own: the killed recorder leaves its card measuring, and what the card
        // had built for that measurement would reach the next recorder's connection.
        halqtest::SimFixture sim(halqtest::SimFixture::Layout::OneDigitizer);
        sim.speedUpMeasurement({"slot1_1"});
        const std::string file = dir.file("interrupted_" + std::to_string(i) + ".h5");
        const int64_t flushed = KillARecorder(sim.host(), file, moment);
        ASSERT_GE(flushed, moment.reportAt);

        // The file opens, and every table of the channel the writer made reads back; together
        // they hold at least the flushed packets.
        size_t total = 0;
        TableContent data;
        try {
            H5::H5File opened(file, H5F_ACC_RDONLY);
            if (LinkExists(file, "/Slot 101/CH1")) {
                for (const std::string& table : GroupMembers(file, "/Slot 101/CH1")) {
                    const TableContent content = ReadTable(file, "/Slot 101/CH1/" + table);
                    total += content.records.size();
                    if (table == "IF_MEAS_INT32")
                        data = content;
                }
            }
        } catch (const H5::Exception& e) {
            ADD_FAILURE() << "the killed recorder's file does not read back: " << e.getDetailMsg();
            continue;
        }
        EXPECT_GE(static_cast<int64_t>(total), flushed);
        if (moment.reportAt > 0) {
            ASSERT_FALSE(data.records.empty()) << "no data packet in the file";
        }

        // Each data record is a whole packet of the stream: its header's size is the record's,
        // its stream id is the first one's, its time stamp is later than the one before.
        const uint32_t firstStream = data.records.empty() ? 0 : __builtin_bswap32(data.records[0][1]);
        std::tuple<uint32_t, uint32_t, uint32_t> previous{};
        for (size_t r = 0; r < data.records.size(); ++r) {
            SCOPED_TRACE(testing::Message() << "data record " << r);
            const std::vector<uint32_t>& record = data.records[r];
            const uint32_t header = __builtin_bswap32(record[0]);
            EXPECT_EQ(header & 0xFFFFu, record.size());
            EXPECT_EQ(__builtin_bswap32(record[1]), firstStream);
            const std::tuple<uint32_t, uint32_t, uint32_t> stamp{__builtin_bswap32(record[4]),
                                                                 __builtin_bswap32(record[5]),
                                                                 __builtin_bswap32(record[6])};
            if (r > 0) {
                EXPECT_LT(previous, stamp);
            }
            previous = stamp;
        }
    }
}

} // namespace
