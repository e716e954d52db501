#include "common/HDFDiskManager.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <chrono>
#include <deque>
#include <thread>

#include "libHDFStreaming/ImpHDFStreaming.h"
#include "libHDFStreaming/tests/HdfTestFiles.h"
#include "libvrt/PacketDecoder.h"
#include "libvrt/PacketPool.h"
#include "libvrt/VrtPacket.h"
#include "testsupport/RunProgram.h"
#include "transport/ErrorStore.h"

namespace {

constexpr int32_t kFileWrite = static_cast<int32_t>(0x8004401AU);
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80047056U);
constexpr uint32_t kCh3 = 0x00010203;  // chassis 1, slot 2, channel 3
constexpr uint32_t kMfunc = 0x00010200; // the card's multifunction stream 0

// Keeps the words of contiguous packets alive for the descriptors that sit over them.
class PacketMaker {
public:
    PacketDescriptorPtr descriptor(const TestPacketShape& shape) { return words(MakeHostPacket(shape)); }
    // A descriptor over the given host words, sent as they are.
    PacketDescriptorPtr words(const std::vector<uint32_t>& host)
    {
        kept.push_back(ToWire(host));
        return PacketDescriptorPtr(new PacketDescriptor(kept.back().data(), kept.back().size()));
    }
    // A class-1 data packet with one class-2 context packet (CIF 0, so nothing to decode).
    VRTDataPacketPtr dataWithContext(uint32_t streamId, uint32_t dataWords, uint32_t contextWords, uint32_t seed)
    {
        return dataWithContexts(streamId, dataWords, contextWords, seed, {2});
    }
    // The same with one context packet of each class given (2: IF context, 3: extension context).
    VRTDataPacketPtr dataWithContexts(uint32_t streamId, uint32_t dataWords, uint32_t contextWords, uint32_t seed,
                                      std::initializer_list<uint32_t> contextClasses)
    {
        VRTContextList contexts;
        for (const uint32_t classCode : contextClasses) {
            TestPacketShape context{classCode == 2 ? 4u : 5u, classCode, contextWords, streamId, true, false, 0, seed};
            PacketDescriptorPtr contextDescriptor = descriptor(context);
            // The context indicator field (after the 7-word prefix) is 0: an empty context.
            kept.back()[7] = 0;
            contexts.push_back(VRTContextPacketPtr(new VRTContextPacket(contextDescriptor, 0)));
        }
        return VRTDataPacketPtr(new VRTDataPacket(descriptor({1, 1, dataWords, streamId, true, false, 0, seed}),
                                                  contexts, 0, false));
    }
    VRTDataPacketPtr data(const TestPacketShape& shape)
    {
        return VRTDataPacketPtr(new VRTDataPacket(descriptor(shape), 0, false));
    }
    const std::vector<uint32_t>& lastWords() const { return kept.back(); }

private:
    std::deque<std::vector<uint32_t>> kept;
};

std::vector<uint32_t> Padded(std::vector<uint32_t> words, size_t length)
{
    words.resize(std::max(words.size(), length), 0);
    return words;
}

std::vector<ErrorEntry> DrainErrors(ErrorStore& errors)
{
    std::vector<ErrorEntry> out;
    for (;;) {
        ErrorEntry e;
        errors.popError(e.code, e.text);
        if (e.code == 0) return out;
        out.push_back(e);
    }
}

template <class Predicate>
bool WaitFor(Predicate done, int milliseconds = 3000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class DiskManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DisableHdf5ErrorPrinting();
        ASSERT_TRUE(dir.valid());
    }
    // Opens the recording's first file with the intake on, as a measurement start does.
    void Begin(const std::string& pattern)
    {
        manager->setFilename(dir.file(pattern));
        manager->restart();
        manager->m_running = true;
    }
    // Runs the writer loop on this thread until every queued packet is written.
    void WriteAll()
    {
        std::thread stopper([this] {
            WaitFor([this] { return manager->m_pending.load() == 0; });
            manager->m_running = false;
        });
        manager->writeQueues();
        stopper.join();
    }

    TempDir dir;
    ErrorStore errors;
    std::unique_ptr<HDFDiskManager> manager = std::make_unique<HDFDiskManager>(errors);
    PacketMaker packets;
};

TEST_F(DiskManagerTest, FileNamesReplaceOnlyTheFirstMarker)
{
    struct Case {
        const char* pattern;
        int32_t index;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"run_%#.h5", 0, "run_0.h5"}, {"run_%#.h5", 12, "run_12.h5"}, {"a%#b%#", 0, "a0b%#"},
        {"plain.h5", 3, "plain.h5"},  {"%s%d%#%n", 7, "%s%d7%n"},     {"x%#", -3, "x-3"},
        {"", 0, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + " " + cases[i].pattern);
        manager->setFilename(cases[i].pattern);
        manager->m_file_index = cases[i].index;
        EXPECT_EQ(manager->makeFilename(), cases[i].name);
    }
}

