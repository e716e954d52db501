#include "transport/LnpSocket.h"

#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/NetAddress.h"
#include "platform/Socket.h"
#include "transport/ExchangeGrace.h"

static_assert(platform::kSocketConnectionLost == kLnpConnectionLost);
static_assert(platform::kSocketWouldBlock == kLnpWouldBlock);
static_assert(platform::kSocketUnknownError == kLnpUnknownNetworkError);
static_assert(platform::kSocketNotConnected == kLnpNotConnected);
static_assert(platform::kSocketTimedOut == kLnpPlatformTimeout);
static_assert(platform::kSocketRefused == kLnpRefused);
static_assert(platform::kSocketBadAddress == kLnpBadBuffer);
static_assert(platform::kSocketAccessDenied == kLnpAccessDenied);

namespace {

using Clock = std::chrono::steady_clock;

// A caller's timeout pair turned into a steady-clock deadline. Waits take steps of at most
// kLnpWaitStepMs; after each step the pair is rewritten with the time still left. A wait of a
// session with stops also ends once its run is to give way to one (ExchangeGrace.h), as if its
// limit had run out: the caller then finds that the stop wants it to give way.
class WaitClock {
public:
    WaitClock(LnpTimeout* pair, const ExchangeStops* stops) : pair_(pair), stops_(stops) {
        if (pair_) {
            auto total = std::chrono::seconds(pair_->seconds) + std::chrono::nanoseconds(pair_->nanoseconds);
            deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(total);
        }
    }

    // The next step's limit, and in `wake` the descriptor to watch beside the sockets (-1: none).
    int stepMs(int& wake) const {
        const exchangegrace::WaitStep step = exchangegrace::waitStep(stops_, limitMs());
        wake = step.wakeDescriptor;
        return step.limitMs;
    }

    // True once the limit has run out or the wait is to give way; also counts the caller's pair down.
    bool expired() {
        if (exchangegrace::givesWay(stops_))
            return true;
        if (!pair_)
            return false;
        auto left = deadline_ - Clock::now();
        if (left <= Clock::duration::zero()) {
            pair_->seconds = 0;
            pair_->nanoseconds = 0;
            return true;
        }
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        pair_->seconds = static_cast<int32_t>(ns / 1000000000);
        pair_->nanoseconds = static_cast<int32_t>(ns % 1000000000);
        return false;
    }

private:
    int limitMs() const {
        if (!pair_)
            return kLnpWaitStepMs;
        auto left = deadline_ - Clock::now();
        if (left <= Clock::duration::zero())
            return 0;
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::min<int64_t>(ms, kLnpWaitStepMs));
    }

    LnpTimeout* pair_;
    const ExchangeStops* stops_;
    Clock::time_point deadline_{};
};

// A send failure that ends the flushing of a connection (not a sign of work under way).
bool sendFailed(int32_t status) {
    return status < 0 && status != kLnpFlushing && status != kLnpPartlySent && status != kLnpWouldBlock;
}

void closeConnectionSocket(LnpConnection* connection) { platform::closeSocket(connection->socket); }

// One poll of a batch within the caller's limit: the count of entries with events, 0 when none has
// one yet and time is left, a poll failure as it is, or kLnpTimeout once the limit has run out.
// entries has room for one more than taken: the stop's wake descriptor, watched there when the
// clock names one, is never counted among the ready.
int32_t pollOnce(pollfd* entries, int32_t taken, WaitClock& clock) {
    int wake = -1;
    const int stepMs = clock.stepMs(wake);
    int32_t watched = taken;
    if (wake >= 0)
        entries[watched++] = pollfd{wake, POLLIN, 0};
    int32_t ready = platform::pollSockets(entries, static_cast<size_t>(watched), stepMs);
    if (ready < 0 && ready != kLnpWouldBlock)
        return ready;
    if (ready > 0 && wake >= 0 && entries[taken].revents != 0)
        --ready;
    if (ready <= 0)
        return clock.expired() ? kLnpTimeout : 0;
    return ready;
}

// Polls a batch of `taken` entries until each has answered once. `answered(i)` takes entry i as it
// answers (its fd is -1 by then, its revents as the poll left them) and may end the wait with a
// nonzero code. Returns 0 once all have answered, `answered`'s code or a poll failure as it is, or
// kLnpTimeout when the caller's limit runs out first (the entries still waiting keep their fd).
template <class Answered>
int32_t pollUntilAnswered(pollfd* entries, int32_t taken, WaitClock& clock, Answered&& answered) {
    int32_t waiting = taken;
    while (waiting > 0) {
        int32_t ready = pollOnce(entries, taken, clock);
        if (ready < 0)
            return ready;
        if (ready == 0)
            continue;
        for (int32_t i = 0; i < taken; ++i) {
            if (entries[i].fd < 0 || entries[i].revents == 0)
                continue;
            entries[i].fd = -1;
            --waiting;
            if (int32_t code = answered(i); code != 0)
                return code;
        }
    }
    return 0;
}

} // namespace

