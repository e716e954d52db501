#include "dsa/session/InUseProbes.h"

#include <utility>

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

    // One parallel exchange; the DDS transport asks a host with more than 64 keys in rounds.
    ValueList values;
    clients.getUrls(urls, values);
    values.resize(urls.size()); // a key left unanswered reads as no value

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
