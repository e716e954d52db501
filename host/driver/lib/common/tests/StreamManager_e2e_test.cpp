#include "common/StreamManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/CardEngine.h"
#include "common/CardIOManager.h"
#include "common/ClientQueue.h"
#include "common/HDFDiskManager.h"
#include "common/OutputPacket.h"
#include "libvrt/PacketPool.h"
#include "testsupport/ClientManagerStubs.h"
#include "testsupport/SimFixture.h"
#include "transport/ErrorStore.h"
#include "transport/HTTPClientManager.h"
#include "transport/ZureTransfer.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kNetError = static_cast<int32_t>(0x80044001U);
constexpr int32_t kInternal = static_cast<int32_t>(0x80044000U);
constexpr int32_t kPcieWarning = 0x00044002;

const char* const kDigitizer = "slot1_1";
const char* const kMultiFunction = "slot2_1";

struct QueuedError {
    int32_t code;
    std::string text;
};

class StreamManagerTest : public ::testing::Test {
protected:
    StreamManagerTest()
    {
        clients.connect(resource);
        slots = clients.cardsByKey;
        for (const auto& [key, base] : slots)
            channels[base] = 4;
        digitizerKey = clients.cardEntries.at(sim.digitizerBase()).key;
        multiFunctionKey = clients.cardEntries.at(sim.multiFunctionBase()).key;
        for (int channel = 1; channel <= 4; ++channel)
            analogIds.push_back(streamId("digitizer_1_3/channels/CH" + std::to_string(channel) + "/stream_id"));
        allIds = analogIds;
        allIds.push_back(streamId("digitizer_1_3/measurement/stream_id"));
        for (const char* path : {"mfunc_1_2/measurement/stream_id", "mfunc_1_2/tach/channels/TACH1/stream_id",
                                 "mfunc_1_2/tach/channels/TACH2/stream_id", "mfunc_1_2/dac/channels/DAC1/stream_id",
                                 "mfunc_1_2/dac/channels/DAC2/stream_id"})
            allIds.push_back(streamId(path, sim.multiFunctionBase()));
    }
    ~StreamManagerTest() override { manager.reset(); }

    int32_t streamId(const std::string& path, const std::string& base = "")
    {
        zure::Object value;
        clients.getUrl((base.empty() ? sim.digitizerBase() : base) + path, value);
        return static_cast<int32_t>(value.toInt64());
    }

    void init() { manager->initCardEngines(&clients, slots, allIds, channels); }

    // A digitizer client over the analog channels.
    boost::intrusive_ptr<DigitizerClient> analogClient()
    {
        auto client = manager->createDigitizerClient();
        manager->setEnabledStreams(analogIds);
        client->setStreamIds(analogIds);
        return client;
    }

    std::vector<QueuedError> drainErrors()
    {
        std::vector<QueuedError> queued;
        for (;;) {
            QueuedError entry{};
            errors.popError(entry.code, entry.text);
            if (entry.code == 0)
                return queued;
            queued.push_back(entry);
        }
    }

