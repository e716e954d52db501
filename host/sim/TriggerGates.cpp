/*
 * Turns a card's settings into start, arm and trigger gates, recognises written paths that are
 * software commands, and carries out the disable_all switches. The gates are returned by value, so
 * a setting written later shows only in the next readGates call. Both path functions strip the
 * card's type and its slash first, so a path outside that subtree gives None or false. Of the
 * functions here only applyDisableAll changes the card.
 */
#include "sim/TriggerGates.h"

#include <vector>

#include "sim/Card.h"

namespace halqsim {

namespace {

constexpr long long kOperatorAnd = 0;
constexpr long long kEventDriveModeOff = 1;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The source entries ("CH1/", ...) listed under dir.
std::vector<std::string> sourceEntries(const Card& card, const std::string& dir) {
    std::vector<std::string> entries;
    // The trailing slash tells directories from plain settings in the same listing. ALL/ is left
    // out because it stands for the other entries; counted as a source it would end up as "other"
    // in collectionGate and could close the gate.
    for (const std::string& child : card.children(dir))
        if (!child.empty() && child.back() == '/' && child != "ALL/") entries.push_back(child);
    return entries;
}

// The gate of one source collection: "<type>/<area>/sources/*/enabled" under "<area>/source_operator".
Gate collectionGate(const Card& card, const std::string& area) {
    const std::string base = card.type() + "/" + area + "/";
    bool any = false, immediate = false, software = false, other = false;
    for (const std::string& entry : sourceEntries(card, base + "sources/")) {
        zure::Object enabled;
        // A source whose "enabled" is missing or not a boolean counts as disabled.
        if (!card.value(base + "sources/" + entry + "enabled", enabled) || enabled.kind() != zure::Object::boolean ||
            !enabled.toBool())
            continue;
        any = true;
        const std::string name = entry.substr(0, entry.size() - 1);
        if (name == "Immediate") immediate = true;
        else if (name == "Software") software = true;
        else other = true;
    }
    if (!any) return Gate::Open;
    zure::Object op;
    // A missing or non-integer operator is treated as OR.
    const bool all = card.value(base + "source_operator", op) && op.kind() == zure::Object::integer &&
                     op.toInt64() == kOperatorAnd;
    // AND takes the strictest enabled source, OR the most lenient. With Immediate and Software
    // enabled, AND gives Software and OR gives Open; with Software and any third source, AND gives
    // Closed and OR gives Software.
    if (all) return other ? Gate::Closed : software ? Gate::Software : Gate::Open;
    return immediate ? Gate::Open : software ? Gate::Software : Gate::Closed;
}

}  // namespace

Gates readGates(const Card& card) {
    Gates gates;
    zure::Object source;
    if (card.value(card.type() + "/start/source", source) && source.kind() == zure::Object::string &&
        source.stringRef() == "Software")
        gates.start = Gate::Software;
    gates.arm = collectionGate(card, "arm");
    gates.trigger = collectionGate(card, "trigger");
    return gates;
}

SoftwareCommand softwareCommandOf(const Card& card, const std::string& path) {
    const std::string prefix = card.type() + "/";
    if (!startsWith(path, prefix)) return SoftwareCommand::None;
    const std::string rest = path.substr(prefix.size());
    if (rest == "start/send_soft_start") return SoftwareCommand::Start;
    if (rest == "arm/send_soft_arm") return SoftwareCommand::Arm;
    if (rest == "trigger/send_soft_trigger") return SoftwareCommand::Trigger;
    return SoftwareCommand::None;
}

bool applyDisableAll(Card& card, const std::string& path) {
    const std::string prefix = card.type() + "/";
    if (!startsWith(path, prefix)) return false;
    const std::string rest = path.substr(prefix.size());
    std::string dir, setting;
    zure::Object off;
    if (rest == "trigger/sources/disable_all" || rest == "arm/sources/disable_all" || rest == "alarms/disable_all") {
        // Cutting the command name off leaves the directory with its slash:
        // "arm/sources/disable_all" becomes "arm/sources/".
        dir = prefix + rest.substr(0, rest.size() - std::string("disable_all").size());
        setting = "enabled";
        off = zure::Object(false);
    } else if (rest == "events/disable_all") {
        dir = prefix + "events/";
        setting = "drive_mode";
        off = zure::Object(kEventDriveModeOff);
    } else {
        return false;
    }
    for (const std::string& entry : sourceEntries(card, dir)) {
        zure::Object held;
        // The look-up comes first because setValue can create a path the card does not have.
        if (card.value(dir + entry + setting, held)) card.setValue(dir + entry + setting, off);
    }
    return true;
}

}  // namespace halqsim
