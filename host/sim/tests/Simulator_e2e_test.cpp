/*
 * Drives the simulator over loopback sockets and checks what a client meets on the wire: status,
 * headers, body and the life of the connection. Most tests share a fixture class holding a
 * simulator and a connected raw client; they send requests through the client and use the
 * simulator's own calls to set values, add faults, stop hosts and read the request log. Log, error
 * queues and card values build up within a test, so the order of requests decides which entries
 * and indexes are expected. Tests that need other hosts or settings build their own SimFixture,
 * and one goes through libcurl instead of the raw client.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <sstream>
#include <latch>
#include <thread>

#include "sim/Simulator.h"
#include "testsupport/RawHttpClient.h"
#include "testsupport/SimFixture.h"
#include "transport/ZureClient.h"
#include "transport/ZureCodec.h"

using halqsim::Fault;
using halqsim::FaultAction;
using halqtest::RawHttpClient;
using halqtest::RawReply;
using halqtest::SimFixture;

namespace {

zure::Object strings(std::initializer_list<const char*> items) {
    zure::Object array;
    // Comes before the loop so that the result is an array even when the list is empty.
    array.resize(0);
    std::size_t i = 0;
    for (const char* item : items) array[i++] = zure::Object(item);
    return array;
}

// A zure reply as the driver accepts it: 200, the zure type, exactly one value.
// Whether another socket is kept from binding address:port, as every other program's servers
// are: a port number a stopped or replaced listener still holds.
bool NumberHeld(const std::string& address, std::uint16_t port) {
    // SO_REUSEADDR is left unset on purpose of the question asked: the bind below then meets the
    // port as a plain server would.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    // Only EADDRINUSE counts as held; a bind that fails for another reason, such as an address the
    // machine does not have, gives false. errno is read within this expression, before close can
    // overwrite it. If the bind succeeds, the close gives the number back.
    const bool held = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return held;
}

// The checks are EXPECTs, so a wrong status or type is recorded and the body is still decoded.
// decode throws std::runtime_error when the body is cut short or has bytes after its value, and
// that ends the calling test as failed.
zure::Object zureBody(const RawReply& reply) {
    EXPECT_EQ(reply.status, 200);
    const std::string* type = reply.header("Content-Type");
    EXPECT_TRUE(type && *type == "application/zure") << (type ? *type : "no Content-Type");
    EXPECT_TRUE(reply.complete);
    return RawHttpClient::decode(reply.body);
}

// The order of the members matters: client connects while it is being built, so sim must be up
// before it, and on the way out the client goes first. googletest makes a new object for each
// test, so values, faults and log entries do not pass from one test to the next.
class SimulatorTest : public ::testing::Test {
protected:
    SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
    RawHttpClient client{sim.host()};
};

// A name that ends in a slash is a node to list further, one without is a value. Arrays are
// compared whole, so the order of the names is checked as well. An unknown card and an unknown
// node under a known card both give 404.
TEST_F(SimulatorTest, DiscoveryListsCardsAndTheirTypeEntries) {
    EXPECT_EQ(zureBody(client.get("/card/")), strings({"slot1_1/", "slot2_1/"}));
    EXPECT_EQ(zureBody(client.get("/card/slot1_1/")), strings({"common/", "digitizer_1_3/"}));
    EXPECT_EQ(zureBody(client.get("/card/slot2_1/")), strings({"common/", "mfunc_1_2/"}));
    EXPECT_EQ(zureBody(client.get("/card/slot1_1/common/stream/")), strings({"enable", "enable_dds"}));
    EXPECT_EQ(zureBody(client.get("/card/slot1_1/digitizer_1_3/channels/")),
              strings({"CH1/", "CH2/", "CH3/", "CH4/", "ALL/"}));
    EXPECT_EQ(client.get("/card/slot9_1/").status, 404);
    EXPECT_EQ(client.get("/card/slot1_1/nothing/").status, 404);
}

TEST_F(SimulatorTest, ValuesKeepTheirKinds) {
    struct Row {
        const char* target;
        zure::Object expected;
    } rows[] = {
        {"/card/slot1_1/common/vendor", zure::Object("Corvane")},
        {"/card/slot1_1/common/serial", zure::Object("KMR7710-slot1_1")},
        {"/card/slot1_1/digitizer_1_3/channels/CH1/range", zure::Object(10.0)},
        {"/card/slot1_1/digitizer_1_3/sampling/record_size", zure::Object(1024)},
        {"/card/slot1_1/digitizer_1_3/channels/CH2/enabled", zure::Object(true)},
        {"/card/slot2_1/common/model", zure::Object("KMR-7720")},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].target);
        zure::Object got = zureBody(client.get(rows[i].target));
        // Kind is checked apart from the value, so that a range of 10.0 sent as the integer 10
        // fails here whatever the comparison of values makes of the two.
        EXPECT_EQ(got.kind(), rows[i].expected.kind());
        EXPECT_EQ(got, rows[i].expected);
    }
}

TEST_F(SimulatorTest, PutStoresAValueOfTheSameKindAndRefusesOthers) {
    const std::string range = "/card/slot1_1/digitizer_1_3/channels/CH1/range";
    RawReply ok = client.putValue(range, zure::Object(2.5));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(zureBody(client.get(range)), zure::Object(2.5));

    EXPECT_EQ(client.putValue(range, zure::Object(3)).status, 400);        // integer for a real
    EXPECT_EQ(client.putValue(range, zure::Object("3")).status, 400);
    // Neither refused write left a trace: the range is still the 2.5 of the accepted one.
    EXPECT_EQ(zureBody(client.get(range)), zure::Object(2.5));
    // The rule holds in the other direction too: a real is refused for an integer entry, even when
    // it is a whole number.
    EXPECT_EQ(client.putValue("/card/slot1_1/digitizer_1_3/sampling/record_size", zure::Object(2.0)).status, 400);
    // The status tells the cases apart: a path that does not exist gives 404, a node that holds no
    // value itself gives 405. A command such as reset is the reverse of a read-only value, taking
    // a PUT and answering 405 to a GET.
    EXPECT_EQ(client.putValue("/card/slot1_1/no/such", zure::Object(1)).status, 404);
    EXPECT_EQ(client.putValue("/card/slot1_1/common/", zure::Object(1)).status, 405);
    EXPECT_EQ(client.putValue("/card/slot1_1/common/reset", zure::Object()).status, 200);
    EXPECT_EQ(client.get("/card/slot1_1/common/reset").status, 405);
}

}  // namespace

namespace {

TEST_F(SimulatorTest, ChunkedAndContentLengthBodiesAreBothDecoded) {
    const std::string path = "/card/slot2_1/common/serial";
    const std::string body = RawHttpClient::encode(zure::Object(std::string(300, 'w')));  // two string chunks
    // HTTP chunks of 1 byte split the encoded value at every possible place, chunks of 5 split it
    // at uneven ones, and 4096 carries the little more than 300 bytes in a single chunk. The
    // decoder must not depend on where a chunk ends.
    for (std::size_t chunk : {std::size_t(1), std::size_t(5), std::size_t(4096)}) {
        SCOPED_TRACE(testing::Message() << "chunk size " << chunk);
        EXPECT_EQ(client.put(path, body, true, chunk).status, 200);
    }
    EXPECT_EQ(client.put(path, RawHttpClient::encode(zure::Object("square")), false).status, 200);
    EXPECT_EQ(zureBody(client.get(path)), zure::Object("square"));

    auto log = sim->requests();
    // Five requests in the order sent: the three chunked writes at 0 to 2, the write with a
    // Content-Length at 3 and the read at 4.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_TRUE(log[0].chunked);
    EXPECT_FALSE(log[3].chunked);
    EXPECT_EQ(log[0].value, zure::Object(std::string(300, 'w')));
    EXPECT_EQ(log[3].value, zure::Object("square"));
}

TEST_F(SimulatorTest, MalformedWriteBodiesAreRefused) {
    const std::string path = "/card/slot1_1/digitizer_1_3/sampling/record_size";
    std::string good = RawHttpClient::encode(zure::Object(7));
    struct Row {
        std::string body;
        int status;
    } rows[] = {
        {"", 400},                                  // no value at all
        {good.substr(0, good.size() - 1), 400},     // value cut short
        {good + "\x7e", 400},                       // bytes after the value
        {"\x01", 400},                              // no such marker
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        EXPECT_EQ(client.put(path, rows[i].body).status, rows[i].status);
    }
    // The seed of 1024 is still there. The row with bytes after the value begins with a complete
    // 7, so a server that stored the first value it could read before looking at the rest would
    // fail here.
    EXPECT_EQ(zureBody(client.get(path)), zure::Object(1024));
    // Written by hand because put sends the zure content type. The body is a valid 7, which leaves
    // the text/plain type as the one reason for the refusal, and 415 keeps it apart from the 400
    // of a bad body.
    EXPECT_EQ(client.sendRaw("PUT " + path + " HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " +
                             std::to_string(good.size()) + "\r\n\r\n" + good),
              true);
    EXPECT_EQ(client.readReply().status, 415);
}

TEST_F(SimulatorTest, CacheHeadersFollowTheModel) {
    // A temperature can change with no write to announce it, so its reply forbids caching. The
    // model name below carries no such header, which lets a client keep it.
    RawReply volatileValue = client.get("/card/slot1_1/common/temperature");
    ASSERT_NE(volatileValue.header("Cache-Control"), nullptr);
    EXPECT_EQ(*volatileValue.header("Cache-Control"), "no-cache");
    EXPECT_EQ(client.get("/card/slot1_1/common/model").header("Cache-Control"), nullptr);

    // Names in X-Cache-Invalidate are relative to the entry written. From
    // digitizer_1_3/sampling/sample_rate, ".." leaves sampling/, and the rest leads to the sample
    // rate of each channel.
    RawReply rate = client.putValue("/card/slot1_1/digitizer_1_3/sampling/sample_rate", zure::Object(25600.0));
    ASSERT_NE(rate.header("X-Cache-Invalidate"), nullptr);
    EXPECT_EQ(*rate.header("X-Cache-Invalidate"), "../channels/*/sampling/sample_rate");

    // From channels/CH2/sampling/sample_rate the two ".." leave sampling/ and CH2/, which ends at
    // channels/ALL/sampling/sample_rate: the combined entry is stale once one channel changes.
    RawReply one = client.putValue("/card/slot1_1/digitizer_1_3/channels/CH2/sampling/sample_rate", zure::Object(100.0));
    ASSERT_NE(one.header("X-Cache-Invalidate"), nullptr);
    EXPECT_EQ(*one.header("X-Cache-Invalidate"), "../../ALL/sampling/sample_rate");

    // The report travels as plain text and not as an encoded value, so its body is compared
    // directly instead of going through zureBody.
    RawReply report = client.get("/card/slot1_1/common/self_test/report");
    ASSERT_NE(report.header("Content-Type"), nullptr);
    EXPECT_EQ(*report.header("Content-Type"), "text/plain");
    EXPECT_EQ(report.body, "{\"result\": 0, \"message\": \"Self test passed\"}");
}