    // Waits until a thread error is queued (the card thread ended) or the time is up.
    bool waitThreadError(std::chrono::milliseconds limit = 2000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                errors.checkThreadErrors();
            } catch (...) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Waits until the card's thread has split part of a packet whose rest has not come.
    static bool waitMidPacket(const CardIOManager& card)
    {
        const auto deadline = std::chrono::steady_clock::now() + 2000ms;
        while (card.packetizer().atPacketStart()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    halqtest::SimFixture sim{halqtest::SimFixture::Layout::DigitizerAndMultiFunction};
    TextList resource{sim.host()};
    StubOwner owner;
    HTTPClientManager clients{&owner};
    ErrorStore errors;
    std::unique_ptr<StreamManager> manager = std::make_unique<StreamManager>(errors, nullptr);
    StreamManager::SlotResourceMap slots;
    StreamManager::ChannelsPerCard channels;
    int32_t digitizerKey = 0;
    int32_t multiFunctionKey = 0;
    std::vector<int32_t> analogIds;
    std::vector<int32_t> allIds;
};

TEST_F(StreamManagerTest, InitConnectsEveryCardInKeyOrderAndRecordsFlow)
{
    EXPECT_FALSE(manager->isInitialized());
    init();
    EXPECT_TRUE(manager->isInitialized());
    EXPECT_TRUE(manager->isConnected());
    ASSERT_EQ(manager->cards().size(), 2U);
    EXPECT_EQ(manager->cards()[0]->packetizer().cardKey(), static_cast<uint32_t>(digitizerKey));
    EXPECT_EQ(manager->cards()[1]->packetizer().cardKey(), static_cast<uint32_t>(multiFunctionKey));
    for (const auto& card : manager->cards()) {
        EXPECT_NE(dynamic_cast<CardSocketEngine*>(&card->engine()), nullptr);
        EXPECT_EQ(card->pool().getWordsPerBuffer(), 512U);
        EXPECT_EQ(card->pool().bufferCount(), 384U * 4);
    }
    // The digitizer's packetizer has the digitizer's five streams only.
    EXPECT_EQ(manager->cards()[0]->packetizer().recordCount(), 5U);

    auto client = analogClient();
    ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 3));
    EXPECT_TRUE(client->waitForRecords(3, 3000));
    EXPECT_TRUE(drainErrors().empty());
}

// The set-up makes every card's pool on the caller's thread, one card after another: a caller of
// many cards would wait for each page of each pool. The pages are the card threads' to fault in,
// before their first receive; the records then flow as before.
TEST_F(StreamManagerTest, TheSetUpLeavesThePoolPagesToTheCardThreads)
{
    const auto callerFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    const long before = callerFaults();
    init();
    const long faults = callerFaults() - before;
    const long page = sysconf(_SC_PAGESIZE);
    long poolPages = 0;
    for (const auto& card : manager->cards())
        poolPages += static_cast<long>(card->pool().bufferCount() * card->pool().getWordsPerBuffer() *
                                       sizeof(uint32_t)) / page;
    ASSERT_GT(poolPages, 1000);
    // Made on the caller, the pools cost it every page; a sanitizer's bookkeeping of the
    // allocations faults pages of its own there (about half as many under the thread sanitizer).
    EXPECT_LT(faults, poolPages * 3 / 4) << "the caller faulted " << faults << " pages, the pools hold " << poolPages;

    auto client = analogClient();
    ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 3));
    EXPECT_TRUE(client->waitForRecords(3, 3000));
    EXPECT_TRUE(drainErrors().empty());
}

TEST_F(StreamManagerTest, AMissingChannelCountFailsAndARetryStartsClean)
{
    StreamManager::ChannelsPerCard partial{{sim.digitizerBase(), 4}};
    try {
        manager->initCardEngines(&clients, slots, allIds, partial);
        FAIL() << "no exception";
    } catch (const HalqStreamException& error) {
        EXPECT_EQ(error.code, kInternal);
        EXPECT_EQ(error.message, "StreamManager failed to init card engine.");
    }
    EXPECT_FALSE(manager->isInitialized());
    EXPECT_TRUE(manager->cards().empty());
    init();
    EXPECT_EQ(manager->cards().size(), 2U);
    EXPECT_TRUE(manager->isConnected());
}

