#pragma once

#include <cstdint>
#include <exception>
#include <set>
#include <string>

namespace zure {

// A failed transfer. codes holds libcurl result codes, HTTP statuses of 400 and above, or the
// index of an address group, depending on the failure; the text is the message followed by the
// codes in ascending order, e.g. "error during transfer (28, 404)".
class BadTransfer : public std::exception {
public:
    using Codes = std::set<int32_t>;

    explicit BadTransfer(const std::string& message);
    BadTransfer(const std::string& message, int32_t code);
    BadTransfer(const std::string& message, const Codes& codes);

    const char* what() const noexcept override { return text.c_str(); }

    Codes codes;
    std::string text;
    // Why the system could not reach a module it names (an errno: ECONNREFUSED, EMFILE), 0: no
    // such reason is known.
    int systemError = 0;
};

// Every transfer finished, but at least one answered with a status below 400 other than 200;
// codes holds those statuses.
class CheckTransfer : public BadTransfer {
public:
    using BadTransfer::BadTransfer;
};

// The transfers gave way to a stop of the session on another thread (ExchangeStops): those in
// flight were abandoned, none was left to start. Code 42, as libcurl's aborted transfer.
class Abandoned : public BadTransfer {
public:
    explicit Abandoned(bool byClose) : BadTransfer("error during transfer", kAbortedCode), closing(byClose) {}
    static constexpr int32_t kAbortedCode = 42;
    // The stop was a Close: the call's session is going.
    bool closing;
};

// The caller's time (ExchangeDeadline) ran out before or during the transfers. Code 28, as
// libcurl's timed-out transfer.
class DeadlineSpent : public BadTransfer {
public:
    DeadlineSpent() : BadTransfer("error during transfer", kTimedOutCode) {}
    static constexpr int32_t kTimedOutCode = 28;
};

// A module's reply passed what any reply may be (Client::kMaxZureBody, Decoder::maxDecodedBytes,
// libcurl's longest header line): the transfer was cut as the reply arrived. The text names the
// module and what passed its bound, e.g. "The reply of 192.0.2.10:80 was refused: a body longer
// than 16777216 bytes".
class OversizedReply : public BadTransfer {
public:
    using BadTransfer::BadTransfer;
};

// The call was given nothing to transfer.
class EmptyTransfer : public BadTransfer {
public:
    using BadTransfer::BadTransfer;
};

} // namespace zure