TEST_F(DiskManagerTest, PacketsLandInTheirStreamsTablesWordForWord)
{
    Begin("data_%#.h5");
    ASSERT_NE(manager->m_file.load(), nullptr);
    std::vector<std::vector<uint32_t>> data;
    std::vector<std::vector<uint32_t>> contexts;
    for (uint32_t p = 0; p < 3; ++p) {
        VRTDataPacketPtr packet = packets.dataWithContext(kCh3, 520, 20, p + 1);
        data.push_back(packets.lastWords());
        std::vector<uint32_t> context = ToWire(MakeHostPacket({4, 2, 20, kCh3, true, false, 0, p + 1}));
        context[7] = 0;
        contexts.push_back(context);
        manager->queuePacket(packet);
    }
    manager->queueDescriptor(packets.descriptor({5, 12, 12, kMfunc, true, false, 8, 4}));
    const std::vector<uint32_t> multifunction = packets.lastWords();
    // Decimation contexts (class 11) have no table in the file; they are not queued but reported.
    manager->queueDescriptor(packets.descriptor({5, 11, 12, kCh3, true, false, 0, 5}));

    // A packet that lies in two receive buffers.
    PacketPool pool(16, 4);
    PacketBufferHandlePtr first = pool.nextBuffer();
    PacketBufferHandlePtr second = pool.nextBuffer();
    const std::vector<uint32_t> split = ToWire(MakeHostPacket({1, 1, 20, 0x00010204, true, false, 0, 6}));
    std::copy(split.begin(), split.begin() + 6, first->wordBase() + 10);
    std::copy(split.begin() + 6, split.end(), second->wordBase());
    SubPacketListPtr parts = MakeSubPacketList();
    parts->emplace_back(first, first->wordBase() + 10, 6);
    parts->emplace_back(second, second->wordBase(), 14);
    manager->queuePacket(VRTDataPacketPtr(new VRTDataPacket(PacketDescriptorPtr(new PacketDescriptor(parts)), 0, false)));

    EXPECT_EQ(manager->m_pending.load(), 8);
    // Data packets and the multifunction packet count, the context packets do not.
    EXPECT_EQ(manager->m_streamed.load(), 5);
    EXPECT_EQ(manager->m_stream_ids.size(), 3u);
    WriteAll();
    manager->closeFile();
    const auto queued = DrainErrors(errors);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text, "Error writing file: Unsupported packet type");
    EXPECT_EQ(manager->unsupportedPackets(), 1);

    const std::string file = dir.file("data_0.h5");
    EXPECT_EQ(GroupMembers(file, "/Slot 102"), (std::vector<std::string>{"CH3", "CH4", "MfuncInfo"}));
    EXPECT_EQ(GroupMembers(file, "/Slot 102/CH3"), (std::vector<std::string>{"IF_MEAS_INFO", "IF_MEAS_INT32"}));
    const TableContent samples = ReadTable(file, "/Slot 102/CH3/IF_MEAS_INT32");
    EXPECT_EQ(samples.records, data);
    const TableContent info = ReadTable(file, "/Slot 102/CH3/IF_MEAS_INFO");
    ASSERT_EQ(info.records.size(), 3u);
    for (size_t p = 0; p < 3; ++p) EXPECT_EQ(info.records[p], Padded(contexts[p], 136)) << "context " << p;
    EXPECT_EQ(ReadTable(file, "/Slot 102/MfuncInfo/MULTIFUNCTION_INFO").records,
              (std::vector<std::vector<uint32_t>>{Padded(multifunction, 136)}));
    EXPECT_EQ(ReadTable(file, "/Slot 102/CH4/IF_MEAS_INT32").records, (std::vector<std::vector<uint32_t>>{split}));
}

// 504 records of 2080 bytes fill the 1 MiB buffer; the 505th and a shorter packet wait for later
// batches without overtaking the packets behind them.
TEST_F(DiskManagerTest, BatchesEndAtAFullBufferOrAnotherRecordSizeAndKeepOrder)
{
    Begin("order.h5");
    std::vector<std::vector<uint32_t>> expected;
    for (uint32_t p = 0; p < 507; ++p) {
        const uint32_t words = p == 505 ? 400 : 520;
        manager->queuePacket(packets.data({1, 1, words, kCh3, true, false, 0, p}));
        expected.push_back(Padded(packets.lastWords(), 520));
    }
    WriteAll();
    EXPECT_GE(manager->m_passes.load(), 2);
    manager->closeFile();
    EXPECT_TRUE(DrainErrors(errors).empty());
    const TableContent t = ReadTable(dir.file("order.h5"), "/Slot 102/CH3/IF_MEAS_INT32");
    EXPECT_EQ(t.recordBytes, 2080u);
    ASSERT_EQ(t.records.size(), expected.size());
    for (size_t p = 0; p < expected.size(); ++p) ASSERT_EQ(t.records[p], expected[p]) << "record " << p;
}

// The bytes of the records of every packet table of the file: record size times records.
uint64_t RecordBytes(const std::string& file)
{
    H5::H5File h5(file, H5F_ACC_RDONLY);
    uint64_t bytes = 0;
    for (const std::string& slot : GroupMembers(file, "/"))
        for (const std::string& channel : GroupMembers(file, "/" + slot))
            for (const std::string& table : GroupMembers(file, "/" + slot + "/" + channel)) {
                H5::DataSet set = h5.openDataSet("/" + slot + "/" + channel + "/" + table);
                hsize_t count = 0;
                set.getSpace().getSimpleExtentDims(&count);
                bytes += count * set.getDataType().getSize();
            }
    return bytes;
}