TEST_F(StreamManagerTest, ABadBannerFailsTheSetUpAndASplitOneDoesNot)
{
    struct Case {
        halqsim::DataPortFaultKind kind;
        const char* name;
        bool connects;
    };
    const Case cases[] = {
        {halqsim::DataPortFaultKind::WrongBanner, "wrong banner", false},
        // TCP may deliver the banner in pieces; only its text counts.
        {halqsim::DataPortFaultKind::SplitBanner, "split banner", true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].name);
        manager = std::make_unique<StreamManager>(errors, nullptr);
        halqsim::DataPortFault fault;
        fault.kind = cases[i].kind;
        fault.delay = 50ms;
        sim->addDataPortFault(0, kMultiFunction, fault);
        if (cases[i].connects) {
            init();
            EXPECT_TRUE(manager->isInitialized());
            EXPECT_TRUE(manager->isConnected());
            continue;
        }
        try {
            init();
            FAIL() << "no exception";
        } catch (const HalqCardIOException& error) {
            EXPECT_EQ(error.code, kNetError);
            // Named with the module whose data port answered so.
            const std::string base = sim.multiFunctionBase();
            EXPECT_EQ(error.message, "connection failed to validate from " + base.substr(0, base.find('/')));
        }
        EXPECT_FALSE(manager->isInitialized());
        EXPECT_TRUE(manager->cards().empty());
    }
}

TEST_F(StreamManagerTest, ALostConnectionIsQueuedAndConnectStartsAgain)
{
    init();
    auto client = analogClient();
    halqsim::DataPortFault fault;
    fault.kind = halqsim::DataPortFaultKind::CloseMidPacket;
    sim->addDataPortFault(0, kDigitizer, fault);
    ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 1));
    ASSERT_TRUE(waitThreadError());
    EXPECT_FALSE(manager->isConnected());
    const auto queued = drainErrors();
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_EQ(queued[0].code, kNetError);
    EXPECT_NE(queued[0].text.find("connection lost"), std::string::npos) << queued[0].text;

    manager->connect();
    EXPECT_TRUE(manager->isConnected());
    ASSERT_TRUE(sim->dataPort(0, kDigitizer).waitConnections(2, 2000ms));
    ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 2));
    EXPECT_TRUE(client->waitForRecords(2, 3000));
    EXPECT_TRUE(drainErrors().empty());
}

// A size field below a header's, or one announcing more words than the card sends (the packet
// stays incomplete while the card is quiet), ends the card thread; its connection stays open, but
// the manager no longer counts it as connected, so that the next on-demand connect replaces it.
TEST_F(StreamManagerTest, ACorruptSizeEndsTheCardThreadButKeepsTheConnection)
{
    struct Row {
        uint32_t size;
        const char* text;
    };
    const Row rows[] = {{1, "Not enough bytes given"}, {0xFFFF, "Packet size is corrupted or invalid"}};
    init();
    auto client = analogClient();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": size " << rows[i].size);
        halqsim::DataPortFault fault;
        fault.kind = halqsim::DataPortFaultKind::CorruptSize;
        fault.value = rows[i].size;
        sim->addDataPortFault(0, kDigitizer, fault);
        ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 1));
        ASSERT_TRUE(waitThreadError(10000ms));
        EXPECT_TRUE(manager->cards()[0]->engine().isConnected());
        EXPECT_FALSE(manager->isConnected());
        const auto queued = drainErrors();
        ASSERT_EQ(queued.size(), 1U);
        EXPECT_EQ(queued[0].code, static_cast<int32_t>(0x8004400EU));
        EXPECT_NE(queued[0].text.find(rows[i].text), std::string::npos) << queued[0].text;

        // After connect the next packet starts a new split.
        const int connections = sim->dataPort(0, kDigitizer).connections();
        manager->connect();
        EXPECT_TRUE(manager->isConnected());
        ASSERT_TRUE(sim->dataPort(0, kDigitizer).waitConnections(connections + 1, 2000ms));
        ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 2));
        EXPECT_TRUE(client->waitForRecords(2, 3000));
        EXPECT_TRUE(drainErrors().empty());
    }
}

