#include "common/StreamManager.h"

#include <algorithm>
#include <optional>

#include <H5Epublic.h>
#include <boost/thread/thread.hpp>

#include "common/CardEngine.h"
#include "common/CardIOManager.h"
#include "common/ClientQueue.h"
#include "common/HDFDiskManager.h"
#include "common/PacketAssembler.h"
#include "libvrt/PacketPool.h"
#include "platform/Socket.h"
#include "transport/ClientManager.h"
#include "transport/ErrorStore.h"
#include "transport/ExchangeDeadline.h"
#include "transport/ExchangeStops.h"
#include "transport/IndependentReads.h"
#include "transport/ZureObject.h"
#include "transport/ZureTransfer.h"

namespace {

// Pool geometry per channel: both give 196,608 words (768 KiB) per channel.
constexpr uint32_t kSocketWordsPerBuffer = 512;
constexpr uint32_t kSocketBuffersPerChannel = 384;
constexpr uint32_t kPcieWordsPerBuffer = 65536;
constexpr uint32_t kPcieBuffersPerChannel = 3;
// The smallest per-card pool budget of setMemoryLimit, in words.
constexpr int64_t kMinimumCardBudget = 1536;
// A card's I/O thread reaches about 4 KiB deep (20 KiB in an unoptimized build under the address
// sanitizer): the receive, the split, a record's routing and a thread error's text. The C
// library keeps 40 MiB of freed thread stacks for reuse, which 32 threads of the default 8 MiB
// overflow, so each measurement start that restarts them would map and unmap every stack again.
constexpr std::size_t kIoThreadStackBytes = 256 * 1024;

[[noreturn]] void ThrowInitFailure()
{
    throw HalqStreamException(E_HALQDSA_INTERNAL, "StreamManager failed to init card engine.");
}

// The data port a card answers at "common/stream/port".
uint32_t StreamPortOf(const zure::Object& value)
{
    if (value.kind() != zure::Object::integer)
        throw zure::BadConversion(static_cast<int>(value.kind()), static_cast<int>(zure::Object::integer));
    return static_cast<uint32_t>(value.toInt64());
}

uint32_t CardKeyOf(int32_t streamId) { return StreamIdCardKey(static_cast<uint32_t>(streamId)); }

// The connection lock, exclusively or shared, each after its turn (StreamManager::connectionTurn).
struct ExclusiveHold {
    ExclusiveHold(std::mutex& turn, std::shared_mutex& lock) : turnHeld(turn), held(lock) {}
    std::unique_lock<std::mutex> turnHeld;
    std::unique_lock<std::shared_mutex> held;
};

std::shared_lock<std::shared_mutex> SharedHold(std::mutex& turn, std::shared_mutex& lock)
{
    const std::lock_guard<std::mutex> turnHeld(turn);
    return std::shared_lock<std::shared_mutex>(lock);
}

StreamIdSet MakeStreamIdSet(const std::vector<int32_t>& ids)
{
    StreamIdSet set;
    for (const int32_t id : ids)
        set.insert(static_cast<uint32_t>(id));
    return set;
}

void StopThread(boost::thread* thread)
{
    if (thread == nullptr)
        return;
    thread->interrupt();
    if (thread->joinable())
        thread->join();
    delete thread;
}

} // namespace

StreamManager::StreamManager(ErrorStore& errors, ClientManager* clients)
    : errorStore(errors),
      clientManager(clients),
      threadGroup(std::make_unique<boost::thread_group>()),
      disk(std::make_shared<HDFDiskManager>(errors)),
      distributor(std::make_shared<PacketDistributor>(disk.get()))
{
    initLibraries();
}

StreamManager::~StreamManager()
{
    try {
        disconnect();
        clearSubscriptions();
        stopDiskStreaming();
        releaseBuffers();
        platform::socketCleanup();
    } catch (...) {
    }
}

// The JSON library keeps the system allocator: the texts it returns are released with free.
void StreamManager::initLibraries()
{
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    if (platform::socketStartup() != platform::kSocketOk)
        throw HalqCardIOException(E_HALQDSA_NET_ERROR, "Failed to load Winsock");
}

bool StreamManager::isInitialized() const { return initialized; }

