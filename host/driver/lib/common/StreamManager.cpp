#include "common/StreamManager.h"

#include "transport/ErrorStore.h"

namespace {

// The destructor's steps must all run: a failing one is dropped, not allowed to skip the rest.
template <class Step>
void RunDroppingFailure(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace

StreamManager::StreamManager(ErrorStore& errors, ClientManager* clients) : errorStore(errors), clientManager(clients) {}

StreamManager::~StreamManager()
{
    RunDroppingFailure([this] { disconnect(); });
    RunDroppingFailure([this] { clearSubscriptions(); });
    RunDroppingFailure([this] { stopDiskStreaming(); });
    RunDroppingFailure([this] { releaseBuffers(); });
}

bool StreamManager::isInitialized() const { return connected.load(); }

void StreamManager::initCardEngines(ClientManager* clients, SlotResourceMap slotResourceMap,
                                    std::vector<int32_t> streamIds, ChannelsPerCard channelsPerCard)
{
    for (const auto& [key, address] : slotResourceMap) {
        (void)key;
        if (channelsPerCard.find(address) == channelsPerCard.end())
            throw HalqStreamException(E_HALQDSA_INTERNAL, "StreamManager failed to init card engine.");
    }
    clientManager = clients;
    cards = std::move(slotResourceMap);
    cardStreamIds = std::move(streamIds);
    cardChannels = std::move(channelsPerCard);
    enginesMade = true;
    connected = true;
}

void StreamManager::connect()
{
    disconnect();
    clearSubscriptions();
    stopDiskStreaming();
    connected = enginesMade;
}

void StreamManager::disconnect() { connected = false; }

bool StreamManager::isConnected() const { return connected.load(); }

void StreamManager::clearSubscriptions() {}

void StreamManager::stopDiskStreaming() {}

void StreamManager::releaseBuffers() {}
