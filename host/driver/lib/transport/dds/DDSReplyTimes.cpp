/*
 * Keeps, under one lock, the greatest positive write time noted for each module id, so a reply
 * noted out of order never moves a node's time back.
 */
#include "transport/dds/DDSReplyTimes.h"

#include <algorithm>

#include "transport/dds/DDSParameterSubscription.h"

void DDSReplyTimes::note(const std::string& node, int64_t written)
{
    // A reply without a time of writing tells nothing.
    if (written <= 0)
        return;
    const std::lock_guard<std::mutex> guard(lock);
    // A node's first reply creates its entry at 0, which any positive time replaces.
    int64_t& latest = times[ParameterIdOf(node)];
    latest = std::max(latest, written);
}

int64_t DDSReplyTimes::latest(uint32_t moduleId) const
{
    const std::lock_guard<std::mutex> guard(lock);
    const auto found = times.find(moduleId);
    return found == times.end() ? 0 : found->second;
}
