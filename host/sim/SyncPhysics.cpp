#include "sim/SyncPhysics.h"

#include "sim/Card.h"

namespace halqsim {

namespace {

std::string textAt(const Card& card, const std::string& path) {
    zure::Object value;
    if (!card.value(path, value) || value.kind() != zure::Object::string) return std::string();
    return value.toString();
}

bool drivenAt(const Card& card, const std::string& path) {
    zure::Object value;
    return card.value(path, value) && value.kind() == zure::Object::integer && value.toInt64() == 0;
}

}  // namespace

void SyncPhysics::addCard(Card& card) {
    boost::mutex::scoped_lock hold(lock_);
    cards_.push_back(&card);
}

void SyncPhysics::setNeverSynchronize(const std::string& card, bool never) {
    boost::mutex::scoped_lock hold(lock_);
    if (never)
        never_.insert(card);
    else
        never_.erase(card);
}

void SyncPhysics::synchronize(Card& card) {
    if (never_.count(card.name())) return;
    armed_.erase(&card);
    card.setValue(card.type() + "/sync/is_synchronized", zure::Object(true));
}

void SyncPhysics::onCommand(Card& card, const std::string& path, const zure::Object& value) {
    const std::string prefix = card.type() + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return;
    const std::string rest = path.substr(prefix.size());
    boost::mutex::scoped_lock hold(lock_);
    if (rest == "sync/initiate_sync") {
        const bool arms = value.kind() == zure::Object::undefined ||
                          (value.kind() == zure::Object::boolean && value.toBool());
        if (!arms) return;
        armed_.insert(&card);
        card.setValue(prefix + "sync/is_synchronized", zure::Object(false));
        if (textAt(card, prefix + "sync/source") == "Immediate") synchronize(card);
        return;
    }
    const std::string events = "events/";
    const std::string source = "/source";
    if (rest.compare(0, events.size(), events) != 0 || rest.size() <= events.size() + source.size() ||
        rest.compare(rest.size() - source.size(), source.size(), source) != 0 || value.kind() != zure::Object::string)
        return;
    const std::string line = rest.substr(events.size(), rest.size() - events.size() - source.size());
    std::string& last = lastSource_[{&card, line}];
    const bool edge = last == "0" && value.toString() == "1";
    last = value.toString();
    if (!edge || !drivenAt(card, prefix + "events/" + line + "/drive_mode")) return;
    for (Card* other : cards_)
        if (armed_.count(other) && textAt(*other, other->type() + "/sync/source") == line) synchronize(*other);
}

}  // namespace halqsim
