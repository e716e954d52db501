/*
 * Checks the DAC channel's properties and methods against a URL table that stands in for the card.
 * Properties are described as rows with a key, a sample value, calls to get and put, and the
 * expected traces, so the same loops cover every row. A call passes from the channel through the
 * client manager, which either records it or throws the failure a test has set up. The tests then
 * compare the requests, the function log, the error code and the caller's variable. Table, log and
 * session live through a whole test, so loops reset what an earlier pass left behind.
 */
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/dac/ImpDsaDacChannel.h"
#include "dsa/dac/tests/DacPropertyRows.h"
#include "dsa/tests/PropertyRowFixture.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::PropertyRow;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

// The trailing slash matters, because keys are appended to this prefix without a separator.
const std::string channelPath = "http://127.0.0.1/card/slot2_1/mfunc_1_2/dac/channels/DAC1/";

// The URL table of UrlClientManager with one batch write per putGroupPaths (one entry of `puts`),
// and a failure that every group read and write throws while `codes` is set.
class DacClientManager : public UrlClientManager {
public:
    using UrlClientManager::UrlClientManager;

    // The failure comes before the base call, so a failing read leaves no entry in the records.
    void getGroup(int32_t group, const std::string& path, ValueList& out) override
    {
        Fail();
        UrlClientManager::getGroup(group, path, out);
    }
    // Throwing first also means that a failing write does not change the table.
    void putGroup(int32_t group, const std::string& path, const zure::Object& value) override
    {
        Fail();
        UrlClientManager::putGroup(group, path, value);
    }
    // Each base address is joined with every path, and values[i] goes with paths[i], so values
    // needs at least as many entries as paths. One base and five paths give a single record of
    // five URLs, which is how a test tells a batch from five separate writes.
    void putGroupPaths(int32_t group, const TextList& paths, const ValueList& values) override
    {
        Fail();
        TextList urls;
        ValueList written;
        for (const std::string& base : getAddressGroup(group))
            for (size_t i = 0; i < paths.size(); ++i) {
                urls.push_back(base + paths[i]);
                written.push_back(values[i]);
            }
        putUrls(urls, written);
    }

    // Empty means no failure. When set, it fails every group request whatever the URL, while the
    // statuses table fails chosen URLs only.
    std::optional<zure::BadTransfer::Codes> codes;

private:
    // All codes go into one exception, so a test can present a transfer that failed with several
    // different codes at once.
    void Fail() const
    {
        if (codes)
            throw zure::BadTransfer("error during transfer", *codes);
    }
};

// A connected session with one DAC channel on a URL table and an open function log.
class DacChannelTest : public halqtest::PropertyRowFixture<TestSession, DacClientManager> {
protected:
    // The rows are built from the channel, so the channel must stay declared before them.
    DacChannelTest()
        : PropertyRowFixture("dac_channel"), channel(&session, "200!DAC1", channelPath),
          rows(halqtest::DacPropertyRows(channel))
    {
        // Calls are refused while this is false, so the tests start out connected and the one
        // about refusals switches it off.
        session.state->initialized = true;
    }

    ImpDsaDacChannel channel;
    std::vector<PropertyRow> rows;
};

