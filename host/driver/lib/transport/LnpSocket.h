#pragma once

// Socket layer of the LNP client: connects all connections of a session at once, receives with a
// time limit, waits until any connection has data, sends and flushes. Every platform failure is
// mapped to the client's kLnp... codes. Waits poll in steps of at most 250 ms against a
// steady-clock deadline taken from the caller's timeout pair, which is counted down in place; a
// call given no pair waits without limit. A call given the session's stops (null: none) also ends
// its wait as its limit running out does once the calling thread is to give way to a stop of
// another thread (transport/ExchangeGrace.h), whose wake descriptor the wait watches.

#include <cstdint>

#include "transport/LnpClient.h"

inline constexpr int kLnpWaitStepMs = 250;
// Connections served by one wait; larger sessions are served in batches, rotating the list.
inline constexpr int32_t kLnpWaitBatch = 63;

int32_t lnpMapSocketError(int error);

// 0 when connected at once, kLnpWouldBlock while the connect is under way (socket kept open),
// else the code with the socket closed.
int32_t lnpConnectStart(LnpConnection* connection);
// Starts every connection of the list and waits, within the time limit, until each has connected
// or failed; each outcome stays in the connection's status (kLnpPlatformTimeout for a connect
// still under way when the limit ran out). Returns the number that completed during the wait.
int32_t lnpConnectAll(LnpList* connections, LnpTimeout* timeout, const ExchangeStops* stops = nullptr);
// Bytes received into buffer[0..length) by this call: the first receive is immediate, later ones
// wait for data; returns early with the bytes so far when the time limit runs out.
int32_t lnpRecv(LnpConnection* connection, uint8_t* buffer, int32_t length, LnpTimeout* timeout,
                const ExchangeStops* stops = nullptr);
// The connection with data to read (buffered bytes first), or none when the limit ran out or the
// wait failed.
LnpConnection* lnpWaitReadable(LnpList* connections, LnpTimeout* timeout, const ExchangeStops* stops = nullptr);
// Sends what the socket takes now: the byte count (possibly partial when the socket would block),
// or kLnpConnectionLost. Other failures are stored in the connection's status and the bytes sent
// so far are returned.
int32_t lnpSendAll(LnpConnection* connection, const uint8_t* bytes, int32_t length);
// 0 when the send buffer emptied; kLnpPartlySent with the rest moved to the buffer's start; or the
// failure code (also left in the status).
int32_t lnpFlushConnection(LnpConnection* connection);
// Flushes every connection with pending output within the time limit: 0, kLnpConnectionLost,
// kLnpTimeout, kLnpCheckNodes (a connection failed or still holds output; see its status), or the
// wait's failure code. A connection whose send failed is not retried.
int32_t lnpFlushAll(LnpList* connections, LnpTimeout* timeout, const ExchangeStops* stops = nullptr);