// A measurement start opens every card's connection again while the cards' threads may be in any
// state: reading, in the middle of a packet whose rest never comes (its size field announces more
// words than the card sent), or ended on a stream error. Each row then reads whole records on the
// new connection, and nothing is reported. A reopen whose banner fails leaves the manager
// disconnected, and the next connect reads again.
TEST_F(StreamManagerTest, ReopenedConnectionsReadWholeRecordsWhateverTheCardThreadWasDoing)
{
    struct Row {
        const char* name;
        bool faultBefore;
        uint32_t corruptSize;
        bool threadEnds;
        bool bannerFails;
    };
    const Row rows[] = {
        {"reading", false, 0, false, false},
        {"in the middle of a packet", true, 0xFFFF, false, false},
        {"ended on a stream error", true, 1, true, false},
        {"reading, the new banner wrong", false, 0, false, true},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.name);
        manager = std::make_unique<StreamManager>(errors, nullptr);
        init();
        auto client = analogClient();
        halqsim::DataPort& port = sim->dataPort(0, kDigitizer);
        ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 1));
        ASSERT_TRUE(client->waitForRecords(1, 3000)) << "the card reads before the reopen";
        if (row.faultBefore) {
            halqsim::DataPortFault fault;
            fault.kind = halqsim::DataPortFaultKind::CorruptSize;
            fault.value = row.corruptSize;
            sim->addDataPortFault(0, kDigitizer, fault);
            const uint64_t sent = port.recordsSent();
            ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 1));
            // The card makes its records in its own time: a reopen before it made this one would
            // leave the fault for the new connection's first packet.
            ASSERT_TRUE(port.waitRecordsSent(sent + 1, 3000ms)) << "the card sent the cut packet";
            if (row.threadEnds) {
                ASSERT_TRUE(waitThreadError(10000ms));
            } else {
                ASSERT_TRUE(waitMidPacket(*manager->cards()[0])) << "the card thread took the cut packet's words";
            }
        }
        drainErrors();
        int connections = port.connections();
        if (row.bannerFails) {
            halqsim::DataPortFault fault;
            fault.kind = halqsim::DataPortFaultKind::WrongBanner;
            sim->addDataPortFault(0, kDigitizer, fault);
            EXPECT_THROW(manager->reopenConnections(), HalqCardIOException);
            EXPECT_FALSE(manager->isConnected());
            manager->connect();
            ++connections;
        } else {
            manager->reopenConnections();
        }
        EXPECT_TRUE(manager->isConnected());
        EXPECT_EQ(manager->streamFailure().code, 0);
        ASSERT_TRUE(port.waitConnections(connections + 1, 2000ms));
        client->clear();
        ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 3));
        EXPECT_TRUE(client->waitForRecords(3, 3000));
        for (const QueuedError& queued : drainErrors())
            ADD_FAILURE() << "queued " << std::hex << queued.code << ": " << queued.text;
    }
}

TEST_F(StreamManagerTest, UnknownStreamsAreReportedWhileTheOthersFlow)
{
    init();
    auto client = analogClient();
    halqsim::DataPortFault fault;
    fault.kind = halqsim::DataPortFaultKind::UnknownStreamId;
    sim->addDataPortFault(0, kDigitizer, fault);
    ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 2));
    EXPECT_TRUE(client->waitForRecords(2, 3000));
    EXPECT_TRUE(manager->isConnected());
    const auto queued = drainErrors();
    ASSERT_FALSE(queued.empty());
    for (const auto& entry : queued)
        EXPECT_NE(entry.text.find("Received packet from unknown stream ID"), std::string::npos) << entry.text;
}