// Whether the cache entry of url goes when path is invalidated: path's segments lead to url's, a
// "*" standing for any one segment (the client drops the whole subtree of what it names).
bool drops(const std::string& path, const std::string& url) {
    // Splits at "/" and skips empty pieces, so a leading, doubled or trailing slash makes no
    // difference to the match.
    auto segments = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string piece; std::getline(in, piece, '/');)
            if (!piece.empty()) out.push_back(piece);
        return out;
    };
    const std::vector<std::string> named = segments(path), entry = segments(url);
    // An empty name must be turned away here, as the loop below would run zero times and match
    // every entry. A name longer than the entry points below it and cannot cover it; refusing it
    // also keeps entry[i] in range.
    if (named.empty() || named.size() > entry.size()) return false;
    for (std::size_t i = 0; i < named.size(); ++i)
        if (named[i] != "*" && named[i] != entry[i]) return false;
    return true;
}

// A command's reply names, in "X-Cache-Invalidate", each entry the command changed, however the
// module came to change it: a read cached before the command is then not answered after it.
TEST_F(SimulatorTest, AWriteNamesEveryCachedEntryItChanged) {
    const std::string card = "/card/slot1_1/digitizer_1_3/", mfunc = "/card/slot2_1/mfunc_1_2/";
    struct Put {
        std::string target;
        zure::Object value;
    };
    // Each row first brings the card to a state that its command will really alter. In the two
    // configuration rows the order within before is vital: the store comes first and the new delay
    // or holdoff second, so that loading has something to put back. One of them stores to "SD0"
    // and loads from "sd0", so both spellings must reach the same device.
    struct Row {
        const char* what;
        std::vector<Put> before;  // the state the command changes
        Put command;
        std::string read;  // an entry the command changes
    } rows[] = {
        {"trigger sources disable_all", {{card + "trigger/sources/PXI1/enabled", zure::Object(true)}},
         {card + "trigger/sources/disable_all", zure::Object(false)}, card + "trigger/sources/PXI1/enabled"},
        {"arm sources disable_all", {{card + "arm/sources/CH2/enabled", zure::Object(true)}},
         {card + "arm/sources/disable_all", zure::Object(false)}, card + "arm/sources/CH2/enabled"},
        {"alarms disable_all", {{card + "alarms/ALARM1/enabled", zure::Object(true)}},
         {card + "alarms/disable_all", zure::Object(false)}, card + "alarms/ALARM1/enabled"},
        {"events disable_all", {{card + "events/LAN3/drive_mode", zure::Object(0)}},
         {card + "events/disable_all", zure::Object(1)}, card + "events/LAN3/drive_mode"},
        {"stored configuration", {{card + "configuration/store_current", zure::Object(1)}, {card + "trigger/delay", zure::Object(0.5)}},
         {card + "configuration/load_stored", zure::Object(1)}, card + "trigger/delay"},
        {"configuration of a device",
         {{card + "configuration/store_to_storage_device", zure::Object("SD0")}, {card + "trigger/holdoff", zure::Object(0.5)}},
         {card + "configuration/load_from_storage_device", zure::Object("sd0")}, card + "trigger/holdoff"},
        {"a record through ALL", {}, {card + "channels/ALL/configure", [] {
             // A lambda called on the spot, since a record takes several statements and the row
             // has room for an expression only. The 1.0 differs from the seeded range of 10.0, so
             // the write is a real change.
             zure::Object record;
             record["range"] = zure::Object(1.0);
             return record;
         }()},
         card + "channels/ALL/range"},
        {"a shared clock", {}, {mfunc + "dac/channels/DAC1/sampling/clock_frequency", zure::Object(6553600.0)},
         mfunc + "dac/channels/DAC2/sampling/clock_frequency"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.what);
        for (const Put& put : row.before) ASSERT_EQ(client.putValue(put.target, put.value).status, 200) << put.target;
        RawReply before = client.get(row.read);
        ASSERT_EQ(before.status, 200);
        // Without a Cache-Control header a client may keep this reply, which is what makes a
        // missing invalidation matter.
        ASSERT_EQ(before.header("Cache-Control"), nullptr) << "a client keeps this read";
        RawReply reply = client.putValue(row.command.target, row.command.value);
        ASSERT_EQ(reply.status, 200) << reply.body;
        // Guards the row itself: if the command left the entry as it was, the check of the header
        // below would prove nothing.
        ASSERT_FALSE(zureBody(client.get(row.read)) == RawHttpClient::decode(before.body)) << "the command changes the entry";
        const std::string* items = reply.header("X-Cache-Invalidate");
        bool dropped = false;
        // A missing header becomes an empty list; the loop then does not run, dropped stays false
        // and the row fails with "(none)" in its message.
        std::istringstream list(items ? *items : "");
        for (std::string item; std::getline(list, item, ',');) {
            // Items are separated by a comma and a space, so each one after the first starts with
            // a blank that would spoil the resolving.
            item.erase(0, item.find_first_not_of(' '));
            // The driver's own resolver turns the relative item into a full path, so simulator and
            // driver must agree on what the names mean. The "h" serves as host name on both sides
            // and has to be the same for the segments to match.
            dropped = dropped || drops(zure::Client::resolveInvalidation("h" + row.command.target, item), "h" + row.read);
        }
        EXPECT_TRUE(dropped) << "X-Cache-Invalidate: " << (items ? *items : "(none)");
    }
}