// A recording as the demo makes it (8 channels of 1,024 samples, each record with an IF and an
// extension context) takes at most half again its records' bytes plus 1 MB on disk at every
// length: the tables' first chunks do not make a short recording's file. The lengths around the
// tables' first chunk boundaries (31 data and 30 context records) are the tight ones.
TEST_F(DiskManagerTest, AFileTakesAtMostHalfAgainItsRecordsPlusAMegabyte)
{
    constexpr uint32_t kChannels = 8;
    constexpr uint32_t kDataWords = 1024 + 8;
    for (const uint32_t records : {10u, 11u, 30u, 31u, 32u, 62u, 63u, 100u, 1000u}) {
        SCOPED_TRACE(testing::Message() << records << " records");
        const std::string name = "length_" + std::to_string(records) + ".h5";
        Begin(name);
        for (uint32_t r = 0; r < records; ++r)
            for (uint32_t c = 0; c < kChannels; ++c)
                manager->queuePacket(packets.dataWithContexts(kCh3 - 2 + c, kDataWords, 20, r, {2, 3}));
        WriteAll();
        manager->closeFile();
        EXPECT_TRUE(DrainErrors(errors).empty());
        const std::string file = dir.file(name);
        const uint64_t recordBytes = RecordBytes(file);
        EXPECT_EQ(recordBytes, uint64_t{records} * kChannels * 4 * (kDataWords + 2 * 136));
        const uint64_t size = std::filesystem::file_size(file);
        EXPECT_LE(size, recordBytes * 3 / 2 + 1000000) << "a file of " << size << " bytes for " << recordBytes
                                                        << " bytes of records";
        std::filesystem::remove(file);
    }
}

TEST_F(DiskManagerTest, WithoutPatternOrFileNothingIsOpenedOrQueued)
{
    manager->restart();
    EXPECT_EQ(manager->m_file.load(), nullptr);
    EXPECT_FALSE(manager->m_running.load());
    // The thread body ends at once when streaming is not on.
    manager->run();

    // Intake on, but no file: the packet of a new key is dropped.
    manager->m_running = true;
    manager->queuePacket(packets.data({1, 1, 16, kCh3, true, false, 0, 1}));
    EXPECT_EQ(manager->m_pending.load(), 0);
    EXPECT_TRUE(manager->m_queues.empty());
    EXPECT_TRUE(DrainErrors(errors).empty());
}

// An event reaches the intake as a context-only packet that lists its own context among its
// contexts (the card's stream record builds it so). It is one row of its table and one streamed
// packet: two records of a data stream and the multifunction stream are two streamed records.
TEST_F(DiskManagerTest, AnEventIsStoredAndCountedOnce)
{
    Begin("events.h5");
    StreamRecord triggers(kMfunc, [this](const VRTDataPacketPtr& p) { manager->queuePacket(p); }, nullptr, nullptr);
    std::vector<std::vector<uint32_t>> stored;
    for (uint32_t r = 0; r < 2; ++r) {
        manager->queuePacket(packets.data({1, 1, 16, kCh3, true, false, 0, r + 1}));
        // Extension context, class 12, information class 8 (a trigger); the indicator word
        // announces the repeat count, 1.
        std::vector<uint32_t> host = {(5u << 28) | (1u << 27) | (r << 16) | 6u, kMfunc, 0x00123456,
                                      (VRT_INFO_CLASS_TRIGGER << 16) | 12u, 1u << 26, 1};
        triggers.addPacket(packets.words(host));
        stored.push_back(Padded(packets.lastWords(), 136));
    }
    EXPECT_EQ(manager->m_pending.load(), 4);
    EXPECT_EQ(manager->m_streamed.load(), 4);
    EXPECT_EQ(manager->streamedRecords(), 2);
    WriteAll();
    manager->closeFile();
    EXPECT_EQ(ReadTable(dir.file("events.h5"), "/Slot 102/MfuncInfo/MULTIFUNCTION_INFO").records, stored);
    EXPECT_EQ(ReadTable(dir.file("events.h5"), "/Slot 102/CH3/IF_MEAS_INT32").records.size(), 2u);
}

TEST_F(DiskManagerTest, ARestartTruncatesTheFileAndEmptiesTheQueues)
{
    Begin("data_%#.h5");
    manager->queuePacket(packets.data({1, 1, 16, kCh3, true, false, 0, 1}));
    WriteAll();
    manager->m_running = true;
    manager->queuePacket(packets.data({1, 1, 16, 0x00010205, true, false, 0, 2}));
    manager->restart();
    EXPECT_TRUE(manager->m_queues.empty());
    EXPECT_TRUE(manager->m_channel_ptr.empty());
    EXPECT_EQ(manager->m_stream_ids.size(), 0u);
    EXPECT_EQ(manager->m_pending.load(), 0);
    EXPECT_EQ(manager->m_streamed.load(), 0);
    EXPECT_EQ(manager->m_current_filename, dir.file("data_0.h5"));
    manager->closeFile();
    EXPECT_TRUE(GroupMembers(dir.file("data_0.h5"), "/").empty());
}

// The error names the file and the system's reason, so that a user knows what to mend.
TEST_F(DiskManagerTest, AFileThatCannotBeCreatedIsOneThreadError)
{
    std::filesystem::create_directory(dir.file("folder.h5"));
    const struct Row {
        const char* pattern;
        const char* name;
        const char* reason;
    } rows[] = {
        {"missing/data_%#.h5", "missing/data_0.h5", "No such file or directory"},
        {"folder.h5", "folder.h5", "Is a directory"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].pattern);
        manager->setFilename(dir.file(rows[i].pattern));
        manager->m_running = true;
        manager->restart();
        EXPECT_EQ(manager->m_file.load(), nullptr);
        EXPECT_FALSE(manager->m_running.load());
        const auto queued = DrainErrors(errors);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].code, kFileWrite);
        EXPECT_EQ(queued[0].text,
                  "Error writing file: Unable to open file " + dir.file(rows[i].name) + ": " + rows[i].reason);
    }
}

constexpr const char* kFullDiskFileVariable = "HALQ_FULL_DISK_FILE";
constexpr const char* kFullDiskRowVariable = "HALQ_FULL_DISK_ROW";

