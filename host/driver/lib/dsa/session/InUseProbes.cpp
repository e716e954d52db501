#include "dsa/session/InUseProbes.h"

#include <algorithm>
#include <utility>

namespace {

// A reply of the DDS control transport carries at most 64 values for one node, and a node that
// is asked for more drops the request: no read asks one host for more keys than that.
constexpr size_t kMaxKeysPerHost = 64;

// The node a URL addresses: the text before its first "/" (host and port).
std::string NodeOf(const std::string& url) { return url.substr(0, url.find('/')); }

} // namespace

void InUseProbes::Add(std::string name, const TextList& bases, std::string_view key, zure::Object value, Match match)
{
    Probe probe;
    probe.name = std::move(name);
    probe.first = urls.size();
    probe.count = bases.size();
    probe.value = std::move(value);
    probe.match = match;
    for (const std::string& base : bases)
        urls.push_back(base + std::string(key));
    probes.push_back(std::move(probe));
}

std::set<std::string> InUseProbes::ReadNames(ClientManager& clients) const
{
    std::set<std::string> names;
    if (urls.empty())
        return names;

    // The positions of each node's keys, nodes in order of first appearance.
    std::vector<std::pair<std::string, std::vector<size_t>>> nodes;
    for (size_t i = 0; i < urls.size(); ++i) {
        const std::string node = NodeOf(urls[i]);
        auto entry = std::find_if(nodes.begin(), nodes.end(), [&](const auto& known) { return known.first == node; });
        if (entry == nodes.end())
            entry = nodes.insert(nodes.end(), {node, {}});
        entry->second.push_back(i);
    }
    size_t largest = 0;
    for (const auto& node : nodes)
        largest = std::max(largest, node.second.size());

    // Usually one read; every node's keys go out together in each.
    ValueList values(urls.size());
    for (size_t from = 0; from < largest; from += kMaxKeysPerHost) {
        TextList part;
        std::vector<size_t> positions;
        for (const auto& node : nodes)
            for (size_t k = from; k < node.second.size() && k < from + kMaxKeysPerHost; ++k) {
                part.push_back(urls[node.second[k]]);
                positions.push_back(node.second[k]);
            }
        ValueList answers;
        clients.getUrls(part, answers);
        for (size_t k = 0; k < positions.size() && k < answers.size(); ++k)
            values[positions[k]] = std::move(answers[k]);
    }

    for (const Probe& probe : probes) {
        for (size_t i = probe.first; i < probe.first + probe.count; ++i) {
            const bool equal = values[i] == probe.value;
            if (equal == (probe.match == Match::Equal)) {
                names.insert(probe.name);
                break;
            }
        }
    }
    return names;
}