// A write names what it changed and nothing that changed before it: neither an earlier write's
// changes nor a value the module took meanwhile on its own (the card keeps what it compares with
// from one write to the next).
TEST_F(SimulatorTest, AWriteNamesOnlyWhatItChanged) {
    const std::string card = "/card/slot1_1/digitizer_1_3/";
    // The entry written is not in its own list. In the first row, for example, CH2 goes from 1.0
    // to 0.1 and the list holds ../ALL/range alone, without CH2 and without the other channels,
    // which the write before had changed.
    struct Row {
        const char* what;
        std::string first;    // a write before, changing the channels' range
        std::string between;  // set on the module between the writes ("" none; "reset": the card reset)
        std::string path;     // the write
        zure::Object value;
        std::string items;    // its X-Cache-Invalidate
    } rows[] = {
        {"after a write through ALL", "channels/ALL/range", "", "channels/CH2/range", zure::Object(0.1),
         "../ALL/range"},
        {"after a value the module took", "channels/CH1/range", "digitizer_1_3/channels/CH4/range",
         "sampling/sample_rate", zure::Object(25600.0), "../channels/*/sampling/sample_rate"},
        {"after a write of the same value", "channels/CH3/range", "", "channels/CH3/range", zure::Object(1.0), ""},
        {"after a card reset", "channels/CH1/range", "reset", "channels/CH1/range", zure::Object(0.1), "../ALL/range"},
    };
    // All rows run on the same simulator, so what one row leaves behind is there for the next.
    // This makes the test stricter: a change named too late shows up in a later row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(client.putValue(card + row.first, zure::Object(1.0)).status, 200);
        if (row.between == "reset")
            ASSERT_EQ(client.putValue("/card/slot1_1/common/reset", zure::Object(1)).status, 200);
        else if (!row.between.empty())
            sim->setValue(0, "slot1_1", row.between, zure::Object(0.1));
        // In the row for CH3 this writes 1.0 over 1.0. Nothing changes, so nothing may be named.
        RawReply reply = client.putValue(card + row.path, row.value);
        ASSERT_EQ(reply.status, 200) << reply.body;
        const std::string* items = reply.header("X-Cache-Invalidate");
        // A reply without the header and one with an empty header count as the same here.
        EXPECT_EQ(items ? *items : "", row.items);
    }
}

TEST_F(SimulatorTest, AllChannelsPathReadsAndWritesEveryChannel) {
    const std::string all = "/card/slot1_1/digitizer_1_3/channels/ALL/range";
    // ALL answers with a single value, which works as long as the channels agree; all four start
    // at 10.0.
    EXPECT_EQ(zureBody(client.get(all)), zure::Object(10.0));
    RawReply put = client.putValue(all, zure::Object(1.0));
    EXPECT_EQ(put.status, 200);
    ASSERT_NE(put.header("X-Cache-Invalidate"), nullptr);
    // The four channels are named and ALL itself is not, since it is the entry written. Each name
    // is relative to channels/ALL/, so "../CH1/range" is channels/CH1/range.
    EXPECT_EQ(*put.header("X-Cache-Invalidate"), "../CH1/range, ../CH2/range, ../CH3/range, ../CH4/range");
    for (const char* channel : {"CH1", "CH2", "CH3", "CH4"})
        EXPECT_EQ(sim->value(0, "slot1_1", std::string("digitizer_1_3/channels/") + channel + "/range"), zure::Object(1.0));
    EXPECT_EQ(client.putValue(all, zure::Object(1)).status, 400);  // kind checked on every channel

    // Changes one channel inside the simulator, with no request, so that three channels hold 1.0
    // and one holds 0.1. ALL then has no single value to give: the read reports 202 and queues an
    // error.
    sim->setValue(0, "slot1_1", "digitizer_1_3/channels/CH3/range", zure::Object(0.1));
    EXPECT_EQ(client.get(all).status, 202);  // an instrument error: the channels disagree
    // The refused write above queued the oldest entry; the disagreement follows it.
    const std::string nextError = "/card/slot1_1/common/error_queue/next_entry";
    EXPECT_EQ(zureBody(client.get(nextError)).at("error_code"), zure::Object(halqsim::kWriteRefusedError));
    EXPECT_EQ(zureBody(client.get(nextError)).at("error_code"), zure::Object(halqsim::kInconsistentError));
    // The listing still works while the values disagree, because ALL offers the same names as a
    // single channel.
    EXPECT_EQ(zureBody(client.get("/card/slot1_1/digitizer_1_3/channels/ALL/")),
              zureBody(client.get("/card/slot1_1/digitizer_1_3/channels/CH1/")));
}