void StreamManager::initCardEngines(ClientManager* clients, SlotResourceMap slotResourceMap,
                                    std::vector<int32_t> streamIds, const ChannelsPerCard& channelsPerCard)
{
    const ExclusiveHold exclusive(connectionTurn, connectionLock);
    if (clients != nullptr)
        clientManager = clients;
    // A second set-up replaces the cards instead of opening every card twice.
    if (!cardList.empty()) {
        stopIoThreads();
        for (const auto& card : cardList)
            card->engine().disconnect();
        cardList.clear();
        cardPrefixes.clear();
        connected = false;
    }
    try {
        // The cards in key order up to the first without a channel count, where the set-up fails
        // once the cards before it have their engines.
        std::vector<CardSetUp> cards;
        bool countMissing = false;
        for (const auto& [key, prefix] : slotResourceMap) {
            const auto count = channelsPerCard.find(prefix);
            if (count == channelsPerCard.end()) {
                countMissing = true;
                break;
            }
            cards.push_back(CardSetUp{key, prefix, count->second});
        }
        makeCardEngines(clientManager, cards, streamIds);
        if (countMissing)
            ThrowInitFailure();
        startIoThreads();
    } catch (...) {
        // No card of a failed set-up stays behind, so that the next attempt starts clean.
        stopIoThreads();
        cardList.clear();
        cardPrefixes.clear();
        throw;
    }
    initialized = true;
    connected = true;
}

void StreamManager::initCardEngine(ClientManager* clients, int32_t cardKey, const std::string& addressPrefix,
                                   std::vector<int32_t> streamIds, int32_t channelCount)
{
    makeCardEngines(clients, {CardSetUp{cardKey, addressPrefix, channelCount}}, streamIds);
}