TEST_F(DacChannelTest, EveryPropertyIsOneRequestOnItsKeyWithItsKind)
{
    // The group holds a single address, so each property request touches exactly one URL.
    EXPECT_EQ(clients->getAddressGroup(channel.groupIndex), TextList{channelPath});
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.getTrace);
        const std::string url = channelPath + row.path;
        clients->puts.clear();
        clients->gets.clear();
        // The log keeps growing over the rows, so only the entries after this mark belong to the
        // current one.
        const size_t tracesBefore = log.traces().size();

        // A read-only row has no put to fill the table, so its value is placed there directly. For
        // the others the get below must return what the put wrote.
        if (row.readOnly) {
            clients->values[url] = row.sample;
        } else {
            EXPECT_EQ(row.put(), 0);
            // Fatal, because the next lines read the first record.
            ASSERT_EQ(clients->puts.size(), 1u);
            EXPECT_EQ(clients->puts[0].urls, TextList{url});
            // Equal values have equal kinds: a real stays a real, an enum travels as an integer.
            EXPECT_TRUE(clients->puts[0].values[0] == row.sample) << clients->puts[0].values[0].kindName();
        }
        zure::Object read;
        EXPECT_EQ(row.get(read), 0);
        EXPECT_TRUE(read == row.sample);
        EXPECT_EQ(clients->gets, std::vector<std::string>{url});

        // A writable row must log exactly two calls, the put and then the get; a read-only row
        // logs one.
        std::vector<std::string> expected;
        if (!row.readOnly)
            expected.push_back(row.putTrace);
        expected.push_back(row.getTrace);
        const std::vector<std::string> traces = log.traces();
        EXPECT_EQ(std::vector<std::string>(traces.begin() + static_cast<long>(tracesBefore), traces.end()), expected);
    }
}

TEST_F(DacChannelTest, FailuresFollowTheLadderAndLeaveTheCallersVariable)
{
    const std::string notSupported = "Does not support this class-compliant feature: property ";
    struct Case {
        const char* cause;
        std::function<void(DacClientManager&, const std::string& url, const PropertyRow&)> arrange;
        int32_t expected;
        bool namesProperty;
        bool writes;
    };
    // A 404 or 405 on the key means the property is not supported, and the message names it. A 500
    // alongside the 404 turns the result into the general transfer error 0x80044001. A value of
    // the wrong kind fails only when it is read, so that case does not try the put.
    const std::vector<Case> cases = {
        {"404", [](DacClientManager& c, const std::string& url, const PropertyRow&) { c.statuses[url] = 404; },
         code(0x80047012U), true, true},
        {"405", [](DacClientManager& c, const std::string& url, const PropertyRow&) { c.statuses[url] = 405; },
         code(0x80047012U), true, true},
        {"404 and 500",
         [](DacClientManager& c, const std::string&, const PropertyRow&) {
             c.codes = {{404, 500}};
         },
         code(0x80044001U), false, true},
        {"other kind",
         [](DacClientManager& c, const std::string& url, const PropertyRow& row) { c.values[url] = row.otherKind; },
         code(0x80044000U), false, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        const std::string url = channelPath + row.path;
        for (const Case& c : cases) {
            SCOPED_TRACE("row " + std::to_string(i) + " " + row.getTrace + " case " + c.cause);
            // Rows and cases share one client, so an earlier status, code list or value would
            // otherwise decide the outcome of this case.
            clients->statuses.clear();
            clients->codes.reset();
            clients->values.erase(url);
            c.arrange(*clients, url, row);

            // A fresh variable for each case, so that the sentinel seen afterwards comes from this
            // getter.
            zure::Object read;
            const Corvane::HalqException e = halqtest::failure([&] { row.get(read); });
            EXPECT_EQ(e.code, c.expected);
            if (c.namesProperty) {
                EXPECT_EQ(e.message, notSupported + row.notSupportedName);
            }
            // The read failed before storing: the variable still holds the getter's sentinel.
            EXPECT_TRUE(read == row.sentinel);

            // The setter must fail with the same code as the getter, as long as the row has a
            // setter and the cause affects writes.
            if (c.writes && !row.readOnly) {
                const Corvane::HalqException p = halqtest::failure(row.put);
                EXPECT_EQ(p.code, c.expected);
                if (c.namesProperty) {
                    EXPECT_EQ(p.message, notSupported + row.notSupportedName);
                }
            }
        }
    }
}

// The thread-error check comes last: a getter has stored its value, a setter has written it.
TEST_F(DacChannelTest, APendingThreadErrorFailsTheOperationAfterItsWork)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.getTrace);
        const std::string url = channelPath + row.path;
        // Erasing the old value makes sure that the sample found after the failed put was written
        // by that put.
        clients->values.erase(url);
        if (!row.readOnly) {
            // The queued code is not passed on as it is: 0x80044001 goes in and the operation
            // fails with 0x80044011.
            session.errorStore.queueThreadError(code(0x80044001U));
            EXPECT_EQ(halqtest::failure(row.put).code, code(0x80044011U));
            EXPECT_TRUE(clients->values[url] == row.sample);
        }
        clients->values[url] = row.sample;
        session.errorStore.queueThreadError(code(0x80044001U));
        zure::Object read;
        EXPECT_EQ(halqtest::failure([&] { row.get(read); }).code, code(0x80044011U));
        // Here the variable holds the sample and not the sentinel, so a caller may have a valid
        // value in spite of the exception.
        EXPECT_TRUE(read == row.sample);
    }
}

