// Unit tests of zure::Client without a network: transfer exception texts, queue keys, the pairing
// of URLs and values (through a client whose perform records instead of transferring), group
// expansion, the response cache tree, invalidation paths and the response callbacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transport/ZureClient.h"

namespace {

using zure::Client;
using zure::Object;

// Collects a whole encoded body by calling the Encoder with a 64-byte buffer until it has no more
// to give. A return of 0 means the body is complete and a negative one means a refusal; both end
// the loop, so the result is the bytes written up to then.
std::string encodeBody(const Object& value)
{
    zure::Encoder encoder;
    encoder.begin(value);
    std::string bytes;
    char buffer[64];
    for (;;) {
        // A partly filled buffer does not end the loop, only a call that writes nothing does. The
        // integer 1 takes 12 bytes, so it comes out in the first call and the second returns 0.
        int32_t n = encoder.encode(buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

TEST(ZureTransfer, TextListsCodesInAscendingOrder)
{
    EXPECT_STREQ(zure::BadTransfer("empty arguments").what(), "empty arguments");
    EXPECT_STREQ(zure::BadTransfer("invalid address group", -1).what(), "invalid address group (-1)");
    // The codes go in as 404, 28 and must come out as 28, 404, both in the text and in the codes
    // member, so the order in which transfers fail does not change the message.
    zure::BadTransfer both("error during transfer", zure::BadTransfer::Codes{404, 28});
    EXPECT_STREQ(both.what(), "error during transfer (28, 404)");
    EXPECT_EQ(both.codes, (zure::BadTransfer::Codes{28, 404}));
    zure::CheckTransfer warning("warning during transfer", 204);
    // Reading the text through a base reference shows that a handler for BadTransfer also receives
    // a CheckTransfer, with its own text and code intact.
    const zure::BadTransfer& asBase = warning;
    EXPECT_STREQ(asBase.what(), "warning during transfer (204)");
}

TEST(ZureClientQueue, KeyIsUrlUpToCardNumber)
{
    struct Row {
        const char* url;
        const char* key;
    };
    const Row rows[] = {
        {"10.1.2.3/card/3/channels/ALL/range", "10.1.2.3/card/3"},
        {"10.1.2.3:8080/card/slot1_1/", "10.1.2.3:8080/card/slot1_1"},
        {"host/card/12", "host/card/12"},                 // no '/' after the number
        {"host/card/", "host/card/"},                     // nothing after "card/"
        {"host/card//x", "host/card/"},                   // the '/' right after "card/" ends the key
        {"a/b/card/7/x", "a/b/card/7"},                   // "card/" need not follow the host
        {"127.0.0.1/common/vendor", "127.0.0.1"},         // no "card/": first '/' from index 4
        {"ab/cd/ef", "ab/cd"},                            // the '/' at index 2 is before index 4
        {"abc", "abc"},
        {"", ""},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " url " << rows[i].url);
        EXPECT_EQ(Client::queueKey(rows[i].url), rows[i].key);
    }

    Client client;
    // Addresses are compared, not contents: two URLs with the same key must reach the very same
    // queue object, while another card number must lead to a different one.
    EXPECT_EQ(&client.getRequestQueue("h/card/1/a"), &client.getRequestQueue("h/card/1/b/c"));
    EXPECT_NE(&client.getRequestQueue("h/card/1/a"), &client.getRequestQueue("h/card/2/a"));
}

// A client whose transport records every queued request as (URL, value index) instead of sending.
class RecordingClient : public Client {
public:
    // The value is kept as a pointer, not a copy, because the tests ask which element of the
    // caller's deque was paired with a URL. The deque must therefore outlive the record, and its
    // elements must stay where they are.
    struct Sent {
        std::string url;
        const Object* value;
    };

    // Stands in for the transfer step that getUrls, putUrls and the group calls run once their
    // requests are queued. It walks the queues one after another, so the records come grouped by
    // queue key and not in the order of the caller's URLs; tests that care about order sort them
    // first.
    void perform(bool write) override
    {
        ++performs;
        lastWrite = write;
        for (auto& entry : requestQueues()) {
            for (const Request& request : entry.second.requests)
                sent.push_back({request.url, write ? request.send : request.value});
            // The queues must be emptied here, or a second call on the same client would record
            // the requests of the first one again.
            entry.second.requests.clear();
        }
    }

    int performs = 0;
    bool lastWrite = false;
    std::vector<Sent> sent;
};

// The card number cycles through 0, 1 and 2, so neighbouring URLs fall into different queues, and
// the running number at the end keeps each URL unique, which pairsOf needs to find it by text.
// Index 4 gives "h/card/1/p4".
std::deque<std::string> makeUrls(size_t count)
{
    std::deque<std::string> urls;
    for (size_t i = 0; i < count; ++i)
        urls.push_back("h/card/" + std::to_string(i % 3) + "/p" + std::to_string(i));
    return urls;
}

// (URL index, value index) per transfer, ordered by URL and, within a URL, in queue order.
std::vector<std::pair<size_t, size_t>> pairsOf(const RecordingClient& client, const std::deque<std::string>& urls,
                                               const std::deque<Object>& values)
{
    std::vector<std::pair<size_t, size_t>> pairs;
    for (const auto& sent : client.sent) {
        size_t u = static_cast<size_t>(std::find(urls.begin(), urls.end(), sent.url) - urls.begin());
        // The size serves as "not found". A recorded pointer that lies outside the deque keeps
        // this index, which no expected row contains, so the comparison fails. The search goes by
        // address because the values are all default-constructed and could not be told apart by
        // content.
        size_t v = values.size();
        for (size_t k = 0; k < values.size(); ++k)
            if (&values[k] == sent.value)
                v = k;
        pairs.emplace_back(u, v);
    }
    // Only the URL index is compared, and the sort is stable, so several values for one URL stay
    // in the order they were queued. A sort on the whole pair would hide a wrong order within a
    // URL.
    std::stable_sort(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return pairs;
}

TEST(ZureClientPairing, UrlsAndValuesPairByTheRule)
{
    // None means the transfer runs, Empty that an EmptyTransfer is thrown, and Mismatch that a
    // BadTransfer about the sizes is thrown.
    enum class Fails { None, Empty, Mismatch };
    using Pairs = std::vector<std::pair<size_t, size_t>>;
    struct Row {
        bool write;
        size_t urls;
        size_t values;
        Fails fails;
        // Only a read given no values changes the deque: it grows to one value per URL, as in the
        // row with 2 URLs and 0 values. In the other rows the count stays what the caller passed,
        // also when the call throws.
        size_t valuesAfter;
        Pairs pairs;
    };
    // For reads the value count must be a multiple of the URL count: with 2 URLs and 4 values,
    // value v belongs to URL v / 2. For writes either count may be the multiple: with 6 URLs and 2
    // values, URL u sends value u / 3, so the first three send value 0. With 4 and 6 neither
    // divides the other, and the call is refused.
    const Row rows[] = {
        {false, 0, 0, Fails::Empty, 0, {}},
        {false, 0, 2, Fails::Empty, 2, {}},
        {false, 2, 0, Fails::None, 2, {{0, 0}, {1, 1}}},
        {false, 2, 2, Fails::None, 2, {{0, 0}, {1, 1}}},
        {false, 2, 4, Fails::None, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {false, 2, 3, Fails::Mismatch, 3, {}},
        {false, 4, 2, Fails::Mismatch, 2, {}},
        {true, 0, 1, Fails::Empty, 1, {}},
        {true, 2, 0, Fails::Empty, 0, {}},
        {true, 2, 2, Fails::None, 2, {{0, 0}, {1, 1}}},
        {true, 6, 2, Fails::None, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}}},
        {true, 2, 6, Fails::None, 6, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}}},
        {true, 1, 3, Fails::None, 3, {{0, 0}, {0, 1}, {0, 2}}},
        {true, 4, 6, Fails::Mismatch, 6, {}},
        {true, 6, 4, Fails::Mismatch, 4, {}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << (row.write ? " write" : " read") << " u=" << row.urls
                                        << " v=" << row.values);
        // Each row gets its own client, so the perform count and the records start from nothing.
        RecordingClient client;
        auto urls = makeUrls(row.urls);
        std::deque<Object> values(row.values);
        auto call = [&] {
            if (row.write)
                client.putUrls(urls, values);
            else
                client.getUrls(urls, values);
        };
        switch (row.fails) {
        case Fails::Empty:
            EXPECT_THROW(call(), zure::EmptyTransfer);
            break;
        case Fails::Mismatch:
            // EmptyTransfer has a handler of its own ahead of BadTransfer, so a refusal of the
            // wrong kind is reported as such and not as a difference in text.
            try {
                call();
                ADD_FAILURE() << "no exception";
            } catch (const zure::EmptyTransfer&) {
                ADD_FAILURE() << "empty instead of mismatched";
            } catch (const zure::BadTransfer& e) {
                EXPECT_STREQ(e.what(), "mismatched argument sizes");
            }
            break;
        case Fails::None:
            call();
            EXPECT_EQ(client.lastWrite, row.write);
            break;
        }
        // A refused call must throw before perform is reached, so a bad argument list never leads
        // to a partial transfer. An accepted call performs once, however many URLs it has.
        EXPECT_EQ(client.performs, row.fails == Fails::None ? 1 : 0);
        EXPECT_EQ(values.size(), row.valuesAfter);
        EXPECT_EQ(pairsOf(client, urls, values), row.pairs);
    }
}

// Runs the group calls over three bases on two hosts and checks both the URLs they build and which
// value each URL gets. The bases end in '/', since a path is appended to a base as it stands.
TEST(ZureClientPairing, GroupFormsExpandPathAfterPathOverTheBases)
{
    RecordingClient client;
    // The number returned is the index of the group, counted from 0 in the order of adding, and
    // later calls name the group by it.
    int32_t g = client.addAddressGroup({"h/card/a/", "h/card/b/", "k/card/a/"});
    EXPECT_EQ(g, 0);
    EXPECT_EQ(client.addAddressGroup({"x/card/1/"}), 1);

    std::deque<Object> values;
    // The empty deque is grown by the read to one value per URL: 3 bases times 2 paths gives 6.
    client.getGroupPaths(g, {"p", "q"}, values);
    ASSERT_EQ(values.size(), 6u);
    std::vector<std::string> urls;
    for (const auto& sent : client.sent)
        urls.push_back(sent.url);
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{"h/card/a/p", "h/card/a/q", "h/card/b/p", "h/card/b/q", "k/card/a/p",
                                              "k/card/a/q"}));
    // Values come one per card, path after path.
    EXPECT_EQ(client.sent.size(), 6u);
    for (const auto& sent : client.sent) {
        // The position of the target in values tells which URL should have filled it: the base is
        // index % 3 and the path index / 3. Value 4, for example, must come from "h/card/b/" with
        // "q".
        size_t index = 0;
        while (&values[index] != sent.value)
            ++index;
        const char* bases[] = {"h/card/a/", "h/card/b/", "k/card/a/"};
        const char* paths[] = {"p", "q"};
        EXPECT_EQ(sent.url, std::string(bases[index % 3]) + paths[index / 3]) << "value " << index;
    }

    // One value per path goes to that path on every card.
    client.sent.clear();
    // Two values for six URLs follow the pairing rule for writes, 6 / 2 = 3 URLs per value. That
    // fits the cards only because the URLs are laid out path after path; card after card would mix
    // the two values. The last character of a URL tells its path.
    std::deque<Object> perPath{Object(1), Object(2)};
    client.putGroupPaths(g, {"p", "q"}, perPath);
    ASSERT_EQ(client.sent.size(), 6u);
    for (const auto& sent : client.sent)
        EXPECT_EQ(sent.value, &perPath[sent.url.back() == 'p' ? 0 : 1]) << sent.url;

    // The filter keeps the bases that contain its text anywhere.
    client.sent.clear();
    // "card/a" occurs in "h/card/a/" and "k/card/a/" but not in "h/card/b/", so two requests go
    // out, across both hosts.
    client.putGroupFiltered(g, "card/a", "r", Object(true));
    ASSERT_EQ(client.sent.size(), 2u);
    // A filter that matches no base leaves an empty URL list, which is refused just as an empty
    // list passed directly is, for writes and for reads alike.
    EXPECT_THROW(client.putGroupFiltered(g, "nowhere", "r", Object(true)), zure::EmptyTransfer);
    Object one;
    EXPECT_THROW(client.getGroupFiltered(g, "nowhere", "r", one), zure::EmptyTransfer);

    // Two groups exist, so the valid indexes are 0 and 1, and these are the nearest ones on either
    // side. The exception carries the bad index as its code.
    for (int32_t bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        std::deque<std::string> bases;
        try {
            client.getAddressGroup(bases, bad);
            ADD_FAILURE() << "no exception";
        } catch (const zure::BadTransfer& e) {
            EXPECT_EQ(e.codes, zure::BadTransfer::Codes{bad});
            EXPECT_EQ(std::string(e.what()), "invalid address group (" + std::to_string(bad) + ")");
        }
        EXPECT_THROW(client.putGroup(bad, "p", Object(1)), zure::BadTransfer);
    }
    std::deque<std::string> bases;
    client.getAddressGroup(bases, 1);
    EXPECT_EQ(bases, (std::deque<std::string>{"x/card/1/"}));

    // Groups do not outlive a reset, and numbering starts again at 0. An index kept from before
    // would then name whichever group is added next.
    client.reset();
    EXPECT_THROW(client.getAddressGroup(bases, 0), zure::BadTransfer);
    EXPECT_EQ(client.addAddressGroup({"y/"}), 0);
}

