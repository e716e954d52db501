#pragma once

// One simulated card: the instrument paths of its model with their current typed values.
// Paths are relative to the card's base (".../card/<name>/"); a path that is empty or ends in '/'
// is a directory and lists its children: "x/" for a sub-directory, "x" for a value.
// Every operation takes the card's lock, so connections may use a card concurrently.

#include <map>
#include <string>
#include <vector>

#include <boost/thread/mutex.hpp>

#include "sim/CardModel.h"
#include "transport/ZureObject.h"

namespace halqsim {

// What a card answers to one request, before the simulated host puts it on the wire.
struct CardAnswer {
    enum class Body { None, Zure, Text };
    int status = 200;
    Body body = Body::None;
    zure::Object value;                  // Body::Zure
    std::string text;                    // Body::Text (reports and error explanations)
    bool noCache = false;                // "Cache-Control: no-cache"
    std::vector<std::string> invalidate; // "X-Cache-Invalidate" items
};

class Card {
public:
    Card(std::string name, const CardModel& model);

    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }

    CardAnswer get(const std::string& path) const;
    // A write must carry the kind the path holds (commands accept any); directories and reports
    // refuse writes with 405.
    CardAnswer put(const std::string& path, const zure::Object& value);

    // Direct access for tests and the faults file, without kind checks. setValue creates a value
    // path that does not exist yet. value() returns false for a path that holds no value.
    bool value(const std::string& path, zure::Object& out) const;
    void setValue(const std::string& path, const zure::Object& value);

private:
    // The real paths an "<dir>/ALL/<rest>" path stands for; empty when path is no fan-out path.
    std::vector<std::string> fanoutTargets(const std::string& path, std::string& rest) const;
    bool listDirectory(const std::string& dir, zure::Object& listing) const;
    void addFanoutInvalidations(const std::string& path, std::vector<std::string>& items) const;
    CardAnswer answerValue(const PathSpec& spec) const;

    std::string name_;
    std::string type_;
    std::vector<std::string> fanouts_;
    mutable boost::mutex lock_;
    std::map<std::string, PathSpec> paths_;
};

}  // namespace halqsim
