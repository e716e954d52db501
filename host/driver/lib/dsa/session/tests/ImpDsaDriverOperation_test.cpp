/*
 * Drives the inherent-capability operations of a driver session against a table of expected
 * outcomes, checking the returned or stored value, the error and the function log. Table rows wrap
 * differently shaped member functions into one callable signature, so a single loop can run them
 * on a fresh session and compare text. A second loop replays the rows that succeed with a
 * driver-thread error already queued, to pin down which operations report it. Separate tests cover
 * virtual dispatch through the property delegates and the effect of the cache switch on real HTTP
 * reads from a simulated module.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsaDriverOperation.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HTTPClientManager.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::ScriptedClientManager;
using halqtest::TempFile;
using halqtest::TestSession;

namespace {

using Capability = ImpHalqInherentCapabilityDriverOperation;

// Forms the start of the expected trace text; the row's name is appended to it, so names in the
// table must match the logged method names exactly.
const std::string kTracePrefix = "ImpHalqInherentCapabilityDriverOperation::";
const std::string kNotConnected = "A connection to the instrument has not been established.";
// Expected text when a queued thread error surfaces; it points to the error queue and does not
// describe the queued error itself.
const std::string kThreadError =
    "One or more errors have occurred in a separate driver thread. Check your error queue for details.";

// A session whose option block holds values distinct from the defaults where the operations must
// report them, with its function log open in a temporary file.
struct Harness {
    explicit Harness(bool initialized, bool simulated = false)
    {
        // The flag is set before the move, because the local pointer is empty afterwards.
        // Simulation is recorded in both the manager and the options so that the two agree.
        auto manager = std::make_unique<ScriptedClientManager>(&session);
        manager->simulate = simulated;
        session.clientManager = std::move(manager);
        session.state->initialized = initialized;
        session.options.driverSetup = "logmode=a";
        // Two resources joined by '|': the descriptor getter is expected to hand back the whole
        // string, not just the first part.
        session.options.resourceName = "TCPIP::127.0.0.1::INSTR|TCPIP::127.0.0.2::INSTR";
        session.options.simulate = simulated;
        // Opened before any operation runs, so the trace line of the first call already lands in
        // the file that the test reads back.
        session.functionLogger.openFile(log.path(), "w");
    }

    TestSession session;
    TempFile log{"driver_operation"};
    // Holds a pointer to the session above, so it must be declared after it: members are destroyed
    // in reverse order and the session then outlives its user.
    Capability operation{&session};
};

// Gives flags the same spelling as the table's expected results, so text and flag operations share
// one string comparison.
std::string text(bool flag) { return flag ? "true" : "false"; }

// One call and all that is expected of it. Rows don't build on one another, since both loops
// create a new session per row; the order of the table carries no meaning.
struct Row {
    const char* name;
    bool initialized;
    bool simulated;
    // Runs the operation and renders what it returned through its out-argument (empty for none).
    std::function<int32_t(Capability&, std::string&)> call;
    // Rendered out-argument; for a setter the stored value after the call.
    const char* result;
    // Zero means the call must return normally with status 0; any other value means it must throw
    // an exception carrying this code and the message below.
    int32_t code;
    const char* message;
    // Whether a queued driver-thread error makes a successful call fail after its effect.
    bool threadCheck;
    // Logged argument of the trace line, "" for none.
    const char* val;
};

// Setters render what they stored; the out-argument of a getter is filled with junk first so that
// an operation that forgets to set it shows.
template <class Put, class Stored>
std::function<int32_t(Capability&, std::string&)> put(Put op, bool val, Stored stored)
{
    // Captures by copy because the callable is kept in a static table long after this function has
    // returned; references to the parameters would dangle.
    return [=](Capability& c, std::string& out) {
        int32_t status = 0;
        try {
            status = (c.*op)(val);
        } catch (...) {
            // Rendered on the failure path too, so a refused value can be shown to leave the
            // option alone: put_RecordCoercions(true) throws and the row still expects "false".
            out = text(stored(c.root->options));
            throw;
        }
        // Read straight from the session options, not through the matching getter, so a getter
        // error can't hide a setter error.
        out = text(stored(c.root->options));
        return status;
    };
}

std::function<int32_t(Capability&, std::string&)> getText(int32_t (Capability::*op)(std::string&))
{
    return [=](Capability& c, std::string& out) {
        // A row expecting "junk" thus asserts that a failing getter left its argument untouched,
        // while get_LogicalName, expecting "", must actively clear it.
        out = "junk";
        return (c.*op)(out);
    };
}

std::function<int32_t(Capability&, std::string&)> getFlag(int32_t (Capability::*op)(bool&), bool junk)
{
    return [=](Capability& c, std::string& out) {
        // Table rows that succeed pass the opposite of the expected answer: get_Cache starts from
        // false and must yield "true".
        bool flag = junk;
        // A bool has no spare value to mark "not answered", so this text does it. It survives if
        // the call throws, which is what the unconnected get_Simulate row expects.
        out = "unset";
        const int32_t status = (c.*op)(flag);
        out = text(flag);
        return status;
    };
}

std::function<int32_t(Capability&, std::string&)> action(int32_t (Capability::*op)())
{
    // Leaves the output string as the caller made it, which is why these rows expect an empty
    // result.
    return [=](Capability& c, std::string&) { return (c.*op)(); };
}

// These readers pick the option a setter is meant to change. Pairing a setter with the wrong
// reader would check an unrelated field.
auto cache = [](const DriverOptions& o) { return o.cache; };
auto queryStatus = [](const DriverOptions& o) { return o.queryInstrStatus; };
auto rangeCheck = [](const DriverOptions& o) { return o.rangeCheck; };
auto recordCoercions = [](const DriverOptions& o) { return o.recordCoercions; };
auto interchangeCheck = [](const DriverOptions& o) { return o.interchangeCheck; };
auto simulate = [](const DriverOptions& o) { return o.simulate; };

const int32_t kNone = 0;
// The literals exceed the int32_t range, so they pass through code() to be comparable with the
// code held by the exception.
const int32_t kNotInit = code(0x8004701DU);
const int32_t kInvalid = code(0x80047010U);
const int32_t kSimState = code(0x80047062U);
const char* const kRecordTrue = "Invalid value (true) for method RecordCoercions, parameter val.";
const char* const kInterchangeTrue = "Invalid value (true) for method InterchangeCheck, parameter val.";
const char* const kSimText = "The simulation state cannot be changed.";

const std::vector<Row>& rows()
{
    // Built on first use, when the namespace-scope strings whose c_str() it stores already exist;
    // those strings are const, so the pointers stay valid. As an example, the simulated
    // put_Simulate(false) row expects an exception, a stored value still "true", and two log
    // lines: the trace ending in "val = false", then the error text.
    static const std::vector<Row> table = {
        // Not initialized.
        {"ClearInterchangeWarnings", false, false, action(&Capability::ClearInterchangeWarnings), "", kNone, "", false, ""},
        {"GetNextCoercionRecord", false, false, getText(&Capability::GetNextCoercionRecord), "", kNone, "", false, ""},
        {"GetNextInterchangeWarning", false, false, getText(&Capability::GetNextInterchangeWarning), "", kNone, "", false, ""},
        {"InvalidateAllAttributes", false, false, action(&Capability::InvalidateAllAttributes), "", kNone, "", false, ""},
        {"ResetInterchangeCheck", false, false, action(&Capability::ResetInterchangeCheck), "", kNone, "", false, ""},
        {"get_DriverSetup", false, false, getText(&Capability::get_DriverSetup), "junk", kNotInit, kNotConnected.c_str(), false, ""},
        {"get_IoResourceDescriptor", false, false, getText(&Capability::get_IoResourceDescriptor), "junk", kNotInit, kNotConnected.c_str(), false, ""},
        {"get_LogicalName", false, false, getText(&Capability::get_LogicalName), "", kNone, "", false, ""},
        {"get_InterchangeCheck", false, false, getFlag(&Capability::get_InterchangeCheck, true), "false", kNone, "", false, ""},
        {"put_InterchangeCheck", false, false, put(&Capability::put_InterchangeCheck, true, interchangeCheck), "false", kInvalid, kInterchangeTrue, false, "true"},
        {"put_InterchangeCheck", false, false, put(&Capability::put_InterchangeCheck, false, interchangeCheck), "false", kNone, "", true, "false"},
        {"get_Cache", false, false, getFlag(&Capability::get_Cache, false), "true", kNone, "", false, ""},
        {"put_Cache", false, false, put(&Capability::put_Cache, false, cache), "false", kNone, "", true, "false"},
        {"get_QueryInstrumentStatus", false, false, getFlag(&Capability::get_QueryInstrumentStatus, true), "unset", kNotInit, kNotConnected.c_str(), false, ""},
        {"put_QueryInstrumentStatus", false, false, put(&Capability::put_QueryInstrumentStatus, true, queryStatus), "false", kNotInit, kNotConnected.c_str(), false, "true"},
        {"get_RangeCheck", false, false, getFlag(&Capability::get_RangeCheck, false), "true", kNone, "", false, ""},
        {"put_RangeCheck", false, false, put(&Capability::put_RangeCheck, false, rangeCheck), "false", kNone, "", false, "false"},
        {"get_RecordCoercions", false, false, getFlag(&Capability::get_RecordCoercions, true), "false", kNone, "", false, ""},
        {"put_RecordCoercions", false, false, put(&Capability::put_RecordCoercions, true, recordCoercions), "false", kInvalid, kRecordTrue, false, "true"},
        {"put_RecordCoercions", false, false, put(&Capability::put_RecordCoercions, false, recordCoercions), "false", kNone, "", true, "false"},
        {"get_Simulate", false, false, getFlag(&Capability::get_Simulate, true), "unset", kNotInit, kNotConnected.c_str(), false, ""},
        {"put_Simulate", false, false, put(&Capability::put_Simulate, true, simulate), "false", kNotInit, kNotConnected.c_str(), false, "true"},
        // Initialized against real modules.
        {"GetNextCoercionRecord", true, false, getText(&Capability::GetNextCoercionRecord), "", kNone, "", false, ""},
        {"get_DriverSetup", true, false, getText(&Capability::get_DriverSetup), "logmode=a", kNone, "", true, ""},
        {"get_IoResourceDescriptor", true, false, getText(&Capability::get_IoResourceDescriptor), "TCPIP::127.0.0.1::INSTR|TCPIP::127.0.0.2::INSTR", kNone, "", true, ""},
        {"get_QueryInstrumentStatus", true, false, getFlag(&Capability::get_QueryInstrumentStatus, true), "false", kNone, "", true, ""},
        {"put_QueryInstrumentStatus", true, false, put(&Capability::put_QueryInstrumentStatus, true, queryStatus), "true", kNone, "", true, "true"},
        {"get_Simulate", true, false, getFlag(&Capability::get_Simulate, true), "false", kNone, "", true, ""},
        {"put_Simulate", true, false, put(&Capability::put_Simulate, true, simulate), "true", kNone, "", true, "true"},
        {"put_Simulate", true, false, put(&Capability::put_Simulate, false, simulate), "false", kNone, "", true, "false"},
        {"put_RecordCoercions", true, false, put(&Capability::put_RecordCoercions, true, recordCoercions), "false", kInvalid, kRecordTrue, false, "true"},
        // Initialized simulated.
        {"get_Simulate", true, true, getFlag(&Capability::get_Simulate, false), "true", kNone, "", true, ""},
        {"put_Simulate", true, true, put(&Capability::put_Simulate, false, simulate), "true", kSimState, kSimText, false, "false"},
        {"put_Simulate", true, true, put(&Capability::put_Simulate, true, simulate), "true", kNone, "", true, "true"},
    };
    return table;
}

TEST(DriverOperation, EveryOperationReportsStoresOrRefusesAndTraces)
{
    for (size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        // Names the row in failure output; the index counts from zero, which tells apart rows that
        // share a method name.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.name + (row.initialized ? " initialized" : "") +
                     (row.simulated ? " simulated" : "") + (*row.val ? std::string(" val=") + row.val : ""));
        // A new session and log per row keep options stored by one setter from reaching the next
        // row, and let the log lines be counted exactly.
        Harness h(row.initialized, row.simulated);
        std::string result;
        int32_t status = -1;
        try {
            status = row.call(h.operation, result);
            // Reached only when the call returned, so a row that expects an error fails here.
            EXPECT_EQ(row.code, kNone) << "no exception";
            EXPECT_EQ(status, 0);
        } catch (const Corvane::HalqException& e) {
            EXPECT_EQ(e.code, row.code);
            EXPECT_EQ(e.message, row.message);
        }
        // Checked after success and failure alike, since the wrappers write through the reference
        // even when the call throws.
        EXPECT_EQ(result, row.result);

        const std::vector<std::string> lines = h.log.lines();
        // A refused call is still traced, then adds its error line. The check is fatal because the
        // lines are indexed below.
        ASSERT_EQ(lines.size(), row.code == kNone ? 1u : 2u);
        // The four spaces are expected even without an argument, so a getter's trace ends in
        // blanks.
        std::string trace = kTracePrefix + row.name + "    ";
        if (*row.val) {
            trace += std::string("val = ") + row.val;
        }
        EXPECT_EQ(lines[0].substr(0, 16), "Function call:  ");
        EXPECT_GE(lines[0].size(), trace.size());
        // Compares just the tail, leaving whatever the logger puts between the 16-character prefix
        // and the method name unchecked. The minimum keeps the unsigned subtraction from wrapping
        // when the line is shorter than expected; the size check above is not fatal.
        EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), trace.size())), trace);
        if (row.code != kNone) {
            EXPECT_EQ(lines[1], std::string("Error:  ") + row.message);
        }
    }
}

TEST(DriverOperation, QueuedThreadErrorFailsOnlyTheCheckingOperationsAfterTheirEffect)
{
    for (size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        // Rows that fail by themselves would raise their own error, so they can't show whether the
        // queue was consulted.
        if (row.code != kNone)
            continue;
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.name + (row.initialized ? " initialized" : ""));
        Harness h(row.initialized, row.simulated);
        // Queued before the call, so an operation that looks at the queue must find it.
        h.session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);
        std::string result;
        try {
            EXPECT_EQ(row.call(h.operation, result), 0);
            // Returning normally is right just for operations that ignore the queue, such as
            // put_RangeCheck.
            EXPECT_FALSE(row.threadCheck) << "no thread error raised";
        } catch (const Corvane::HalqException& e) {
            EXPECT_TRUE(row.threadCheck) << e.message;
            EXPECT_EQ(e.code, code(0x80044011U));
            EXPECT_EQ(e.message, kThreadError);
        }
        // Setters have stored and getters that check have still answered nothing on failure.
        if (!row.threadCheck || *row.val) {
            // For a checking setter this proves the order store first, then fail: put_Cache(false)
            // throws, yet "false" must already be stored. Checking getters are left out of the
            // comparison.
            EXPECT_EQ(result, row.result);
        }
    }
}

// The delegates reach the most derived override of each operation; read-only ones have no setter.
TEST(DriverOperation, DelegatesDispatchVirtually)
{
    // Counts calls before forwarding to the base. A delegate bound statically to the base method
    // would give the same values but leave the count at zero.
    struct Counting : Capability {
        using Capability::Capability;
        int32_t get_Cache(bool& value) override
        {
            ++calls;
            return Capability::get_Cache(value);
        }
        int32_t put_RangeCheck(bool val) override
        {
            ++calls;
            return Capability::put_RangeCheck(val);
        }
        int calls = 0;
    };
    TestSession session;
    Counting operation(&session);
    bool flag = false;
    EXPECT_EQ(operation.Cache.get(flag), 0);
    EXPECT_TRUE(flag);
    // Fatal, because the next step calls the setter.
    ASSERT_FALSE(operation.RangeCheck.readOnly());
    EXPECT_EQ(operation.RangeCheck.put(false), 0);
    EXPECT_FALSE(session.options.rangeCheck);
    // One getter call and one setter call, both made through delegates.
    EXPECT_EQ(operation.calls, 2);

    const Capability::TextProperty* readOnly[] = {&operation.DriverSetup, &operation.IoResourceDescriptor,
                                                  &operation.LogicalName};
    for (const auto* property : readOnly)
        EXPECT_TRUE(property->readOnly());
    // InterchangeCheck and RecordCoercions count as writable although their setters refuse true;
    // they still accept false.
    const Capability::FlagProperty* writable[] = {&operation.InterchangeCheck, &operation.Cache,
                                                  &operation.QueryInstrumentStatus, &operation.RangeCheck,
                                                  &operation.RecordCoercions, &operation.Simulate};
    for (const auto* property : writable)
        EXPECT_FALSE(property->readOnly());

    // The descriptor getter refuses to answer on an unconnected session, so the flag must be set
    // before its delegate is tried.
    session.state->initialized = true;
    session.options.resourceName = "TCPIP::host::INSTR";
    std::string resource;
    EXPECT_EQ(operation.IoResourceDescriptor.get(resource), 0);
    EXPECT_EQ(resource, "TCPIP::host::INSTR");
}

// Cache off empties the HTTP response cache, so the next read reaches the module; on again, reads
// are cached from then on. It works without a connection (after Close the client manager stays).
TEST(DriverOperation, CacheSwitchReachesTheHttpResponseCache)
{
    halqtest::SimFixture sim(halqtest::SimFixture::Layout::OneDigitizer);
    TestSession session;
    auto manager = std::make_unique<HTTPClientManager>(&session);
    // Taken before ownership moves to the session; the move transfers the pointer, not the object,
    // so the reference stays valid.
    HTTPClientManager& http = *manager;
    session.clientManager = std::move(manager);
    Capability operation(&session);

    const std::string url = sim.digitizerBase() + "common/model";
    // Starts from an empty object on each call, so a value can't linger from the previous read.
    auto read = [&] {
        zure::Object value;
        http.getUrl(url, value);
        return value.toString();
    };
    ASSERT_EQ(operation.put_Cache(true), 0);
    const std::string original = read();
    // Changes the value on the module's side without going through the client, so the cached
    // answer becomes stale.
    sim->setValue(0, "slot1_1", "common/model", zure::Object("first"));
    ASSERT_EQ(read(), original) << "the read is not cached";

    ASSERT_EQ(operation.put_Cache(false), 0);
    EXPECT_FALSE(http.client.cacheEnabled());
    EXPECT_FALSE(session.options.cache);
    // The stale answer is gone: the read now returns what the module holds.
    EXPECT_EQ(read(), "first");

    ASSERT_EQ(operation.put_Cache(true), 0);
    EXPECT_TRUE(http.client.cacheEnabled());
    // This first read after switching on fills the cache again, which the next check depends on.
    EXPECT_EQ(read(), "first");
    sim->setValue(0, "slot1_1", "common/model", zure::Object("second"));
    EXPECT_EQ(read(), "first") << "caching did not resume";

    // A queued driver-thread error fails put_Cache only after the cache is emptied and stored.
    session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);
    try {
        operation.put_Cache(false);
        ADD_FAILURE() << "no exception";
    } catch (const Corvane::HalqException& e) {
        EXPECT_EQ(e.code, code(0x80044011U));
    }
    EXPECT_FALSE(session.options.cache);
    EXPECT_FALSE(http.client.cacheEnabled());
    // "second" was set earlier but hidden by the cached "first"; seeing it now shows that the
    // cache was dropped despite the exception.
    EXPECT_EQ(read(), "second");
    // Starts as true so that the expected false can come only from the getter.
    bool flag = true;
    EXPECT_EQ(operation.get_Cache(flag), 0) << "get_Cache has no thread check";
    EXPECT_FALSE(flag);
}

} // namespace
