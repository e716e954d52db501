#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// Each node's time (its own clock, ns) of its latest reply, by its module id (ParameterIdOf):
// a sample the node wrote before that reply was written before what the reply answered.
class DDSReplyTimes {
public:
    void note(const std::string& node, int64_t written);
    // 0 for a node that has not replied.
    int64_t latest(uint32_t moduleId) const;

private:
    mutable std::mutex lock;
    std::map<uint32_t, int64_t> times;
};
