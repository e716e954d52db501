/*
 * Runs calibration, self-test and internal references through a complete ImpDsa session against a
 * simulated instrument. A test prepares module values or faults in the simulator, calls the
 * driver, then compares the result with the simulator's request log, which shows what was sent and
 * in which order. The base fixture opens a session on a digitizer and a multi-function card;
 * derived fixtures use one card or leave Initialize to the test. Several tests change the same
 * simulator step by step, so their blocks depend on the order in which they stand.
 */
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/calibration/ImpDsaCalibration.h"
#include "dsa/calibration/ImpDsaSelfTest.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"
#include "transport/ZureTransfer.h"

using namespace std::chrono_literals;
using halqtest::code;
using halqtest::failure;
using halqtest::SimFixture;
using halqtest::SimResource;
using halqtest::TempFile;

namespace {

// slot1_1 (card 101) a digitizer, slot2_1 (card 201) a multi-function card.
struct SimCard {
    const char* name;
    // Also the first part of the card's calibration paths, so it has to match the simulated card.
    const char* type;
};
// The tests index this array: entry 0 is card 101 and entry 1 is card 201, the order in which
// replies list them.
const SimCard simCards[] = {{"slot1_1", "digitizer_1_3"}, {"slot2_1", "mfunc_1_2"}};

// Builds the object a module holds under "calibration/self/status". The self-test's "status" is a
// plain integer instead, with its message under a separate key.
zure::Object Status(int64_t code, const std::string& message)
{
    zure::Object status;
    status["code"] = zure::Object(code);
    status["message"] = zure::Object(message);
    return status;
}

class CalibrationE2eTest : public ::testing::Test {
protected:
    // Derived fixtures pass false when the simulator has to be changed before the session opens.
    explicit CalibrationE2eTest(SimFixture::Layout layout = SimFixture::Layout::DigitizerAndMultiFunction,
                                bool initialize = true)
        : sim(layout)
    {
        if (initialize) {
            // EXPECT rather than ASSERT, because an ASSERT returns from the function and cannot be
            // used in a constructor.
            EXPECT_EQ(Initialize(), 0);
        }
    }
    int32_t Initialize() { return root.Initialize(SimResource(sim), false, false, "Cache=false"); }

    ImpDsaCalibration& calibration() { return *root.calibration; }
    ImpDsaCalibrationSelf& self() { return *root.calibration->Self; }

    void SetOnCard(const SimCard& card, const std::string& key, const zure::Object& value)
    {
        // The card type goes in front: "self/status" on slot2_1 becomes
        // "mfunc_1_2/calibration/self/status".
        sim->setValue(0, card.name, std::string(card.type) + "/calibration/" + key, value);
    }
    void SetSelfTest(const SimCard& card, const std::string& key, const zure::Object& value)
    {
        // Self-test keys have no card type in their path, so the same path serves both cards.
        sim->setValue(0, card.name, "common/self_test/" + key, value);
    }
    // `fault` on `key` under "calibration/" of every card.
    void FaultOnKey(const std::string& key, halqsim::Fault fault)
    {
        for (const SimCard& card : simCards) {
            fault.card = card.name;
            fault.path = std::string(card.type) + "/calibration/" + key;
            sim->addFault(0, fault);
        }
    }
    // The logged requests from `from` on whose path ends with `suffix`.
    std::vector<halqsim::LoggedRequest> Requests(size_t from, const std::string& method, const std::string& suffix)
    {
        std::vector<halqsim::LoggedRequest> found;
        const auto log = sim->requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].method == method && log[i].path.size() >= suffix.size() &&
                log[i].path.compare(log[i].path.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(log[i]);
        return found;
    }
    // Replaces the answer to the state read, so the driver sees a measurement that is not Idle
    // although none was started. It lasts until clearFaults.
    void MakeMeasuring()
    {
        halqsim::Fault measuring;
        measuring.path = "digitizer_1_3/measurement/state";
        measuring.method = "GET";
        measuring.action = halqsim::FaultAction::ReplaceValue;
        measuring.value = zure::Object(1006);
        sim->addFault(0, measuring);
    }