// The tree stores encoded bodies and decodes them into the caller's Object on lookup, so the
// bodies here are made by the encoder. Each row stores its URLs, invalidates at most one path and
// then probes for hits.
TEST(ZureClientCache, PathWalkingStoreLookupAndInvalidate)
{
    const std::string one = encodeBody(Object(1));
    const std::string two = encodeBody(Object(2));

    struct Row {
        std::vector<std::string> stored;  // stored in order, body "1" each
        std::string invalidate;           // empty: none
        std::vector<std::pair<std::string, bool>> probes;
    };
    const Row rows[] = {
        // Runs of '/' are one separator, leading '/' are skipped; a trailing '/' is an empty segment.
        {{"h/card/0/range"}, "", {{"h/card/0/range", true}, {"h//card///0/range", true}, {"/h/card/0/range", true},
                                  {"h/card/0/range/", false}, {"h/card/0/rang", false}}},
        {{"h/card/0/"}, "", {{"h/card/0/", true}, {"h/card/0", false}}},
        // A node on the way to stored entries is no hit.
        {{"h/card/0/channels/0/range"}, "", {{"h/card/0/channels", false}, {"h", false}}},
        // Storing a URL drops what was stored beneath it.
        {{"h/c/0/channels/0/range", "h/c/0/channels"}, "", {{"h/c/0/channels", true}, {"h/c/0/channels/0/range", false}}},
        // Invalidating removes the entry with its subtree and leaves siblings.
        {{"h/c/0/a", "h/c/0/a/b", "h/c/0/b"}, "h/c/0/a", {{"h/c/0/a", false}, {"h/c/0/a/b", false}, {"h/c/0/b", true}}},
        // "*" inside applies the rest under every child; "*" last removes every child.
        {{"h/c/ch/0/range", "h/c/ch/1/range", "h/c/ch/1/mode"}, "h/c/ch/*/range",
         {{"h/c/ch/0/range", false}, {"h/c/ch/1/range", false}, {"h/c/ch/1/mode", true}}},
        {{"h/c/ch/0/range", "h/c/ch/1/mode", "h/c/x"}, "h/c/ch/*", {{"h/c/ch/0/range", false}, {"h/c/ch/1/mode", false},
                                                                    {"h/c/x", true}}},
        // A child literally named "*" is taken by name first.
        {{"h/*/a", "h/b/a"}, "h/*/a", {{"h/*/a", false}, {"h/b/a", true}}},
        // A path naming nothing changes nothing.
        {{"h/c/a"}, "h/c/zz/yy", {{"h/c/a", true}}},
        {{"h/c/a"}, "q", {{"h/c/a", true}}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " invalidate '" << rows[i].invalidate << "'");
        // The tree is built anew for each row, since entries left from an earlier row could turn
        // an expected miss into a hit.
        Client::CacheNode root;
        for (const auto& url : rows[i].stored)
            root.store(url, one);
        if (!rows[i].invalidate.empty())
            root.invalidate(rows[i].invalidate);
        for (const auto& [url, hit] : rows[i].probes) {
            SCOPED_TRACE(url);
            // The marker text shows that a miss does not touch the target. Without it, a lookup
            // that returned false but had already cleared or overwritten the value would pass.
            Object value("untouched");
            EXPECT_EQ(root.lookup(url, value), hit);
            EXPECT_EQ(value, hit ? Object(1) : Object("untouched"));
        }
    }

    Client::CacheNode root;
    // Storing the same URL twice must replace the body, not keep the first or append to it: the
    // lookup has to give 2.
    root.store("h/a", one);
    root.store("h/a", two);
    Object value;
    ASSERT_TRUE(root.lookup("h/a", value));
    EXPECT_EQ(value, Object(2));
    // An empty stored body (a 204 answer) is a hit that leaves the value as it was.
    root.store("h/empty", "");
    Object kept(7);
    EXPECT_TRUE(root.lookup("h/empty", kept));
    EXPECT_EQ(kept, Object(7));
    root.clear();
    EXPECT_FALSE(root.lookup("h/a", value));
}

