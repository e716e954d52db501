#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <sys/socket.h>
#include <sys/uio.h>

#include "transport/HalqCardIOException.h"

class ExchangeStops;

namespace platform {
class DeviceFile;
}

// The byte pipe between the driver and the data port of one card. Reads count 32-bit words,
// writes count bytes, time limits are nanoseconds. Reads and writes may run on two threads at once
// (the card's I/O thread reads, a caller writes output packets); connect, disconnect and reconnect
// take the engine's lock, and the stream manager stops the reading thread before calling them.
// cancel may be called from any thread to wake a waiting read or write.
class CardEngine {
public:
    // The stream banner check of a fresh connection (sockets only).
    virtual void validate() = 0;
    virtual void connect() = 0;
    // Closes the data path; a second call does nothing.
    virtual void disconnect() = 0;
    // Opens the same peer again without a new name look-up.
    virtual void reconnect() = 0;
    virtual void cancel() = 0;
    // Words read into `buffer` (at most `capacityWords`); 0 when nothing arrived in time or the
    // wait was cancelled. A lost connection disconnects and throws 0x80044001 "connection lost".
    virtual uint32_t read(uint32_t* buffer, uint32_t capacityWords) = 0;
    // How many buffers readBuffers fills at most in one receive.
    virtual std::size_t buffersPerRead() const { return 1; }
    // One receive into up to `count` buffers of `capacityWords` each, filled in order: the words of
    // each buffer that received any go to `words`, and every buffer but the last of them is full.
    // Returns the number of buffers with words, 0 as read's 0; lost connections as read.
    virtual std::size_t readBuffers(uint32_t* const* buffers, std::size_t count, uint32_t capacityWords,
                                    uint32_t* words)
    {
        (void)count;
        words[0] = read(buffers[0], capacityWords);
        return words[0] == 0 ? 0 : 1;
    }
    // Bytes written; 0 on time-out or cancellation. A limit of 0 means the engine's default. The
    // caller's thread waits for the card by the session's `stops` (null: none), as its module
    // exchanges do: it gives way to a stop of another thread (zure::Abandoned).
    virtual uint32_t write(const void* bytes, uint32_t lengthBytes, int64_t timeLimitNs,
                           const ExchangeStops* stops) = 0;
    // Bytes a write could begin with now: `wantBytes` once the engine has room for all of them
    // within the limit, else the room it has when the limit ends (waiting by `stops` as write
    // does). An engine whose write waits for the card itself has no such room: it answers
    // `wantBytes` at once.
    virtual uint32_t awaitRoom(uint32_t wantBytes, int64_t timeLimitNs, const ExchangeStops* stops)
    {
        (void)timeLimitNs;
        (void)stops;
        return wantBytes;
    }
    virtual bool isConnected() const = 0;
    virtual ~CardEngine() = default;
};

// The host a socket engine connects to, from a card address prefix: the text before the first
// "/", then up to and including the first "]" when there is one, else without its last ":port".
std::string GetHostFromAddress(const std::string& address);

// What the data-port connects of one set-up wait by, on the calling thread (the stream manager's
// caller): one deadline for the banners of every card it connects, so that the set-up pays a
// silent card's banner wait once, and the caller's time when that ends sooner (ExchangeDeadline:
// the wait then ends as zure::DeadlineSpent); and the session's stops, which the connect and the
// banner wait give way to as a module exchange does (ExchangeGrace.h: zure::Abandoned).
struct ConnectWait {
    std::chrono::steady_clock::time_point until;
    bool callerTime = false;
    const ExchangeStops* stops = nullptr;
    // The banner wait from now, cut to the caller's time left; throws zure::DeadlineSpent once
    // none is left.
    static ConnectWait From(std::chrono::milliseconds bannerWait, const ExchangeStops* stops);
};

// A TCP connection to the card's data port. The card greets every connection with
// "2200 stream" and a line feed; anything else fails the connection.
class CardSocketEngine : public CardEngine {
public:
    static constexpr std::chrono::milliseconds kBannerWait{10000};
    static constexpr std::chrono::milliseconds kReadWait{250};
    static constexpr std::chrono::milliseconds kDefaultWriteWait{1000};
    // How long a write that has begun may take to finish before the connection counts as lost.
    static constexpr std::chrono::milliseconds kFinishWait{2000};
    // The send buffer asked for: room for several of the largest output packets (the system may
    // grant less; a packet is only started when the buffer has room for all of it).
    static constexpr int kSendBufferBytes = 1 << 20;
    // The receive buffer asked for where the system grants all of it (net.core.rmem_max): room for
    // the card to stream on while the I/O thread cuts and hands on the packets of its last receive.
    static constexpr int kReceiveBufferBytes = 4 << 20;
    // The longest single wait for send room before the connection's state is looked at again.
    static constexpr std::chrono::milliseconds kRoomWait{1};

    // Connects at once; the connect's failure leaves the constructor. `bannerWait` and
    // `finishWait` shorten the banner wait and kFinishWait for tests.
    CardSocketEngine(std::string host, uint32_t port, std::chrono::milliseconds bannerWait = kBannerWait,
                     std::chrono::milliseconds finishWait = kFinishWait);
    // Opens the connection within `wait` and leaves its banner to awaitBanner: a set-up opens
    // every card's connection first and then waits for their banners together.
    CardSocketEngine(std::string host, uint32_t port, const ConnectWait& wait);
    ~CardSocketEngine() override;
    CardSocketEngine(const CardSocketEngine&) = delete;
    CardSocketEngine& operator=(const CardSocketEngine&) = delete;