int32_t lnpMapSocketError(int error) { return platform::mapSocketError(error); }

int32_t lnpConnectStart(LnpConnection* connection) {
    if (!connection)
        return kLnpNoSession;
    if (connection->port <= 0 || connection->port > 0xFFFF)
        return kLnpBadAddress;
    uint32_t address = 0;
    if (platform::lookupIPv4(connection->host, &address) != platform::Ipv4Lookup::Found)
        return kLnpBadAddress;
    closeConnectionSocket(connection);
    int32_t result = kLnpUnknownNetworkError;
    connection->socket = platform::openTcpSocket(&result);
    if (connection->socket == platform::kInvalidSocket)
        return result;
    result = platform::setTcpNoDelay(connection->socket, true);
    if (result == 0)
        result = platform::bindIPv4(connection->socket, htonl(INADDR_ANY), 0);
    if (result == 0)
        result = platform::setNonBlocking(connection->socket, true);
    if (result == 0)
        result = platform::connectIPv4(connection->socket, address, htons(static_cast<uint16_t>(connection->port)));
    if (result != 0 && result != kLnpWouldBlock)
        closeConnectionSocket(connection);
    return result;
}

int32_t lnpConnectAll(LnpList* connections, LnpTimeout* timeout, const ExchangeStops* stops) {
    if (!connections)
        return kLnpNoSession;
    LnpLink* head = &connections->head;
    for (LnpLink* link = head->next; link != head; link = link->next) {
        LnpConnection* connection = lnpConnectionFromLink(link);
        connection->status = lnpConnectStart(connection);
    }
    WaitClock clock(timeout, stops);
    int32_t connected = 0;
    pollfd entries[kLnpWaitBatch + 1];
    LnpConnection* batch[kLnpWaitBatch];
    for (;;) {
        int32_t taken = 0;
        for (LnpLink* link = head->next; link != head && taken < kLnpWaitBatch; link = link->next) {
            LnpConnection* connection = lnpConnectionFromLink(link);
            if (connection->status != kLnpWouldBlock)
                continue;
            connection->status = 0;
            entries[taken] = pollfd{connection->socket, POLLOUT, 0};
            batch[taken++] = connection;
        }
        if (taken == 0)
            return connected;
        int32_t end = pollUntilAnswered(entries, taken, clock, [&](int32_t i) {
            int32_t code = platform::pendingSocketError(batch[i]->socket);
            if (code == 0 && (entries[i].revents & (POLLERR | POLLHUP | POLLNVAL)))
                code = kLnpConnectionLost;
            batch[i]->status = code;
            if (code == 0)
                ++connected;
            else
                closeConnectionSocket(batch[i]);
            return 0;
        });
        if (end == kLnpTimeout) {
            // The limit ran out: every connect still under way has failed.
            for (int32_t i = 0; i < taken; ++i) {
                if (entries[i].fd < 0)
                    continue;
                batch[i]->status = kLnpPlatformTimeout;
                closeConnectionSocket(batch[i]);
            }
            for (LnpLink* link = head->next; link != head; link = link->next) {
                LnpConnection* connection = lnpConnectionFromLink(link);
                if (connection->status == kLnpWouldBlock) {
                    connection->status = kLnpPlatformTimeout;
                    closeConnectionSocket(connection);
                }
            }
            return connected;
        }
        if (end != 0)
            return end;
    }
}

int32_t lnpRecv(LnpConnection* connection, uint8_t* buffer, int32_t length, LnpTimeout* timeout,
                const ExchangeStops* stops) {
    if (!connection)
        return kLnpNoSession;
    if (length < 1)
        return 0;
    if (!buffer)
        return kLnpBadBuffer;
    WaitClock clock(timeout, stops);
    int32_t received = 0;
    bool first = true;
    for (;;) {
        if (!first) {
            pollfd entries[2] = {pollfd{connection->socket, POLLIN, 0}, pollfd{}};
            int32_t ready = pollOnce(entries, 1, clock);
            if (ready == kLnpTimeout)
                return received;
            if (ready < 0)
                return ready;
            if (ready == 0)
                continue;
        }
        first = false;
        int32_t got = platform::recvSome(connection->socket, buffer + received,
                                         static_cast<size_t>(length - received));
        if (got == kLnpWouldBlock)
            got = 0;
        else if (got < 0)
            return got;
        received += got;
        if (received == length || clock.expired())
            return received;
    }
}