TEST(ZureClientCache, InvalidationItemsResolveAgainstTheUrlBase)
{
    struct Row {
        const char* url;
        const char* item;
        const char* path;
    };
    const Row rows[] = {
        {"10.1.2.3/card/0/channels/0/range", ".", "10.1.2.3/card/0/channels/0"},
        {"10.1.2.3/card/0/channels/0/range", "..", "10.1.2.3/card/0/channels"},
        {"10.1.2.3/card/0/channels/0/range", "../*/range", "10.1.2.3/card/0/channels/*/range"},
        {"10.1.2.3/card/0/channels/0/range", "/card/0/sampling", "10.1.2.3/card/0/sampling"},
        {"10.1.2.3/card/0/channels/0/range", "*", "10.1.2.3/card/0/channels/0/*"},
        {"10.1.2.3/card/0/channels/0/range", "mode", "10.1.2.3/card/0/channels/0/mode"},
        {"10.1.2.3/card/0/channels/0/range", "./a//b/", "10.1.2.3/card/0/channels/0/a/b"},
        // The host is never left.
        {"h/x", "..", "h"},
        {"h/card/0/x", "../../../../..", "h"},
        {"h/card/0/x", "/../..", "h"},
        {"h/card/0/x", "/", "h"},
        // Empty pieces are dropped before the last piece is, so a trailing '/' does not count.
        {"h/card/0/channels/", "0", "h/card/0/0"},
        {"h/card/0/channels/", "..", "h/card"},
        {"h/card/0/channels/", ".", "h/card/0"},
        {"h//card//0", ".", "h/card"},
        // A host alone stays the base.
        {"h", "a", "h/a"},
        {"h/", "..", "h"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].url << " + " << rows[i].item);
        EXPECT_EQ(Client::resolveInvalidation(rows[i].url, rows[i].item), rows[i].path);
    }
}