// A disk (a file-size limit) and the recording that fills it: `streams` streams from channel 3 on,
// packets of `packetWords` words, each with one context of each class in `contextClasses`.
struct FullDiskRow {
    const char* what;
    rlim_t limit;
    uint32_t packetWords;
    uint32_t streams;
    std::initializer_list<uint32_t> contextClasses;
};
const FullDiskRow kFullDiskRows[] = {
    {"two streams of 1 KiB packets on 3 MiB", 3 << 20, 256, 2, {}},
    {"the demo's 8 channels of 1,024 samples with their contexts on 20 MB", 20000000, 1024 + 8, 8, {2, 3}},
};

uint32_t FullDiskStream(uint32_t index) { return kCh3 + index; }

// The child's part of AFullDiskCostsTheWriterOnlyWhatFailed: records the row's streams under its
// file-size limit (writes past it fail with EFBIG) until the writer gives up, then deletes the
// writer and prints what it appended and the errors it queued. Packet p of each stream has seed p.
void RecordUntilTheWriterGivesUp(const std::string& file, const FullDiskRow& row)
{
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{row.limit, row.limit};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    DisableHdf5ErrorPrinting();
    ErrorStore errors;
    PacketMaker packets;
    int64_t written = 0;
    const auto queue = [&](HDFDiskManager& manager, uint32_t seed) {
        for (uint32_t s = 0; s < row.streams; ++s)
            manager.queuePacket(row.contextClasses.size() == 0
                                    ? packets.data({1, 1, row.packetWords, FullDiskStream(s), true, false, 0, seed})
                                    : packets.dataWithContexts(FullDiskStream(s), row.packetWords, 20, seed,
                                                               row.contextClasses));
    };
    {
        HDFDiskManager manager(errors);
        manager.setFilename(file);
        manager.m_running = true;
        boost::thread writer([&manager] { manager.run(); });
        ASSERT_TRUE(WaitFor([&manager] { return manager.m_file.load() != nullptr; }));
        // A first record of each stream is appended before the rest come, so that each stream has
        // records from before the disk filled, whatever batches the writer then makes of the rest.
        queue(manager, 0);
        ASSERT_TRUE(WaitFor([&] { return manager.m_written.load() >= row.streams; }, 20000))
            << "the first records were not written";
        // Ten times what fits under the limit, at most: the writer gives up long before.
        for (uint32_t p = 1; p < 10 * row.limit / (4 * row.packetWords * row.streams) && manager.m_running.load(); ++p) {
            queue(manager, p);
            while (manager.m_pending.load() > 2000 && manager.m_running.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(writer.try_join_for(boost::chrono::seconds(30))) << "the writer did not give up";
        written = manager.m_written.load();
    }
    const auto queued = DrainErrors(errors);
    std::cout << "written " << written << "\n" << "errors " << queued.size() << "\n";
    for (const ErrorEntry& e : queued) std::cout << "error " << e.text << "\n";
}

std::string LineAfter(const std::string& text, const std::string& key)
{
    const size_t at = text.find("\n" + key + " ");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

// A full disk (here a file-size limit) fails the writer's batches until it gives up; that costs
// only what failed: the process goes on and ends normally, the file opens and holds every record
// appended before (each stream's records whole and in order, none of a failed batch), and each
// error names the system's reason. The disk keeps what fits: records whose bytes, half again plus
// 1 MB, are at least the disk's size.
TEST_F(DiskManagerTest, AFullDiskCostsTheWriterOnlyWhatFailed)
{
    if (const char* file = std::getenv(kFullDiskFileVariable)) {
        RecordUntilTheWriterGivesUp(file, kFullDiskRows[std::atoi(std::getenv(kFullDiskRowVariable))]);
        return;
    }
    for (size_t i = 0; i < std::size(kFullDiskRows); ++i) {
        const FullDiskRow& row = kFullDiskRows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.what);
        const std::string file = dir.file("full_" + std::to_string(i) + ".h5");
        setenv(kFullDiskFileVariable, file.c_str(), 1);
        setenv(kFullDiskRowVariable, std::to_string(i).c_str(), 1);
        const halqtest::Outcome run = halqtest::RunProgram(
            dir.path(), "/proc/self/exe", {"--gtest_filter=DiskManagerTest.AFullDiskCostsTheWriterOnlyWhatFailed"},
            [](pid_t, const std::string&, const std::string&) { return true; });
        unsetenv(kFullDiskFileVariable);
        unsetenv(kFullDiskRowVariable);
        ASSERT_TRUE(run.exited()) << "the recording process ended by signal " << WTERMSIG(run.status) << "\n" << run.out;
        ASSERT_EQ(run.code(), 0) << run.out << run.err;
        const std::string written = LineAfter(run.out, "written");
        ASSERT_FALSE(written.empty()) << run.out;
        EXPECT_EQ(LineAfter(run.out, "errors"), std::to_string(HDFDiskManager::failureBudget)) << run.out;
        EXPECT_EQ(LineAfter(run.out, "error"), "Error writing file: Failed to append data - File too large.") << run.out;

        size_t rows = 0;
        try {
            for (uint32_t s = 0; s < row.streams; ++s) {
                const uint32_t stream = FullDiskStream(s);
                SCOPED_TRACE(testing::Message() << "stream " << std::hex << stream);
                const std::string table = "/Slot 102/CH" + std::to_string(stream & 0xFF) + "/IF_MEAS_INT32";
                const TableContent content = ReadTable(file, table);
                ASSERT_GT(content.records.size(), 0u);
                // A failed batch is lost, and a later, smaller one may still fit: each record is a
                // whole packet of the stream (its seed read back from its fifth word), in order.
                int64_t previous = -1;
                for (size_t r = 0; r < content.records.size(); ++r) {
                    const uint32_t seed = PacketSeed(ToBigEndian(content.records[r][4]), 4);
                    ASSERT_EQ(content.records[r],
                              ToWire(MakeHostPacket({1, 1, row.packetWords, stream, true, false, 0, seed})))
                        << "record " << r;
                    ASSERT_GT(static_cast<int64_t>(seed), previous) << "record " << r;
                    previous = seed;
                }
                // The contexts' tables count among the records appended too.
                const std::string group = "/Slot 102/CH" + std::to_string(stream & 0xFF);
                for (const std::string& name : GroupMembers(file, group))
                    rows += ReadTable(file, group + "/" + name).records.size();
            }
            const double kept = static_cast<double>(RecordBytes(file));
            EXPECT_GE(1.5 * kept + 1e6, static_cast<double>(row.limit)) << "records of " << kept << " bytes kept";
        } catch (const H5::Exception& e) {
            FAIL() << "the file does not open: " << e.getDetailMsg();
        }
        EXPECT_EQ(std::to_string(rows), written) << "records appended before the disk filled are missing";
    }
}

TEST_F(DiskManagerTest, TheThreadWritesUntilInterruptedAndThenClosesTheFile)
{
    manager->setFilename(dir.file("thread_%#.h5"));
    manager->m_running = true;
    boost::thread writer([this] { manager->run(); });
    ASSERT_TRUE(WaitFor([this] { return manager->m_file.load() != nullptr; }));
    std::vector<std::vector<uint32_t>> expected;
    for (uint32_t p = 0; p < 20; ++p) {
        manager->queuePacket(packets.data({1, 1, 64, kCh3, true, false, 0, p}));
        expected.push_back(packets.lastWords());
    }
    ASSERT_TRUE(WaitFor([this] { return manager->m_pending.load() == 0; }));
    // Let the writer go back to waiting, then stop it there.
    ASSERT_TRUE(WaitFor([this] { return manager->m_waiting.load(); }));
    const auto stop = std::chrono::steady_clock::now();
    writer.interrupt();
    writer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::milliseconds(500));
    EXPECT_EQ(manager->m_file.load(), nullptr);
    EXPECT_FALSE(manager->m_running.load());
    EXPECT_TRUE(manager->m_queues.empty());
    EXPECT_TRUE(DrainErrors(errors).empty());
    EXPECT_EQ(ReadTable(dir.file("thread_0.h5"), "/Slot 102/CH3/IF_MEAS_INT32").records, expected);
}

// Every pass that ends in a failure (here: the rotation past the last file is refused) costs one
// unit of the budget; the tenth ends disk streaming and closes the file.
TEST_F(DiskManagerTest, TenFailedPassesEndDiskStreaming)
{
    manager->m_file_max_passes = 1;
    manager->m_file_count = 1;
    manager->setFilename(dir.file("fail.h5"));
    manager->m_running = true;
    boost::thread writer([this] { manager->run(); });
    ASSERT_TRUE(WaitFor([this] { return manager->m_file.load() != nullptr; }));
    for (uint32_t p = 0; p < 12 && manager->m_running.load(); ++p) {
        manager->queuePacket(packets.data({1, 1, 16, kCh3, true, false, 0, p}));
        ASSERT_TRUE(WaitFor([this] { return manager->m_pending.load() == 0 || !manager->m_running.load(); }));
    }
    ASSERT_TRUE(writer.try_join_for(boost::chrono::seconds(5)));
    EXPECT_EQ(manager->m_file.load(), nullptr);
    EXPECT_FALSE(manager->m_running.load());
    EXPECT_TRUE(manager->m_queues.empty());
    const auto queued = DrainErrors(errors);
    ASSERT_EQ(queued.size(), 10u);
    for (const ErrorEntry& e : queued) EXPECT_EQ(e.code, kOutOfMemory);
    EXPECT_EQ(ReadTable(dir.file("fail.h5"), "/Slot 102/CH3/IF_MEAS_INT32").records.size(), 10u);
}

// A packet longer than its table's records cannot be stored without cutting it: it is refused,
// counted and reported, and the stream goes on in order around it (shorter packets are padded).
TEST_F(DiskManagerTest, PacketsLongerThanTheirTableAreRefusedAndCounted)
{
    struct Case {
        uint32_t type;
        uint32_t classCode;
        uint32_t streamId;
        std::vector<uint32_t> sizes; // the first one fixes the table's record size
        uint32_t recordWords;
        std::vector<bool> stored;
    };
    const std::vector<Case> cases = {
        {1, 1, kCh3, {16, 40, 16, 12, 17, 16}, 16, {true, false, true, true, false, true}},
        {1, 13, 0x00010204, {64, 65, 64}, 64, {true, false, true}},
        // Context records are at least 136 words: 140 fits none of them.
        {4, 2, kCh3, {20, 136, 140, 30}, 136, {true, true, false, true}},
    };
    manager->setFilename(dir.file("long.h5"));
    manager->m_running = true;
    boost::thread writer([this] { manager->run(); });
    ASSERT_TRUE(WaitFor([this] { return manager->m_file.load() != nullptr; }));
    std::vector<std::vector<std::vector<uint32_t>>> expected(cases.size());
    int64_t refused = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        for (size_t p = 0; p < c.sizes.size(); ++p) {
            const uint32_t seed = static_cast<uint32_t>(10 * i + p);
            manager->queueDescriptor(packets.descriptor({c.type, c.classCode, c.sizes[p], c.streamId, true, false, 0, seed}));
            if (c.stored[p]) {
                expected[i].push_back(Padded(packets.lastWords(), c.recordWords));
            } else {
                ++refused;
            }
            // The first packet makes the table before the longer ones arrive.
            if (p == 0) {
                ASSERT_TRUE(WaitFor([this] { return manager->m_pending.load() == 0; }));
            }
        }
    }
    ASSERT_TRUE(WaitFor([this] { return manager->m_pending.load() == 0; }));
    ASSERT_TRUE(WaitFor([this] { return manager->m_waiting.load(); }));
    // Refusals do not use up the failure budget: the recording goes on.
    EXPECT_TRUE(manager->m_running.load());
    EXPECT_NE(manager->m_file.load(), nullptr);
    EXPECT_EQ(manager->refusedPackets(), refused);
    writer.interrupt();
    writer.join();
    const auto queued = DrainErrors(errors);
    EXPECT_FALSE(queued.empty());
    EXPECT_LE(queued.size(), static_cast<size_t>(refused));
    for (const ErrorEntry& e : queued) {
        EXPECT_EQ(e.code, kFileWrite);
        EXPECT_EQ(e.text, "Error writing file: Packet longer than its table's records refused");
    }
    const char* tables[] = {"/Slot 102/CH3/IF_MEAS_INT32", "/Slot 102/CH4/IF_MEAS_FLOAT32", "/Slot 102/CH3/IF_MEAS_INFO"};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const TableContent t = ReadTable(dir.file("long.h5"), tables[i]);
        EXPECT_EQ(t.recordBytes, 4 * cases[i].recordWords);
        EXPECT_EQ(t.records, expected[i]);
    }
    // A restart begins the count afresh.
    manager->restart();
    EXPECT_EQ(manager->refusedPackets(), 0);
    manager->closeFile();
}