// One fault and what must be seen of it from outside. For the body, OneValue means that it
// decodes, NoValue that decode must throw, and Any that it is not looked at, as when no reply
// arrives at all.
struct FaultRow {
    const char* name;
    Fault fault;
    int status;             // 0: no status line arrives
    const char* type;       // Content-Type expected; nullptr: none
    enum Body { OneValue, NoValue, Any } body;
    bool closed;            // the connection ends after the reply
};


// A status of 0 leaves the status alone: the rows that pass 0 with an action still expect the
// usual 200, except where the action sends no reply.
Fault makeFault(int status, FaultAction action = FaultAction::None) {
    Fault fault;
    fault.card = "slot1_1";
    fault.path = "common/model";
    fault.status = status;
    fault.action = action;
    return fault;
}

TEST_F(SimulatorTest, EachFaultShapesTheReplyOnTheWire) {
    const FaultRow rows[] = {
        {"404", makeFault(404), 404, "text/plain", FaultRow::NoValue, false},
        {"405", makeFault(405), 405, "text/plain", FaultRow::NoValue, false},
        {"500", makeFault(500), 500, "text/plain", FaultRow::NoValue, false},
        {"204", makeFault(204), 204, nullptr, FaultRow::NoValue, false},
        {"302", makeFault(302), 302, "text/plain", FaultRow::NoValue, false},
        {"close without reply", makeFault(0, FaultAction::CloseWithoutReply), 0, nullptr, FaultRow::Any, true},
        {"close mid reply", makeFault(0, FaultAction::CloseMidReply), 200, "application/zure", FaultRow::NoValue, true},
        {"truncated body", makeFault(0, FaultAction::TruncatedBody), 200, "application/zure", FaultRow::NoValue, false},
        {"trailing bytes", makeFault(0, FaultAction::TrailingBytes), 200, "application/zure", FaultRow::NoValue, false},
        {"untyped", makeFault(0, FaultAction::Untyped), 200, nullptr, FaultRow::OneValue, false},
        {"wrong kind", makeFault(0, FaultAction::WrongKind), 200, "application/zure", FaultRow::OneValue, false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const FaultRow& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << row.name << ")");
        // Each row starts from no faults. The count of 1 limits the fault to the first request, so
        // the second one of the same row shows whether the connection recovered.
        sim->clearFaults();
        Fault fault = row.fault;
        fault.count = 1;
        sim->addFault(0, fault);
        // A client per row, because some faults end the connection and would leave the next row
        // without one.
        RawHttpClient fresh(sim.host());
        RawReply reply = fresh.get("/card/slot1_1/common/model");
        EXPECT_EQ(reply.status, row.status);
        const std::string* type = reply.header("Content-Type");
        if (row.type) {
            ASSERT_NE(type, nullptr);
            EXPECT_EQ(*type, row.type);
        } else {
            EXPECT_EQ(type, nullptr);
        }
        if (row.body == FaultRow::OneValue) {
            zure::Object value = RawHttpClient::decode(reply.body);
            // The body of this fault is still one well-formed value, so only its kind gives it
            // away; a client that checks nothing but the decoding would accept it.
            if (fault.action == FaultAction::WrongKind) {
                EXPECT_NE(value.kind(), zure::Object::string);
            } else {
                EXPECT_EQ(value, zure::Object("KMR-7710"));
            }
        } else if (row.body == FaultRow::NoValue) {
            EXPECT_THROW(RawHttpClient::decode(reply.body), std::runtime_error);
        }
        // The end may already have been seen while the reply was read, or may come shortly after.
        // An expected close gets up to 500 ms to arrive. Where none is expected the wait always
        // runs to its end, so it is kept to 20 ms.
        EXPECT_EQ(reply.closed || fresh.waitClosed(std::chrono::milliseconds(row.closed ? 500 : 20)), row.closed);
        if (!row.closed) {  // the fault served its one request; the connection goes on
            EXPECT_EQ(zureBody(fresh.get("/card/slot1_1/common/model")), zure::Object("KMR-7710"));
        }
        auto log = sim->requests();
        ASSERT_FALSE(log.empty());
        // The log is not cleared between rows, so the position is counted from the end. After a
        // close the faulted request is the last entry; otherwise the follow-up read comes after it
        // and it is the last but one.
        const auto& faulted = log[log.size() - (row.closed ? 1 : 2)];
        EXPECT_TRUE(faulted.faulted);
        EXPECT_EQ(faulted.status, row.status);
        // On a connection that stays open the last entry is the follow-up read, and that must not
        // be marked: the count of 1 was used up before it.
        EXPECT_FALSE(log.back().faulted && !row.closed);
    }
}

TEST_F(SimulatorTest, FaultsMatchByCardPathMethodAndCount) {
    // All conditions of a fault must hold together. This one takes PUTs to slot2_1 below
    // mfunc_1_2/dac/, with "*" standing for the rest of the path, and serves two of them before it
    // lapses.
    Fault byPrefix;
    byPrefix.card = "slot2_1";
    byPrefix.path = "mfunc_1_2/dac/*";
    byPrefix.method = "PUT";
    byPrefix.status = 500;
    byPrefix.count = 2;
    sim->addFault(0, byPrefix);
    Fault listing;
    listing.listing = true;
    listing.status = 503;
    sim->addFault(0, listing);

    const std::string dac = "/card/slot2_1/mfunc_1_2/dac/channels/DAC1/standard_waveform/amplitude";
    EXPECT_EQ(client.get(dac).status, 200);                               // GET is not faulted
    // The first two writes use up the count and never reach the card, so the amplitude is still
    // 1.0 afterwards. The third, with the same value, passes.
    EXPECT_EQ(client.putValue(dac, zure::Object(2.0)).status, 500);
    EXPECT_EQ(client.putValue(dac, zure::Object(2.0)).status, 500);
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/dac/channels/DAC1/standard_waveform/amplitude"), zure::Object(1.0));  // faulted PUTs change nothing
    EXPECT_EQ(client.putValue(dac, zure::Object(2.0)).status, 200);       // count used up
    EXPECT_EQ(client.putValue("/card/slot1_1/common/stream/enable", zure::Object(true)).status, 200);  // other card
    EXPECT_EQ(client.get("/card/").status, 503);
    EXPECT_EQ(client.get("/card/slot1_1/").status, 200);                 // listing faults only the listing
}

TEST_F(SimulatorTest, ReplacedValuesMakeCardsDisagree) {
    sim->setValue(0, "slot2_1", "common/version", zure::Object("9.9"));
    Fault replace;
    replace.card = "slot1_1";
    replace.path = "common/version";
    // The replacement need not be of the entry's kind: the two cards end up disagreeing in kind as
    // well as in value, one answering the integer 13 and the other the text "9.9".
    replace.action = FaultAction::ReplaceValue;
    replace.value = zure::Object(13);
    sim->addFault(0, replace);
    EXPECT_EQ(zureBody(client.get("/card/slot1_1/common/version")), zure::Object(13));
    EXPECT_EQ(zureBody(client.get("/card/slot2_1/common/version")), zure::Object("9.9"));
}