// Feeds header lines one by one, as a transfer would deliver them, and checks the state they leave
// in the handle. Header names and content types match without regard to case.
TEST(ZureClientHandle, HeaderLinesSetModeCacheFlagAndInvalidations)
{
    struct Row {
        std::vector<std::string> lines;
        // 2 stands for a zure body, 1 for text and 0 for any other type or none; the body callback
        // chooses its handling by this number.
        int32_t mode;
        bool noCache;
        // Stays 0 until a status line has been seen, as the last row shows.
        int32_t status;
        std::deque<std::string> invalidations;
    };
    // Text answers are marked as not to be cached by their type alone. "no-cache" takes effect
    // here only at the start of the Cache-Control value. Invalidation items are split at commas
    // and trimmed, empty ones are dropped, and those of a second header line are added to the
    // first. A new status line takes back the body mode set by an interim answer, from 2 to 0.
    const Row rows[] = {
        {{"HTTP/1.1 200 OK\r\n", "Content-Type: application/zure\r\n"}, 2, false, 200, {}},
        {{"HTTP/1.1 200 OK\r\n", "content-type: Application/Zure; v=1\r\n"}, 2, false, 200, {}},
        {{"HTTP/1.1 200 OK\r\n", "CONTENT-TYPE:text/plain\r\n"}, 1, true, 200, {}},
        {{"HTTP/1.1 200 OK\r\n", "Content-Type: TEXT/html\r\n"}, 1, true, 200, {}},
        {{"HTTP/1.1 200 OK\r\n", "Content-Type: application/json\r\n"}, 0, false, 200, {}},
        // Only the exact header name counts.
        {{"HTTP/1.1 200 OK\r\n", "Content-Type-X: application/zure\r\n"}, 0, false, 200, {}},
        {{"HTTP/1.1 200 OK\r\n", "Cache-Control: no-cache, max-age=0\r\n"}, 0, true, 200, {}},
        {{"HTTP/1.1 200 OK\r\n", "cache-control: max-age=0, no-cache\r\n"}, 0, false, 200, {}},
        {{"HTTP/1.1 404 Not Found\r\n", "X-Cache-Invalidate: ., ../*/range ,, \r\n", "x-cache-invalidate: /a\r\n"},
         0, false, 404, {".", "../*/range", "/a"}},
        // An interim answer is followed by the real one, whose headers count.
        {{"HTTP/1.1 100 Continue\r\n", "Content-Type: application/zure\r\n", "\r\n", "HTTP/1.1 204 No Content\r\n"},
         0, false, 204, {}},
        {{"  Content-Type :application/zure\r\n", "garbage\r\n", "\r\n"}, 0, false, 0, {}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].lines.back());
        Client::Handle handle;
        Object target;
        handle.prepare("h/card/0/x", &target);
        // Set after prepare, so that the flag checked at the end comes from the header lines
        // alone.
        handle.noCache = false;
        // Each line must be reported as taken in full, including the blank and the meaningless
        // ones, because a smaller count would signal a refusal.
        for (const auto& line : rows[i].lines)
            EXPECT_EQ(Client::Handle::onHeader(const_cast<char*>(line.data()), 1, line.size(), &handle), line.size());
        EXPECT_EQ(handle.bodyMode, rows[i].mode);
        EXPECT_EQ(handle.noCache, rows[i].noCache);
        EXPECT_EQ(handle.status, rows[i].status);
        EXPECT_EQ(handle.invalidations, rows[i].invalidations);
    }
}