// A class without a packet table cannot be stored: every such packet is counted, the recording
// reports the first once (a card sending them steadily must not fill the error queue), and the
// streams around them keep flowing in order. A restart reports afresh.
TEST_F(DiskManagerTest, PacketsOfAClassWithoutTableAreReportedOnceAndCounted)
{
    manager->setFilename(dir.file("unsupported.h5"));
    manager->m_running = true;
    boost::thread writer([this] { manager->run(); });
    ASSERT_TRUE(WaitFor([this] { return manager->m_file.load() != nullptr; }));
    std::vector<std::vector<uint32_t>> expected;
    for (uint32_t first : {0u, 100u, 200u}) {
        manager->queuePacket(packets.data({1, 1, 16, kCh3, true, false, 0, first}));
        expected.push_back(packets.lastWords());
        for (uint32_t n = 1; n <= 10; ++n) {
            manager->queueDescriptor(packets.descriptor({5, 11, 16, kCh3, true, false, 0, first + n}));
            manager->queueDescriptor(packets.descriptor({1, 0, 16, kCh3, true, false, 0, first + n}));
        }
        manager->queuePacket(packets.data({1, 1, 16, kCh3, true, false, 0, first + 50}));
        expected.push_back(packets.lastWords());
        ASSERT_TRUE(WaitFor([this] { return manager->m_pending.load() == 0 && manager->m_unsupported_reported.load(); }));
    }
    ASSERT_TRUE(WaitFor([this] { return manager->m_waiting.load(); }));
    EXPECT_TRUE(manager->m_running.load());
    EXPECT_EQ(manager->unsupportedPackets(), 60);
    writer.interrupt();
    writer.join();
    const auto queued = DrainErrors(errors);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].code, kFileWrite);
    EXPECT_EQ(queued[0].text, "Error writing file: Unsupported packet type");
    EXPECT_EQ(ReadTable(dir.file("unsupported.h5"), "/Slot 102/CH3/IF_MEAS_INT32").records, expected);

    Begin("again.h5");
    EXPECT_EQ(manager->unsupportedPackets(), 0);
    manager->queueDescriptor(packets.descriptor({5, 11, 16, kCh3, true, false, 0, 7}));
    manager->queuePacket(packets.data({1, 1, 16, kCh3, true, false, 0, 8}));
    WriteAll();
    manager->closeFile();
    EXPECT_EQ(DrainErrors(errors).size(), 1u);
}