TEST_F(DacChannelTest, NotConnectedRefusesBeforeAnyRequestButTracesTheCall)
{
    // The session is marked as not connected after the channel was built, so the checks must
    // happen at each call.
    session.state->initialized = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.getTrace);
        zure::Object read;
        EXPECT_EQ(halqtest::failure([&] { row.get(read); }).code, code(0x8004701DU));
        if (!row.readOnly) {
            EXPECT_EQ(halqtest::failure(row.put).code, code(0x8004701DU));
            // The trace is written before the connection check, so a refused call still shows up
            // in the log with its arguments.
            EXPECT_EQ(log.traces().back(), row.putTrace);
        }
    }
    // The methods are not part of the property rows and need their own calls here.
    EXPECT_EQ(halqtest::failure([&] {
                  channel.Configure(true, HalqDsaDacOperationModeBurst, HalqDsaDacOutputModeFunction, 1, 2);
              }).code,
              code(0x8004701DU));
    EXPECT_EQ(halqtest::failure([&] { channel.ClearShutdown(); }).code, code(0x8004701DU));
    EXPECT_EQ(halqtest::failure([&] {
                  channel.StandardWaveform->Configure(HalqDsaWaveformSine, 1, 2, 3, 4,
                                                      HalqDsaWaveformUpdateModeSoftware);
              }).code,
              code(0x8004701DU));
    // Enum arguments are logged as numbers: the sine waveform as 1000, the software update mode as
    // 1001.
    EXPECT_EQ(log.traces().back(), "ImpDsaDacChannelStandardWaveform::Configure    waveform = 1000, amplitude = 1, "
                                   "dc_offset = 2, frequency = 3, start_phase = 4, update_mode = 1001");
    EXPECT_EQ(halqtest::failure([&] { channel.StandardWaveform->SendSoftwareUpdate(); }).code, code(0x8004701DU));
    // Checked once at the end, so a request from any of the refused calls above would show.
    EXPECT_TRUE(clients->gets.empty());
    EXPECT_TRUE(clients->puts.empty());
}

TEST_F(DacChannelTest, ConfigureIsOneBatchOfFiveWithTheValuesAsGiven)
{
    // The duty cycle of 150 and the ramp rate of -1 are deliberately odd: they reach the card
    // unchanged, so the host does no range check on them.
    EXPECT_EQ(channel.Configure(true, HalqDsaDacOperationModeBurst, HalqDsaDacOutputModeFunction, 150.0, -1.0), 0);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls,
              (TextList{channelPath + "enabled", channelPath + "operation_mode", channelPath + "output_mode",
                        channelPath + "burst_duty_cycle", channelPath + "ramp_rate"}));
    EXPECT_TRUE(clients->puts[0].values ==
                (ValueList{zure::Object(true), zure::Object(int64_t{1001}), zure::Object(int64_t{1000}),
                           zure::Object(150.0), zure::Object(-1.0)}));
    EXPECT_EQ(log.traces().back(), "ImpDsaDacChannel::Configure    enabled = true, operation_mode = 1001, "
                                   "output_mode = 1000, burst_duty_cycle = 150, ramp_rate = -1");

    // One refused key out of the five fails the whole call. The code is 0x80047011, used for
    // methods, where a property gives 0x80047012, and the message names Configure instead of the
    // key.
    clients->statuses[channelPath + "operation_mode"] = 405;
    const Corvane::HalqException e = halqtest::failure(
        [&] { channel.Configure(false, HalqDsaDacOperationModeContinuous, HalqDsaDacOutputModeFunction, 0, 0); });
    EXPECT_EQ(e.code, code(0x80047011U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Configure.");
}

TEST_F(DacChannelTest, ClearShutdownWritesTheIntegerZeroOnce)
{
    EXPECT_EQ(channel.ClearShutdown(), 0);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, TextList{channelPath + "clear_shutdown"});
    // The kind counts as well as the value, so a real 0.0 would not pass.
    EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(int64_t{0}));

    clients->statuses[channelPath + "clear_shutdown"] = 404;
    EXPECT_EQ(halqtest::failure([&] { channel.ClearShutdown(); }).message,
              "Does not support this class-compliant feature: method ClearShutdown.");
}

