// A streaming file whose writer is killed outright (SIGKILL) at any moment, in the middle of a
// flush too, opens, and every group and table it names opens and reads back whole: a group or a
// table is either not in the file or all of it is.
//
// The writer runs in a forked child that adds a card after another (slot group and channel group
// with the attributes a measurement's start gives them, a sample table and a context table, each
// made with its first packet, then a second sample packet), flushing after each card, until it is
// killed; most of its time goes into flushes, so the kills land in them.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libHDFStreaming/ImpHDFStreaming.h"
#include "libHDFStreaming/tests/HdfTestFiles.h"
#include "transport/HalqStreamException.h"

namespace {

constexpr uint32_t kDataWords = 64;
constexpr uint32_t kContextWords = 20;

// Attributes of a slot group and of a strain channel's group as a measurement's start writes them
// (a strain channel's set is the largest): the tables' links come into a header that holds them.
constexpr const char* kSlotAttributes[] = {"Model", "Serial Number", "Firmware Revision", "Slot", "Chassis",
                                           "Card Type", "Calibration Date"};
constexpr const char* kChannelAttributes[] = {
    "Clock Frequency", "Multipass", "Oversample", "Prescaler", "Record Size", "Sample Rate", "Span",
    "Downsampling Factor", "Sampling Filter Type", "Input Range", "Coupling", "Units", "Transducer Conversion",
    "Transducer Upper Limit", "Transducer Lower Limit", "Bridge Type", "Completion Resistance", "Completion Resistor",
    "Dynamic Excitation Enabled", "Excitation Level", "Excitation Type", "Gauge Factor",
    "Half Bridge LeadWire Desensitization", "Lead Wire Resistance", "Ohm Gauge Resistance", "Poisson Ratio",
    "Remote Excitation Sense Enabled", "Shunt Enabled", "Shunt Resistance", "Shunt Source", "Unstrained Voltage",
    "Excitation Pin", "Excitation Slew Rate", "Remote Shunt Enabled", "Short Circuit Test Enabled",
    "Thermal EMF Offset", "Thermal EMF Offset Measurement Period"};

void WriteCards(const std::string& path, int ready)
{
    ImpHDFStreaming file(path);
    for (uint32_t card = 1; card < 4000; ++card) {
        const uint32_t stream = (card << 8) | 1;
        ImpHDFStreamingInstrument* slot = file.getInstrument(stream);
        for (const char* name : kSlotAttributes)
            slot->setStringAttribute(name, "value of " + std::string(name));
        ImpHDFStreamingChannel* channel = slot->getChannel(stream, "CH1");
        for (const char* name : kChannelAttributes)
            channel->setDoubleAttribute(name, 0.5 * card);
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            const std::vector<uint32_t> data = ToWire(MakeHostPacket({1, 1, kDataWords, stream, true, false, 0, seed}));
            channel->appendPackets(data.data(), kDataWords, 1, 1);
        }
        // A context record is padded to its table's record size.
        std::vector<uint32_t> context = ToWire(MakeHostPacket({4, 2, kContextWords, stream, true, false, 0, 1}));
        context.resize(HDF_MIN_CONTEXT_RECORD_WORDS);
        channel->appendPackets(context.data(), kContextWords, 2, 1);
        file.flush();
        if (card == 1 && write(ready, "x", 1) != 1) std::_Exit(3);
    }
}

// The child's body: it writes until it is killed. A failure before the first flush (a full disk,
// a file that does not open) goes to the parent as "!" and its text instead of the "x" of the first
// flush, so that the test says why the writer ended.
[[noreturn]] void WriteUntilKilled(const std::string& path, int ready)
{
    std::string failure;
    try {
        WriteCards(path, ready);
        std::_Exit(2);
    } catch (const HalqStreamException& e) {
        failure = e.message;
    } catch (const H5::Exception& e) {
        failure = e.getDetailMsg();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "an exception of an unknown type";
    }
    failure.insert(0, "!");
    [[maybe_unused]] const ssize_t written = write(ready, failure.data(), failure.size());
    std::_Exit(4);
}

// What of the group at `path` does not open or read back ("" when all of it does); counts the
// cards whose tables were found.
std::string Check(H5::H5File& file, const std::string& path, int& cards)
{
    H5::Group group = file.openGroup(path);
    for (hsize_t i = 0; i < group.getNumObjs(); ++i) {
        const std::string name = (path == "/" ? "" : path) + "/" + group.getObjnameByIdx(i);
        H5O_info_t info;
        if (H5Oget_info_by_name(file.getId(), name.c_str(), &info, H5P_DEFAULT) < 0) return name + " has no header";
        if (info.type == H5O_TYPE_GROUP) {
            const std::string failed = Check(file, name, cards);
            if (!failed.empty()) return failed;
            continue;
        }
        const TableContent table = ReadTable(file.getFileName(), name);
        const bool data = name.ends_with("IF_MEAS_INT32");
        // A table holds its first packet, with which it was made; the sample table's second may
        // not have reached the file yet.
        if (table.records.empty() || table.records.size() > (data ? 2u : 1u))
            return name + " holds " + std::to_string(table.records.size());
        for (const std::vector<uint32_t>& record : table.records) {
            if ((ToBigEndian(record[0]) & 0xFFFF) != (data ? kDataWords : kContextWords))
                return name + " holds a record that is not its packet";
        }
        cards += data ? 1 : 0;
    }
    return "";
}

TEST(StreamingFileKilled, EveryGroupAndTableTheFileNamesReadsBackWhereverTheKillLands)
{
    DisableHdf5ErrorPrinting();
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    for (int row = 0; row < 40; ++row) {
        // Kills from 1 ms to about 40 ms after the first card is in the file, 1 ms apart and at
        // odd microseconds, so that they fall at every step of a card's writes.
        const auto delay = std::chrono::microseconds(1000 + 997 * row);
        SCOPED_TRACE(testing::Message() << "killed " << delay.count() << " us after the first flush");
        const std::string path = dir.file("killed" + std::to_string(row) + ".h5");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            WriteUntilKilled(path, fds[1]);
        }
        close(fds[1]);
        char ready[512] = {};
        const ssize_t got = read(fds[0], ready, sizeof ready - 1);
        const bool started = got == 1 && ready[0] == 'x';
        close(fds[0]);
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(started) << "the writer ended before its first flush"
                             << (got > 1 && ready[0] == '!' ? std::string(": ") + (ready + 1) : std::string());
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before the kill";
        std::string failed;
        int cards = 0;
        try {
            H5::H5File file(path, H5F_ACC_RDONLY);
            failed = Check(file, "/", cards);
        } catch (const H5::Exception& e) {
            failed = e.getDetailMsg();
        }
        EXPECT_EQ(failed, "");
        EXPECT_GE(cards, 1);
    }
}

} // namespace