    SimFixture sim;
    // Declared after the simulator, so it is destroyed first and the simulator still exists while
    // the session is torn down.
    ImpDsa root;
};

TEST_F(CalibrationE2eTest, SelfCalibrationStatusCombinesTheModulesInOrder)
{
    struct Row {
        int64_t first;
        int64_t second;
        int32_t expected;
    };
    // 1001 wins over any other code in these rows, and 1003 wins over 1002. 1002 needs both
    // modules to report it. Otherwise the result is 1000, also for a code such as 7 that has no
    // meaning of its own here.
    const Row rows[] = {{1002, 1001, 1001}, {1003, 1001, 1001}, {1003, 1002, 1003},
                        {1002, 1002, 1002}, {1000, 1002, 1000}, {7, 1002, 1000}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.first << ", " << row.second);
        SetOnCard(simCards[0], "self/status", Status(row.first, "one"));
        SetOnCard(simCards[1], "self/status", Status(row.second, "two"));
        HalqDsaCalibrationStatusEnum status = HalqDsaCalibrationStatusNotStarted;
        std::string message;
        ASSERT_EQ(self().GetStatus(status, message), 0);
        EXPECT_EQ(status, row.expected);
        EXPECT_EQ(message, R"({"101": "one", "201": "two"})");
        // IsRunning has to agree with GetStatus on the same stored values: true exactly in the two
        // rows that combine to 1001.
        EXPECT_EQ(self().IsRunning(), row.expected == 1001);
    }
}

TEST_F(CalibrationE2eTest, SelfCalibrationStatusFailuresLeaveTheCallersValues)
{
    struct Row {
        const char* name;
        zure::Object second;
        uint32_t code;
    };
    // Each malformed status differs from a good one in a single point, so a row fails for the
    // reason in its name.
    zure::Object noCode;
    noCode["message"] = zure::Object("x");
    zure::Object numberMessage = Status(1002, "");
    numberMessage["message"] = zure::Object(3);
    zure::Object realCode = Status(1002, "");
    // 1002.0 equals the integer in value, but a real is not accepted as a code.
    realCode["code"] = zure::Object(1002.0);
    const Row rows[] = {{"status without code", noCode, 0x80044000U},
                        {"status that is not an object", zure::Object(1002), 0x80044000U},
                        {"message that is not a text", numberMessage, 0x80044000U},
                        {"code that is a real", realCode, 0x80044000U}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].name);
        // The first card reports a running calibration, yet the second card's bad status still
        // fails the call. GetStatus needs the message of each module, so it cannot stop at the
        // first 1001 as IsRunning does.
        SetOnCard(simCards[0], "self/status", Status(1001, "running"));
        SetOnCard(simCards[1], "self/status", rows[i].second);
        // Starts with a value other than the 1001 that the first card reports, so a premature
        // write would show.
        HalqDsaCalibrationStatusEnum status = HalqDsaCalibrationStatusFailed;
        std::string message = "untouched";
        const Corvane::HalqException e = failure([&] { self().GetStatus(status, message); });
        EXPECT_EQ(e.code, code(rows[i].code));
        EXPECT_EQ(status, HalqDsaCalibrationStatusFailed);
        EXPECT_EQ(message, "untouched");
    }
}

// This differs from the self-test's IsRunning, which takes a 404 as "not running". Here a card
// that answers 404 must not make a run on the other card look finished.
TEST_F(CalibrationE2eTest, IsRunningPassesEveryFailureOn)
{
    halqsim::Fault missing;
    missing.card = "slot2_1";
    missing.path = "mfunc_1_2/calibration/self/status";
    missing.status = 404;
    sim->addFault(0, missing);
    SetOnCard(simCards[0], "self/status", Status(1001, ""));
    EXPECT_THROW(self().IsRunning(), zure::BadTransfer) << "a lone 404 must not hide the other card's run";
    sim->clearFaults();

    // The scan goes in card order. With 1002 on the first card it reaches the text "busy" and
    // fails; with 1001 on the first card it has its answer before it gets there.
    SetOnCard(simCards[1], "self/status", zure::Object("busy"));
    SetOnCard(simCards[0], "self/status", Status(1002, ""));
    EXPECT_THROW(self().IsRunning(), zure::BadAccess);
    SetOnCard(simCards[0], "self/status", Status(1001, ""));
    EXPECT_TRUE(self().IsRunning()) << "the first running module ends the scan";
}

TEST_F(CalibrationE2eTest, ASelfCalibrationRunsOnTheModulesAndEndsAsTheyReport)
{
    // Long enough never to end by itself; shortening it afterwards ends the run.
    sim->setSelfCalibration(0, "", 1h, false);
    // The last argument makes the run on slot2_1 end in failure, which the checks further down
    // rely on.
    sim->setSelfCalibration(0, "slot2_1", 1h, true);
    const size_t before = sim->requests().size();
    ASSERT_EQ(self().Initiate(), 0);
    EXPECT_EQ(Requests(before, "PUT", "/calibration/self/init").size(), 2U);
    EXPECT_TRUE(self().IsRunning());
    // The measurement object also reports the run, so other parts of the driver can see it without
    // asking the calibration.
    EXPECT_TRUE(root.measurement->IsCalibrating());
    HalqDsaCalibrationStatusEnum status = HalqDsaCalibrationStatusNotStarted;
    std::string message;
    ASSERT_EQ(self().GetStatus(status, message), 0);
    EXPECT_EQ(status, HalqDsaCalibrationStatusRunning);
    EXPECT_EQ(message, R"({"101": "Self calibration running", "201": "Self calibration running"})");

    // With the duration cut to zero both runs are over at the next read. One pass and one failure
    // combine to Failed, while the message still shows each card's own outcome.
    sim->setSelfCalibration(0, "slot1_1", 0ms, false);
    sim->setSelfCalibration(0, "slot2_1", 0ms, true);
    EXPECT_FALSE(self().IsRunning());
    ASSERT_EQ(self().GetStatus(status, message), 0);
    EXPECT_EQ(status, HalqDsaCalibrationStatusFailed);
    EXPECT_EQ(message, R"({"101": "Self calibration passed", "201": "Self calibration failed"})");

    // No new Initiate is needed: the simulator works out the outcome when the status is read, so
    // changing the setting also changes the result of the finished run.
    sim->setSelfCalibration(0, "slot2_1", 0ms, false);
    ASSERT_EQ(self().GetStatus(status, message), 0);
    EXPECT_EQ(status, HalqDsaCalibrationStatusSuccess);
}

