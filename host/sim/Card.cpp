#include "sim/Card.h"

#include <stdexcept>

#include <boost/thread/lock_guard.hpp>

namespace halqsim {

namespace {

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

void substituteCard(zure::Object& value, const std::string& card) {
    if (value.kind() != zure::Object::string) return;
    std::string text = value.stringRef();
    static const std::string kToken = "{card}";
    bool changed = false;
    for (std::size_t at; (at = text.find(kToken)) != std::string::npos; changed = true) text.replace(at, kToken.size(), card);
    if (changed) value = zure::Object(text);
}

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
    : name_(std::move(name)), type_(model.type()), fanouts_(model.fanouts()), paths_(model.paths()) {
    for (auto& [path, spec] : paths_) substituteCard(spec.value, name_);
}

bool Card::listDirectory(const std::string& dir, zure::Object& listing) const {
    listing.resize(0);
    std::size_t count = 0;
    std::string last;
    for (auto it = paths_.lower_bound(dir); it != paths_.end() && startsWith(it->first, dir); ++it) {
        std::string rest = it->first.substr(dir.size());
        std::size_t slash = rest.find('/');
        std::string child = slash == std::string::npos ? rest : rest.substr(0, slash + 1);
        // Every path under "x/" sorts together, so a repeated child is always the previous one.
        if (child == last) continue;
        last = child;
        listing[count++] = zure::Object(child);
    }
    for (const auto& fanout : fanouts_)
        if (fanout == dir && count > 0) listing[count++] = zure::Object("ALL/");
    return count > 0 || dir.empty();
}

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
            if (name == "ALL/" || name.back() != '/') continue;
            std::string target = fanout + name + rest;
            if (isDirectory(rest) ? paths_.lower_bound(target) != paths_.end() && startsWith(paths_.lower_bound(target)->first, target)
                                  : paths_.count(target) > 0)
                targets.push_back(target);
        }
        break;
    }
    return targets;
}

void Card::addFanoutInvalidations(const std::string& path, std::vector<std::string>& items) const {
    // A write through "<dir>/ALL/<rest>" changes "<dir>/*/<rest>"; a write to one child changes
    // what "<dir>/ALL/<rest>" answers. Items are relative to the written URL's parent.
    for (const auto& fanout : fanouts_) {
        if (!startsWith(path, fanout)) continue;
        std::string below = path.substr(fanout.size());
        std::size_t slash = below.find('/');
        if (slash == std::string::npos) continue;
        std::string child = below.substr(0, slash), rest = below.substr(slash + 1);
        std::string up = upSteps(segmentCount(rest));
        items.push_back(up + (child == "ALL" ? "*/" : "ALL/") + rest);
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
        return refusal(405, "command paths are written, not read");
    }
    return answer;
}

CardAnswer Card::get(const std::string& path) const {
    boost::lock_guard<boost::mutex> lock(lock_);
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
        return answerValue(it->second);
    }
    const PathSpec& first = paths_.at(targets.front());
    for (const auto& target : targets)
        if (!(paths_.at(target).value == first.value) || paths_.at(target).role != first.role)
            return refusal(409, "the channels hold different values");
    return answerValue(first);
}

CardAnswer Card::put(const std::string& path, const zure::Object& value) {
    boost::lock_guard<boost::mutex> lock(lock_);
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
    for (const auto& target : targets) {
        const PathSpec& spec = paths_.at(target);
        if (spec.role == PathRole::Report) return refusal(405, "reports are read, not written");
        if (spec.role == PathRole::Value && spec.value.kind() != value.kind())
            return refusal(400, std::string("wrong kind: ") + target + " holds a " + spec.value.kindName() + ", not a " +
                                    value.kindName());
    }
    CardAnswer answer;
    for (const auto& target : targets) {
        PathSpec& spec = paths_.at(target);
        if (spec.role == PathRole::Value) spec.value = value;
    }
    answer.invalidate = paths_.at(targets.front()).invalidate;
    addFanoutInvalidations(path, answer.invalidate);
    return answer;
}

bool Card::value(const std::string& path, zure::Object& out) const {
    boost::lock_guard<boost::mutex> lock(lock_);
    auto it = paths_.find(path);
    if (it == paths_.end() || it->second.role == PathRole::Command) return false;
    out = it->second.value;
    return true;
}

void Card::setValue(const std::string& path, const zure::Object& value) {
    if (isDirectory(path)) throw std::invalid_argument("a value path cannot end in '/': '" + path + "'");
    boost::lock_guard<boost::mutex> lock(lock_);
    PathSpec& spec = paths_[path];
    if (spec.role == PathRole::Report && value.kind() != zure::Object::string)
        throw std::invalid_argument("the report at '" + path + "' is a text");
    spec.value = value;
}

}  // namespace halqsim