// Checks how much of a body the callback takes, what it keeps for the cache and whether it forbids
// caching. The return value is the number of bytes accepted, so anything below the number offered
// is a refusal.
TEST(ZureClientHandle, BodyCallbackAcceptsOnlyWhatItCanUse)
{
    const std::string small = encodeBody(Object(5));
    Object big;
    big.resize(80);
    for (size_t i = 0; i < 80; ++i)
        big[i] = Object(static_cast<long long>(i));
    const std::string large = encodeBody(big);
    // The 80 numbers alone take 640 bytes, past the 512 kept for the cache. The check guards the
    // row that uses this body, which would lose its point if the encoding ever became shorter.
    ASSERT_GT(large.size(), 512u);

    struct Row {
        const char* name;
        int32_t mode;
        int32_t status;
        std::string bytes;
        size_t accepted;
        bool noCache;
        size_t kept;
    };
    // A surplus byte after a zure value leaves the count one short and stops caching, though the
    // value's own bytes are kept. A body above 512 bytes is taken in full and decoded but not
    // kept. For an error status everything is taken and dropped, whatever its type, since a
    // refusal there would hide the status behind a transfer error.
    const Row rows[] = {
        {"zure", 2, 200, small, small.size(), false, small.size()},
        {"zure with trailing byte", 2, 200, small + "~", small.size(), true, small.size()},
        {"refused marker", 2, 200, "\x01", 0, true, 0},
        {"zure above 512 bytes", 2, 200, large, large.size(), true, 0},
        {"text", 1, 200, "hello", 5, true, 5},
        {"untyped", 0, 200, "hello", 0, false, 0},
        {"error status discards any body", 0, 404, "<html>", 6, true, 0},
        {"error status with zure", 2, 500, small, small.size(), true, 0},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " " << row.name);
        Client::Handle handle;
        Object target("before");
        handle.prepare("h/card/0/x", &target);
        // The decoder needs its target before the first byte arrives; begin also clears the state
        // of an earlier body.
        handle.decoder.begin(target);
        handle.noCache = false;
        handle.bodyMode = row.mode == 1 ? 1 : row.mode;
        if (row.mode == 1)
            handle.noCache = true;  // as the header sets it
        handle.status = row.status;
        std::string bytes = row.bytes;
        EXPECT_EQ(Client::Handle::onBody(bytes.data(), 1, bytes.size(), &handle), row.accepted);
        EXPECT_EQ(handle.noCache, row.noCache);
        EXPECT_EQ(handle.body.size(), row.kept);
        EXPECT_EQ(handle.bodyLength, static_cast<int64_t>(row.kept));
        // An error page must never reach the caller's value, even when it is itself a well-formed
        // zure body, as in the last row.
        if (row.status >= 400) {
            EXPECT_EQ(target, Object("before"));
        }
    }

    // Writes register no user data: whatever the module answers is accepted and dropped.
    std::string reply = "anything";
    EXPECT_EQ(Client::Handle::onBody(reply.data(), 1, reply.size(), nullptr), reply.size());
}

} // namespace
