#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/HalqStreamException.h"

class ClientManager;
class ErrorStore;

// The session's owner of the card data streams: one card engine and one I/O thread per card, the
// packet assembler and the disk writer. Model objects ask it to connect the streams before
// measurements, streaming, tach FIFO reads and arbitrary-waveform transfers.
//
// The engines, threads, assembler and disk writer are not built yet: the manager keeps the
// connected mark and checks its arguments, so that the session and the model root can drive it
// through the interface they will keep.
class StreamManager {
public:
    // card key -> card base address, in key order.
    using SlotResourceMap = std::map<int32_t, std::string>;
    // card base address -> number of data channels of the card.
    using ChannelsPerCard = std::map<std::string, int32_t>;

    // The session makes its stream manager before it has a client manager, so `clients` is
    // normally null. Failures of the pipeline's threads are queued in `errors`.
    StreamManager(ErrorStore& errors, ClientManager* clients);
    // Disconnects the cards, clears the subscriptions, stops disk streaming and releases the
    // buffers; a step that throws does not keep the later steps from running.
    ~StreamManager();
    StreamManager(const StreamManager&) = delete;
    StreamManager& operator=(const StreamManager&) = delete;

    // True once initCardEngines has connected the cards (until disconnect).
    bool isInitialized() const;
    // Every card in `slotResourceMap` must have an entry in `channelsPerCard`, else
    // HalqStreamException 0x80044000 "StreamManager failed to init card engine." and nothing is
    // connected.
    void initCardEngines(ClientManager* clients, SlotResourceMap slotResourceMap, std::vector<int32_t> streamIds,
                         ChannelsPerCard channelsPerCard);
    // Re-establishes the streams of an initialized manager.
    void connect();
    void disconnect();
    bool isConnected() const;
    void clearSubscriptions();
    void stopDiskStreaming();
    void releaseBuffers();

    // Written by every Initialize before the connection starts: open a card's PCIe device path
    // instead of its socket when the card has one.
    bool preferPcie = false;

private:
    // Receives the failures of the pipeline's threads once they exist.
    [[maybe_unused]] ErrorStore& errorStore;
    ClientManager* clientManager;
    bool enginesMade = false;
    // Read by model operations on any caller thread.
    std::atomic<bool> connected{false};
    SlotResourceMap cards;
    std::vector<int32_t> cardStreamIds;
    ChannelsPerCard cardChannels;
};
