#pragma once

// The reply of an operation that returns what every module of its group answered for one key:
// one JSON object, a member per module keyed by the module's card number in decimal, members in
// group order, written on one line ("101": ..., "102": ...). A later module with the same card
// number replaces the earlier member's value.
//
// Calibration, self-test and configuration operations that answer this way are rows of one kind:
//
//   constexpr CardKeyedOperation log{"ImpDigitizerCalibrationSelf::get_Log", "Log", "log",
//                                    ReplyRoute::GroupRead, CardKeyedKind::Text};
//   int32_t ImpDigitizerCalibrationSelf::get_Log(std::string& text)
//   {
//       return ReadCardKeyedProperty(*root, group, log, text);
//   }

#include <cstdint>
#include <string>
#include <string_view>

#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"

// How the modules' values are read.
enum class ReplyRoute {
    GroupRead, // one group read of the key
    PerModule, // the key of each module address, one request after the other
};

// What an operation row does with its key.
enum class CardKeyedKind {
    Command, // a write of an undefined value to every module of the group
    Text,    // each module's string becomes a JSON string member
    Json,    // each module's string is parsed; its object or array becomes the member
};

// The values are the modules' own: an operation may pass values it read itself.
//
// Each value must be a string, else 0x80044050 "Virtual instrument not consistent across slots."
// A text that is not valid UTF-8 keeps its member, each bad sequence replaced by U+FFFD, so the
// reply has a member for every module. A JSON value's text that is not an object or array fails
// with 0x80044000 carrying the parser's error text. Value i belongs to address i.
std::string CardKeyedReply(ImpHalqInherent& root, const TextList& addresses, const ValueList& values,
                           CardKeyedKind kind);
// The same over the addresses of `group`.
std::string CardKeyedReply(ImpHalqInherent& root, int32_t group, const ValueList& values, CardKeyedKind kind);
// Reads `key` of `group` by `route` and builds the reply; transfer failures pass on.
std::string ReadCardKeyedReply(ImpHalqInherent& root, int32_t group, const std::string& key, ReplyRoute route,
                               CardKeyedKind kind);

// One operation that answers a card-keyed reply, or one command to every module.
struct CardKeyedOperation {
    std::string_view trace;
    // Named by the not-supported report: a method for commands, a property for the replies.
    std::string_view notSupportedName;
    std::string_view key;
    ReplyRoute route = ReplyRoute::GroupRead;
    CardKeyedKind kind = CardKeyedKind::Command;
};

// A command row in the method frame.
int32_t RunCardKeyedCommand(ImpHalqInherent& root, int32_t group, const CardKeyedOperation& operation);
// A reply row in the property frame; `text` changes only when the reply was built.
int32_t ReadCardKeyedProperty(ImpHalqInherent& root, int32_t group, const CardKeyedOperation& operation,
                              std::string& text);

// A write that carries one module's data: refused with 0x80044016 when the group holds more than
// one module, and nothing is written; else the text, unchanged, as a string to `key`. The text is
// never traced (it may be a password).
struct SingleModuleWrite {
    std::string_view trace;
    std::string_view notSupportedName;
    std::string_view key;
    Ladder ladder = Ladder::P;
};
int32_t RunSingleModuleWrite(ImpHalqInherent& root, int32_t group, const SingleModuleWrite& write,
                             const std::string& text);