TEST_F(StreamManagerTest, OutputPacketsReachTheCardsDataPort)
{
    init();
    const int32_t dac = streamId("mfunc_1_2/dac/channels/DAC1/stream_id", sim.multiFunctionBase());
    halqsim::DataPort& port = sim->dataPort(0, kMultiFunction);

    EXPECT_EQ(manager->writePacket(multiFunctionKey, dac, {0.5, -0.5, 1.5}, 500000000), 3U);
    manager->writeWaveform(multiFunctionKey, dac, std::vector<double>(65532, 0.25));
    EXPECT_EQ(manager->writePacket(9999, dac, {0.5}, 500000000), 0U);
    manager->writeWaveform(9999, dac, {0.5});
    ASSERT_TRUE(port.waitOutputPackets(3, 3000ms));
    std::this_thread::sleep_for(50ms);
    const auto packets = port.outputPackets();
    ASSERT_EQ(packets.size(), 3U);
    const uint32_t sizes[] = {7, 65535, 5};
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "packet " << i);
        EXPECT_FALSE(packets[i].malformed);
        EXPECT_EQ(packets[i].type(), 1U);
        EXPECT_EQ(packets[i].count(), i);
        EXPECT_EQ(packets[i].streamId(), static_cast<uint32_t>(dac));
        EXPECT_EQ(packets[i].words.size(), sizes[i]);
    }
    EXPECT_EQ(packets[0].words[4], 0x00400000U);
    EXPECT_EQ(packets[0].words[5], 0xFFC00000U);
    EXPECT_EQ(packets[0].words[6], 0x007FFFFFU);

    // connect empties the counters: the stream starts at 0 again.
    manager->connect();
    ASSERT_TRUE(port.waitConnections(2, 2000ms));
    port.clearOutputPackets();
    EXPECT_EQ(manager->writePacket(multiFunctionKey, dac, {0.0}, 500000000), 1U);
    ASSERT_TRUE(port.waitOutputPackets(1, 3000ms));
    EXPECT_EQ(port.outputPackets()[0].count(), 0U);
}

TEST_F(StreamManagerTest, RestartCardReconnectsOnlyThatCard)
{
    init();
    auto client = analogClient();
    halqsim::DataPort& digitizerPort = sim->dataPort(0, kDigitizer);
    halqsim::DataPort& otherPort = sim->dataPort(0, kMultiFunction);
    const int before = otherPort.connections();

    manager->restartCard(0x7F7F0001); // no such card: nothing happens
    manager->restartCard(analogIds[1]);
    ASSERT_TRUE(digitizerPort.waitConnections(2, 2000ms));
    EXPECT_EQ(otherPort.connections(), before);
    EXPECT_TRUE(manager->isConnected());
    ASSERT_TRUE(sim->sendRecords(0, kDigitizer, 2));
    EXPECT_TRUE(client->waitForRecords(2, 3000));

    // Without running threads there is nothing to restart.
    manager->disconnect();
    EXPECT_FALSE(manager->isConnected());
    manager->restartCard(analogIds[1]);
    EXPECT_FALSE(manager->cards()[0]->engine().isConnected());
    EXPECT_EQ(digitizerPort.connections(), 2);
}