// The intake never waits for HDF5: while another thread holds the HDF5 lock (an attribute write,
// or another session's append), card threads still queue packets of new streams; the writer makes
// their groups afterwards, and the file holds the same groups and records.
TEST_F(DiskManagerTest, TheIntakeQueuesNewStreamsWhileHdf5IsBusy)
{
    Begin("busy_%#.h5");
    std::vector<std::vector<uint32_t>> sent;
    {
        std::unique_lock<std::mutex> hdf5 = manager->lockFile();
        std::thread card([&] {
            for (uint32_t p = 0; p < 4; ++p) {
                manager->queuePacket(packets.data({1, 1, 16, kCh3 + (p % 2), true, false, 0, p}));
                sent.push_back(packets.lastWords());
            }
        });
        const bool queued = WaitFor([this] { return manager->m_pending.load() == 4; }, 500);
        hdf5.unlock();
        card.join();
        ASSERT_TRUE(queued) << "the intake waited for the HDF5 lock";
    }
    WriteAll();
    manager->closeFile();
    EXPECT_TRUE(DrainErrors(errors).empty());
    const std::string file = dir.file("busy_0.h5");
    EXPECT_EQ(GroupMembers(file, "/"), (std::vector<std::string>{"Slot 102"}));
    EXPECT_EQ(GroupMembers(file, "/Slot 102"), (std::vector<std::string>{"CH3", "CH4"}));
    EXPECT_EQ(ReadTable(file, "/Slot 102/CH3/IF_MEAS_INT32").records,
              (std::vector<std::vector<uint32_t>>{sent[0], sent[2]}));
    EXPECT_EQ(ReadTable(file, "/Slot 102/CH4/IF_MEAS_INT32").records,
              (std::vector<std::vector<uint32_t>>{sent[1], sent[3]}));
}