// Both Initiates share one start: the measurement check, the stream shutdown, one "init" per module.
struct InitiateRow {
    const char* name;
    const char* trace;
    // A leading slash marks a path that needs the card type in front of it; without one the path
    // is already complete. The fault set-up below relies on this.
    const char* initSuffix;
    std::function<int32_t(ImpDsa&)> run;
};
const InitiateRow initiateRows[] = {
    {"self calibration", "ImpDsaCalibrationSelf::Initiate", "/calibration/self/init",
     [](ImpDsa& root) { return root.calibration->Self->Initiate(); }},
    {"self-test", "ImpDsaSelfTest::Initiate", "common/self_test/init",
     [](ImpDsa& root) { return root.selfTest->Initiate(); }},
};

// Takes each start through three stages: refused while measuring, successful with streaming on,
// and failing at "init" with a 404. Every stage takes a new log position, so its checks cover its
// own requests alone.
TEST_F(CalibrationE2eTest, InitiateRefusesAMeasurementAndStopsStreamingBeforeInit)
{
    for (const InitiateRow& row : initiateRows) {
        SCOPED_TRACE(row.name);
        sim->clearFaults();
        MakeMeasuring();
        size_t before = sim->requests().size();
        const Corvane::HalqException busy = failure([&] { row.run(root); });
        EXPECT_EQ(busy.code, code(0x8004400AU));
        EXPECT_EQ(busy.message, "Operation cannot be completed while an acquisition is in progress.");
        EXPECT_TRUE(Requests(before, "PUT", "").empty()) << "nothing is written while measuring";

        sim->clearFaults();
        // Set directly on the object, so there is streaming to stop and a write to look for in the
        // log.
        root.streamingData->streamingEnabled = true;
        before = sim->requests().size();
        ASSERT_EQ(row.run(root), 0);
        EXPECT_FALSE(root.streamingData->streamingEnabled);
        const auto log = sim->requests();
        // 0 stands for "not found". That works because the refused start above has already read
        // the state, so `before` is greater than 0 and no request found here can have index 0.
        size_t streamOff = 0;
        size_t firstInit = 0;
        for (size_t i = before; i < log.size(); ++i) {
            if (log[i].method != "PUT")
                continue;
            // Keeps the first match, as the `streamOff == 0` test stops later writes from
            // replacing it. The earliest switch-off is then compared with the earliest "init".
            if (log[i].path == "common/stream/enable" && streamOff == 0)
                streamOff = i;
            if (log[i].path.find(row.initSuffix) != std::string::npos && firstInit == 0)
                firstInit = i;
        }
        EXPECT_NE(streamOff, 0U) << "the digitizer streams are switched off";
        EXPECT_LT(streamOff, firstInit) << "before init";
        EXPECT_EQ(Requests(before, "PUT", row.initSuffix).size(), 2U) << "one init per module";

        halqsim::Fault missing;
        // For "/calibration/self/init" this gives "digitizer_1_3/calibration/self/init";
        // "common/self_test/init" is used as it stands.
        missing.path = row.initSuffix[0] == '/' ? std::string("digitizer_1_3") + row.initSuffix : row.initSuffix;
        missing.status = 404;
        missing.card = "slot1_1";
        sim->addFault(0, missing);
        missing.card = "slot2_1";
        missing.path = row.initSuffix[0] == '/' ? std::string("mfunc_1_2") + row.initSuffix : row.initSuffix;
        sim->addFault(0, missing);
        before = sim->requests().size();
        const Corvane::HalqException unsupported = failure([&] { row.run(root); });
        EXPECT_EQ(unsupported.code, code(0x80047011U));
        EXPECT_EQ(unsupported.message, "Does not support this class-compliant feature: method Initiate.");
        // The failure arrives after streaming was stopped, and the start does not switch it on
        // again. A caller that catches the error has to restart streaming itself.
        EXPECT_FALSE(Requests(before, "PUT", "common/stream/enable").empty()) << "the steps before init stay done";
    }
    sim->clearFaults();
}