TEST_F(DacChannelTest, StandardWaveformConfigureZeroesTheOffsetThenSetsTheWaveformThenBatchesFive)
{
    const std::string sw = channelPath + "standard_waveform/";
    // The arguments are waveform, amplitude, offset, frequency, phase and update mode. The batch
    // has its own order with the frequency first, so 50.0 is the first value expected there and
    // 2.0 the second.
    EXPECT_EQ(channel.StandardWaveform->Configure(HalqDsaWaveformDC, 2.0, 0.25, 50.0, 30.0,
                                                  HalqDsaWaveformUpdateModeSoftware),
              0);
    // The order of the three writes is the point: the offset is already 0.0 when the waveform
    // changes, and the wanted 0.25 arrives only with the batch.
    ASSERT_EQ(clients->puts.size(), 3u);
    EXPECT_EQ(clients->puts[0].urls, TextList{sw + "dc_offset"});
    EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(0.0));
    EXPECT_EQ(clients->puts[1].urls, TextList{sw + "waveform"});
    EXPECT_TRUE(clients->puts[1].values[0] == zure::Object(int64_t{1005}));
    EXPECT_EQ(clients->puts[2].urls,
              (TextList{sw + "frequency", sw + "amplitude", sw + "dc_offset", sw + "start_phase", sw + "update_mode"}));
    EXPECT_TRUE(clients->puts[2].values == (ValueList{zure::Object(50.0), zure::Object(2.0), zure::Object(0.25),
                                                      zure::Object(30.0), zure::Object(int64_t{1001})}));

    // A refused waveform stops the method there: the offset stays at 0.0, the batch is not sent.
    clients->puts.clear();
    // Only the waveform key is refused, so the offset write before it still succeeds.
    clients->statuses[sw + "waveform"] = 404;
    const Corvane::HalqException e = halqtest::failure([&] {
        channel.StandardWaveform->Configure(HalqDsaWaveformSine, 1.0, 0.5, 10.0, 0.0,
                                            HalqDsaWaveformUpdateModeImmediate);
    });
    EXPECT_EQ(e.code, code(0x80047011U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Configure.");
    // The single record is the write of the offset, since the refused waveform leaves none.
    ASSERT_EQ(clients->puts.size(), 1u);
    // The first Configure had left 0.25 here, so the 0.0 shows that a failed call does not restore
    // the earlier offset.
    EXPECT_TRUE(clients->values[sw + "dc_offset"] == zure::Object(0.0));
    // Configure has no argument for this key, and neither of the two calls may have written it.
    EXPECT_EQ(clients->values.count(sw + "duty_cycle_high"), 0u);

    clients->statuses.clear();
    clients->puts.clear();
    // The update is triggered by writing the integer 0 to its own key, in the same way as
    // ClearShutdown.
    EXPECT_EQ(channel.StandardWaveform->SendSoftwareUpdate(), 0);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, TextList{sw + "send_software_update"});
    EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(int64_t{0}));
}

} // namespace