TEST_F(SimulatorTest, DelayedReplyArrivesLateAndStopCutsTheDelayShort) {
    Fault slow;
    // No card is named, so the path alone decides the match.
    slow.path = "common/model";
    slow.delay = std::chrono::milliseconds(150);
    sim->addFault(0, slow);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.get("/card/slot1_1/common/model").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));

    // The 150 ms fault matches the same path, so it has to go before the 30 s one is added.
    sim->clearFaults();
    slow.delay = std::chrono::seconds(30);
    sim->addFault(0, slow);
    // Sends without waiting for the answer. The 50 ms pause that follows gives the simulator time
    // to take the request and start its delay; without it, stop could run before anything was
    // held, and the test would pass without showing that the delay is cut short.
    ASSERT_TRUE(client.sendRaw("GET /card/slot1_1/common/model HTTP/1.1\r\n\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    start = std::chrono::steady_clock::now();
    sim->stop();
    // Far below the 30 s delay, yet generous enough for a slow machine. The held connection must
    // end as well, which the next check confirms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(client.waitClosed(std::chrono::milliseconds(500)));
}

TEST_F(SimulatorTest, StoppedHostRefusesConnectionsAndRestartsOnItsPort) {
    std::string address = sim.host();
    sim->stopHost(0);
    // The braces are needed: with parentheses the statement would declare a new variable named
    // address instead of connecting to the one above. A refused connection makes the constructor
    // throw.
    EXPECT_THROW(RawHttpClient{address}, std::runtime_error);
    sim->startHost(0);
    EXPECT_EQ(sim.host(), address);
    RawHttpClient again(address);
    EXPECT_EQ(again.get("/card/").status, 200);
}

// A restarted host serves its HTTP port again with cards made anew (a value set before is back to
// its seed), or with the cards it is given, on data ports whose numbers all differ from before.
TEST_F(SimulatorTest, ARestartedHostServesItsPortWithFreshCardsOnNewDataPorts) {
    const std::string address = sim.host();
    // Both numbers are noted before the restart, since afterwards the calls return the new ones.
    const std::uint16_t ports[] = {sim->dataPortNumber(0, "slot1_1"), sim->dataPortNumber(0, "slot2_1")};
    sim->setValue(0, "slot1_1", "common/serial", zure::Object("changed"));
    sim->restartHost(0);
    EXPECT_EQ(sim.host(), address);
    // The fixture's client was connected to the host before the restart, so a new connection is
    // needed.
    RawHttpClient again(address);
    EXPECT_EQ(zureBody(again.get("/card/slot1_1/common/serial")), zure::Object("KMR7710-slot1_1"));
    // Each new number is compared with both old ones, four pairs in all, so cards that merely
    // swapped their ports would fail too.
    for (const char* card : {"slot1_1", "slot2_1"})
        for (const std::uint16_t before : ports)
            EXPECT_NE(sim->dataPortNumber(0, card), before) << card;
    // A driver may still connect to the old numbers: no other program's server gets them.
    for (const std::uint16_t before : ports) EXPECT_TRUE(NumberHeld("127.0.0.1", before)) << before;
    // The given list replaces the cards altogether: slot1_1 turns into an mfunc card, and slot2_1,
    // which is not listed, answers 404.
    sim->restartHost(0, {{{"slot1_1", "mfunc"}}});
    RawHttpClient third(address);
    EXPECT_EQ(zureBody(third.get("/card/")), strings({"slot1_1/"}));
    EXPECT_EQ(zureBody(third.get("/card/slot1_1/")), strings({"common/", "mfunc_1_2/"}));
    EXPECT_EQ(third.get("/card/slot2_1/").status, 404);
}

TEST_F(SimulatorTest, LogRecordsOrderConnectionsAndHeaders) {
    // A second connection sends its request between two from the first, which lets the log tell
    // the overall order apart from the order on one connection.
    RawHttpClient second(sim.host());
    client.get("/card/");
    second.putValue("/card/slot1_1/common/stream/enable", zure::Object(true));
    client.get("/card/slot1_1/common/stream/enable");
    auto log = sim->requests();
    ASSERT_EQ(log.size(), 3u);
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].index, i);
    EXPECT_EQ(log[0].connection, log[2].connection);   // keep-alive: one connection
    EXPECT_NE(log[0].connection, log[1].connection);
    // sequence counts from 1 on each connection, whereas index counts from 0 over all of them. The
    // third request thus has index 2 and sequence 2.
    EXPECT_EQ(log[0].sequence, 1u);
    EXPECT_EQ(log[2].sequence, 2u);
    EXPECT_EQ(log[1].method, "PUT");
    EXPECT_EQ(log[1].card, "slot1_1");
    EXPECT_EQ(log[1].path, "common/stream/enable");
    EXPECT_EQ(log[1].value, zure::Object(true));
    EXPECT_EQ(log[1].status, 200);
    EXPECT_EQ(log[0].target, "/card/");
    EXPECT_EQ(log[0].accept, "application/zure,text/*");
    EXPECT_EQ(log[1].contentType, "application/zure");
    // Clearing empties the log but does not restart the index. Requests 0 to 2 came before, so the
    // next one is number 3.
    sim->clearRequests();
    client.get("/card/");
    ASSERT_EQ(sim->requests().size(), 1u);
    EXPECT_EQ(sim->requests()[0].index, 3u);
}