TEST_F(CalibrationE2eTest, SelfCalibrationRowsReadAndWriteTheirKeys)
{
    SetOnCard(simCards[0], "self/log", zure::Object("log one"));
    SetOnCard(simCards[1], "self/log", zure::Object("log two"));
    // Stored with two spaces and expected back with one, which shows that the document is parsed
    // and rewritten, not copied.
    SetOnCard(simCards[1], "self/adjustments/data", zure::Object("[1,  2]"));
    std::string text;
    ASSERT_EQ(self().Log.get(text), 0);
    EXPECT_EQ(text, R"({"101": "log one", "201": "log two"})");
    ASSERT_EQ(self().Adjustments.get(text), 0);
    EXPECT_EQ(text, R"({"101": {"gain": 1.0, "offset": 0.0}, "201": [1, 2]})");
    ASSERT_EQ(self().Results.get(text), 0);
    EXPECT_EQ(text, R"({"101": {"passed": true, "checks": []}, "201": {"passed": true, "checks": []}})");
    ASSERT_EQ(self().Report.get(text), 0);
    EXPECT_EQ(text, R"({"101": "Self calibration report of slot1_1", "201": "Self calibration report of slot2_1"})");

    bool saved = true;
    // IsSaved answers with one bool for the whole group, not a card-keyed text, so the modules
    // have to agree.
    ASSERT_EQ(self().IsSaved.get(saved), 0);
    EXPECT_FALSE(saved);
    ASSERT_EQ(self().SaveAdjustments(), 0);
    ASSERT_EQ(self().IsSaved.get(saved), 0);
    EXPECT_TRUE(saved) << "the modules saved";
    // One card now says false and the other true. No single value describes both, so the read
    // fails with 0x80044050 instead of choosing one.
    SetOnCard(simCards[1], "self/adjustments/is_saved", zure::Object(false));
    const Corvane::HalqException split = failure([&] { self().IsSaved.get(saved); });
    EXPECT_EQ(split.code, code(0x80044050U));

    text = "untouched";
    // "3" is a text but neither an object nor an array, hence 0x80044000. The number stored as a
    // report two lines on is no text at all, hence 0x80044050.
    SetOnCard(simCards[1], "self/adjustments/data", zure::Object("3"));
    EXPECT_EQ(failure([&] { self().Adjustments.get(text); }).code, code(0x80044000U));
    SetOnCard(simCards[1], "self/report", zure::Object(3));
    EXPECT_EQ(failure([&] { self().Report.get(text); }).code, code(0x80044050U));
    EXPECT_EQ(text, "untouched");

    halqsim::Fault missing;
    missing.status = 404;
    // A 404 is reported as an unsupported feature: 0x80047012 with "property" for a read, and
    // 0x80047011 with "method" for an operation. The wording differs too, as the method message
    // ends with a full stop.
    FaultOnKey("self/results", missing);
    const Corvane::HalqException unknown = failure([&] { self().Results.get(text); });
    EXPECT_EQ(unknown.code, code(0x80047012U));
    EXPECT_EQ(unknown.message, "Does not support this class-compliant feature: property Results");
    FaultOnKey("self/adjustments/save", missing);
    const Corvane::HalqException noSave = failure([&] { self().SaveAdjustments(); });
    EXPECT_EQ(noSave.code, code(0x80047011U));
    EXPECT_EQ(noSave.message, "Does not support this class-compliant feature: method SaveAdjustments.");
}