LnpConnection* lnpWaitReadable(LnpList* connections, LnpTimeout* timeout, const ExchangeStops* stops) {
    if (!connections)
        return nullptr;
    LnpLink* head = &connections->head;
    WaitClock clock(timeout, stops);
    pollfd entries[kLnpWaitBatch + 1];
    LnpConnection* batch[kLnpWaitBatch];
    for (;;) {
        int32_t taken = 0;
        for (LnpLink* link = head->next; link != head; link = link->next) {
            LnpConnection* connection = lnpConnectionFromLink(link);
            if (connection->recvBuffered > 0)
                return connection;
            if (taken == kLnpWaitBatch) {
                // This connection becomes the last, the one after it the first of the next walk.
                lnpLinkUnlink(head);
                lnpLinkInsertAfter(link, head);
                break;
            }
            entries[taken] = pollfd{connection->socket, POLLIN, 0};
            batch[taken++] = connection;
        }
        if (taken == 0)
            return nullptr;
        int32_t ready = pollOnce(entries, taken, clock);
        if (ready < 0) // a failed poll, or the limit ran out
            return nullptr;
        if (ready == 0)
            continue;
        LnpConnection* chosen = nullptr;
        for (int32_t i = 0; i < taken && !chosen; ++i)
            if (entries[i].revents != 0)
                chosen = batch[i];
        if (!chosen)
            continue;
        // A connection that keeps delivering stays in front for up to nine further choices after
        // each move to the tail, then yields to the others.
        --chosen->fairness;
        lnpLinkUnlink(&chosen->link);
        if (chosen->fairness > 0) {
            lnpLinkInsertAfter(head, &chosen->link);
        } else {
            chosen->fairness = 10;
            lnpLinkInsertAfter(head->prev, &chosen->link);
        }
        return chosen;
    }
}

int32_t lnpSendAll(LnpConnection* connection, const uint8_t* bytes, int32_t length) {
    if (!connection)
        return kLnpNoSession;
    int32_t sent = 0;
    while (sent < length) {
        int32_t result = platform::sendSome(connection->socket, bytes + sent, static_cast<size_t>(length - sent));
        if (result == kLnpWouldBlock)
            return sent; // the flush waits for the socket to take more
        if (result <= 0) {
            connection->status = result < 0 ? result : kLnpUnknownNetworkError;
            return connection->status == kLnpConnectionLost ? kLnpConnectionLost : sent;
        }
        sent += result;
    }
    return sent;
}

int32_t lnpFlushConnection(LnpConnection* connection) {
    if (!connection)
        return kLnpNoSession;
    if (connection->sendPending <= 0) {
        connection->sendPending = 0;
        connection->status = 0;
        return 0;
    }
    connection->status = kLnpFlushing;
    int32_t sent = lnpSendAll(connection, connection->sendBuffer, connection->sendPending);
    if (sent < 0) {
        connection->status = sent;
        return sent;
    }
    if (sent == connection->sendPending) {
        connection->sendPending = 0;
        connection->status = 0;
        return 0;
    }
    int32_t rest = connection->sendPending - sent;
    std::memmove(connection->sendBuffer, connection->sendBuffer + sent, static_cast<size_t>(rest));
    connection->sendPending = rest;
    if (sendFailed(connection->status))
        return connection->status;
    connection->status = kLnpPartlySent;
    return kLnpPartlySent;
}

int32_t lnpFlushAll(LnpList* connections, LnpTimeout* timeout, const ExchangeStops* stops) {
    if (!connections)
        return kLnpNoSession;
    LnpLink* head = &connections->head;
    WaitClock clock(timeout, stops);
    int32_t result = 0;
    pollfd entries[kLnpWaitBatch + 1];
    LnpConnection* batch[kLnpWaitBatch];
    for (;;) {
        int32_t taken = 0;
        for (LnpLink* link = head->next; link != head; link = link->next) {
            LnpConnection* connection = lnpConnectionFromLink(link);
            if (connection->sendPending <= 0)
                continue;
            if (connection->socket == platform::kInvalidSocket)
                connection->status = kLnpNotConnected;
            if (sendFailed(connection->status)) {
                result = kLnpCheckNodes; // its failure stays in its status; never retried here
                continue;
            }
            if (taken == kLnpWaitBatch) {
                // This connection comes first in the next walk.
                lnpLinkUnlink(head);
                lnpLinkInsertAfter(link->prev, head);
                break;
            }
            connection->status = kLnpFlushing;
            entries[taken] = pollfd{connection->socket, POLLOUT, 0};
            batch[taken++] = connection;
        }
        if (taken == 0)
            return result;
        int32_t end = pollUntilAnswered(entries, taken, clock, [&](int32_t i) {
            int32_t flushed = lnpFlushConnection(batch[i]);
            if (flushed == kLnpConnectionLost)
                return flushed;
            if (flushed != 0)
                result = kLnpCheckNodes;
            return 0;
        });
        if (end != 0)
            return end;
    }
}