TEST(SimulatorConcurrency, SixteenConnectionsAreServedAtOnce) {
    SimFixture sim(SimFixture::Layout::DigitizerAndMultiFunction);
    Fault hold;
    hold.path = "common/model";
    constexpr int kHoldMs = 400;
    hold.delay = std::chrono::milliseconds(kHoldMs);
    // The fault names no card and no count, so it holds the reads on both cards, the second round
    // included.
    sim->addFault(0, hold);
    constexpr int kConnections = 16;  // half on each card
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    // Every client connects before any sends, so that a thread started late on a loaded machine
    // still finds the others' requests held.
    std::latch connected(kConnections);
    // Each client sends two requests held for 400 ms. Served at once they take about 800 ms in
    // all; one after the other they would take 16 times 800, or 12800 ms. The limit of 3200 ms
    // lies well between, with room for a loaded machine.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kConnections; ++i)
        threads.emplace_back([&, i] {
            RawHttpClient client(sim.host());
            connected.arrive_and_wait();
            std::string target = std::string("/card/") + (i % 2 ? "slot2_1" : "slot1_1") + "/common/model";
            for (int r = 0; r < 2; ++r)
                if (client.get(target).status == 200) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 2 * kConnections);
    // One by one would take 16 times the two holds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * kHoldMs * 4));
    // Odd and even threads go to different cards, so each card must have had 8 requests open at
    // one moment and the host all 16.
    EXPECT_EQ(sim->peakConcurrency(0, "slot1_1"), kConnections / 2);
    EXPECT_EQ(sim->peakConcurrency(0, "slot2_1"), kConnections / 2);
    EXPECT_EQ(sim->peakConcurrency(0), kConnections);
    auto log = sim->requests();
    // 32 requests are in the log; 16 distinct connection numbers mean that no client had to
    // connect again for its second one.
    std::set<std::uint64_t> connections;
    for (const auto& entry : log) connections.insert(entry.connection);
    EXPECT_EQ(connections.size(), static_cast<std::size_t>(kConnections));  // each kept its connection alive
}

TEST(SimulatorConcurrency, ReplyLatencyHoldsEveryAnswerWhileTheCardsAnswerAtOnce) {
    halqsim::SimulatorConfig config = SimFixture::configFor(SimFixture::Layout::DigitizerAndMultiFunction);
    // Set in the configuration, before the simulator is built, so it applies from the first
    // request on.
    config.replyLatency = std::chrono::milliseconds(200);
    SimFixture sim(std::move(config));
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (const char* card : {"slot1_1", "slot2_1"})
        threads.emplace_back([&, card] {
            RawHttpClient client(sim.host());
            if (client.get(std::string("/card/") + card + "/common/model").status == 200) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 2);
    const auto log = sim->requests();
    ASSERT_EQ(log.size(), 2u);
    // Measured with the simulator's own times for arrival and answer, so the time a client takes
    // to connect cannot make a short wait look long enough.
    for (const auto& entry : log) EXPECT_GE(entry.answered - entry.arrived, std::chrono::milliseconds(200)) << entry.card;
    EXPECT_EQ(sim->peakConcurrency(0), 2) << "each card waits on its own, not one after the other";

    // The latency can also be changed while the simulator runs.
    sim->setReplyLatency(std::chrono::microseconds(0));
    EXPECT_EQ(sim->replyLatency().count(), 0);
    RawHttpClient client(sim.host());
    EXPECT_EQ(client.get("/card/slot1_1/common/model").status, 200);
}

TEST(SimulatorHosts, TwoHostsServeTheirOwnCardsAndLoopbackIsEnforced) {
    SimFixture sim(SimFixture::Layout::TwoHosts);
    EXPECT_EQ(sim.host(0).rfind("127.0.0.1:", 0), 0u);
    EXPECT_EQ(sim.host(1).rfind("127.0.0.2:", 0), 0u);
    // Both hosts have a card called slot1_1. The value goes to host 1 only, so the two reads below
    // would agree if the hosts shared their cards.
    sim->setValue(1, "slot1_1", "common/serial", zure::Object("second"));
    RawHttpClient first(sim.host(0)), second(sim.host(1));
    EXPECT_EQ(zureBody(first.get("/card/slot1_1/common/serial")), zure::Object("KMR7710-slot1_1"));
    EXPECT_EQ(zureBody(second.get("/card/slot1_1/common/serial")), zure::Object("second"));
    EXPECT_EQ(sim->requests().back().host, 1);
    EXPECT_EQ(sim.cardPath(1, "slot2_1"), sim.host(1) + "/card/slot2_1/mfunc_1_2/");

    for (const char* address : {"0.0.0.0", "10.0.0.1", "localhost", "127.0.0.256"}) {
        SCOPED_TRACE(address);
        halqsim::SimulatorConfig config;
        halqsim::HostSpec host;
        host.address = address;
        config.hosts.push_back(host);
        // The constructor itself must throw, so a simulator with such an address never comes to
        // exist.
        EXPECT_THROW(halqsim::Simulator{config}, std::invalid_argument);
    }
}

TEST(SimulatorFaultsFile, DocumentSetsFaultsValuesAndStoppedHosts) {
    SimFixture sim(SimFixture::Layout::TwoHosts);
    // The first fault is bound to one card and one request, so the second read of the model
    // succeeds. The other has no card and therefore also meets slot2_1, which is the card read
    // below. A value set here may differ in kind from the seed: version becomes the integer 7.
    sim->loadFaults(R"({
        "faults": [{"host": 0, "card": "slot1_1", "path": "common/model", "status": 500, "count": 1},
                   {"host": 0, "path": "common/vendor", "action": "replace-value", "value": 2.5}],
        "values": [{"host": 0, "card": "slot2_1", "path": "common/version", "value": 7}],
        "stoppedHosts": [1]
    })");
    RawHttpClient client(sim.host(0));
    EXPECT_EQ(client.get("/card/slot1_1/common/model").status, 500);
    EXPECT_EQ(client.get("/card/slot1_1/common/model").status, 200);
    EXPECT_EQ(zureBody(client.get("/card/slot2_1/common/vendor")), zure::Object(2.5));
    EXPECT_EQ(zureBody(client.get("/card/slot2_1/common/version")), zure::Object(7));
    EXPECT_THROW(RawHttpClient{sim.host(1)}, std::runtime_error);

    // In turn: a document that is not an object, an unknown action, a host beyond the two that
    // exist, a status given as text, and a value entry that lacks its value.
    const char* bad[] = {
        "[]",
        R"({"faults": [{"action": "explode"}]})",
        R"({"faults": [{"host": 5, "status": 500}]})",
        R"({"faults": [{"status": "500"}]})",
        R"({"values": [{"card": "slot1_1", "path": "x"}]})",
    };
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << bad[i]);
        EXPECT_THROW(sim->loadFaults(bad[i]), std::exception);
    }
}

}  // namespace

namespace {

// The driver's own transfer shape through libcurl: its three headers, a PUT body of unknown size
// (so libcurl sends it chunked), both on one reused connection.
struct CurlTransfer {
    std::string upload;
    // How much of upload has been handed over; onRead continues from here at each call.
    std::size_t sent = 0;
    std::string received;

    // libcurl calls this until it returns 0, which marks the end of the body. A call hands over
    // the smaller of the room offered and what is left. With a body as short as this one, the
    // first call that has room for it takes everything, and the next finds nothing left and
    // returns 0.
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<CurlTransfer*>(self);
        std::size_t n = std::min(size * count, t->upload.size() - t->sent);
        std::memcpy(buffer, t->upload.data() + t->sent, n);
        t->sent += n;
        return n;
    }
    // The data may come in several pieces, so it is appended. The count returned must equal the
    // count given, since libcurl treats any other number as a failed write and ends the transfer.
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self) {
        static_cast<CurlTransfer*>(self)->received.append(data, size * count);
        return size * count;
    }
};

TEST(SimulatorWithLibcurl, DriverShapedGetAndChunkedPutShareOneConnection) {
    SimFixture sim(SimFixture::Layout::OneDigitizer);
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    curl_slist* headers = nullptr;
    // "Expect:" with nothing after the colon takes that header out of the request, so that libcurl
    // does not wait for a 100 reply before it sends the body. The list has to live until both
    // transfers are done.
    for (const char* h : {"Expect:", "Content-Type: application/zure", "Accept: application/zure,text/*"})
        headers = curl_slist_append(headers, h);
    CurlTransfer transfer;
    transfer.upload = RawHttpClient::encode(zure::Object(0.5));
    const std::string url = "http://" + sim.digitizerBase() + "digitizer_1_3/channels/CH4/range";
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 2000L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CurlTransfer::onRead);
    // libcurl keeps only the pointer, so transfer must outlive every perform on this handle.
    curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    EXPECT_EQ(curl_easy_perform(easy), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(status, 200);

    // Turns the same handle back from PUT to GET. The handle is kept because its open connections
    // belong to it; a new one would have to connect again.
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // The reply to the PUT went through the same onWrite, so anything it brought must be cleared
    // before the read is decoded.
    transfer.received.clear();
    EXPECT_EQ(curl_easy_perform(easy), CURLE_OK);
    EXPECT_EQ(RawHttpClient::decode(transfer.received), zure::Object(0.5));
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);

    auto log = sim->requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].chunked);
    EXPECT_EQ(log[0].value, zure::Object(0.5));
    // The same connection number for the PUT and the GET proves that the simulator kept the
    // connection open after a chunked body and found the start of the next request.
    EXPECT_EQ(log[0].connection, log[1].connection);
}

}  // namespace