TEST_F(CalibrationE2eTest, SingleModuleWritesRefuseTwoModulesAndSendNothing)
{
    struct Row {
        const char* name;
        std::function<int32_t()> run;
    };
    // The lambdas look up the calibration object when they are called, so the same rows serve
    // before and after Close.
    const Row rows[] = {
        {"put_Adjustments", [&] { return calibration().Full->Adjustments.put("{}"); }},
        {"put_SpecialOperations", [&] { return calibration().Full->SpecialOperations.put("read=x"); }},
        {"Replace", [&] { return calibration().Factory->Replace("not-a-password"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = sim->requests().size();
        const Corvane::HalqException e = failure(row.run);
        EXPECT_EQ(e.code, code(0x80044016U));
        EXPECT_EQ(e.message, "This operation cannot be completed when connected to multiple plug-in modules.");
        EXPECT_TRUE(Requests(before, "PUT", "").empty());
    }
    // On a closed session the same calls give 0x8004701D instead of 0x80044016, although the
    // arguments have not changed.
    ASSERT_EQ(root.Close(), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failure(row.run).code, code(0x8004701DU)) << "the connection check comes first";
    }
}

TEST_F(CalibrationE2eTest, FullAndFactoryRowsAddressEveryModule)
{
    const size_t before = sim->requests().size();
    ASSERT_EQ(calibration().Full->LoadByDefault.put(false), 0);
    EXPECT_EQ(Requests(before, "PUT", "/calibration/full/load_by_default").size(), 2U);
    bool value = true;
    ASSERT_EQ(calibration().Full->LoadByDefault.get(value), 0);
    EXPECT_FALSE(value);
    // The write above gave both cards the same value. Changing one behind the driver's back makes
    // them disagree, and the next get has to report that.
    SetOnCard(simCards[1], "full/load_by_default", zure::Object(true));
    EXPECT_EQ(failure([&] { calibration().Full->LoadByDefault.get(value); }).code, code(0x80044050U));

    std::string text;
    ASSERT_EQ(calibration().Full->Date.get(text), 0);
    EXPECT_EQ(text, R"({"101": "2025-11-20T09:00:00Z", "201": "2025-11-20T09:00:00Z"})");
    ASSERT_EQ(calibration().Factory->Adjustments.get(text), 0);
    EXPECT_EQ(text, R"({"101": {"gain": 1.0, "offset": 0.0}, "201": {"gain": 1.0, "offset": 0.0}})");
    // FF can never occur in valid UTF-8. It is replaced by U+FFFD, while the rest of the date and
    // the other card's member stay as they are.
    SetOnCard(simCards[0], "full/adjustments/date", zure::Object("bad \xFF date"));
    ASSERT_EQ(calibration().Full->Date.get(text), 0);
    EXPECT_EQ(text, "{\"101\": \"bad \xEF\xBF\xBD date\", \"201\": \"2025-11-20T09:00:00Z\"}");

    const size_t loads = sim->requests().size();
    ASSERT_EQ(calibration().Factory->Load(), 0);
    // The factory load key lies below "calibration/full/adjustments/", not below a branch of its
    // own, and the call writes it once per module.
    EXPECT_EQ(Requests(loads, "PUT", "/calibration/full/adjustments/factory/load").size(), 2U);
    halqsim::Fault missing;
    missing.status = 404;
    FaultOnKey("full/adjustments/factory/load", missing);
    const Corvane::HalqException e = failure([&] { calibration().Factory->Load(); });
    EXPECT_EQ(e.code, code(0x80047011U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Load.");
}

// Single-module writes are refused with two cards, so checking that one succeeds needs this
// layout.
class OneModuleCalibrationE2eTest : public CalibrationE2eTest {
protected:
    OneModuleCalibrationE2eTest() : CalibrationE2eTest(SimFixture::Layout::OneDigitizer) {}

    // A password made at run time, so none is built into the test.
    static std::string MakePassword()
    {
        std::random_device device;
        return "pw-" + std::to_string(device()) + "-" + std::to_string(device());
    }
};

// Makes one refused and one accepted Replace, then searches the places where the password could
// have been left: the function log, the exception, the queued error and the logged requests.
TEST_F(OneModuleCalibrationE2eTest, ReplaceHandsThePasswordToTheModuleAndNowhereElse)
{
    const std::string password = MakePassword();
    sim->setFactoryPassword(0, "", password);
    TempFile log("factory_replace");
    root.functionLogger.openFile(log.path(), "w");

    // The wrong password is the right one with an "x" added. A search for the right one therefore
    // finds a trace of either attempt.
    const Corvane::HalqException refused = failure([&] { calibration().Factory->Replace(password + "x"); });
    EXPECT_EQ(refused.code, code(0x80047001U));
    EXPECT_EQ(refused.message, "Instrument error detected. Use ErrorQuery() to determine the error(s).");
    ASSERT_EQ(calibration().Factory->Replace(password), 0);
    int32_t errorCode = 0;
    std::string errorText;
    // The refusal also waits in the instrument's error queue, and its text is fetched so that it
    // can be searched as well.
    root.utility->QueryNextError(errorCode, errorText);
    EXPECT_NE(errorCode, 0) << "the module queued the refusal";
    root.functionLogger.close();

    const std::string logged = log.read();
    EXPECT_NE(logged.find("ImpDigitizerCalibrationFactory::Replace"), std::string::npos);
    // Written as EXPECT_TRUE on a comparison, which prints the expression when it fails and not
    // the strings. An EXPECT_EQ or EXPECT_NE on these values could put the password into the test
    // output.
    EXPECT_TRUE(logged.find(password) == std::string::npos) << "the function log holds the password";
    EXPECT_TRUE(refused.message.find(password) == std::string::npos);
    EXPECT_TRUE(errorText.find(password) == std::string::npos) << "the queued error holds the password";
    const auto replaces = Requests(0, "PUT", "/calibration/full/adjustments/factory/replace");
    ASSERT_EQ(replaces.size(), 2U);
    for (const halqsim::LoggedRequest& request : replaces) {
        // The simulator masks this value in its log, so the check shows that the log does not hold
        // it, not what was sent. The accepted Replace above is what shows that the password
        // arrived.
        EXPECT_EQ(request.value, zure::Object("***"));
        EXPECT_TRUE(request.target.find(password) == std::string::npos);
    }
    // The refused write was still answered with 202, a success status in HTTP, and the accepted
    // one with 200. The driver's error therefore comes from the module's error report, not from a
    // failed request.
    EXPECT_EQ(replaces[0].status, 202);
    EXPECT_EQ(replaces[1].status, 200);
}

TEST_F(OneModuleCalibrationE2eTest, WithoutAPasswordSetEveryReplaceIsRefused)
{
    // No password was set on the simulator in this test, and a Replace with an empty one must not
    // count as a match.
    EXPECT_EQ(failure([&] { calibration().Factory->Replace(""); }).code, code(0x80047001U));
    const size_t before = sim->requests().size();
    ASSERT_EQ(calibration().Full->Adjustments.put(""), 0);
    const auto writes = Requests(before, "PUT", "/calibration/full/adjustments/data");
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes[0].value, zure::Object("")) << "an empty text is written unchanged";
}

// ---- Self-test ----

TEST_F(CalibrationE2eTest, SelfTestStatusCombinesTheModulesInOrder)
{
    struct Row {
        zure::Object first;
        zure::Object second;
        int32_t expected;
    };
    // {2, "x"} gives 2 because the scan ends before it reaches the text, and {1, 2} gives 2
    // because running outranks a failure already seen. {1, 7} stays 1, while {0, 7} gives 3, since
    // one module neither passed nor failed. 0x100000000 counts as 0, as only the low 32 bits are
    // looked at.
    const Row rows[] = {{zure::Object(0), zure::Object(0), 0},          {zure::Object(0), zure::Object(1), 1},
                        {zure::Object(1), zure::Object(2), 2},          {zure::Object(2), zure::Object("x"), 2},
                        {zure::Object(0), zure::Object(3), 3},          {zure::Object(0), zure::Object(7), 3},
                        {zure::Object(1), zure::Object(7), 1},          {zure::Object(0), zure::Object(0x100000000LL), 0}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        SetSelfTest(simCards[0], "status", rows[i].first);
        SetSelfTest(simCards[1], "status", rows[i].second);
        SetSelfTest(simCards[0], "message", zure::Object("m1"));
        SetSelfTest(simCards[1], "message", zure::Object("m2"));
        // -1 is no possible result, so a call that succeeds without writing the status would show.
        int32_t status = -1;
        std::string message;
        ASSERT_EQ(root.selfTest->GetStatus(status, message), 0);
        EXPECT_EQ(status, rows[i].expected);
        EXPECT_EQ(message, R"({"101": "m1", "201": "m2"})");
    }

    // The reverse of the {2, "x"} row: the text comes first and fails the call before the running
    // module is seen.
    SetSelfTest(simCards[0], "status", zure::Object("x"));
    SetSelfTest(simCards[1], "status", zure::Object(2));
    int32_t status = 5;
    std::string message = "untouched";
    EXPECT_EQ(failure([&] { root.selfTest->GetStatus(status, message); }).code, code(0x80044000U));
    SetSelfTest(simCards[0], "status", zure::Object(1));
    SetSelfTest(simCards[1], "status", zure::Object(0));
    // The statuses 1 and 0 are valid and combine to 1, so the call fails only at the message.
    // `status` must still be 5, which shows that the outputs wait for the reply to be built.
    SetSelfTest(simCards[1], "message", zure::Object(4));
    EXPECT_EQ(failure([&] { root.selfTest->GetStatus(status, message); }).code, code(0x80044050U));
    EXPECT_EQ(status, 5) << "nothing is written before the call succeeds";
    EXPECT_EQ(message, "untouched");
}

TEST_F(CalibrationE2eTest, SelfTestRunsUntilTheModulesReportAndReadsEachReport)
{
    sim->setSelfTestDuration(0, "", std::chrono::hours(1));
    ASSERT_EQ(root.selfTest->Initiate(), 0);
    EXPECT_TRUE(root.selfTest->IsRunning());
    int32_t status = -1;
    std::string message;
    ASSERT_EQ(root.selfTest->GetStatus(status, message), 0);
    EXPECT_EQ(status, 2);
    // A new run of no length ends the first.
    sim->setSelfTestDuration(0, "", 0ms);
    // A second Initiate is accepted while the modules still run: the start checks the measurement
    // state, not the self-test state.
    ASSERT_EQ(root.selfTest->Initiate(), 0);
    EXPECT_FALSE(root.selfTest->IsRunning());
    ASSERT_EQ(root.selfTest->GetStatus(status, message), 0);
    EXPECT_EQ(status, 0);

    const size_t before = sim->requests().size();
    std::string report;
    ASSERT_EQ(root.selfTest->Report.get(report), 0);
    EXPECT_EQ(Requests(before, "GET", "common/self_test/report").size(), 2U) << "one read per module";
    EXPECT_NE(report.find("\"101\": "), std::string::npos);
    EXPECT_NE(report.find("\"201\": "), std::string::npos);

    halqsim::Fault missing;
    missing.card = "slot2_1";
    missing.path = "common/self_test/status";
    missing.status = 404;
    // The other card is set to 2, so this pins the rule that one 404 makes IsRunning answer false
    // even while another module runs.
    sim->addFault(0, missing);
    SetSelfTest(simCards[0], "status", zure::Object(2));
    EXPECT_FALSE(root.selfTest->IsRunning()) << "a module without a self-test answers 404";
    missing.card = "slot1_1";
    missing.status = 500;
    // Added beside the 404 already in place, so one read now fails with two different codes.
    // IsRunning still answers false, while GetStatus has no such exception and fails with
    // 0x80044001.
    sim->addFault(0, missing);
    EXPECT_FALSE(root.selfTest->IsRunning()) << "404 among other failures too";
    EXPECT_EQ(failure([&] { root.selfTest->GetStatus(status, message); }).code, code(0x80044001U));
    sim->clearFaults();
    // The comparison asks for an integer object first, so a real of equal value is passed over
    // without an error.
    SetSelfTest(simCards[0], "status", zure::Object(2.0));
    EXPECT_FALSE(root.selfTest->IsRunning()) << "2.0 is no integer 2";
}

TEST_F(CalibrationE2eTest, BeforeInitializeAndAfterCloseEveryOperationIsRefused)
{
    // The fixture opened the session, so this reaches the closed state through a normal Close. The
    // objects under `root` stay usable afterwards: they can be called, and they answer with the
    // connection error.
    ASSERT_EQ(root.Close(), 0);
    std::string text;
    int32_t status = 0;
    HalqDsaCalibrationStatusEnum calibrationStatus = HalqDsaCalibrationStatusNotStarted;
    const std::function<void()> calls[] = {
        [&] { self().Initiate(); },
        [&] { self().GetStatus(calibrationStatus, text); },
        [&] { self().Log.get(text); },
        [&] { root.selfTest->Initiate(); },
        [&] { root.selfTest->GetStatus(status, text); },
        [&] { root.selfTest->Report.get(text); },
        [&] { calibration().InternalReferences->Count.get(status); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i);
        EXPECT_EQ(failure(calls[i]).code, code(0x8004701DU));
    }
}

// ---- Internal references ----

class InternalReferencesE2eTest : public CalibrationE2eTest {
protected:
    // Leaves Initialize to the tests, because the references are listed during Initialize and a
    // changed listing has to be in place by then.
    InternalReferencesE2eTest() : CalibrationE2eTest(SimFixture::Layout::DigitizerAndMultiFunction, false) {}

    ImpDsaCalibrationInternalReferences& references() { return *root.calibration->InternalReferences; }
    std::vector<std::string> Names()
    {
        int32_t count = 0;
        EXPECT_EQ(references().Count.get(count), 0);
        std::vector<std::string> names;
        // Indexes run from 1 to count, both included; 0 is refused.
        for (int32_t i = 1; i <= count; ++i)
            names.push_back(references().Name.get(i));
        return names;
    }
    // The multi-function card's listing answers `value`.
    void ReplaceListing(const zure::Object& value)
    {
        halqsim::Fault listing;
        listing.card = "slot2_1";
        // The path ends in a slash because it names the listing itself; the keys of a single
        // reference lie below it.
        listing.path = "mfunc_1_2/calibration/internal_references/";
        listing.method = "GET";
        listing.action = halqsim::FaultAction::ReplaceValue;
        listing.value = value;
        sim->addFault(0, listing);
    }
};

TEST_F(InternalReferencesE2eTest, EveryCardsReferencesInCardOrderAndTheirLookups)
{
    ASSERT_EQ(Initialize(), 0);
    // A name is the card number, "!" and the module's own name for the reference. Both cards have
    // a REF1, and the card number keeps the two apart.
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!REF1", "101!REF2", "201!REF1"}));
    // Lookups ignore letter case and surrounding spaces, and they lead to the same object each
    // time, so a caller may compare the results.
    EXPECT_EQ(references().Item.get(" 201!ref1 "), references().Item.get("201!REF1"));
    EXPECT_NE(references().Item.get("201!REF1"), references().Item.get("101!REF1"));

    struct Refusal {
        std::function<void()> call;
        uint32_t code;
        const char* message;
    };
    // A bare "REF1" is refused, not resolved to the first card that has one. With three references
    // the valid indexes are 1 to 3, so 0, -1 and 4 lie just outside, and the message repeats the
    // value given.
    const Refusal refusals[] = {
        {[&] { references().Item.get("REF1"); }, 0x80047065U, "Unknown name in selector."},
        {[&] { references().Item.get("101!REF3"); }, 0x80047065U, "Unknown name in selector."},
        {[&] { references().Name.get(0); }, 0x80047010U, "Invalid value (0) for method get_Name, parameter index."},
        {[&] { references().Name.get(-1); }, 0x80047010U, "Invalid value (-1) for method get_Name, parameter index."},
        {[&] { references().Name.get(4); }, 0x80047010U, "Invalid value (4) for method get_Name, parameter index."},
    };
    for (size_t i = 0; i < std::size(refusals); ++i) {
        SCOPED_TRACE(testing::Message() << "refusal " << i);
        const Corvane::HalqException e = failure(refusals[i].call);
        EXPECT_EQ(e.code, code(refusals[i].code));
        EXPECT_EQ(e.message, refusals[i].message);
    }
    EXPECT_EQ(references().Name.get(3), "201!REF1");
}

TEST_F(InternalReferencesE2eTest, PropertiesTravelUnchangedOnTheirOwnReference)
{
    ASSERT_EQ(Initialize(), 0);
    LibDsaCalibrationInternalReference& ref = *references().Item.get("201!REF1");
    const size_t before = sim->requests().size();
    // A negative frequency makes little sense, which is why it serves here: it must arrive as
    // -5.0, with no range check or correction in the driver.
    ASSERT_EQ(ref.Frequency.put(-5.0), 0);
    const auto writes = Requests(before, "PUT", "frequency");
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes[0].card, "slot2_1");
    EXPECT_EQ(writes[0].path, "mfunc_1_2/calibration/internal_references/REF1/frequency");
    EXPECT_EQ(writes[0].value, zure::Object(-5.0));
    double frequency = 0;
    ASSERT_EQ(ref.Frequency.get(frequency), 0);
    EXPECT_EQ(frequency, -5.0);

    // The integer 2 is not converted to 2.0. The get fails, and `amplitude` keeps the 7 it was
    // given.
    sim->setValue(0, "slot2_1", "mfunc_1_2/calibration/internal_references/REF1/amplitude", zure::Object(2));
    double amplitude = 7;
    EXPECT_EQ(failure([&] { ref.Amplitude.get(amplitude); }).code, code(0x80044000U));
    EXPECT_EQ(amplitude, 7);

    halqsim::Fault missing;
    missing.card = "slot2_1";
    missing.path = "mfunc_1_2/calibration/internal_references/REF1/enabled";
    missing.status = 404;
    sim->addFault(0, missing);
    bool enabled = false;
    const Corvane::HalqException e = failure([&] { ref.Enabled.get(enabled); });
    EXPECT_EQ(e.code, code(0x80047012U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: property Enabled");
}

TEST_F(InternalReferencesE2eTest, ListingsThatFailOrNameUnsafeEntries)
{
    halqsim::Fault missing;
    missing.card = "slot2_1";
    missing.path = "mfunc_1_2/calibration/internal_references/";
    missing.status = 404;
    sim->addFault(0, missing);
    // One card's 404 leaves the list empty for both cards, including the digitizer, which does
    // have references. Initialize still succeeds.
    ASSERT_EQ(Initialize(), 0) << "a card without references does not fail Initialize";
    EXPECT_TRUE(Names().empty()) << "the listing is read for every card at once";
    ASSERT_EQ(root.Close(), 0);

    sim->clearFaults();
    // "REF1/" and "ok_1/" lose their slash, and "7" is taken without having one. The other
    // entries, among them the parent paths, the name with a space, the percent sequence and the
    // empty names, yield no reference. The order of the listing is kept.
    zure::Object listing = halqtest::Listing({"REF1/", "../", "a b/", "x%2e/", "lower", "ok_1/", "..", "/", "", "7"});
    ReplaceListing(listing);
    ASSERT_EQ(Initialize(), 0);
    // The first two names come from the digitizer, whose listing was not replaced.
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!REF1", "101!REF2", "201!REF1", "201!ok_1", "201!7"}));
    ASSERT_EQ(root.Close(), 0);

    sim->clearFaults();
    // A listing of the wrong kind fails Initialize, unlike the 404 above, which counts as a card
    // without references.
    ReplaceListing(zure::Object(5));
    EXPECT_THROW(Initialize(), Corvane::HalqException) << "a listing that is not an array";
    sim->clearFaults();
    // No Close comes between the failure and this call, so a failed Initialize has to leave the
    // session ready for another try. Three names, not more, show that nothing was added twice.
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(Names().size(), 3U) << "the failed Initialize left nothing behind";
}

} // namespace
