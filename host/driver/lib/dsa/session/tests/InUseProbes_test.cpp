// The look-up of the names in use: which answers mark a name, and how the keys are split into
// reads when one host has more of them than one reply of the DDS control transport carries.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/InUseProbes.h"
#include "dsa/tests/TestSession.h"

namespace {

// Each read's URLs, in call order.
class RecordingClientManager : public halqtest::UrlClientManager {
public:
    using UrlClientManager::UrlClientManager;
    void getUrls(const TextList& urls, ValueList& out) override
    {
        calls.push_back(urls);
        UrlClientManager::getUrls(urls, out);
    }
    std::vector<TextList> calls;
};

std::string Card(const char* host, int card) { return std::string(host) + "/card/" + std::to_string(card) + "/"; }

// The keys a host is asked for in one read.
std::map<std::string, size_t> KeysPerHost(const TextList& urls)
{
    std::map<std::string, size_t> counts;
    for (const std::string& url : urls)
        ++counts[url.substr(0, url.find('/'))];
    return counts;
}

TEST(InUseProbes, AnswersMarkTheNamesTheirMatchSays)
{
    const zure::Object on(true), off(false), driven(0), notDriven(1);
    struct Row {
        const char* name;
        std::vector<zure::Object> answers;  // one per card, cards 1 and 2 of host A
        zure::Object value;
        InUseProbes::Match match;
        bool inUse;
    };
    const Row rows[] = {
        {"enabled on no card", {off, off}, on, InUseProbes::Match::Equal, false},
        {"enabled on the second card", {off, on}, on, InUseProbes::Match::Equal, true},
        {"an integer is not the Boolean", {zure::Object(1), zure::Object(1)}, on, InUseProbes::Match::Equal, false},
        {"off on every card", {notDriven, notDriven}, notDriven, InUseProbes::Match::Differs, false},
        {"driven on the first card", {driven, notDriven}, notDriven, InUseProbes::Match::Differs, true},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::to_string(i) + ": " + row.name);
        StubOwner owner;
        RecordingClientManager clients(&owner);
        const TextList bases{Card("A", 1), Card("A", 2)};
        for (size_t c = 0; c < bases.size(); ++c)
            clients.values[bases[c] + "key"] = row.answers[c];
        InUseProbes probes;
        probes.Add("X", bases, "key", row.value, row.match);
        EXPECT_EQ(probes.ReadNames(clients), row.inUse ? std::set<std::string>{"X"} : std::set<std::string>{});
        EXPECT_EQ(clients.calls.size(), 1u);
    }
}

TEST(InUseProbes, NothingToReadReadsNothing)
{
    StubOwner owner;
    RecordingClientManager clients(&owner);
    InUseProbes probes;
    EXPECT_TRUE(probes.ReadNames(clients).empty());
    probes.Add("X", {}, "enabled", zure::Object(true), InUseProbes::Match::Equal);
    EXPECT_TRUE(probes.ReadNames(clients).empty());
    EXPECT_TRUE(clients.calls.empty());
}

// Every key of every host goes out in one read, however many a host has (the DDS transport asks
// one with more than 64 in rounds), and every answer reaches its own name.
TEST(InUseProbes, EveryKeyGoesOutInOneReadAndEachAnswerReachesItsName)
{
    struct Row {
        size_t keysOnA;
        size_t keysOnB;
    };
    const Row rows[] = {{64, 3}, {65, 3}, {70, 70}, {129, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.keysOnA) + " on A, " + std::to_string(row.keysOnB) + " on B");
        StubOwner owner;
        RecordingClientManager clients(&owner);
        InUseProbes probes;
        std::set<std::string> expected;
        const auto add = [&](const char* host, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                const std::string name = std::string(host) + std::to_string(i);
                const std::string base = Card(host, static_cast<int>(i % 3) + 1) + name + "/";
                // Every seventh one is enabled, the last one too.
                const bool on = i % 7 == 0 || i + 1 == count;
                clients.values[base + "enabled"] = zure::Object(on);
                if (on)
                    expected.insert(name);
                probes.Add(name, {base}, "enabled", zure::Object(true), InUseProbes::Match::Equal);
            }
        };
        add("A", row.keysOnA);
        add("B", row.keysOnB);
        EXPECT_EQ(probes.ReadNames(clients), expected);
        ASSERT_EQ(clients.calls.size(), 1u);
        const std::map<std::string, size_t> keys = KeysPerHost(clients.calls.front());
        EXPECT_EQ(clients.calls.front().size(), row.keysOnA + row.keysOnB);
        EXPECT_EQ(keys.size(), row.keysOnB == 0 ? 1u : 2u);
    }
}

TEST(InUseProbes, AFailedReadPassesOn)
{
    StubOwner owner;
    RecordingClientManager clients(&owner);
    const std::string url = Card("A", 1) + "enabled";
    clients.statuses[url] = 500;
    InUseProbes probes;
    probes.Add("X", {Card("A", 1)}, "enabled", zure::Object(true), InUseProbes::Match::Equal);
    EXPECT_THROW(probes.ReadNames(clients), zure::BadTransfer);
}

} // namespace
