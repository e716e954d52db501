/*
 * Runs the reference oscillator's operations against two simulated hosts with two cards each and
 * checks the status, the error text, the logged requests and the values the cards hold afterwards.
 * The fixture opens one session over both hosts; a test then shapes the simulator's answers with
 * values and faults, acts through the delegates or the object itself, and looks only at requests
 * logged after a remembered position. Faults stay in force until they are cleared, so their order
 * within a test matters. Some tests swap the oscillator's group for an empty one to reach the
 * paths without a card.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/sync/ImpDsaReferenceOscillator.h"
#include "dsa/tests/FunctionLog.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::failure;
using halqtest::FunctionLog;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

// Every host: slot1_1 digitizer_1_3, slot2_1 mfunc_1_2.
struct SimCard {
    int host;
    const char* name;
    const char* type;
};
// The tests loop over this table to inspect each card, and its size is also the number of writes
// one group operation is expected to cause. It must therefore match the fixture's TwoHosts layout.
const SimCard simCards[] = {{0, "slot1_1", "digitizer_1_3"},
                            {0, "slot2_1", "mfunc_1_2"},
                            {1, "slot1_1", "digitizer_1_3"},
                            {1, "slot2_1", "mfunc_1_2"}};

std::string KeyPath(const SimCard& card, const std::string& key)
{
    return std::string(card.type) + "/reference_oscillator/" + key;
}

// One property reached through its LibDsa delegate; values travel as zure values so one table
// serves every value type (enumerations as their integers).
struct Property {
    const char* key;
    zure::Object sample;       // a value of the property's kind
    zure::Object other;        // another one
    const char* wrongKindText; // what the kind check says of a WrongKind answer
    std::function<int32_t(zure::Object&)> get;
    std::function<int32_t(const zure::Object&)> put;
};

// Enumerations are cast to their integer first, because that is what the cards store: a System
// source compares equal to 1002.
template <class T>
zure::Object AsZure(T value)
{
    if constexpr (std::is_enum_v<T>)
        return zure::Object(static_cast<int32_t>(value));
    else
        return zure::Object(value);
}

// Hides the value type T behind two functions, so properties of different types fit in one array.
// Both functions hold `lib` by reference, so a Property must not outlive the oscillator object it
// was made from.
template <class T>
Property MakeProperty(LibDsaReferenceOscillator& lib,
                      PropertyDelegate<LibDsaReferenceOscillator, T> LibDsaReferenceOscillator::*delegate,
                      const char* key, T sample, T other, const char* wrongKindText)
{
    Property property{key, AsZure(sample), AsZure(other), wrongKindText, {}, {}};
    property.get = [&lib, delegate, other](zure::Object& out) {
        // Starting from `other` exposes a getter that reports success without writing: the caller
        // would then see `other` where it expects `sample`.
        T value = other;
        const int32_t status = (lib.*delegate).get(value);
        out = AsZure(value);
        return status;
    };
    property.put = [&lib, delegate, sample, other](const zure::Object& value) {
        // Only two values can be written: anything that does not equal `sample` is sent as
        // `other`. This spares a conversion from the zure value back to T.
        return (lib.*delegate).put(value == AsZure(sample) ? sample : other);
    };
    return property;
}

// Two module hosts, each with its chassis controller, and a session over all of them.
class ReferenceOscillatorE2eTest : public ::testing::Test {
protected:
    // The checks here are EXPECT because a fatal gtest assertion cannot be used in a constructor.
    // A failed Initialize is reported, but the test body still runs.
    ReferenceOscillatorE2eTest()
    {
        EXPECT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        oscillator = root.referenceOscillator;
        face = oscillator;
    }

    // The controllers' "time/source" per host; "404" makes the host's controller answer 404.
    void SetControllers(const std::string& first, const std::string& second)
    {
        // Clearing comes first because a 404 left by an earlier call would still hide the value
        // set now. It drops all other faults too, so a test has to add its own faults after
        // calling this.
        sim->clearFaults();
        const std::string sources[] = {first, second};
        for (int host = 0; host < 2; ++host) {
            if (sources[host] == "404") {
                halqsim::Fault missing;
                missing.card = halqsim::kControllerEntry;
                missing.path = "platform/time/source";
                missing.status = 404;
                sim->addFault(host, missing);
            } else {
                sim->setValue(host, halqsim::kControllerEntry, "platform/time/source", zure::Object(sources[host]));
            }
        }
    }

    // `fault` on the path of `key` of every card.
    void FaultOnKey(const std::string& key, halqsim::Fault fault)
    {
        // The fault is a copy: card and path are overwritten for each card, while status, method
        // and action stay as the caller set them.
        for (const SimCard& card : simCards) {
            fault.card = card.name;
            fault.path = KeyPath(card, key);
            sim->addFault(card.host, fault);
        }
    }

    // Filters the request log from position `from` on. Callers take that position from the log's
    // size just before they act, which keeps the traffic of the initialization and of earlier
    // steps out of the count. An empty `pathPart` matches every path.
    std::vector<halqsim::LoggedRequest> RequestsSince(size_t from, const std::string& method,
                                                      const std::string& pathPart)
    {
        std::vector<halqsim::LoggedRequest> found;
        const auto log = sim->requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].method == method && log[i].path.find(pathPart) != std::string::npos)
                found.push_back(log[i]);
        return found;
    }

    // The simulator is declared before the session, so it is built first and destroyed last; the
    // session can still reach its hosts while it shuts down.
    SimFixture sim{SimFixture::withControllers(SimFixture::Layout::TwoHosts)};
    ImpDsa root;
    ImpDsaReferenceOscillator* oscillator = nullptr;
    // The face the COM bodies reach the properties through.
    LibDsaReferenceOscillator* face = nullptr;
};

// Walks through 60 combinations: five controller settings, three operations and four requested
// values. Each one is checked for the error or status, for whether the controllers were asked, for
// what was sent and for what the cards kept.
TEST_F(ReferenceOscillatorE2eTest, SourceRuleDecidesWhatReachesTheCards)
{
    struct Controllers {
        const char* name;
        const char* first;
        const char* second;
        bool ptp;
    };
    // PTP counts only when both controllers answer it, so the mixed pair is treated like NTP, and
    // so are controllers that do not know the path.
    const Controllers controllers[] = {{"PTP", "PTP", "PTP", true},
                                       {"NTP", "NTP", "NTP", false},
                                       {"Manual", "Manual", "Manual", false},
                                       {"mixed", "PTP", "NTP", false},
                                       {"404", "404", "404", false}};
    struct Operation {
        const char* name;
        const char* key;      // where the value lands on the card
        const char* property; // named by a refused System
        std::function<int32_t(int32_t)> run;
    };
    constexpr double frequency = 10e6;
    const Operation operations[] = {
        {"put_Source", "source", "Source",
         [&](int32_t v) { return face->Source.put(static_cast<HalqDsaReferenceOscillatorSourceEnum>(v)); }},
        {"put_TimestampSource", "timestamp_source", "TimestampSource",
         [&](int32_t v) {
             return face->TimestampSource.put(static_cast<HalqDsaReferenceOscillatorTimestampSourceEnum>(v));
         }},
        {"Configure", "source", "Source",
         [&](int32_t v) {
             return oscillator->Configure(static_cast<HalqDsaReferenceOscillatorSourceEnum>(v), frequency);
         }},
    };
    const int32_t requests[] = {1002, 0, 1, 2};

    for (const Controllers& setting : controllers) {
        SetControllers(setting.first, setting.second);
        for (const Operation& operation : operations) {
            for (const int32_t requested : requests) {
                SCOPED_TRACE(testing::Message() << operation.name << "(" << requested << ") on " << setting.name
                                                << " controllers");
                // System is the one request that can be refused, since it needs PTP on the
                // controllers. Internal is never refused here but replaced: 0 becomes 1002 with
                // PTP and 3 without it, while 1 and 2 pass unchanged.
                const bool refused = requested == 1002 && !setting.ptp;
                const int32_t expected = requested == 0 ? (setting.ptp ? 1002 : 3) : requested;
                const size_t before = sim->requests().size();
                if (refused) {
                    const Corvane::HalqException e = failure([&] { operation.run(requested); });
                    EXPECT_EQ(e.code, code(0x80044017U));
                    EXPECT_EQ(e.message, std::string("The value of ") + operation.property +
                                             " (System) conflicts with the value of Controller's Time Source "
                                             "(not PTP).");
                } else {
                    EXPECT_EQ(operation.run(requested), 0);
                }

                const auto puts = RequestsSince(before, "PUT", "/reference_oscillator/");
                const auto controllerReads = RequestsSince(before, "GET", "platform/time/source");
                // Both sides are truth values: the controllers must have been read for 0 and 1002,
                // whose outcome depends on them, and must not have been read for 1 and 2.
                EXPECT_EQ(controllerReads.empty(), requested != 0 && requested != 1002)
                    << controllerReads.size() << " controller reads";
                if (refused) {
                    // The rule is decided before any card is written, so a refusal leaves no trace
                    // on them. The message may use puts.front() because it is evaluated only when
                    // the check fails, and then the list has an entry.
                    EXPECT_TRUE(puts.empty()) << puts.size() << " writes, first " << puts.front().path;
                    continue;
                }
                ASSERT_EQ(puts.size(), std::size(simCards));
                for (const halqsim::LoggedRequest& put : puts) {
                    SCOPED_TRACE(put.target);
                    // Configure sends source and frequency together as one object to a path of its
                    // own, while the two properties send a bare integer to the path of their key.
                    if (std::string(operation.name) == "Configure") {
                        EXPECT_TRUE(put.path.ends_with("/reference_oscillator/configure"));
                        ASSERT_EQ(put.value.kind(), zure::Object::object);
                        EXPECT_EQ(put.value.members().size(), 2u);
                        EXPECT_EQ(put.value.at("external_frequency"), zure::Object(frequency));
                        EXPECT_EQ(put.value.at("source"), zure::Object(expected));
                    } else {
                        EXPECT_TRUE(put.path.ends_with(std::string("/reference_oscillator/") + operation.key));
                        EXPECT_EQ(put.value, zure::Object(expected));
                    }
                }
                // The log shows what was sent, this shows what the cards kept. For Configure the
                // key is "source", so it also proves that the card took the source out of the
                // combined object.
                for (const SimCard& card : simCards)
                    EXPECT_EQ(sim->value(card.host, card.name, KeyPath(card, operation.key)), zure::Object(expected));
            }
        }
    }
}

// An Internal request is stored as the clock chosen for it, so the getter returns that clock and
// not Internal. The controllers are switched halfway to see both choices.
TEST_F(ReferenceOscillatorE2eTest, GettersReturnWhatTheCardsHoldAfterAnInternalRequest)
{
    SetControllers("PTP", "PTP");
    EXPECT_EQ(face->Source.put(HalqDsaReferenceOscillatorSourceInternal), 0);
    // Set to a value that is not expected, so an untouched variable cannot pass for a correct
    // answer.
    HalqDsaReferenceOscillatorSourceEnum source = HalqDsaReferenceOscillatorSourceExternal;
    EXPECT_EQ(face->Source.get(source), 0);
    EXPECT_EQ(source, HalqDsaReferenceOscillatorSourceSystem);

    SetControllers("NTP", "NTP");
    EXPECT_EQ(oscillator->Configure(HalqDsaReferenceOscillatorSourceInternal, 20e6), 0);
    EXPECT_EQ(face->Source.get(source), 0);
    EXPECT_EQ(source, HalqDsaReferenceOscillatorSourcePXIeClk100);
    double frequency = 0;
    EXPECT_EQ(face->ExternalFrequency.get(frequency), 0);
    EXPECT_EQ(frequency, 20e6);

    // The digitizer face reaches the same operations, its delegates stay empty.
    LibDigitizerReferenceOscillator& digitizer = *oscillator;
    int32_t number = -1;
    EXPECT_EQ(digitizer.get_Source(number), 0);
    // The same clock as read above through the enumeration: PXIeClk100 travels as the integer 3.
    EXPECT_EQ(number, 3);
    EXPECT_EQ(digitizer.Source.owner, nullptr);
    EXPECT_EQ(digitizer.TimestampSource.getter, nullptr);
}

// A module without the PXIe 100 MHz clock refuses Internal on non-PTP controllers; the refusal is
// reported once, with no second attempt on another clock.
TEST_F(ReferenceOscillatorE2eTest, RefusedPxieClockIsReportedWithoutARetry)
{
    SetControllers("NTP", "NTP");
    // Only one of the four cards loses the clock, so the group write succeeds on three cards and
    // is refused by the fourth.
    sim->setWithoutPxieClk100(1, "slot2_1", true);
    // Initialization may have queued module errors already (the DIO fan-out node's stream id).
    const int64_t queuedBefore = sim->value(1, "slot2_1", "common/error_queue/count").toInt64();
    struct Row {
        const char* name;
        const char* key;
        std::function<int32_t()> run;
    };
    const Row rows[] = {
        {"Configure", "configure",
         [&] { return oscillator->Configure(HalqDsaReferenceOscillatorSourceInternal, 1e7); }},
        {"put_Source", "source", [&] { return oscillator->put_Source(HalqDsaReferenceOscillatorSourceInternal); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = sim->requests().size();
        const Corvane::HalqException e = failure([&] { row.run(); });
        EXPECT_EQ(e.code, code(0x80047001U));
        EXPECT_EQ(e.message, "Instrument error detected. Use ErrorQuery() to determine the error(s).");
        const auto puts = RequestsSince(before, "PUT", "/reference_oscillator/");
        ASSERT_EQ(puts.size(), std::size(simCards)) << "one write per card, none repeated";
        for (const halqsim::LoggedRequest& put : puts) {
            EXPECT_TRUE(put.path.ends_with(row.key)) << put.path;
            // Configure logs an object and put_Source a bare integer; either way the source sent
            // to each card must be 3.
            const zure::Object& written = put.value.kind() == zure::Object::object ? put.value.at("source") : put.value;
            EXPECT_EQ(written, zure::Object(3)) << put.target;
        }
    }
    // The write is not rolled back: the refusing card keeps 0 while the card in the same slot of
    // the other host holds 3, so the cards disagree after the failure.
    EXPECT_EQ(sim->value(1, "slot2_1", "mfunc_1_2/reference_oscillator/source"), zure::Object(0));
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/reference_oscillator/source"), zure::Object(3));
    // Each of the two rows made the card queue one error. Comparing against the earlier count
    // keeps errors from the initialization out of it.
    EXPECT_EQ(sim->value(1, "slot2_1", "common/error_queue/count").toInt64(), queuedBefore + 2);

    // The card takes the other clocks.
    EXPECT_EQ(oscillator->put_Source(HalqDsaReferenceOscillatorSourcePXIClk10), 0);
    EXPECT_EQ(sim->value(1, "slot2_1", "mfunc_1_2/reference_oscillator/source"), zure::Object(2));
}

// Puts the two time-stamp readers side by side. They agree on a common value, on cards that
// disagree and on a failed transfer, and differ only when the group has no card.
TEST_F(ReferenceOscillatorE2eTest, TimestampReadersOnCommonEmptyAndFailingGroups)
{
    for (const SimCard& card : simCards)
        sim->setValue(card.host, card.name, KeyPath(card, "timestamp_source"), zure::Object(1002));
    // Neither reader can return -1 as a real source here, so a value that was never written stands
    // out.
    int32_t lenient = -1;
    int32_t strict = -1;
    EXPECT_EQ(oscillator->QueryTimestampSource(lenient), 0);
    EXPECT_EQ(oscillator->ReadTimestampSource(strict), 0);
    EXPECT_EQ(lenient, 1002);
    EXPECT_EQ(strict, 1002);

    // Cards that disagree.
    sim->setValue(1, "slot1_1", "digitizer_1_3/reference_oscillator/timestamp_source", zure::Object(0));
    EXPECT_EQ(failure([&] { oscillator->QueryTimestampSource(lenient); }).code, code(0x80044050U));
    EXPECT_EQ(failure([&] { oscillator->ReadTimestampSource(strict); }).code, code(0x80044050U));
    // Both variables still hold the 1002 of the successful reads: a failing reader leaves its
    // out-parameter alone.
    EXPECT_EQ(lenient, 1002);
    EXPECT_EQ(strict, 1002);

    // One card that does not know the path: a network error for both, not "not supported".
    halqsim::Fault missing;
    missing.card = "slot1_1";
    missing.path = "digitizer_1_3/reference_oscillator/timestamp_source";
    missing.status = 404;
    sim->addFault(0, missing);
    using Reader = int32_t (ImpDsaReferenceOscillator::*)(int32_t&);
    // The explicit type picks the member functions to run, so both readers go through the same
    // checks.
    for (Reader read : {Reader(&ImpDsaReferenceOscillator::QueryTimestampSource),
                        Reader(&ImpDsaReferenceOscillator::ReadTimestampSource)}) {
        const Corvane::HalqException e = failure([&] { (oscillator->*read)(lenient); });
        EXPECT_EQ(e.code, code(0x80044001U));
        EXPECT_TRUE(e.message.starts_with("A network error has occurred: error during transfer")) << e.message;
    }
    sim->clearFaults();

    // A group without a card.
    const int32_t cardGroup = oscillator->group;
    oscillator->group = root.clientManager->addAddressGroup({});
    lenient = -1;
    // Without a card the lenient reader succeeds and answers 0, which is what the session's time
    // object then sees as its source. The strict reader below refuses and leaves its -1 in place.
    EXPECT_EQ(oscillator->QueryTimestampSource(lenient), 0);
    EXPECT_EQ(lenient, 0);
    strict = -1;
    const Corvane::HalqException e = failure([&] { oscillator->ReadTimestampSource(strict); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(e.message, "An internal error has occurred: Operation Not Supported.");
    EXPECT_EQ(strict, -1);
    oscillator->group = cardGroup;
}

// SetSystemTimestampSource checks no rule and translates no failure. The test therefore expects
// the transport's own exceptions, not the driver errors the other operations raise.
TEST_F(ReferenceOscillatorE2eTest, SystemTimestampSourceIsOneWriteWhoseFailuresPassAsTheyAre)
{
    SetControllers("NTP", "NTP"); // not asked: the sync set-up has decided already
    const size_t before = sim->requests().size();
    oscillator->SetSystemTimestampSource();
    EXPECT_EQ(RequestsSince(before, "PUT", "/reference_oscillator/").size(), std::size(simCards));
    // The empty path part matches any GET, so this proves that neither the controllers nor the
    // cards were read before the write.
    EXPECT_TRUE(RequestsSince(before, "GET", "").empty());
    for (const SimCard& card : simCards)
        EXPECT_EQ(sim->value(card.host, card.name, KeyPath(card, "timestamp_source")), zure::Object(1002));

    halqsim::Fault broken;
    broken.card = "slot2_1";
    broken.path = "mfunc_1_2/reference_oscillator/timestamp_source";
    broken.status = 500;
    sim->addFault(1, broken);
    // Caught by hand because the status codes inside the exception are checked as well;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        oscillator->SetSystemTimestampSource();
        ADD_FAILURE() << "no exception";
    } catch (const zure::BadTransfer& transfer) {
        EXPECT_EQ(transfer.codes, zure::BadTransfer::Codes{500});
    }
    sim->clearFaults();

    oscillator->group = root.clientManager->addAddressGroup({});
    // With no card to write to, the call raises an error instead of reporting success for a write
    // that reached nobody.
    EXPECT_THROW(oscillator->SetSystemTimestampSource(), zure::EmptyTransfer);
}

// The four properties through their delegates, one ladder for all.
TEST_F(ReferenceOscillatorE2eTest, PropertiesShareOneLadder)
{
    LibDsaReferenceOscillator& lib = *face;
    // The two values of a row must differ, because the last step below tells a disagreeing card by
    // the second one. The error text follows from the property's kind: the real and the boolean
    // are answered with an integer, the integers with a real.
    const Property properties[] = {
        MakeProperty(lib, &LibDsaReferenceOscillator::ExternalFrequency, "external_frequency", 5e6, 6e6,
                     "cannot use 'integer' type as a 'real'"),
        MakeProperty(lib, &LibDsaReferenceOscillator::OutputEnabled, "output_enabled", true, false,
                     "cannot use 'integer' type as a 'boolean'"),
        MakeProperty(lib, &LibDsaReferenceOscillator::Source, "source", HalqDsaReferenceOscillatorSourcePXIClk10,
                     HalqDsaReferenceOscillatorSourceExternal, "cannot use 'real' type as a 'integer'"),
        MakeProperty(lib, &LibDsaReferenceOscillator::TimestampSource, "timestamp_source",
                     HalqDsaReferenceOscillatorTimestampSourcePXIClk10,
                     HalqDsaReferenceOscillatorTimestampSourceExternal, "cannot use 'real' type as a 'integer'"),
    };

    for (const Property& property : properties) {
        SCOPED_TRACE(property.key);
        sim->clearFaults();
        // Writing first gives all cards the same value, which the getter needs, since it refuses
        // answers that differ between cards.
        EXPECT_EQ(property.put(property.sample), 0);
        for (const SimCard& card : simCards)
            EXPECT_EQ(sim->value(card.host, card.name, KeyPath(card, property.key)), property.sample);
        zure::Object read;
        EXPECT_EQ(property.get(read), 0);
        EXPECT_EQ(read, property.sample);

        // Not known to the cards: both operations name the key.
        halqsim::Fault missing;
        // No method is set on this fault, as both the getter and the setter have to run into it.
        missing.status = 404;
        FaultOnKey(property.key, missing);
        for (const auto& operation : std::vector<std::function<int32_t()>>{
                 [&] { return property.get(read); }, [&] { return property.put(property.other); }}) {
            const Corvane::HalqException e = failure(operation);
            EXPECT_EQ(e.code, code(0x80047012U));
            EXPECT_EQ(e.message,
                      std::string("Does not support this class-compliant feature: property ") + property.key);
        }
        sim->clearFaults();

        // Every card answers another kind.
        halqsim::Fault wrongKind;
        // Limited to GET because only the getter checks the kind of an answer here.
        wrongKind.method = "GET";
        wrongKind.action = halqsim::FaultAction::WrongKind;
        FaultOnKey(property.key, wrongKind);
        Corvane::HalqException e = failure([&] { property.get(read); });
        EXPECT_EQ(e.code, code(0x80044000U));
        EXPECT_EQ(e.message, std::string("An internal error has occurred: ") + property.wrongKindText + ".");
        sim->clearFaults();

        // One card disagrees.
        sim->setValue(1, "slot2_1", std::string("mfunc_1_2/reference_oscillator/") + property.key, property.other);
        e = failure([&] { property.get(read); });
        EXPECT_EQ(e.code, code(0x80044050U));
        EXPECT_EQ(e.message, "Virtual instrument not consistent across slots.");
    }
}

// Before initialization every operation is traced, refused, and asks no controller.
TEST_F(ReferenceOscillatorE2eTest, CallsBeforeInitializationAreTracedAndRefused)
{
    // This session is never initialized. The fixture's own session stays connected beside it,
    // which lets the request count show that the refused calls sent nothing.
    ImpDsa idle;
    FunctionLog log("reference_oscillator_idle");
    idle.functionLogger.openFile(log.path(), "w");
    LibDsaReferenceOscillator& lib = *idle.referenceOscillator;
    double frequency = 0;
    bool enabled = false;
    auto source = HalqDsaReferenceOscillatorSourceInternal;
    auto timestamp = HalqDsaReferenceOscillatorTimestampSourceInternal;
    int32_t number = 0;
    const size_t before = sim->requests().size();
    // The order matters, because the trace lines are compared in sequence. The first nine calls
    // write one line each; the last two are the readers, which are refused in the same way but
    // leave no line.
    const std::vector<std::function<int32_t()>> calls = {
        [&] { return lib.Source.put(HalqDsaReferenceOscillatorSourceSystem); },
        [&] { return lib.TimestampSource.put(HalqDsaReferenceOscillatorTimestampSourceInternal); },
        [&] { return lib.Configure(HalqDsaReferenceOscillatorSourceSystem, 10e6); },
        [&] { return lib.ExternalFrequency.put(2.5e6); },
        [&] { return lib.OutputEnabled.put(true); },
        [&] { return lib.ExternalFrequency.get(frequency); },
        [&] { return lib.OutputEnabled.get(enabled); },
        [&] { return lib.Source.get(source); },
        [&] { return lib.TimestampSource.get(timestamp); },
        [&] { return idle.referenceOscillator->QueryTimestampSource(number); },
        [&] { return idle.referenceOscillator->ReadTimestampSource(number); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        const Corvane::HalqException e = failure(calls[i]);
        EXPECT_EQ(e.code, code(0x8004701DU));
        EXPECT_EQ(e.message, "A connection to the instrument has not been established.");
    }
    EXPECT_EQ(sim->requests().size(), before);

    // The calls go through the Dsa face, yet the lines carry the generic class's name because the
    // operation there writes the trace. Setters list their arguments, with 10e6 printed as 1e+07,
    // and getters end after the name.
    EXPECT_EQ(log.traces(), (std::vector<std::string>{
                          "ImpDigitizerReferenceOscillator::put_Source    val = 1002",
                          "ImpDigitizerReferenceOscillator::put_TimestampSource    val = 0",
                          "ImpDigitizerReferenceOscillator::Configure    source = 1002, frequency = 1e+07",
                          "ImpDigitizerReferenceOscillator::put_ExternalFrequency    val = 2.5e+06",
                          "ImpDigitizerReferenceOscillator::put_OutputEnabled    val = true",
                          "ImpDigitizerReferenceOscillator::get_ExternalFrequency    ",
                          "ImpDigitizerReferenceOscillator::get_OutputEnabled    ",
                          "ImpDigitizerReferenceOscillator::get_Source    ",
                          "ImpDigitizerReferenceOscillator::get_TimestampSource    ",
                      }))
        << "the two readers write no trace line";
}

// The attribute is a text derived from the oscillator's time-stamp source and is repeated for each
// card path: 1002 becomes "System" and 0 becomes "Internal".
TEST_F(ReferenceOscillatorE2eTest, StreamingFileAttributeNamesTheTimestampSource)
{
    for (const SimCard& card : simCards)
        sim->setValue(card.host, card.name, KeyPath(card, "timestamp_source"), zure::Object(1002));
    auto attributes = root.GetInstrumentAttributes();
    ASSERT_EQ(attributes.size(), std::size(simCards));
    for (const auto& [cardPath, values] : attributes)
        EXPECT_EQ(values.at("Timestamp Source"), zure::Object("System")) << cardPath;

    // The cards still hold 1002, but the oscillator's group no longer reaches them. The attribute
    // then falls back to "Internal", matching the lenient reader's 0 for a group without cards.
    oscillator->group = root.clientManager->addAddressGroup({});
    attributes = root.GetInstrumentAttributes();
    for (const auto& [cardPath, values] : attributes)
        EXPECT_EQ(values.at("Timestamp Source"), zure::Object("Internal")) << cardPath;
}

} // namespace