// Two writers on the DAC streams of one card while the connection is replaced under them, by
// connect, restartCard of either stream and a second set-up that replaces the cards: every write
// goes out whole (none fails or meets a card list being rebuilt), each connection carries each
// stream's counts without a gap, and each stream's packets arrive whole, in order and once.
TEST_F(StreamManagerTest, WritersBesideConnectionChangesSendWholePacketsThatNeverFail)
{
    init();
    const int32_t dac[2] = {streamId("mfunc_1_2/dac/channels/DAC1/stream_id", sim.multiFunctionBase()),
                            streamId("mfunc_1_2/dac/channels/DAC2/stream_id", sim.multiFunctionBase())};
    const char* const channel[2] = {"DAC1", "DAC2"};
    halqsim::DacStream& card = sim->dacStream(0, kMultiFunction);
    halqsim::DataPort& port = sim->dataPort(0, kMultiFunction);
    constexpr size_t kSamples = 64;
    // Every sample of a writer's packet k carries the code k + 1.
    auto packet = [](int k) { return std::vector<double>(kSamples, (k + 1) / 8388608.0); };

    std::atomic<bool> stop{false};
    std::vector<std::string> problems[2];
    std::atomic<int> written[2] = {0, 0};
    auto writer = [&](int w) {
        for (int k = 0; !stop; ++k) {
            try {
                const uint32_t taken = manager->writePacket(multiFunctionKey, dac[w], packet(k), 1000000000);
                if (taken != kSamples)
                    problems[w].push_back("packet " + std::to_string(k) + " took " + std::to_string(taken));
            } catch (const HalqCardIOException& e) {
                problems[w].push_back("packet " + std::to_string(k) + ": " + e.message);
            }
            written[w] = k + 1;
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    const int connectionsBefore = port.connections();
    constexpr int kChanges = 8;
    for (int change = 0; change < kChanges; ++change) {
        // Both writers busy before each change, so that the change meets them mid-write.
        const int before[2] = {written[0], written[1]};
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (written[0] < before[0] + 8 || written[1] < before[1] + 8)
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writers stand still";
        switch (change % 4) {
        case 0: manager->connect(); break;
        case 1: manager->restartCard(dac[0]); break;
        case 2: manager->restartCard(dac[1]); break;
        default: init(); break;
        }
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_GE(port.connections(), connectionsBefore + kChanges);

    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(channel[w]);
        EXPECT_TRUE(problems[w].empty()) << problems[w].size() << " failed writes, the first: "
                                         << (problems[w].empty() ? "" : problems[w].front());
        // A last packet on the connection that stays: once it is in, so is all that came before it.
        ASSERT_EQ(manager->writePacket(multiFunctionKey, dac[w], packet(written[w]), 1000000000), kSamples);
        const auto lastCode = static_cast<int32_t>(written[w] + 1);
        std::vector<int32_t> codes;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while ((codes = card.channelSamples(channel[w])).empty() || codes.back() != lastCode) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the last packet did not arrive";
            std::this_thread::sleep_for(5ms);
        }
        int32_t previous = 0;
        size_t packets = 0;
        for (size_t start = 0; start < codes.size(); start += kSamples, ++packets) {
            ASSERT_LE(start + kSamples, codes.size()) << "a cut packet at sample " << start;
            ASSERT_GT(codes[start], previous) << "packet " << packets << " out of order or repeated";
            for (size_t i = start; i < start + kSamples; ++i)
                ASSERT_EQ(codes[i], codes[start]) << "packets mixed at sample " << i;
            previous = codes[start];
        }
        EXPECT_GT(packets, static_cast<size_t>(kChanges));
        EXPECT_LE(packets, static_cast<size_t>(written[w] + 1));
    }
    EXPECT_EQ(card.malformedPackets(), 0U);
    EXPECT_EQ(card.unknownPackets(), 0U);
}

TEST_F(StreamManagerTest, MemoryLimitIsSharedOutInWholeBuffers)
{
    manager->setMemoryLimit(4096); // no card: nothing happens
    init();
    struct Case {
        int64_t total;
        size_t limit; // buffers of each 512-word pool
    };
    const Case cases[] = {
        {0, 0},
        {1000, 3},            // each card gets at least 1536 words
        {2 * 1536, 3},
        {2 * 10 * 512, 10},
        {2 * 10 * 512 + 1023, 10},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": total " << cases[i].total);
        manager->setMemoryLimit(cases[i].total);
        for (const auto& card : manager->cards())
            EXPECT_EQ(card->pool().getLimit(), cases[i].limit);
    }
}

TEST_F(StreamManagerTest, PreferPcieFallsBackToTheSocketWithAWarning)
{
    char directory[] = "/tmp/streammanager-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string regular = std::string(directory) + "/not-a-device";
    ::close(::open(regular.c_str(), O_CREAT | O_WRONLY, 0600));

    manager->preferPcie = true;
    // The digitizer has no device path (404); the multi-function card's does not open.
    sim->setDevicePath(0, kMultiFunction, regular);
    init();
    ASSERT_EQ(manager->cards().size(), 2U);
    for (const auto& card : manager->cards())
        EXPECT_NE(dynamic_cast<CardSocketEngine*>(&card->engine()), nullptr);
    EXPECT_EQ(manager->cards()[0]->pool().getWordsPerBuffer(), 512U);
    EXPECT_EQ(manager->cards()[1]->pool().getWordsPerBuffer(), 65536U);
    EXPECT_EQ(manager->cards()[1]->pool().bufferCount(), 3U * 4);
    const auto queued = drainErrors();
    ASSERT_EQ(queued.size(), 2U);
    const int32_t keys[] = {digitizerKey, multiFunctionKey};
    for (size_t i = 0; i < queued.size(); ++i) {
        EXPECT_EQ(queued[i].code, kPcieWarning);
        EXPECT_EQ(queued[i].text, "A direct PCIe connection is not available for the card in slot " +
                                      std::to_string(keys[i]) + ". A socket connection will be used instead.");
    }
    // Warnings are not thread errors.
    EXPECT_EQ(errors.checkThreadErrors(), 0);

    // With PCIe geometry a small budget is no limit at all (1536 words is not one buffer).
    manager->setMemoryLimit(1000);
    EXPECT_EQ(manager->cards()[0]->pool().getLimit(), 3U);
    EXPECT_EQ(manager->cards()[1]->pool().getLimit(), 0U);
    ::unlink(regular.c_str());
    ::rmdir(directory);
}