namespace {

// A card's engine as far as its device path takes it: the PCIe engine, nothing when the card
// falls back to its socket, or the failure that ends the set-up at this card.
struct DeviceOutcome {
    std::unique_ptr<CardEngine> engine;
    std::string devicePath;
    std::exception_ptr failure;
};

DeviceOutcome OpenDevice(const zure::Object& pathValue, const std::exception_ptr& readFailure)
{
    DeviceOutcome outcome;
    try {
        try {
            if (readFailure)
                std::rethrow_exception(readFailure);
            outcome.devicePath = pathValue.toString();
            outcome.engine = std::make_unique<CardPCIeEngine>(outcome.devicePath);
        } catch (const zure::BadTransfer& error) {
            if (error.codes.count(404) == 0)
                throw;
        } catch (const HalqCardIOException& error) {
            if (error.code != E_HALQDSA_NET_ERROR)
                throw;
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

} // namespace

namespace {

ExchangeStops* SessionStops(ClientManager* clients) { return clients != nullptr ? clients->sessionStops() : nullptr; }

// The module of a card's address prefix ("host:port/slot/..."): what its failures are named by.
std::string ModuleOf(const std::string& addressPrefix) { return addressPrefix.substr(0, addressPrefix.find('/')); }

// A socket engine's reconnect in its two halves, so that several cards reconnect within one
// ConnectWait; any other engine reconnects at once.
void Reopen(CardEngine& engine, const ConnectWait& wait)
{
    if (auto* socket = dynamic_cast<CardSocketEngine*>(&engine))
        socket->reopen(wait);
    else
        engine.reconnect();
}

// A data port that answers with something else than the banner, or goes away during it, is named
// with its module, as a card thread's failure is: a user of many hosts learns which one it was.
void AwaitBanner(CardIOManager& card, const ConnectWait& wait)
{
    auto* socket = dynamic_cast<CardSocketEngine*>(&card.engine());
    if (socket == nullptr)
        return;
    try {
        socket->awaitBanner(wait);
    } catch (const HalqCardIOException& error) {
        if (error.message.empty() || card.module().empty())
            throw;
        throw HalqCardIOException(error.code, error.message + " from " + card.module());
    }
}

void WakeRead(CardEngine& engine)
{
    if (auto* socket = dynamic_cast<CardSocketEngine*>(&engine))
        socket->wakeRead();
}

} // namespace

// The reads of the cards do not depend on one another: the device paths of every card go out at
// once, then the stream ports of every card that takes its socket. The engines are made in card
// order, and the first card whose step fails ends the set-up with the failure it met.
void StreamManager::makeCardEngines(ClientManager* clients, const std::vector<CardSetUp>& cards,
                                    const std::vector<int32_t>& streamIds)
{
    if (cards.empty())
        return;
    if (clients == nullptr)
        ThrowInitFailure();

    std::vector<DeviceOutcome> devices(cards.size());
    size_t reached = cards.size();
    if (preferPcie) {
        TextList urls;
        for (const CardSetUp& card : cards)
            urls.push_back(card.addressPrefix + "common/stream/pxifile");
        ValueList paths;
        ReadFailures failures;
        GetUrlsEach(*clients, urls, paths, failures);
        // A card whose device path fails is the last the set-up reaches.
        for (size_t c = 0; c < reached; ++c) {
            devices[c] = OpenDevice(paths[c], failures[c]);
            if (devices[c].failure)
                reached = c + 1;
        }
    }
    TextList portUrls;
    for (size_t c = 0; c < reached; ++c)
        if (!devices[c].engine && !devices[c].failure)
            portUrls.push_back(cards[c].addressPrefix + "common/stream/port");
    ValueList ports;
    ReadFailures portFailures;
    GetUrlsEach(*clients, portUrls, ports, portFailures);

    // Every card's connection opens first; their banners are then awaited within one wait.
    std::optional<ConnectWait> connectWait;
    const size_t firstMade = cardList.size();
    size_t nextPort = 0;
    for (size_t c = 0; c < reached; ++c) {
        const CardSetUp& card = cards[c];
        DeviceOutcome& device = devices[c];
        if (device.failure)
            std::rethrow_exception(device.failure);
        std::unique_ptr<CardEngine> engine = std::move(device.engine);
        if (!engine) {
            const size_t port = nextPort++;
            if (portFailures[port])
                std::rethrow_exception(portFailures[port]);
            const uint32_t portNumber = StreamPortOf(ports[port]);
            if (!connectWait)
                connectWait = ConnectWait::From(CardSocketEngine::kBannerWait, SessionStops(clients));
            auto socket = std::make_unique<CardSocketEngine>(GetHostFromAddress(card.addressPrefix), portNumber,
                                                             *connectWait);
            engine = std::move(socket);
            if (preferPcie)
                warnSocketFallback(card.key);
        }

        std::vector<uint32_t> ids(streamIds.begin(), streamIds.end());
        auto packetizer =
            std::make_shared<Packetizer>(static_cast<uint32_t>(card.key), this, distributor.get(), &errorStore, ids);
        // A card without data channels still gets the pool of one, so that its pool can be made.
        const auto channels = static_cast<uint32_t>(std::max(card.channelCount, 1));
        // After a fall-back from a device that would not open, the path is set, so that socket engine
        // gets the PCIe geometry.
        const bool pcieGeometry = !device.devicePath.empty();
        const uint32_t wordsPerBuffer = pcieGeometry ? kPcieWordsPerBuffer : kSocketWordsPerBuffer;
        const uint32_t bufferCount = (pcieGeometry ? kPcieBuffersPerChannel : kSocketBuffersPerChannel) * channels;
        cardList.push_back(std::make_shared<CardIOManager>(std::move(engine), std::move(packetizer), &errorStore,
                                                           wordsPerBuffer, bufferCount,
                                                           ModuleOf(card.addressPrefix)));
        cardPrefixes.push_back(card.addressPrefix);
    }
    if (connectWait)
        for (size_t c = firstMade; c < cardList.size(); ++c)
            AwaitBanner(*cardList[c], *connectWait);
}

void StreamManager::warnSocketFallback(int32_t cardKey)
{
    errorStore.queueError(S_HALQDSA_PCIE_NOT_AVAILABLE, std::to_string(cardKey), "", "", "", "");
}

void StreamManager::startIoThread(const std::shared_ptr<CardIOManager>& card)
{
    CardIOManager* target = card.get();
    target->prepareRun();
    boost::thread::attributes attributes;
    attributes.set_stack_size(kIoThreadStackBytes);
    auto* thread = new boost::thread(attributes, [target] { target->run(); });
    ioThreads.push_back(IoThread{target, thread});
    threadGroup->add_thread(thread);
}

void StreamManager::startIoThreads()
{
    for (const auto& card : cardList)
        startIoThread(card);
}

// Interrupt first, then cancel the engines (which wakes a PCIe read waiting for data; a socket
// read returns within its own wait), then join.
void StreamManager::stopIoThreads()
{
    threadGroup->interrupt_all();
    for (const auto& card : cardList)
        card->engine().cancel();
    threadGroup->join_all();
    for (const IoThread& entry : ioThreads) {
        threadGroup->remove_thread(entry.thread);
        delete entry.thread;
    }
    ioThreads.clear();
}

void StreamManager::resetCard(CardIOManager& card)
{
    card.packetizer().reset();
    card.clearOutputCounters();
    card.packetizer().clearStreams();
}

void StreamManager::connect()
{
    const ExclusiveHold exclusive(connectionTurn, connectionLock);
    connectLocked(false);
}

void StreamManager::connectAnew()
{
    const ExclusiveHold exclusive(connectionTurn, connectionLock);
    connectLocked(true);
}

void StreamManager::readStreamPorts()
{
    std::vector<CardSocketEngine*> sockets;
    TextList urls;
    for (size_t c = 0; c < cardList.size(); ++c)
        if (auto* socket = dynamic_cast<CardSocketEngine*>(&cardList[c]->engine())) {
            sockets.push_back(socket);
            urls.push_back(cardPrefixes[c] + "common/stream/port");
        }
    if (sockets.empty())
        return;
    if (clientManager == nullptr)
        ThrowInitFailure();
    ValueList ports;
    ReadFailures failures;
    GetUrlsEach(*clientManager, urls, ports, failures);
    for (size_t s = 0; s < sockets.size(); ++s) {
        if (failures[s])
            std::rethrow_exception(failures[s]);
        sockets[s]->setPort(StreamPortOf(ports[s]));
    }
}

void StreamManager::connectLocked(bool readPorts)
{
    disconnectLocked();
    clearSubscriptions();
    stopDiskStreaming();
    if (readPorts)
        readStreamPorts();
    reopenCards();
    // The file-name pattern stays: a reconnection (after a self-test, say) must not silently turn
    // the next recording off.
    disk->closeFile();
    startIoThreads();
    connected = true;
}

void StreamManager::reopenConnections()
{
    const ExclusiveHold exclusive(connectionTurn, connectionLock);
    // The I/O threads are kept: each one parks between two receives while its card's connection
    // is replaced (a thread stopped and started again costs far more at many cards), and what it
    // got last of the old connection goes unsplit. The packet it was in the middle of is dropped
    // with the card's reset, so that it does not join the rest of it with the new connection's
    // words. Its read is woken, so that the park costs no read wait.
    const bool everyCardRuns = ioThreads.size() == cardList.size();
    bool everyThreadParked = everyCardRuns;
    try {
        if (everyCardRuns) {
            for (const IoThread& entry : ioThreads) {
                entry.card->askToPark();
                WakeRead(entry.card->engine());
                // A PCIe read waits for data without limit; cancel ends it.
                entry.card->engine().cancel();
            }
            for (const IoThread& entry : ioThreads)
                everyThreadParked = entry.card->awaitParked() && everyThreadParked;
        }
        // A thread that ended on a stream error meanwhile is started again with the others.
        if (!everyThreadParked)
            stopIoThreads();
        connected = false;
        reopenCards();
    } catch (...) {
        stopIoThreads();
        throw;
    }
    if (everyThreadParked)
        for (const IoThread& entry : ioThreads)
            entry.card->unpark();
    else
        startIoThreads();
    connected = true;
}

struct StreamManager::ReopenAside::Run {
    ~Run() { join(); }
    void join()
    {
        // An interruption of the caller must not end the join while the reopen uses the manager.
        const boost::this_thread::disable_interruption joinsWhatever;
        if (thread && thread->joinable())
            thread->join();
    }
    std::unique_ptr<boost::thread> thread;
    std::exception_ptr failure;
};

StreamManager::ReopenAside::ReopenAside() = default;
StreamManager::ReopenAside::~ReopenAside() = default;
StreamManager::ReopenAside::ReopenAside(ReopenAside&&) noexcept = default;
StreamManager::ReopenAside& StreamManager::ReopenAside::operator=(ReopenAside&&) noexcept = default;

void StreamManager::ReopenAside::finish()
{
    if (!run)
        return;
    run->join();
    const std::exception_ptr failure = run->failure;
    run.reset();
    if (failure)
        std::rethrow_exception(failure);
}

StreamManager::ReopenAside StreamManager::reopenConnectionsAside()
{
    ReopenAside aside;
    aside.run = std::make_unique<ReopenAside::Run>();
    ReopenAside::Run* run = aside.run.get();
    ExchangeStops* stops = SessionStops(clientManager);
    ExchangeStops* held = stops != nullptr && stops->callingThreadHolds() ? stops : nullptr;
    const std::optional<ExchangeDeadline::Clock::time_point> deadline = ExchangeDeadline::deadline();
    auto reopen = [this, run, held, deadline] {
        std::optional<ExchangeStops::Holder> holder;
        if (held != nullptr)
            holder.emplace(*held);
        std::optional<ExchangeDeadline::Scope> callerTime;
        if (deadline)
            callerTime.emplace(*deadline);
        try {
            reopenConnections();
        } catch (...) {
            run->failure = std::current_exception();
        }
    };
    boost::thread::attributes attributes;
    attributes.set_stack_size(kIoThreadStackBytes);
    try {
        run->thread = std::make_unique<boost::thread>(attributes, reopen);
    } catch (const boost::thread_resource_error&) {
        // Without a thread the caller waits for the reopen first, as it would for a join.
        reopen();
    }
    return aside;
}

void StreamManager::reopenCards()
{
    // Every card's connection opens again first; their banners are then awaited within one wait.
    const ConnectWait wait = ConnectWait::From(CardSocketEngine::kBannerWait, SessionStops(clientManager));
    for (const auto& card : cardList) {
        // A DAC write or waveform download on another thread must not send on the connection
        // being replaced, nor count packets from counters being cleared.
        const auto hold = card->lockWrites();
        Reopen(card->engine(), wait);
        resetCard(*card);
    }
    for (const auto& card : cardList)
        AwaitBanner(*card, wait);
}

void StreamManager::disconnect()
{
    const ExclusiveHold exclusive(connectionTurn, connectionLock);
    disconnectLocked();
}

void StreamManager::disconnectLocked()
{
    stopIoThreads();
    for (const auto& card : cardList) {
        const auto hold = card->lockWrites();
        card->engine().disconnect();
    }
    connected = false;
}

bool StreamManager::isConnected() const
{
    const auto shared = SharedHold(connectionTurn, connectionLock);
    if (!connected)
        return false;
    return std::all_of(cardList.begin(), cardList.end(), [](const std::shared_ptr<CardIOManager>& card) {
        return card->engine().isConnected() && !card->streamFailed();
    });
}

ErrorEntry StreamManager::streamFailure() const
{
    const auto shared = SharedHold(connectionTurn, connectionLock);
    for (const auto& card : cardList)
        if (ErrorEntry failure = card->streamFailure(); failure.code != 0)
            return failure;
    return {};
}

void StreamManager::clearSubscriptions()
{
    distributor->clearSubscriptions();
    for (const auto& card : cardList)
        card->packetizer().clearStreams();
}

void StreamManager::holdMeasurementStreams() { distributor->holdEnabledStreams(); }

void StreamManager::releaseMeasurementStreams()
{
    for (const auto& card : cardList)
        card->packetizer().clearStreams();
    distributor->releaseEnabledStreams();
}

void StreamManager::releaseBuffers()
{
    for (const auto& card : cardList)
        card->pool().trim();
}

void StreamManager::removeStream(int32_t streamId)
{
    const auto id = static_cast<uint32_t>(streamId);
    distributor->removeStream(id);
    for (const auto& card : cardList)
        card->packetizer().removeStream(id);
}

void StreamManager::removeStreams(std::vector<int32_t> streamIds)
{
    for (const int32_t id : streamIds)
        removeStream(id);
}

boost::intrusive_ptr<DigitizerClient> StreamManager::createDigitizerClient()
{
    boost::intrusive_ptr<DigitizerClient> client(new DigitizerClient(errorStore, *this));
    distributor->addClient(client);
    return client;
}

boost::intrusive_ptr<TachClient> StreamManager::createTachClient()
{
    boost::intrusive_ptr<TachClient> client(new TachClient(errorStore, *this));
    distributor->addClient(client);
    return client;
}

void StreamManager::setEnabledStreams(std::vector<int32_t> streamIds)
{
    distributor->setEnabledStreams(MakeStreamIdSet(streamIds));
}

void StreamManager::setSecondaryStreams(std::vector<int32_t> streamIds)
{
    distributor->setSecondaryStreams(MakeStreamIdSet(streamIds));
}

void StreamManager::setMemoryLimit(int64_t totalWords)
{
    if (cardList.empty())
        return;
    const auto cards = static_cast<int64_t>(cardList.size());
    const int64_t perCard = totalWords != 0 ? std::max(totalWords / cards, kMinimumCardBudget) : 0;
    for (const auto& card : cardList)
        card->pool().setLimit(static_cast<std::size_t>(perCard / card->pool().getWordsPerBuffer()));
}

// The previous writer is stopped before the new one starts, so that two writers never share the
// open file and the old one's shut-down cannot clear the new one's running flag.
void StreamManager::startDiskStreaming()
{
    StopThread(diskThread.exchange(nullptr));
    disk->m_running = !disk->m_filename.empty();
    HDFDiskManager* writer = disk.get();
    auto* thread = new boost::thread([writer] { writer->run(); });
    StopThread(diskThread.exchange(thread));
}

void StreamManager::stopDiskStreaming()
{
    StopThread(diskThread.exchange(nullptr));
    disk->m_running = false;
    disk->clearQueues();
}

void StreamManager::restartCard(int32_t streamId)
{
    const ExclusiveHold exclusive(connectionTurn, connectionLock);
    const uint32_t key = CardKeyOf(streamId);
    const auto card = std::find_if(cardList.begin(), cardList.end(), [key](const std::shared_ptr<CardIOManager>& c) {
        return c->packetizer().cardKey() == key;
    });
    if (card == cardList.end())
        return;
    const auto entry = std::find_if(ioThreads.begin(), ioThreads.end(),
                                    [&card](const IoThread& io) { return io.card == card->get(); });
    if (entry == ioThreads.end())
        return;

    boost::thread* thread = entry->thread;
    thread->interrupt();
    (*card)->engine().cancel();
    if (thread->joinable())
        thread->join();
    threadGroup->remove_thread(thread);
    ioThreads.erase(entry);
    delete thread;

    CardEngine& engine = (*card)->engine();
    {
        // No output packet may go out on the engine while its connection is replaced.
        const auto hold = (*card)->lockWrites();
        engine.disconnect();
        removeStream(static_cast<int32_t>(static_cast<uint32_t>(streamId) & ~0xFFU));
        const ConnectWait wait = ConnectWait::From(CardSocketEngine::kBannerWait, SessionStops(clientManager));
        Reopen(engine, wait);
        AwaitBanner(**card, wait);
        resetCard(**card);
    }
    startIoThread(*card);
}

bool StreamManager::writeWaveform(int32_t cardKey, int32_t streamId, const std::vector<double>& samples)
{
    const auto shared = SharedHold(connectionTurn, connectionLock);
    for (const auto& card : cardList)
        if (card->packetizer().cardKey() == static_cast<uint32_t>(cardKey))
            return card->writeWaveform(static_cast<uint32_t>(streamId), samples, SessionStops(clientManager));
    return true;
}

uint32_t StreamManager::writePacket(int32_t cardKey, int32_t streamId, std::vector<double> samples,
                                    int64_t timeLimitNs)
{
    const auto shared = SharedHold(connectionTurn, connectionLock);
    for (const auto& card : cardList)
        if (card->packetizer().cardKey() == static_cast<uint32_t>(cardKey))
            return card->writePacket(static_cast<uint32_t>(streamId), std::move(samples), timeLimitNs,
                                     SessionStops(clientManager));
    return 0;
}