    void validate() override;
    void connect() override;
    void disconnect() override;
    void reconnect() override;
    // reconnect's two halves, for a set-up that reconnects several cards within one ConnectWait:
    // the new connection to the saved peer, then the check of its banner. A failure closes it.
    void reopen(const ConnectWait& wait);
    // The card's data port number as the card answers it now: a module that restarted may serve
    // its stream on another port, which the next reconnect then reaches (the host stays).
    void setPort(uint32_t port);
    void awaitBanner(const ConnectWait& wait);
    void cancel() override;
    // Ends a read waiting for data at once (it returns 0), or the next read's wait if none waits:
    // a measurement start that opens the cards' connections again parks their I/O threads first,
    // and should not wait out kReadWait for each.
    void wakeRead();
    uint32_t read(uint32_t* buffer, uint32_t capacityWords) override;
    // A receive of several pool buffers at once: a card's packets are larger than one buffer, and
    // a receive per buffer would cost a system call per few kilobytes of the stream.
    static constexpr std::size_t kBuffersPerRead = 16;
    std::size_t buffersPerRead() const override { return kBuffersPerRead; }
    std::size_t readBuffers(uint32_t* const* buffers, std::size_t count, uint32_t capacityWords,
                            uint32_t* words) override;
    // Whole or nothing, so that the card never sees part of a packet: the write starts only when
    // the send buffer has room for all `lengthBytes` within the limit (else 0, nothing sent), and
    // a started write is finished; one that cannot finish within kFinishWait loses the
    // connection (0x80044001 "connection lost"). A length the send buffer can never hold is
    // refused with 0x80044001 "packet larger than the send buffer". A stop that the wait for room
    // gives way to leaves nothing sent; one met while a begun packet is finished loses the
    // connection (the card would take the next packet's words as that one's rest), which the
    // next write's bring-up opens again.
    uint32_t write(const void* bytes, uint32_t lengthBytes, int64_t timeLimitNs, const ExchangeStops* stops) override;
    // The room write waits for, measured against the send buffer (at most `wantBytes`).
    uint32_t awaitRoom(uint32_t wantBytes, int64_t timeLimitNs, const ExchangeStops* stops) override;
    bool isConnected() const override;

    const std::string& host() const { return hostText; }
    uint32_t port() const { return portNumber; }

private:
    // The peer of the last successful connection, kept for reconnect.
    struct PeerAddress {
        int family = 0;
        int socketType = 0;
        int protocol = 0;
        sockaddr_storage address{};
        socklen_t length = 0;
    };

    void closeLocked();
    // 0x80044001 "unable to connect to device at <host>:<port>: <the system's reason>".
    [[noreturn]] void throwUnconnected(int error) const;
    void openLocked(const ConnectWait& wait);
    void connectPeerLocked(const sockaddr* address, socklen_t length, const ConnectWait& wait);
    void finishConnectLocked();
    void validateLocked(const ConnectWait& wait);
    ConnectWait ownWait() const;
    void disconnectQuietly();
    // Bytes received into `parts` (MSG_DONTWAIT, then a poll of kReadWait and once more): 0 when
    // nothing came in time or the wait was woken; a lost connection disconnects and throws.
    std::size_t receive(iovec* parts, std::size_t count);

    // Bytes the send buffer holds beyond what has not been sent and acknowledged yet.
    int64_t sendRoom() const;

    int socketHandle = -1;
    // Raised by wakeRead, so that a read waiting for data ends at once (fd -1 when it could not
    // be made: the read then ends within kReadWait by itself). Closed with the engine, also when
    // a constructor's connect fails.
    struct WakeEvent {
        WakeEvent();
        ~WakeEvent();
        WakeEvent(const WakeEvent&) = delete;
        WakeEvent& operator=(const WakeEvent&) = delete;
        int fd;
    } wakeHandle;
    int sendBufferBytes = 0;  // granted at connect
    PeerAddress peer;
    std::string hostText;
    uint32_t portNumber;
    std::atomic<bool> connected{false};
    std::mutex lock;
    std::chrono::milliseconds bannerWait;
    std::chrono::milliseconds finishWait;
    // A receive may end inside a word; its 1 to 3 extra bytes start the next read.
    uint8_t carry[4] = {};
    uint32_t carryBytes = 0;
};

// The card's PCIe link through its character device. Reads wait without limit until data,
// cancel or a lost device; writes wait at most their time limit.
class CardPCIeEngine : public CardEngine {
public:
    // Opens the device at once: 0x80044001 "unable to connect to device" when it does not open.
    explicit CardPCIeEngine(std::string devicePath);
    ~CardPCIeEngine() override;
    CardPCIeEngine(const CardPCIeEngine&) = delete;
    CardPCIeEngine& operator=(const CardPCIeEngine&) = delete;

    void validate() override;
    void connect() override;
    void disconnect() override;
    void reconnect() override;
    void cancel() override;
    uint32_t read(uint32_t* buffer, uint32_t capacityWords) override;
    // The device's own write wait; the stops are not looked at.
    uint32_t write(const void* bytes, uint32_t lengthBytes, int64_t timeLimitNs, const ExchangeStops* stops) override;
    bool isConnected() const override;

    const std::string& path() const { return devicePath; }

private:
    void openLocked();

    std::string devicePath;
    std::atomic<bool> connected{false};
    std::mutex lock;
    std::unique_ptr<platform::DeviceFile> device;
    uint8_t carry[4] = {};
    uint32_t carryBytes = 0;
};