// HDF5's C++ and packet-table layers are not thread-safe, so one lock serves every session: a
// session's writer does not touch HDF5 while another session holds the lock.
TEST_F(DiskManagerTest, SessionsShareOneHdf5Lock)
{
    ErrorStore otherErrors;
    HDFDiskManager other(otherErrors);
    other.setFilename(dir.file("other.h5"));
    other.restart();
    other.m_running = true;
    Begin("mine.h5");
    other.queuePacket(packets.data({1, 1, 16, kCh3, true, false, 0, 1}));
    const std::vector<uint32_t> words = packets.lastWords();
    std::unique_lock<std::mutex> hdf5 = manager->lockFile();
    boost::thread writer([&other] {
        try {
            other.writeQueues();
        } catch (...) {
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(other.m_passes.load(), 0) << "the other session's writer used HDF5 under the lock";
    hdf5.unlock();
    EXPECT_TRUE(WaitFor([&other] { return other.m_passes.load() > 0; }));
    other.m_running = false;
    writer.join();
    other.closeFile();
    manager->closeFile();
    EXPECT_TRUE(DrainErrors(otherErrors).empty());
    EXPECT_EQ(ReadTable(dir.file("other.h5"), "/Slot 102/CH3/IF_MEAS_INT32").records,
              (std::vector<std::vector<uint32_t>>{words}));
}

// A recording of two files: the second file gets the same groups, the packets go on there, and
// the rotation past the last file is refused.
TEST_F(DiskManagerTest, RotationMovesTheStreamsToTheNextFileUpToTheFileCount)
{
    manager->m_file_max_passes = 1;
    manager->m_file_count = 2;
    Begin("rot_%#.h5");
    manager->queuePacket(packets.data({1, 1, 16, kCh3, true, false, 0, 1}));
    const std::vector<uint32_t> first = packets.lastWords();
    std::vector<uint32_t> second;
    std::thread feeder([&] {
        WaitFor([this] { return manager->m_file_index.load() == 1; });
        manager->queuePacket(packets.data({1, 1, 16, kCh3, true, false, 0, 2}));
        second = packets.lastWords();
    });
    try {
        manager->writeQueues();
        ADD_FAILURE() << "the third file was not refused";
    } catch (const HalqDiskStreamException& e) {
        EXPECT_EQ(e.code, kOutOfMemory);
        EXPECT_EQ(e.message, "Could not allocate necessary memory.");
    }
    feeder.join();
    EXPECT_EQ(manager->m_current_filename, dir.file("rot_1.h5"));
    manager->closeFile();
    EXPECT_EQ(ReadTable(dir.file("rot_0.h5"), "/Slot 102/CH3/IF_MEAS_INT32").records,
              (std::vector<std::vector<uint32_t>>{first}));
    EXPECT_EQ(ReadTable(dir.file("rot_1.h5"), "/Slot 102/CH3/IF_MEAS_INT32").records,
              (std::vector<std::vector<uint32_t>>{second}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("rot_2.h5")));
}

// Card threads queue concurrently while the writer runs; every packet of every stream is written
// once, in its stream's order.
TEST_F(DiskManagerTest, ConcurrentIntakeKeepsEachStreamsOrder)
{
    manager->setFilename(dir.file("busy.h5"));
    manager->m_running = true;
    boost::thread writer([this] { manager->run(); });
    ASSERT_TRUE(WaitFor([this] { return manager->m_file.load() != nullptr; }));
    constexpr int cards = 3;
    constexpr uint32_t perStream = 300;
    std::vector<std::deque<std::vector<uint32_t>>> sent(cards);
    std::vector<std::thread> intake;
    for (int c = 0; c < cards; ++c) {
        intake.emplace_back([&, c] {
            const uint32_t id = (1u << 16) | (static_cast<uint32_t>(c + 1) << 8) | 1;
            for (uint32_t p = 0; p < perStream; ++p) {
                sent[c].push_back(ToWire(MakeHostPacket({1, 1, 32, id, true, false, 0, p})));
                PacketDescriptorPtr d(new PacketDescriptor(sent[c].back().data(), sent[c].back().size()));
                manager->queuePacket(VRTDataPacketPtr(new VRTDataPacket(d, 0, false)));
            }
        });
    }
    for (std::thread& t : intake) t.join();
    ASSERT_TRUE(WaitFor([this] { return manager->m_pending.load() == 0; }));
    ASSERT_TRUE(WaitFor([this] { return manager->m_waiting.load(); }));
    writer.interrupt();
    writer.join();
    EXPECT_TRUE(DrainErrors(errors).empty());
    for (int c = 0; c < cards; ++c) {
        SCOPED_TRACE("card " + std::to_string(c));
        const TableContent t = ReadTable(dir.file("busy.h5"), "/Slot 10" + std::to_string(c + 1) + "/CH1/IF_MEAS_INT32");
        EXPECT_EQ(t.records, std::vector<std::vector<uint32_t>>(sent[c].begin(), sent[c].end()));
    }
}

// A measurement start restarts the recording while the writer runs. A flush that falls due just
// then belongs to one file: the packets of the recording before the restart never count as
// flushed in the new one. The restart here waits for the HDF5 lock before the writer's flush
// does, so it takes the lock first and the flush comes right after it.
TEST_F(DiskManagerTest, AFlushDueAsTheRecordingRestartsCountsNothingOfTheOldRecording)
{
    using namespace std::chrono_literals;
    manager->m_flush_schedule = FlushSchedule(250ms, FlushSchedule::defaultBytes);
    manager->setFilename(dir.file("again.h5"));
    manager->m_running = true;
    boost::thread writer([this] { manager->run(); });
    struct StopWriter {
        boost::thread& thread;
        ~StopWriter()
        {
            thread.interrupt();
            thread.join();
        }
    } stop{writer};
    ASSERT_TRUE(manager->waitForRecording(0, 3000ms));
    constexpr uint32_t sent = 10;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        manager->restart();
        for (uint32_t p = 0; p < sent; ++p)
            manager->queuePacket(packets.data({1, 1, 64, kCh3, true, false, 0, p}));
        ASSERT_TRUE(WaitFor([this] { return manager->m_written.load() == sent; }));
        std::unique_lock<std::mutex> hdf5 = manager->lockFile();
        ASSERT_EQ(manager->flushedPackets(), 0) << "flushed before its interval";
        std::thread initiate([this] { manager->restart(); });
        // The writer's flush falls due meanwhile and waits behind the restart.
        std::this_thread::sleep_for(400ms);
        hdf5.unlock();
        initiate.join();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(manager->m_written.load(), 0);
        EXPECT_EQ(manager->flushedPackets(), 0) << "the old recording's packets counted as flushed";
    }
    // The new recording's packets are flushed within the interval.
    for (uint32_t p = 0; p < sent; ++p)
        manager->queuePacket(packets.data({1, 1, 64, kCh3, true, false, 0, p}));
    EXPECT_TRUE(WaitFor([this] { return manager->flushedPackets() == sent; }));
    EXPECT_TRUE(DrainErrors(errors).empty());
}

// Rows of one channel's table in the file, 0 when the writer never made the table.
size_t RowsOf(const std::string& file, uint32_t channel)
{
    const std::string table = "/Slot 102/CH" + std::to_string(channel) + "/IF_MEAS_INT32";
    return LinkExists(file, table) ? ReadTable(file, table).records.size() : 0;
}

// A stop lets the writer take what is queued for as long as it keeps appending, however long that
// takes in all, so that a loaded disk does not cost the end of a recording. A stand-in for the
// writer appends one of ten queued packets every 200 ms (2 s in all); a writer that stops
// appending, or one still appending at the limit, ends the wait with packets left.
TEST_F(DiskManagerTest, TheStopWaitsForAWriterThatKeepsAppending)
{
    using std::chrono::milliseconds;
    constexpr int32_t kQueued = 10;
    struct Row {
        const char* what;
        int32_t appends;
        milliseconds stall;
        milliseconds limit;
        bool written;
    };
    const std::vector<Row> rows = {
        {"slow but appending", kQueued, milliseconds(1000), milliseconds(30000), true},
        {"still appending at the limit", kQueued, milliseconds(30000), milliseconds(500), false},
        {"stalled after two appends", 2, milliseconds(600), milliseconds(30000), false},
    };
    Begin("drain.h5");
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << row.what << ")");
        manager->m_pending = kQueued;
        std::atomic<bool> stopping{false};
        std::thread writer([&] {
            for (int32_t n = 0; n < row.appends && !stopping.load(); ++n) {
                std::this_thread::sleep_for(milliseconds(200));
                --manager->m_pending;
                ++manager->m_written;
            }
        });
        const auto started = std::chrono::steady_clock::now();
        const bool written = manager->waitUntilWritten(row.stall, row.limit);
        const auto waited = std::chrono::steady_clock::now() - started;
        stopping = true;
        writer.join();
        EXPECT_EQ(written, row.written) << manager->m_pending.load() << " packets left";
        if (row.written)
            EXPECT_GT(waited, row.stall) << "the writer was never slower than the stall";
        else {
            // The shorter of the two ended the wait, not the longer.
            EXPECT_GE(waited, std::min(row.stall, row.limit));
            EXPECT_LT(waited, std::max(row.stall, row.limit));
        }
    }
    manager->m_pending = 0;
}