namespace {

TEST(SimulatorLnp, ProtocolPeerRunsWithItsHost) {
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(2, {"digitizer"});
    config.hosts[1].lnp = halqsim::LnpPeerOptions{};
    // Port 0 lets the system choose a free number, so the test reads the real one from the peer
    // afterwards. Host 0 is given no options and therefore has no peer.
    config.hosts[1].lnp->port = 0;
    SimFixture sim(config);
    EXPECT_EQ(sim->lnpPeer(0), nullptr);
    halqsim::LnpPeer* peer = sim->lnpPeer(1);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->address(), "127.0.0.2");
    ASSERT_NE(peer->port(), 0);
    std::string endpoint = "127.0.0.2:" + std::to_string(peer->port());
    EXPECT_NO_THROW(RawHttpClient{endpoint});  // a plain TCP connect is enough here
    // Stopping the host stops its peer too, but the peer object stays: its port is still asked for
    // below.
    sim->stopHost(1);
    EXPECT_THROW(RawHttpClient{endpoint}, std::runtime_error);
    // The two checks belong together: nothing accepts a connection on the port any more, yet its
    // number is still taken, so no other program can bind it.
    EXPECT_TRUE(NumberHeld("127.0.0.2", peer->port())) << "a stopped peer's port is free for another program";
}

}  // namespace

namespace {

// Builds an entry in the form next_entry returns. args is made an array first, so an entry without
// arguments compares equal to one that carries an empty array and not a missing one.
zure::Object errorEntry(long long code, std::initializer_list<const char*> args) {
    zure::Object out;
    out["error_code"] = zure::Object(code);
    out["args"].resize(0);
    std::size_t i = 0;
    for (const char* arg : args) out["args"][i++] = zure::Object(arg);
    return out;
}

TEST(SimulatorPlatform, OnlyAControllerHostHasAPlatformNode) {
    halqsim::SimulatorConfig config = SimFixture::configFor(SimFixture::Layout::TwoHosts);
    // Only host 0 is a controller. Host 1 keeps the same slots and serves as the counter-example
    // for each path below.
    config.hosts[0].controller = true;
    SimFixture sim(config);
    RawHttpClient chassis(sim.host(0)), plain(sim.host(1));

    EXPECT_EQ(zureBody(chassis.get("/card/")), strings({"slot0_1/", "slot1_1/", "slot2_1/"}));
    EXPECT_EQ(zureBody(chassis.get("/card/slot0_1/")), strings({"platform/"}));  // no card type: discovery skips it
    EXPECT_EQ(zureBody(chassis.get("/card/slot0_1/platform/")), strings({"alarms/", "events/", "lxidomain", "time/"}));
    EXPECT_EQ(sim.controllerBase(0), sim.host(0) + "/card/slot0_1/");
    struct Row {
        const char* path;
        zure::Object seeded;
        zure::Object set;
    } rows[] = {
        {"platform/time/source", zure::Object("PTP"), zure::Object("NTP")},
        {"platform/time/ptp_domain", zure::Object(0), zure::Object(128)},
        {"platform/lxidomain", zure::Object(0), zure::Object(3)},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].path);
        const std::string target = std::string("/card/slot0_1/") + rows[i].path;
        RawReply reply = chassis.get(target);
        EXPECT_EQ(zureBody(reply), rows[i].seeded);
        // These values can change without a write from the client, as the next line makes them do,
        // so the reply must say how it may be cached.
        EXPECT_NE(reply.header("Cache-Control"), nullptr);
        sim->setValue(0, halqsim::kControllerEntry, rows[i].path, rows[i].set);
        EXPECT_EQ(zureBody(chassis.get(target)), rows[i].set);
    }

    // Every other place the driver looks for a platform answers 404.
    for (const char* target : {"/card/slot1_1/platform/", "/card/slot2_1/platform/", "/card/time/source"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(chassis.get(target).status, 404);
        EXPECT_EQ(plain.get(target).status, 404);
    }
    EXPECT_EQ(zureBody(plain.get("/card/")), strings({"slot1_1/", "slot2_1/"}));
    EXPECT_EQ(plain.get("/card/slot0_1/platform/").status, 404);
}

TEST(SimulatorDds, DdsEnabledIsChosenPerHost) {
    halqsim::SimulatorConfig config = SimFixture::configFor(SimFixture::Layout::TwoHosts);
    // The setting has three states: true and false are answered as values, while unset makes the
    // path a 404, as host 1 shows. The path belongs to the host and not to a card, and it can only
    // be read.
    config.hosts[0].ddsEnabled = true;
    SimFixture sim(config);
    RawHttpClient first(sim.host(0)), second(sim.host(1));

    RawReply enabled = first.get("/dds/enabled");
    EXPECT_EQ(zureBody(enabled), zure::Object(true));
    EXPECT_NE(enabled.header("Cache-Control"), nullptr);
    EXPECT_EQ(second.get("/dds/enabled").status, 404);
    EXPECT_EQ(first.putValue("/dds/enabled", zure::Object(false)).status, 405);
    EXPECT_EQ(zureBody(first.get("/dds/enabled")), zure::Object(true));

    // The setting can be given to a host that had none, and taken away again, while the simulator
    // runs.
    sim->setDdsEnabled(1, false);
    EXPECT_EQ(zureBody(second.get("/dds/enabled")), zure::Object(false));
    sim->setDdsEnabled(0, std::nullopt);
    EXPECT_EQ(first.get("/dds/enabled").status, 404);
    EXPECT_EQ(sim->requests().back().path, "dds/enabled");

    // The card side of the DDS path is an ordinary value.
    EXPECT_EQ(zureBody(first.get("/card/slot1_1/common/stream/enable_dds")), zure::Object(false));
    EXPECT_EQ(first.putValue("/card/slot1_1/common/stream/enable_dds", zure::Object(true)).status, 200);
    EXPECT_EQ(sim->value(0, "slot1_1", "common/stream/enable_dds"), zure::Object(true));
}

