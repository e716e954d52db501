/*
 * Answers reads and writes on a simulated card's path tree, a sorted map in which '/' marks
 * directories. get resolves an ALL path to the matching children, lists directories, and lays live
 * values such as the error queue over the stored ones. put snapshots the cacheable values, lets
 * putLocked check all targets before storing anything, calls the observer without the lock, then
 * compares with the snapshot to name the cached paths to drop. lock_ guards this state; helpers
 * such as listDirectory and putLocked expect the caller to hold it. A card reset copies seed_ back
 * over the map.
 */
#include "sim/Card.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>

#include <boost/thread/lock_guard.hpp>

namespace halqsim {

namespace {

const char kErrorCount[] = "common/error_queue/count";
const char kErrorEntry[] = "common/error_queue/next_entry";
const char kSelfTestInit[] = "common/self_test/init";
const char kSelfTestStatus[] = "common/self_test/status";
const char kStreamPort[] = "common/stream/port";
const char kDevicePath[] = "common/stream/pxifile";
const long long kSelfTestRunning = 2;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool isDirectory(const std::string& path) { return path.empty() || path.back() == '/'; }

int segmentCount(const std::string& path) {
    int count = 1;
    for (char c : path) count += c == '/';
    return count;
}

std::string upSteps(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "../";
    return out;
}

// `target` as an invalidation item, relative to the parent of the written `path`.
std::string relativeItem(const std::string& path, const std::string& target) {
    // common ends up just past the last '/' both share, so "ab/x" and "ac/x" share nothing. From
    // "a/b/x" to "a/c/y" it is 2: below is "b/x", two segments, which gives one "../" and the item
    // "../c/y".
    size_t common = 0;
    for (size_t i = 0; i < path.size() && i < target.size() && path[i] == target[i]; ++i)
        if (path[i] == '/') common = i + 1;
    const std::string below = path.substr(common);
    return upSteps(segmentCount(below) - 1) + target.substr(common);
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A write that selects the PXIe 100 MHz clock (source 3) of "<type>/reference_oscillator/".
bool asksForPxieClk100(const std::string& path, const zure::Object& value) {
    // Points into value, and stays null when the path is neither setting or the record has no
    // source, so the write is not taken as a clock request.
    const zure::Object* source = nullptr;
    if (endsWith(path, "/reference_oscillator/source")) {
        source = &value;
    } else if (endsWith(path, "/reference_oscillator/configure") && value.kind() == zure::Object::object) {
        auto member = value.members().find("source");
        if (member != value.members().end()) source = &member->second;
    }
    return source && source->kind() == zure::Object::integer && source->toInt64() == 3;
}

// Slot and instance of a "slot<S>_<I>" card name; 0 and 0 for any other name.
void slotAndInstance(const std::string& card, unsigned& slot, unsigned& instance) {
    slot = instance = 0;
    // Both results stay 0 until the whole name has parsed, so "slot3_x" gives 0 and 0, not 3 and
    // 0.
    if (!startsWith(card, "slot")) return;
    char* end = nullptr;
    unsigned long s = std::strtoul(card.c_str() + 4, &end, 10);
    if (*end != '_') return;
    unsigned long i = std::strtoul(end + 1, &end, 10);
    if (*end != '\0') return;
    // Kept to 8 bits each, as the stream id has one byte for either.
    slot = static_cast<unsigned>(s & 0xFF);
    instance = static_cast<unsigned>(i & 0xFF);
}

// "{stream_id:N}" becomes the integer N + slot * 65536 + instance * 256 in 32 bits, sign-extended
// as the stream ids travel; N holds the stream's own bits (0x80000001 for the first DIO channel).
bool substituteStreamId(zure::Object& value, const std::string& card) {
    static const std::string kToken = "{stream_id:";
    // text refers into value, so value is assigned only once text is no longer needed.
    const std::string& text = value.stringRef();
    if (!startsWith(text, kToken) || text.back() != '}') return false;
    char* end = nullptr;
    unsigned long long own = std::strtoull(text.c_str() + kToken.size(), &end, 0);
    // The number must run up to the closing brace. Base 0 above lets it be written in decimal or
    // as 0x hexadecimal.
    if (end != text.c_str() + text.size() - 1) throw std::invalid_argument("bad stream id token '" + text + "'");
    unsigned slot, instance;
    slotAndInstance(card, slot, instance);
    // On card "slot3_0" the token's 0x80000001 gets 3 * 65536 added and becomes 0x80030001, which
    // the signed cast turns into -2147287039.
    std::uint32_t id = static_cast<std::uint32_t>(own) + slot * 65536u + instance * 256u;
    value = zure::Object(static_cast<long long>(static_cast<std::int32_t>(id)));
    return true;
}

void substituteCard(zure::Object& value, const std::string& card) {
    if (value.kind() != zure::Object::string) return;
    // The stream id token comes first because it has to fill the whole text and turns the value
    // into an integer, while "{card}" may stand anywhere in a text.
    if (substituteStreamId(value, card)) return;
    std::string text = value.stringRef();
    static const std::string kToken = "{card}";
    bool changed = false;
    for (std::size_t at; (at = text.find(kToken)) != std::string::npos; changed = true) text.replace(at, kToken.size(), card);
    if (changed) value = zure::Object(text);
}

// "a/b/c" -> "a/b", "a" -> "" (the card's root): the directory an invalidation item names.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "a/b/configure" -> "a/b/"
std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

CardAnswer refusal(int status, std::string text) {
    CardAnswer answer;
    answer.status = status;
    answer.body = CardAnswer::Body::Text;
    answer.text = std::move(text);
    answer.noCache = true;
    return answer;
}

}  // namespace

Card::Card(std::string name, const CardModel& model)
    : name_(std::move(name)), type_(model.type()), fanouts_(model.fanouts()), paths_(model.paths()), calibration_(type_), storage_(type_) {
    // The substitution works on this card's copy of the model's paths and must come before seed_
    // is taken, or a reset would bring the tokens back.
    for (auto& [path, spec] : paths_)
        if (spec.role == PathRole::Value) substituteCard(spec.value, name_);
    seed_ = paths_;
}

// True when out was filled from live state; on false the caller uses the stored value. Reading
// here does not change the error queue: get removes the entry it has answered.
bool Card::liveValue(const std::string& path, zure::Object& out) const {
    if (path == kErrorCount) {
        out = zure::Object(static_cast<long long>(errors_.size()));
    } else if (path == kErrorEntry) {
        out = zure::Object();
        out["error_code"] = zure::Object(errors_.empty() ? 0LL : errors_.front().code);
        zure::Object& args = out["args"];
        // An empty queue still answers code 0 with an empty args array.
        args.resize(0);
        if (!errors_.empty())
            for (std::size_t i = 0; i < errors_.front().args.size(); ++i) args[i] = zure::Object(errors_.front().args[i]);
    } else if (path == kSelfTestStatus && std::chrono::steady_clock::now() < selfTestEnds_) {
        out = zure::Object(kSelfTestRunning);
    } else if (!calibration_.liveValue(path, out) && !storage_.liveValue(path, paths_, out)) {
        return false;
    }
    return true;
}

std::string Card::checkRecord(const std::string& path, const PathSpec& spec, const zure::Object& value) const {
    if (value.kind() != zure::Object::object)
        return std::string("wrong kind: ") + path + " takes an object, not a " + value.kindName();
    if (value.members().empty()) return "the record " + path + " got no member";
    for (const auto& [member, memberValue] : value.members()) {
        bool named = false;
        for (const auto& known : spec.members) named = named || known == member;
        // A member must be listed in the record's spec and also exist as a value beside it:
        // "source" in "a/b/configure" stands for "a/b/source". putLocked relies on this when it
        // stores the members with at().
        auto sibling = paths_.find(parentOf(path) + member);
        if (!named || sibling == paths_.end() || sibling->second.role != PathRole::Value)
            return "the record " + path + " has no member '" + member + "'";
        if (sibling->second.value.kind() != memberValue.kind())
            return std::string("wrong kind: ") + path + " member " + member + " holds a " + sibling->second.value.kindName() +
                   ", not a " + memberValue.kindName();
    }
    return {};
}

// Returns the refusal text, empty when the value may be set. A setting whose model has no list is
// not limited.
std::string Card::checkSupported(const std::string& path, const zure::Object& value) const {
    // The settings a module takes from a fixed list, and where its model lists them.
    static const std::pair<const char*, const char*> kListed[] = {
        {"sample_rate", "/sampling/sample_rates"},
        {"range", "/sampling/ranges"},
    };
    const std::string leaf = path.substr(path.rfind('/') + 1);
    for (const auto& [setting, listPath] : kListed) {
        if (leaf != setting) continue;
        auto list = paths_.find(type_ + listPath);
        if (list == paths_.end() || list->second.value.kind() != zure::Object::array) return {};
        if (value.kind() != zure::Object::real && value.kind() != zure::Object::integer) return {};
        const double wanted = value.kind() == zure::Object::real ? value.toDouble() : static_cast<double>(value.toInt64());
        std::string supported;
        for (const zure::Object& item : list->second.value.elements()) {
            const double have = item.kind() == zure::Object::real ? item.toDouble() : static_cast<double>(item.toInt64());
            // The tolerance is relative, so a listed 50000 accepts values within 0.00005 of it,
            // which absorbs rounding; a listed 0 matches 0 alone.
            if (std::fabs(have - wanted) <= 1e-9 * std::fabs(have)) return {};
            std::ostringstream text;
            text << have;
            supported += (supported.empty() ? "" : ", ") + text.str();
        }
        std::ostringstream text;
        text << wanted;
        return setting + std::string(" ") + text.str() + " is not supported by this module (" + supported + ")";
    }
    return {};
}

void Card::checkSettable(const std::string& path) const {
    if (isDirectory(path)) throw std::invalid_argument("a value path cannot end in '/': '" + path + "'");
    // liveValue answers these two from errors_, so a stored value would not show.
    if (path == kErrorCount || path == kErrorEntry)
        throw std::invalid_argument("the error queue is filled through pushInstrumentError, not '" + path + "'");
}

bool Card::listDirectory(const std::string& dir, zure::Object& listing) const {
    listing.resize(0);
    std::size_t count = 0;
    std::string last;
    bool declared = false;
    for (auto it = paths_.lower_bound(dir); it != paths_.end() && startsWith(it->first, dir); ++it) {
        std::string rest = it->first.substr(dir.size());
        // A "." entry declares a directory, which lets one exist with no children; it is not
        // listed.
        if (rest == ".") {
            declared = true;
            continue;
        }
        std::size_t slash = rest.find('/');
        // A subdirectory keeps its '/': below "a/", "a/b/c" is listed as "b/" and "a/x" as "x".
        std::string child = slash == std::string::npos ? rest : rest.substr(0, slash + 1);
        // Every path under "x/" sorts together, so a repeated child is always the previous one.
        if (child == last) continue;
        last = child;
        listing[count++] = zure::Object(child);
    }
    for (const auto& fanout : fanouts_)
        if (fanout == dir && count > 0) listing[count++] = zure::Object("ALL/");
    return count > 0 || declared || dir.empty();
}

// With fan-out "ch/" holding "0/" and "1/", "ch/ALL/gain" gives rest "gain" and the targets
// "ch/0/gain" and "ch/1/gain". The result is empty for a path outside a fan-out, and also when no
// child has the rest.
std::vector<std::string> Card::fanoutTargets(const std::string& path, std::string& rest) const {
    std::vector<std::string> targets;
    for (const auto& fanout : fanouts_) {
        std::string all = fanout + "ALL/";
        if (!startsWith(path, all)) continue;
        rest = path.substr(all.size());
        zure::Object children;
        listDirectory(fanout, children);
        for (const auto& child : children.elements()) {
            const std::string& name = child.stringRef();
            // listDirectory adds "ALL/" itself, which must not be expanded again; entries without
            // '/' are plain values beside the children.
            if (name == "ALL/" || name.back() != '/') continue;
            std::string target = fanout + name + rest;
            // Directories have no entry of their own name in the map, so one counts as present
            // when a path starts with it.
            if (isDirectory(rest) ? paths_.lower_bound(target) != paths_.end() && startsWith(paths_.lower_bound(target)->first, target)
                                  : paths_.count(target) > 0)
                targets.push_back(target);
        }
        break;
    }
    return targets;
}

// The way back from fanoutTargets: "ch/0/gain" gives "ch/ALL/gain", whose cached answer may depend
// on the same value. Empty for a path outside the fan-outs or already under ALL.
std::string Card::fanoutAlias(const std::string& path) const {
    for (const auto& fanout : fanouts_) {
        if (!startsWith(path, fanout)) continue;
        const std::string below = path.substr(fanout.size());
        const std::size_t slash = below.find('/');
        if (slash == std::string::npos || below.compare(0, slash, "ALL") == 0) continue;
        return fanout + "ALL/" + below.substr(slash + 1);
    }
    return {};
}

bool Card::cacheable(const PathSpec& spec) { return spec.role == PathRole::Value && !spec.noCache; }

// Saves iterators beside copies of the values. Map iterators survive insertions but not the
// reset's assignment of paths_, so layout_ is kept to tell whether they may still be used.
Card::Held Card::heldLocked() const {
    Held held;
    held.paths = paths_.size();
    held.layout = layout_;
    for (auto entry = paths_.begin(); entry != paths_.end(); ++entry)
        if (cacheable(entry->second)) {
            held.entries.push_back(entry);
            held.values.push_back(entry->second.value);
        }
    return held;
}

Card::Held Card::takeHeldLocked() {
    // Reusing the snapshot the last PUT left avoids copying the cacheable values again; it is
    // current as long as heldCurrent_ has not been cleared.
    if (!heldCurrent_) return heldLocked();
    // Another PUT until this one has compared takes a snapshot of its own.
    heldCurrent_ = false;
    return std::move(held_);
}

// Brings before up to date while comparing, so that it can serve as the next PUT's snapshot. The
// items come out relative to the written path.
void Card::nameChangesLocked(const std::string& path, Held& before, std::vector<std::string>& items) {
    std::vector<std::string> changed;
    std::set<std::string> named;
    const auto name = [&](const std::string& target) {
        // The written path itself is left out, and named keeps a path from being listed twice.
        if (target != path && named.insert(target).second) changed.push_back(target);
    };
    // Between resets the paths only grow, and a reset takes them back to the seeded ones, so the
    // same count means the same paths, in the same order as before.
    const auto nameChanged = [&](const std::string& target) {
        name(target);
        if (const std::string alias = fanoutAlias(target); !alias.empty()) name(alias);
    };
    if (paths_.size() != before.paths) {
        name("");  // a directory's listing changed: the card's root stands for every entry
    } else if (before.layout == layout_) {
        // The same nodes: the cached entries alone are visited.
        for (std::size_t i = 0; i < before.entries.size(); ++i) {
            zure::Object& held = before.values[i];
            if (held == before.entries[i]->second.value) continue;
            held = before.entries[i]->second.value;
            nameChanged(before.entries[i]->first);
        }
    } else {
        // A reset has replaced the nodes, so the saved iterators are unusable; the values are
        // matched by position instead.
        std::size_t i = 0;
        for (const auto& [target, spec] : paths_) {
            // i advances for cacheable entries alone, the ones heldLocked saved, because the first
            // test skips the rest before i++ runs.
            if (!cacheable(spec) || before.values[i++] == spec.value) continue;
            nameChanged(target);
        }
    }
    // before is reusable only when its iterators still hold and the loop above refreshed its
    // values; otherwise a new snapshot is taken.
    held_ = paths_.size() == before.paths && before.layout == layout_ ? std::move(before) : heldLocked();
    heldCurrent_ = true;
    if (changed.size() > kMaxNamedChanges) {
        // Shrinks to the longest prefix shared by the changed paths: "a/b1/x" and "a/b2/x" leave
        // "a/b", and directoryOf cuts that back to the whole segment "a".
        std::string common = changed.front();
        for (const auto& target : changed) {
            std::size_t same = 0;
            while (same < common.size() && same < target.size() && common[same] == target[same]) ++same;
            common.resize(same);
        }
        // The directory that holds them all, without its '/': the item drops its whole subtree.
        changed.assign(1, directoryOf(common));
    }
    for (const auto& target : changed) {
        // The card's root seen from a path at its top is the written URL's own parent, ".".
        std::string item = relativeItem(path, target);
        items.push_back(item.empty() ? "." : item);
    }
}

CardAnswer Card::answerValue(const PathSpec& spec) const {
    CardAnswer answer;
    answer.noCache = spec.noCache;
    switch (spec.role) {
    case PathRole::Value:
        answer.body = CardAnswer::Body::Zure;
        answer.value = spec.value;
        break;
    case PathRole::Report:
        answer.body = CardAnswer::Body::Text;
        answer.text = spec.value.stringRef();
        answer.noCache = true;
        break;
    case PathRole::Command:
    case PathRole::Record:
        return refusal(405, "command paths are written, not read");
    case PathRole::Directory:
        return refusal(404, "no such path");
    }
    return answer;
}

CardAnswer Card::get(const std::string& path) {
    boost::lock_guard<boost::mutex> lock(lock_);
    // Once a stream port is set, these two paths are answered from the settings ahead of the map.
    if (streamPort_ && (path == kStreamPort || path == kDevicePath)) {
        CardAnswer answer;
        answer.noCache = true;
        answer.body = CardAnswer::Body::Zure;
        if (path == kStreamPort) answer.value = zure::Object(static_cast<long long>(*streamPort_));
        else if (devicePath_) answer.value = zure::Object(*devicePath_);
        else return refusal(404, "no such path");
        return answer;
    }
    std::string rest;
    std::vector<std::string> targets = fanoutTargets(path, rest);
    if (isDirectory(path)) {
        CardAnswer answer;
        answer.body = CardAnswer::Body::Zure;
        if (!listDirectory(targets.empty() ? path : targets.front(), answer.value)) return refusal(404, "no such directory");
        return answer;
    }
    if (targets.empty()) {
        auto it = paths_.find(path);
        if (it == paths_.end()) return refusal(404, "no such path");
        CardAnswer answer = answerValue(it->second);
        if (it->second.role != PathRole::Value || !liveValue(path, answer.value)) return answer;
        // The entry answered leaves the queue, unless the queue is sticky.
        if (path == kErrorEntry && !stickyErrors_ && !errors_.empty()) errors_.pop_front();
        return answer;
    }
    const PathSpec& first = paths_.at(targets.front());
    for (const auto& target : targets) {
        // One answer can stand for the ALL path only if the targets agree in value and role; if
        // they differ, an instrument error is queued and the answer carries a status without a
        // value.
        if (paths_.at(target).value == first.value && paths_.at(target).role == first.role) continue;
        errors_.push_back({kInconsistentError, {}});
        CardAnswer answer;
        answer.status = kInstrumentErrorStatus;
        answer.noCache = true;
        return answer;
    }
    return answerValue(first);
}

CardAnswer Card::put(const std::string& path, const zure::Object& value) {
    std::vector<std::string> written;
    CardAnswer answer;
    Held before;
    {
        // This scope ends before the observer runs, since an observer that calls back into the
        // card would block on the same mutex.
        boost::lock_guard<boost::mutex> lock(lock_);
        before = takeHeldLocked();
        answer = putLocked(path, value, written);
    }
    // written is empty after a refusal, so the observer sees accepted writes alone.
    if (observer_)
        for (const auto& target : written) observer_(target, value);
    // After the observer: what it changed in reaction (a "disable_all") is named too.
    boost::lock_guard<boost::mutex> lock(lock_);
    nameChangesLocked(path, before, answer.invalidate);
    return answer;
}

// Checks first and stores last: a refusal found at one target leaves the others unwritten. The
// shared paths are added one step deep, as the loop runs over the targets present at its start.
CardAnswer Card::putLocked(const std::string& path, const zure::Object& value, std::vector<std::string>& written) {
    if (streamPort_ && (path == kStreamPort || path == kDevicePath)) return refusal(405, "the data port settings are read, not written");
    if (isDirectory(path)) {
        zure::Object listing;
        return listDirectory(path, listing) ? refusal(405, "directories are read, not written") : refusal(404, "no such directory");
    }
    std::string rest;
    std::vector<std::string> targets = fanoutTargets(path, rest);
    if (targets.empty()) {
        if (paths_.count(path) == 0) return refusal(404, "no such path");
        targets.push_back(path);
    }
    // A shared setting (one clock behind several channels) takes the value on every path of it.
    for (size_t i = 0, written = targets.size(); i < written; ++i)
        for (const auto& other : paths_.at(targets[i]).sharedWith)
            if (std::find(targets.begin(), targets.end(), other) == targets.end()) targets.push_back(other);
    // The driver sends an empty list as the undefined value: an array path takes it as [].
    if (value.kind() == zure::Object::undefined && paths_.at(targets.front()).role == PathRole::Value &&
        paths_.at(targets.front()).value.kind() == zure::Object::array) {
        // The second call cannot recurse again, since its value is an array.
        zure::Object empty;
        empty.resize(0);
        return putLocked(path, empty, written);
    }
    for (const auto& target : targets) {
        const PathSpec& spec = paths_.at(target);
        if (spec.role == PathRole::Report) return refusal(405, "reports are read, not written");
        if (spec.role == PathRole::Directory) return refusal(404, "no such path");
        if (spec.readOnly) return refusal(405, target + " is read, not written");
        // The kinds must be the same: an integer is refused where the path holds a real.
        if (spec.role == PathRole::Value && spec.value.kind() != value.kind())
            return refusal(400, std::string("wrong kind: ") + target + " holds a " + spec.value.kindName() + ", not a " +
                                    value.kindName());
        if (spec.role == PathRole::Record) {
            std::string refused = checkRecord(target, spec, value);
            if (!refused.empty()) return refusal(400, refused);
        }
        std::string unsupported;
        if (spec.role == PathRole::Value) unsupported = checkSupported(target, value);
        if (spec.role == PathRole::Record)
            for (const auto& [member, memberValue] : value.members())
                if (unsupported.empty()) unsupported = checkSupported(parentOf(target) + member, memberValue);
        if (!unsupported.empty()) return refusal(400, unsupported);
    }
    // These refusals differ from those above: the request is well formed, so the card queues an
    // instrument error and answers the instrument status without a text.
    std::string refusedWrite = calibration_.refusal(path, value);
    if (refusedWrite.empty()) refusedWrite = storage_.refusal(path, value, paths_);
    if (!refusedWrite.empty() || (withoutPxieClk100_ && asksForPxieClk100(path, value))) {
        if (!refusedWrite.empty()) errors_.push_back({kFactoryPasswordError, {refusedWrite}});
        else errors_.push_back({kMissingClockError, {"PUT " + path + ": no PXIeClk100 clock on this module"}});
        CardAnswer refused;
        refused.status = kInstrumentErrorStatus;
        refused.noCache = true;
        return refused;
    }
    CardAnswer answer;
    for (const auto& target : targets) {
        PathSpec& spec = paths_.at(target);
        if (spec.role == PathRole::Value) spec.value = value;
        // A record keeps no value of its own; its members are stored in the sibling paths, which
        // checkRecord has shown to exist.
        if (spec.role == PathRole::Record)
            for (const auto& [member, memberValue] : value.members()) paths_.at(parentOf(target) + member).value = memberValue;
        calibration_.written(target, paths_);
        storage_.written(target, value, paths_);
        if (target == kCardResetPath) {
            // Paths added by setValue disappear and changed values return to the seeded ones. The
            // new layout_ marks saved iterators as stale, and spec must not be used after this
            // line, as it may refer to a replaced node. The error queue is left as it was.
            paths_ = seed_;
            ++layout_;
            selfTestEnds_ = {};
            calibration_.reset();
            storage_.reset();
        } else if (target == kSelfTestInit) {
            selfTestEnds_ = std::chrono::steady_clock::now() + selfTestDuration_;
        }
    }
    // Looked up again because a reset may have replaced the spec, and read before targets is moved
    // from.
    answer.invalidate = paths_.at(targets.front()).invalidate;
    written = std::move(targets);
    return answer;
}

// A missing directory and a declared one without children both give an empty list.
std::vector<std::string> Card::children(const std::string& dir) const {
    boost::lock_guard<boost::mutex> lock(lock_);
    zure::Object listing;
    std::vector<std::string> names;
    if (!listDirectory(dir, listing)) return names;
    for (const zure::Object& entry : listing.elements()) names.push_back(entry.toString());
    return names;
}

// Unlike get, this leaves the error queue alone and does not resolve ALL paths.
bool Card::value(const std::string& path, zure::Object& out) const {
    boost::lock_guard<boost::mutex> lock(lock_);
    if (streamPort_ && path == kStreamPort) {
        out = zure::Object(static_cast<long long>(*streamPort_));
        return true;
    }
    if (streamPort_ && path == kDevicePath) {
        if (devicePath_) out = zure::Object(*devicePath_);
        return devicePath_.has_value();
    }
    auto it = paths_.find(path);
    if (it == paths_.end() || it->second.role == PathRole::Command || it->second.role == PathRole::Record ||
        it->second.role == PathRole::Directory)
        return false;
    if (it->second.role == PathRole::Value && liveValue(path, out)) return true;
    out = it->second.value;
    return true;
}

bool Card::isCommand(const std::string& path) const {
    boost::lock_guard<boost::mutex> lock(lock_);
    const auto it = paths_.find(path);
    return it != paths_.end() && it->second.role == PathRole::Command;
}

void Card::setValue(const std::string& path, const zure::Object& value) {
    checkSettable(path);
    boost::lock_guard<boost::mutex> lock(lock_);
    // Creates the path when it is new. The seed is not changed, so the next card reset undoes
    // this.
    PathSpec& spec = paths_[path];
    if (spec.role == PathRole::Report && value.kind() != zure::Object::string)
        throw std::invalid_argument("the report at '" + path + "' is a text");
    spec.value = value;
    // The saved snapshot no longer matches; without this the next PUT would name this change as
    // its own.
    heldCurrent_ = false;
}

void Card::seedValue(const std::string& path, const zure::Object& value) {
    checkSettable(path);
    boost::lock_guard<boost::mutex> lock(lock_);
    auto it = paths_.find(path);
    if (it != paths_.end() && it->second.role == PathRole::Report && value.kind() != zure::Object::string)
        throw std::invalid_argument("the report at '" + path + "' is a text");
    paths_[path].value = value;
    // The spec goes into the seed as a whole, so the value outlives a card reset.
    seed_[path] = paths_[path];
    heldCurrent_ = false;
}

void Card::pushError(InstrumentError error) {
    boost::lock_guard<boost::mutex> lock(lock_);
    errors_.push_back(std::move(error));
}

// While sticky, get answers the same oldest error again instead of removing it.
void Card::setErrorQueueSticky(bool sticky) {
    boost::lock_guard<boost::mutex> lock(lock_);
    stickyErrors_ = sticky;
}

// Counts from the next start; a self test already running keeps its end time.
void Card::setSelfTestDuration(std::chrono::milliseconds duration) {
    boost::lock_guard<boost::mutex> lock(lock_);
    selfTestDuration_ = duration;
}

void Card::setWithoutPxieClk100(bool without) {
    boost::lock_guard<boost::mutex> lock(lock_);
    withoutPxieClk100_ = without;
}

void Card::setSelfCalibration(std::chrono::milliseconds duration, bool fails) {
    boost::lock_guard<boost::mutex> lock(lock_);
    calibration_.setSelfCalibration(duration, fails);
}

void Card::setFactoryPassword(std::optional<std::string> password) {
    boost::lock_guard<boost::mutex> lock(lock_);
    calibration_.setFactoryPassword(std::move(password));
}

void Card::setStreamPort(std::uint16_t port) {
    boost::lock_guard<boost::mutex> lock(lock_);
    streamPort_ = port;
}

// Takes effect only once setStreamPort has been called; with no path set, the device path then
// reads as missing.
void Card::setDevicePath(std::optional<std::string> path) {
    boost::lock_guard<boost::mutex> lock(lock_);
    devicePath_ = std::move(path);
}

void Card::setCommandObserver(CommandObserver observer) { observer_ = std::move(observer); }

}  // namespace halqsim