TEST_F(StreamManagerTest, PreferPcieOtherPathReadFailuresAreNotFallenBackFrom)
{
    manager->preferPcie = true;
    struct Case {
        const char* name;
        int status;                 // answered for the path
        halqsim::FaultAction action;
        zure::Object value;
        bool conversion;            // a zure::BadConversion, else a zure::BadTransfer
    };
    const Case cases[] = {
        {"server error", 500, halqsim::FaultAction::None, {}, false},
        {"not a text", 0, halqsim::FaultAction::ReplaceValue, zure::Object(7), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].name);
        sim->clearFaults();
        // The card has a device path; the fault changes how it is answered.
        sim->setDevicePath(0, kDigitizer, std::string("/dev/null"));
        halqsim::Fault fault;
        fault.card = kDigitizer;
        fault.path = "common/stream/pxifile";
        fault.method = "GET";
        fault.status = cases[i].status;
        fault.action = cases[i].action;
        fault.value = cases[i].value;
        sim->addFault(0, fault);
        bool conversion = false;
        bool transfer = false;
        try {
            init();
        } catch (const zure::BadConversion&) {
            conversion = true;
        } catch (const zure::BadTransfer& error) {
            transfer = error.codes.count(cases[i].status) == 1;
        }
        EXPECT_EQ(conversion, cases[i].conversion);
        EXPECT_EQ(transfer, !cases[i].conversion);
        EXPECT_TRUE(manager->cards().empty());
        EXPECT_TRUE(drainErrors().empty()); // no fall-back warning
    }
}

TEST_F(StreamManagerTest, PreferPcieOpensAnExistingDevice)
{
    const int primary = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (primary < 0 || ::grantpt(primary) != 0 || ::unlockpt(primary) != 0 || ::ptsname(primary) == nullptr)
        GTEST_SKIP() << "no pseudo-terminal available";
    termios mode{};
    ::tcgetattr(primary, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(primary, TCSANOW, &mode);
    manager->preferPcie = true;
    sim->setDevicePath(0, kDigitizer, std::string(::ptsname(primary)));
    init();
    EXPECT_NE(dynamic_cast<CardPCIeEngine*>(&manager->cards()[0]->engine()), nullptr);
    EXPECT_NE(dynamic_cast<CardSocketEngine*>(&manager->cards()[1]->engine()), nullptr);
    EXPECT_EQ(manager->cards()[0]->pool().getWordsPerBuffer(), 65536U);
    // The PCIe card's thread waits without limit; disconnect must still stop it at once.
    const auto begin = std::chrono::steady_clock::now();
    manager->disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1500ms);
    manager.reset();
    ::close(primary);
}

TEST_F(StreamManagerTest, DiskStreamingStartsAndStopsWithoutAFile)
{
    init();
    manager->startDiskStreaming();
    manager->startDiskStreaming();
    EXPECT_FALSE(manager->diskManager().m_running.load()); // no file-name pattern
    manager->stopDiskStreaming();
    manager->stopDiskStreaming();
    EXPECT_EQ(errors.checkThreadErrors(), 0);
}

} // namespace