// A writer that appends nothing (held off by HDF5 work elsewhere) ends the wait after the stall,
// and the stop reports the queued packets it discarded: the file's rows and the reported count
// add up to what was streamed.
TEST_F(DiskManagerTest, AStopThatDiscardsQueuedPacketsReportsThem)
{
    constexpr uint32_t kChannels = 3;
    constexpr uint32_t kPerChannel = 4;
    manager->setFilename(dir.file("stalled.h5"));
    manager->m_running = true;
    boost::thread writer([this] { manager->run(); });
    ASSERT_TRUE(WaitFor([this] { return manager->m_file.load() != nullptr; }));
    std::unique_lock<std::mutex> hdf5 = manager->lockFile();
    for (uint32_t p = 0; p < kPerChannel; ++p)
        for (uint32_t c = 1; c <= kChannels; ++c)
            manager->queuePacket(packets.data({1, 1, 16, 0x00010200 + c, true, false, 0, p}));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager->waitUntilWritten(std::chrono::milliseconds(300), std::chrono::milliseconds(30000)));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::milliseconds(30000));
    // The stop as the stream manager makes it; the writer may still append the batch it holds.
    writer.interrupt();
    hdf5.unlock();
    writer.join();
    manager->m_running = false;
    manager->clearQueues();
    manager->reportUnwritten();
    size_t rows = 0;
    for (uint32_t c = 1; c <= kChannels; ++c) rows += RowsOf(dir.file("stalled.h5"), c);
    const size_t lost = kChannels * kPerChannel - rows;
    ASSERT_GT(lost, 0u);
    const auto queued = DrainErrors(errors);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].code, kFileWrite);
    EXPECT_EQ(queued[0].text,
              "Error writing file: " + std::to_string(lost) + " queued packets not written when streaming stopped");
}

} // namespace