TEST_F(SimulatorTest, UnsupportedSampleRateIsRefusedWithAnInstrumentErrorAndChangesNothing) {
    const std::string path = "digitizer_1_3/channels/CH1/sampling/sample_rate";
    // 1e9 is a real, like the entry, so the check of the kind lets it through and it is the list
    // of supported rates that refuses it. The status is 400 in both cases; only the queued text
    // tells them apart.
    EXPECT_EQ(client.putValue("/card/slot1_1/" + path, zure::Object(1e9)).status, 400);
    EXPECT_EQ(sim->value(0, "slot1_1", path), zure::Object(51200.0));
    EXPECT_EQ(zureBody(client.get("/card/slot1_1/common/error_queue/next_entry")),
              errorEntry(halqsim::kWriteRefusedError,
                         {"PUT digitizer_1_3/channels/CH1/sampling/sample_rate: sample_rate 1e+09 is not supported by "
                          "this module (100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 51200, 102400, 204800)"}));
    EXPECT_EQ(client.putValue("/card/slot1_1/" + path, zure::Object(102400.0)).status, 200);
    // Zero for two reasons: reading next_entry above removed the single entry, and the accepted
    // write added none.
    EXPECT_EQ(zureBody(client.get("/card/slot1_1/common/error_queue/count")), zure::Object(0));
}

TEST_F(SimulatorTest, ErrorQueueTakesTestEntriesAndRefusedWritesInOrder) {
    const std::string count = "/card/slot1_1/common/error_queue/count";
    const std::string next = "/card/slot1_1/common/error_queue/next_entry";
    // The literal is too large for an int and so is unsigned; in errorEntry's long long it stays
    // the positive 2147762177 and does not turn negative.
    sim->pushInstrumentError(0, "slot1_1", 0x80044001, {"cable"});
    EXPECT_EQ(client.putValue("/card/slot1_1/digitizer_1_3/channels/CH1/range", zure::Object("high")).status, 400);
    EXPECT_EQ(client.putValue("/card/slot1_1/no/such", zure::Object(1)).status, 404);
    Fault refused;
    refused.path = "common/vendor";
    refused.status = 500;
    sim->addFault(0, refused);
    EXPECT_EQ(client.putValue("/card/slot1_1/common/vendor", zure::Object("x")).status, 500);  // a fault queues nothing
    EXPECT_EQ(client.get("/card/slot1_1/no/such").status, 404);                                 // nor does a read

    // Three entries: the one pushed, the write of the wrong kind and the write to an unknown path.
    // The other card has a queue of its own, which stays empty.
    EXPECT_EQ(zureBody(client.get(count)), zure::Object(3));
    EXPECT_EQ(zureBody(client.get("/card/slot2_1/common/error_queue/count")), zure::Object(0));
    // Each read takes out the oldest entry, so the order of these checks is the order in which the
    // errors arose.
    EXPECT_EQ(zureBody(client.get(next)), errorEntry(0x80044001, {"cable"}));
    EXPECT_EQ(zureBody(client.get(next)),
              errorEntry(halqsim::kWriteRefusedError,
                         {"PUT digitizer_1_3/channels/CH1/range: wrong kind: digitizer_1_3/channels/CH1/range holds a real, "
                          "not a string"}));
    EXPECT_EQ(zureBody(client.get(count)), zure::Object(1));
    EXPECT_EQ(zureBody(client.get(next)), errorEntry(halqsim::kWriteRefusedError, {"PUT no/such: no such path"}));
    EXPECT_EQ(zureBody(client.get(count)), zure::Object(0));
    // An empty queue still answers, with code 0 and no arguments, so a client can read on until it
    // meets a 0.
    EXPECT_EQ(zureBody(client.get(next)), errorEntry(0, {}));

    // From here a read leaves the entry in place, so the same error comes back each time and the
    // count stays at 1.
    sim->setErrorQueueSticky(0, "", true);
    sim->pushInstrumentError(0, "slot2_1", 0x80044003);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "sticky read " << i);
        EXPECT_EQ(zureBody(client.get("/card/slot2_1/common/error_queue/next_entry")), errorEntry(0x80044003, {}));
        EXPECT_EQ(zureBody(client.get("/card/slot2_1/common/error_queue/count")), zure::Object(1));
    }
}

TEST_F(SimulatorTest, SelfTestAndResetReactOverHttp) {
    using Clock = std::chrono::steady_clock;
    const std::string status = "/card/slot2_1/common/self_test/status";
    // Long enough that the reads right after the start still find it running on a loaded machine.
    const auto duration = std::chrono::milliseconds(500);
    sim->setSelfTestDuration(0, "", duration);
    // Taken before the request is sent, so the time measured below includes the whole run and
    // cannot come out shorter than it.
    const auto started = Clock::now();
    EXPECT_EQ(client.putValue("/card/slot2_1/common/self_test/init", zure::Object()).status, 200);
    // Status 2 must be seen first: 0 is also what a card that never ran a test reports, so a 0
    // alone would not show that the run started.
    EXPECT_EQ(zureBody(client.get(status)), zure::Object(2));
    EXPECT_EQ(zureBody(client.get("/card/slot1_1/common/self_test/status")), zure::Object(0));  // only that card runs
    // The limit of 10 s keeps a run that never ends from hanging the test; the check for 0 below
    // then fails instead.
    while (zureBody(client.get(status)) == zure::Object(2) && Clock::now() - started < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(Clock::now() - started, duration);
    EXPECT_EQ(zureBody(client.get(status)), zure::Object(0));
    RawReply report = client.get("/card/slot2_1/common/self_test/report");
    EXPECT_EQ(report.status, 200);
    ASSERT_NE(report.header("Content-Type"), nullptr);
    EXPECT_EQ(*report.header("Content-Type"), "text/plain");

    const std::string dio = "/card/slot2_1/mfunc_1_2/dio/channels/DIO2/stream_id";
    // The id is sent as a signed 32-bit number: 0x80020102 is 2147614978, and less 4294967296 that
    // gives -2147352318.
    EXPECT_EQ(zureBody(client.get(dio)), zure::Object(-2147352318LL));  // 0x80020102
    EXPECT_EQ(client.putValue(dio, zure::Object(-2147417000LL)).status, 200);
    EXPECT_EQ(zureBody(client.get(dio)), zure::Object(-2147417000LL));
    // The two calls differ in what a reset does to them. seedValue changes the value a reset
    // returns to, so the new model name survives; setValue changes the current value only, so
    // version goes back to "1.2.4".
    sim->seedValue(0, "slot2_1", "common/model", zure::Object("KMR-7720B"));
    sim->setValue(0, "slot2_1", "common/version", zure::Object("0.0"));

    RawReply reset = client.putValue("/card/slot2_1/common/reset", zure::Object(1));
    EXPECT_EQ(reset.status, 200);
    ASSERT_NE(reset.header("X-Cache-Invalidate"), nullptr);
    // Every cached value of the card is stale; the entries the reset changed are named as well.
    EXPECT_EQ(*reset.header("X-Cache-Invalidate"),
              "../*, version, ../mfunc_1_2/dio/channels/DIO2/stream_id, ../mfunc_1_2/dio/channels/ALL/stream_id");
    EXPECT_EQ(zureBody(client.get(dio)), zure::Object(-2147352318LL));
    EXPECT_EQ(zureBody(client.get("/card/slot2_1/common/version")), zure::Object("1.2.4"));
    EXPECT_EQ(zureBody(client.get("/card/slot2_1/common/model")), zure::Object("KMR-7720B"));
}

}  // namespace
