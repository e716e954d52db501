#pragma once

// What each card of a session is (its model and serial) as the session opened it, and the check a
// reset makes against what the cards answer now: a module restarted with another card in a slot,
// or without a card, would otherwise be laid out as the card it no longer is, and fail later in
// ways that never say so.

#include <map>
#include <optional>
#include <string>

class ClientManager;
class ErrorStore;

class CardIdentities {
public:
    // Reads the identity of every card the session has over HTTP or DDS (LNP cards have no such
    // members). A member the card does not have is recorded as missing; a card whose reads fail
    // otherwise is left out, so that no later check judges it.
    void record(ClientManager& clients);
    // Reads the identities again and compares them with what record kept: any card that differs
    // fails with 0x80044054 naming each such card, what it was and what it is now, and that the
    // session must be closed and opened again. A read that fails as a transfer of the link passes
    // on as it is.
    void check(ClientManager& clients, ErrorStore& errors) const;
    void clear() { opened.clear(); }

private:
    struct Identity {
        std::optional<std::string> model;   // nullopt: the card answers 404 for it
        std::optional<std::string> serial;
        bool operator==(const Identity&) const = default;
    };
    // card base address -> identity
    std::map<std::string, Identity> opened;
};
