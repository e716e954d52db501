/*
 * Checks which cards receive the trigger and arm operations of a two-card session, in what order,
 * and what is read back. The tests seed card values or HTTP statuses in the fixture's clients,
 * name a master card through sync, call the driver classes and compare the recorded puts with
 * expected text. In that text A is the first card and B the second. A source listed by both cards
 * is shared and follows the master card, while a card source stays with its own card. Errors are
 * compared by code and often by exact message too, so rewording a driver message breaks these
 * tests.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/tests/TriggerFixture.h"

using halqtest::code;
using halqtest::failure;

namespace {

using Writes = std::vector<std::string>;

// The listing yields Software as one shared member, while CH1 and TACH1 become one member per
// card, such as 101!CH1 on the first card and 102!TACH1 on the second.
class TriggerArmTest : public halqtest::TriggerFixture {
protected:
    // Two cards listing the shared source Software and the card source CH1 / TACH1.
    void SetUp() override
    {
        Build(2);
        ListEverywhere({"Software", "CH1", "TACH1"});
        // Every enabled path starts as a boolean false, 2 cards x 2 collections x 3 sources = 12
        // values. A test that needs a card switched on, or a value of the wrong type, overwrites
        // just that one path.
        for (int card = 0; card < 2; ++card)
            for (const char* path : {"trigger/sources/", "arm/sources/"})
                for (const char* source : {"Software", "CH1", "TACH1"})
                    clients->values[Card(card) + path + source + "/enabled"] = zure::Object(false);
    }

    // The result of FindMember is dereferenced directly, so callers pass only names that the
    // listing produces: Software bare, CH1 and TACH1 with their card prefix.
    ImpDsaTriggerSource& Trigger(const std::string& name) { return *root.trigger->sources->FindMember(name); }
    ImpDsaArmSource& Arm(const std::string& name) { return *root.arm->sources->FindMember(name); }

    // "" = none, "B" = the second card, "X" = a card no address of the group carries.
    void ChooseMaster(const std::string& which)
    {
        // Any text other than "" and "B" ends in the unknown card, "A" included. The one test that
        // needs the first card as master therefore sets sync->master itself.
        sync->master = which.empty() ? "" : which == "B" ? Card(1) : "10.0.0.9/card/slot9_1/digitizer_1_3/";
    }
};

// One string holds the writes that go out together, one entry per card and a space between them.
// Separate strings in a Writes list are separate steps, and their order is part of the
// expectation.
const std::string kAnalogOff = "A/trigger/enable_analog=false B/trigger/enable_analog=false";
const std::string kAnalogOn = "A/trigger/enable_analog=true B/trigger/enable_analog=true";

// Enabling a shared source with a known master card takes two steps: false to all its cards, then
// true to the master alone. Without a usable master one group write does it. A trigger source puts
// the analog switch in front of these steps when it is enabled, and leaves the switch alone when
// it is disabled.
TEST_F(TriggerArmTest, EnabledRoutesFollowTheMasterCard)
{
    struct Row {
        const char* source; // "t:" trigger, "a:" arm
        const char* master;
        std::function<int32_t(LibDsaTriggerSource*, LibDsaArmSource*)> call;
        Writes writes;
        // The value HeldEnabled must have after the call, which is the value just requested, even
        // where most cards were written false.
        bool heldAfter;
    };
    // Exactly one of the two pointers is set per row, so one lambda serves both kinds of source.
    const auto enable = [](bool on) {
        return [on](LibDsaTriggerSource* t, LibDsaArmSource* a) { return t ? t->put_Enabled(on) : a->put_Enabled(on); };
    };
    const auto configure = [](bool on) {
        return [on](LibDsaTriggerSource* t, LibDsaArmSource* a) {
            return t ? t->Configure(on, HalqDsaTriggerSourceDetectionFall) : a->Configure(on, HalqDsaArmSourceDetectionFall);
        };
    };
    const std::string sw = "trigger/sources/Software/";
    const std::string arm = "arm/sources/Software/";
    // The switch is true for CH1 and false for Software and TACH1, and it goes to both cards even
    // when the source sits on one. With master B, put_Enabled(false) still writes twice, false to
    // both cards and false to B again, while Configure(false) needs a single write.
    // Configure(true) sends the record with enabled:false to both cards first and then switches B
    // on by its enabled path.
    const Row rows[] = {
        {"t:Software", "", enable(true), {kAnalogOff, "A/" + sw + "enabled=true B/" + sw + "enabled=true"}, true},
        {"t:Software", "B", enable(true),
         {kAnalogOff, "A/" + sw + "enabled=false B/" + sw + "enabled=false", "B/" + sw + "enabled=true"}, true},
        {"t:Software", "X", enable(true), {kAnalogOff, "A/" + sw + "enabled=true B/" + sw + "enabled=true"}, true},
        {"t:Software", "B", enable(false),
         {"A/" + sw + "enabled=false B/" + sw + "enabled=false", "B/" + sw + "enabled=false"}, false},
        {"t:101!CH1", "A", enable(true), {kAnalogOn, "A/trigger/sources/CH1/enabled=true"}, true},
        {"t:102!TACH1", "B", enable(true), {kAnalogOff, "B/trigger/sources/TACH1/enabled=true"}, true},
        {"t:Software", "B", configure(false),
         {"A/" + sw + "configure={detection:1,enabled:false} B/" + sw + "configure={detection:1,enabled:false}"}, false},
        {"t:Software", "B", configure(true),
         {kAnalogOff,
          "A/" + sw + "configure={detection:1,enabled:false} B/" + sw + "configure={detection:1,enabled:false}",
          "B/" + sw + "enabled=true"},
         true},
        {"t:Software", "", configure(true),
         {kAnalogOff, "A/" + sw + "configure={detection:1,enabled:true} B/" + sw + "configure={detection:1,enabled:true}"},
         true},
        {"t:101!CH1", "",
         [](LibDsaTriggerSource* t, LibDsaArmSource*) {
             // The arguments are level 0.5 and then hysteresis 0.25, whereas the expected record
             // lists its keys alphabetically, so hysteresis comes first there.
             return t->ConfigureAnalog(true, HalqDsaTriggerSourceDetectionRise, 0.5, 0.25);
         },
         {kAnalogOn, "A/trigger/sources/CH1/configure_analog={detection:0,enabled:true,hysteresis:0.25,level:0.5}"}, true},
        // The arm writes no analog switch.
        {"a:Software", "B", enable(true),
         {"A/" + arm + "enabled=false B/" + arm + "enabled=false", "B/" + arm + "enabled=true"}, true},
        {"a:Software", "X", enable(true), {"A/" + arm + "enabled=true B/" + arm + "enabled=true"}, true},
        {"a:101!TACH1", "B", configure(true), {"A/arm/sources/TACH1/configure={detection:1,enabled:true}"}, true},
        {"a:Software", "B", configure(true),
         {"A/" + arm + "configure={detection:1,enabled:false} B/" + arm + "configure={detection:1,enabled:false}",
          "B/" + arm + "enabled=true"},
         true},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string source = rows[i].source;
        SCOPED_TRACE(std::to_string(i) + ": " + source + " master " + rows[i].master);
        // ChooseMaster has no case for "A", so such a row is first set to no master and then given
        // the path of the first card.
        ChooseMaster(rows[i].master == std::string("A") ? "" : rows[i].master);
        if (rows[i].master == std::string("A"))
            sync->master = Card(0);
        const bool isTrigger = source[0] == 't';
        // substr(2) drops the "t:" or "a:" mark and leaves the member name. The common base class
        // gives access to the held value for both kinds.
        ImpDsaSourceBase& base = isTrigger ? static_cast<ImpDsaSourceBase&>(Trigger(source.substr(2)))
                                           : static_cast<ImpDsaSourceBase&>(Arm(source.substr(2)));
        // Starting from the opposite value makes a call that forgets to update the held value fail
        // the row.
        base.SetHeldEnabled(!rows[i].heldAfter);
        // The counter is cleared so that it covers this call alone. A single question means that
        // all steps of one operation work with the same master card, even if the choice changes
        // meanwhile.
        sync->asked = 0;
        const size_t before = clients->puts.size();
        EXPECT_EQ(rows[i].call(isTrigger ? &Trigger(source.substr(2)) : nullptr,
                               isTrigger ? nullptr : &Arm(source.substr(2))),
                  0);
        EXPECT_EQ(WritesSince(before), rows[i].writes);
        EXPECT_EQ(base.HeldEnabled(), rows[i].heldAfter);
        EXPECT_EQ(sync->asked, 1) << "one question per operation";
    }
}

// A shared source reads its enabled state from the master card if it carries that card, and
// otherwise from all its cards, which must then give the same value.
TEST_F(TriggerArmTest, EnabledReadTakesTheMasterCardAloneForSharedSources)
{
    // Only the second card holds true, so reading true without an error shows that the first
    // card's false was not consulted.
    clients->values[Card(1) + "trigger/sources/Software/enabled"] = zure::Object(true);
    bool on = false;
    ChooseMaster("B");
    EXPECT_EQ(Trigger("Software").get_Enabled(on), 0);
    EXPECT_TRUE(on);
    EXPECT_EQ(clients->gets.back(), Card(1) + "trigger/sources/Software/enabled");

    // Without a master card, or one the source does not carry, all cards must agree.
    for (const char* master : {"", "X"}) {
        // The first card still holds false and the second true. With no usable master this is a
        // disagreement, reported as 0x80044050 instead of one value being picked.
        SCOPED_TRACE(master);
        ChooseMaster(master);
        EXPECT_EQ(failure([&] { Trigger("Software").get_Enabled(on); }).code, code(0x80044050U));
    }
    // A card source is its own card's, whatever the master.
    ChooseMaster("B");
    // The master is B, but 101!TACH1 lives on the first card, so the true stored there must be the
    // one returned. Resetting the variable keeps the earlier true from passing for it.
    clients->values[Card(0) + "arm/sources/TACH1/enabled"] = zure::Object(true);
    on = false;
    EXPECT_EQ(root.arm->sources->Item.get("101!TACH1")->Enabled.get(on), 0);
    EXPECT_TRUE(on);

    // The chosen card's value must be a boolean.
    clients->values[Card(1) + "arm/sources/Software/enabled"] = zure::Object(1);
    // The stored value is the integer 1, which is not converted to true. The error names the type
    // that was found.
    const auto e = failure([&] { Arm("Software").get_Enabled(on); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_NE(e.message.find("integer"), std::string::npos) << e.message;
}

// The paths are those of the cards on which the source would be switched on: the master for a
// shared source, all its cards without a usable master, its own card for a card source.
TEST_F(TriggerArmTest, AppendEnabledPathsPerRoute)
{
    struct Row {
        const char* source;
        const char* master;
        bool held;
        TextList paths;
    };
    // The cards hold false in all rows, so it is the held value that decides whether paths are
    // added. With it false the list stays empty.
    const Row rows[] = {
        {"Software", "", true, {Card(0) + "trigger/sources/Software/enabled", Card(1) + "trigger/sources/Software/enabled"}},
        {"Software", "B", true, {Card(1) + "trigger/sources/Software/enabled"}},
        {"Software", "X", true, {Card(0) + "trigger/sources/Software/enabled", Card(1) + "trigger/sources/Software/enabled"}},
        {"Software", "B", false, {}},
        {"101!CH1", "B", true, {Card(0) + "trigger/sources/CH1/enabled"}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        ChooseMaster(rows[i].master);
        ImpDsaTriggerSource& source = Trigger(rows[i].source);
        source.SetHeldEnabled(rows[i].held);
        TextList paths;
        source.AppendEnabledPaths(paths);
        EXPECT_EQ(paths, rows[i].paths);
        TextList once;
        // This form takes the master path from the caller, so that a loop over many sources can
        // ask for it once. It must give the same list as the form above.
        source.AppendEnabledPaths(once, sync->master);
        EXPECT_EQ(once, rows[i].paths);
    }
}

// A refusal by one card is enough to fail a group operation. The error then names the property or
// method concerned, and the held value stays as it was.
TEST_F(TriggerArmTest, FailuresNameTheirMemberAndKeepTheHeldValue)
{
    // Statuses are set per full path, and mostly on one card only, so the other card of a shared
    // source would accept the request.
    clients->statuses[Card(1) + "trigger/sources/Software/enabled"] = 404;
    clients->statuses[Card(1) + "arm/sources/Software/enabled"] = 404;
    clients->statuses[Card(1) + "arm/sources/Software/rpm/interval"] = 404;
    clients->statuses[Card(1) + "trigger/sources/Software/configure_analog"] = 405;
    clients->statuses[Card(0) + "trigger/holdoff"] = 404;
    clients->statuses[Card(1) + "arm/delay"] = 404;
    clients->statuses[Card(0) + "arm/arm_count"] = 404;
    struct Row {
        std::function<int32_t()> call;
        int32_t code;
        std::string message;
    };
    bool flag = false;
    double real = 0;
    int32_t number = 0;
    const std::string property = "Does not support this class-compliant feature: property ";
    const std::string method = "Does not support this class-compliant feature: method ";
    // The code follows the kind of member and not the HTTP status: properties give 0x80047012 and
    // methods 0x80047011. Spelling matters as well, since the trigger source reports "enabled" and
    // the arm source "Enabled". Rpm minimum, Level and TriggerCount get neither a status nor a
    // value here and must still be reported as not supported.
    const Row rows[] = {
        {[&] { return Trigger("Software").put_Enabled(true); }, code(0x80047012U), property + "enabled"},
        {[&] { return Arm("Software").put_Enabled(true); }, code(0x80047012U), property + "Enabled"},
        {[&] { return Arm("Software").get_Enabled(flag); }, code(0x80047012U), property + "Enabled"},
        {[&] { return Arm("Software").Rpm->put_Interval(-5.0); }, code(0x80047012U), property + "rpm/interval"},
        {[&] { return Arm("Software").Rpm->get_Minimum(real); }, code(0x80047012U), property + "rpm/minimum"},
        {[&] { return Trigger("Software").ConfigureAnalog(true, 0, 1.0, 0.1); }, code(0x80047011U),
         method + "ConfigureAnalog."},
        {[&] { return Trigger("Software").get_Level(real); }, code(0x80047012U), property + "level"},
        {[&] { return root.trigger->get_Holdoff(real); }, code(0x80047012U), property + "holdoff"},
        {[&] { return root.arm->get_Delay(real); }, code(0x80047012U), property + "delay"},
        {[&] { return root.trigger->get_TriggerCount(number); }, code(0x80047012U), property + "TriggerCount"},
        {[&] { return root.arm->put_ArmCount(2); }, code(0x80047012U), property + "ArmCount"},
        {[&] { return root.trigger->SendSoftwareTrigger(); }, code(0x80047011U), method + "SendSoftwareTrigger."},
        {[&] { return root.arm->SendSoftwareArm(); }, code(0x80047011U), method + "SendSoftwareArm."},
    };
    // The commands have no path in this table: refuse them as the modules do.
    clients->statuses[Card(0) + "trigger/send_soft_trigger"] = 405;
    // The two commands are refused with different statuses, 405 and 404, and both must end in the
    // same method error.
    clients->statuses[Card(0) + "arm/send_soft_arm"] = 404;
    // Both start at false because the rows call put_Enabled(true). A held value changed before the
    // cards accepted the write would show as true after the loop.
    Trigger("Software").SetHeldEnabled(false);
    Arm("Software").SetHeldEnabled(false);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const auto e = failure(rows[i].call);
        EXPECT_EQ(e.code, rows[i].code);
        EXPECT_EQ(e.message, rows[i].message);
    }
    EXPECT_FALSE(Trigger("Software").HeldEnabled());
    EXPECT_FALSE(Arm("Software").HeldEnabled());

    // Before initialization nothing is sent.
    root.state->initialized = false;
    // The refusal must come before the request goes out, so the number of recorded puts may not
    // grow.
    const size_t writes = clients->puts.size();
    EXPECT_EQ(failure([&] { Arm("Software").Rpm->put_Maximum(1.0); }).code, code(0x8004701DU));
    EXPECT_EQ(clients->puts.size(), writes);
}

// Delay and holdoff may differ between cards, and the driver returns the largest number. NaN
// counts only when no card has a number.
TEST_F(TriggerArmTest, LargestDelayAndHoldoffSkipNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        zure::Object a, b;
        double largest; // NaN: NaN expected
        // The expected error code, or 0 when the read must succeed.
        int32_t failure;
    };
    // The pair -0.5 and -0.25 must give -0.25, which a search starting at 0 would miss. NaN is
    // tried on either card because a plain comparison with it is false, so the result could depend
    // on the order. In the last row the integer 0 is refused as a type error although it is
    // smaller than 0.5.
    const Row rows[] = {
        {zure::Object(0.001), zure::Object(0.005), 0.005, 0},
        {zure::Object(-0.5), zure::Object(-0.25), -0.25, 0},
        {zure::Object(nan), zure::Object(0.002), 0.002, 0},
        {zure::Object(0.002), zure::Object(nan), 0.002, 0},
        {zure::Object(nan), zure::Object(nan), nan, 0},
        {zure::Object(0.5), zure::Object(0), 0, code(0x80044000U)},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        for (const char* key : {"trigger/delay", "trigger/holdoff", "arm/delay"}) {
            SCOPED_TRACE(key);
            clients->values[Card(0) + key] = rows[i].a;
            clients->values[Card(1) + key] = rows[i].b;
        }
        // The value 7 occurs in no row, so it shows whether a failed read left the caller's
        // variable untouched.
        double values[3] = {7, 7, 7};
        const std::function<int32_t(double&)> reads[] = {
            [&](double& v) { return root.trigger->get_Delay(v); },
            [&](double& v) { return root.trigger->get_Holdoff(v); },
            [&](double& v) { return root.arm->LibDsaArm::Delay.get(v); },
        };
        for (size_t r = 0; r < 3; ++r) {
            if (rows[i].failure) {
                const auto e = failure([&] { reads[r](values[r]); });
                EXPECT_EQ(e.code, rows[i].failure);
                EXPECT_EQ(e.message, "An internal error has occurred: cannot use 'integer' type as a 'real'.");
                EXPECT_EQ(values[r], 7);
                continue;
            }
            EXPECT_EQ(reads[r](values[r]), 0);
            // NaN never compares equal to itself, so this row needs isnan instead of EXPECT_EQ.
            if (std::isnan(rows[i].largest))
                EXPECT_TRUE(std::isnan(values[r])) << values[r];
            else
                EXPECT_EQ(values[r], rows[i].largest);
        }
    }
    // Unlike the delays, the counts must agree.
    clients->values[Card(0) + "trigger/trigger_count"] = zure::Object(1);
    // Counts of 1 and 2 give the disagreement error 0x80044050, where a delay would have returned
    // the larger one.
    clients->values[Card(1) + "trigger/trigger_count"] = zure::Object(2);
    int32_t count = 0;
    EXPECT_EQ(failure([&] { root.trigger->get_TriggerCount(count); }).code, code(0x80044050U));
}

// AND (0) is turned down by the driver itself when the session has two cards, before anything is
// written. OR (1) goes to both cards.
TEST_F(TriggerArmTest, AndIsRefusedWithSeveralCards)
{
    const size_t before = clients->puts.size();
    auto e = failure([&] { root.trigger->put_SourceOperator(HalqDsaTriggerSourceOperatorAND); });
    EXPECT_EQ(e.code, code(0x80047010U));
    EXPECT_EQ(e.message, "Invalid value (0) for method ImpDigitizerTrigger::put_SourceOperator, parameter val.");
    e = failure([&] { root.arm->put_SourceOperator(HalqDsaArmSourceOperatorAND); });
    EXPECT_EQ(e.message, "Invalid value (0) for method ImpDigitizerArm::put_SourceOperator, parameter val.");
    EXPECT_EQ(clients->puts.size(), before) << "nothing written";

    EXPECT_EQ(root.trigger->put_SourceOperator(HalqDsaTriggerSourceOperatorOR), 0);
    // Going through the SourceOperator property of the base class must end in the same write as
    // the put_ method does.
    EXPECT_EQ(root.arm->LibDsaArm::SourceOperator.put(HalqDsaArmSourceOperatorOR), 0);
    EXPECT_EQ(WritesSince(before), (Writes{"A/trigger/source_operator=1 B/trigger/source_operator=1",
                                           "A/arm/source_operator=1 B/arm/source_operator=1"}));

    // One card: AND is the card's own business.
    Build(1);
    // Build(1) has started a new record of puts, which is why the writes are counted from 0 and
    // the earlier OR writes do not appear.
    EXPECT_EQ(root.trigger->put_SourceOperator(HalqDsaTriggerSourceOperatorAND), 0);
    EXPECT_EQ(root.arm->put_SourceOperator(HalqDsaArmSourceOperatorAND), 0);
    EXPECT_EQ(WritesSince(0), (Writes{"A/trigger/source_operator=0", "A/arm/source_operator=0"}));
}

// The command goes to the master card if the group has it, and otherwise to every card. It carries
// no value, which the record shows as undef.
TEST_F(TriggerArmTest, SoftwareCommandsGoToTheMasterCardItCarries)
{
    struct Row {
        const char* master;
        Writes writes;
    };
    const Row rows[] = {
        {"", {"A/trigger/send_soft_trigger=undef B/trigger/send_soft_trigger=undef",
              "A/arm/send_soft_arm=undef B/arm/send_soft_arm=undef"}},
        {"B", {"B/trigger/send_soft_trigger=undef", "B/arm/send_soft_arm=undef"}},
        // A master card no address carries: the whole group, never an empty address.
        {"X", {"A/trigger/send_soft_trigger=undef B/trigger/send_soft_trigger=undef",
               "A/arm/send_soft_arm=undef B/arm/send_soft_arm=undef"}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        ChooseMaster(rows[i].master);
        const size_t before = clients->puts.size();
        EXPECT_EQ(root.trigger->SendSoftwareTrigger(), 0);
        // The call through the base class pointer must reach the same routing as the direct call
        // on the trigger.
        EXPECT_EQ(static_cast<LibDigitizerArm*>(root.arm)->SendSoftwareArm(), 0);
        EXPECT_EQ(WritesSince(before), rows[i].writes);
    }
}

// Properties other than Enabled ignore the master card. With B as master, Software is still
// written on both cards, and 102!TACH1 on its own card alone.
TEST_F(TriggerArmTest, PlainPropertiesReachEveryCardOfTheSource)
{
    const size_t before = clients->puts.size();
    ChooseMaster("B");
    EXPECT_EQ(root.trigger->sources->Item.get("Software")->Detection.put(HalqDsaTriggerSourceDetectionLow), 0);
    EXPECT_EQ(Arm("Software").Pattern.put(-3), 0);
    EXPECT_EQ(Arm("102!TACH1").Rpm->Maximum.put(4000.0), 0);
    EXPECT_EQ(WritesSince(before),
              (Writes{"A/trigger/sources/Software/detection=1001 B/trigger/sources/Software/detection=1001",
                      "A/arm/sources/Software/pattern=-3 B/arm/sources/Software/pattern=-3",
                      "B/arm/sources/TACH1/rpm/maximum=4000"}));

    // The variable starts at Rise, so Low can only come from the read. Both cards hold the value
    // written above and therefore agree.
    HalqDsaTriggerSourceDetectionEnum detection = HalqDsaTriggerSourceDetectionRise;
    EXPECT_EQ(root.trigger->sources->Item.get("Software")->Detection.get(detection), 0);
    EXPECT_EQ(detection, HalqDsaTriggerSourceDetectionLow);
    // A card changed behind the driver's back.
    clients->values[Card(0) + "arm/sources/Software/rpm/maximum"] = zure::Object(1.0);
    // With 1.0 and 2.0 on the two cards the read fails. The rule of taking the largest value does
    // not extend to the rpm limits.
    clients->values[Card(1) + "arm/sources/Software/rpm/maximum"] = zure::Object(2.0);
    double maximum = 0;
    EXPECT_EQ(failure([&] { Arm("Software").Rpm->get_Maximum(maximum); }).code, code(0x80044050U));
}

// Each public call must leave exactly one line in the log, whatever it calls internally. The name
// in that line is fixed text which may differ from the name of the class called.
TEST_F(TriggerArmTest, TraceLinesNameTheOperationAndItsArguments)
{
    halqtest::TempFile log("trigger_arm_trace");
    root.functionLogger.openFile(log.path(), "w");
    ChooseMaster("B");
    Trigger("Software").put_Enabled(true);
    Trigger("101!CH1").ConfigureAnalog(true, HalqDsaTriggerSourceDetectionRise, 0.5, 0.25);
    Arm("Software").Configure(false, HalqDsaArmSourceDetectionRPMBoth);
    Arm("Software").Rpm->put_Minimum(1e-07);
    root.trigger->SendSoftwareTrigger();
    root.arm->SendSoftwareArm();
    root.trigger->put_SourceOperator(HalqDsaTriggerSourceOperatorOR);
    // The trace shows the argument as the caller wrote it, here in lower case, and not the name of
    // the member that was found.
    root.trigger->sources->get_Item("software");
    root.arm->sources->get_Name(2);
    root.arm->sources->DisableAll();
    // The log is closed before it is read, so that the lines still buffered are in the file.
    root.functionLogger.close();
    // A call without arguments still ends with the four spaces that separate the name from the
    // arguments, so those trailing spaces belong to the expectation.
    const std::vector<std::string> expected = {
        "ImpDigitizerTriggerSource::put_Enabled    val = true",
        "ImpDigitizerTriggerSource::ConfigureAnalog    enabled = true, detection = 0, level = 0.5, hysteresis = 0.25",
        "ImpDigitizerArmSource::Configure    enabled = false, detection = 1002",
        "ImpDsaArmSourceRpm::put_Minimum    val = 1e-07",
        "ImpDsaTrigger::SendSoftwareTrigger    ",
        "ImpDsaArm::SendSoftwareArm    ",
        "ImpDigitizerTrigger::put_SourceOperator    val = 1",
        "ImpDsaTriggerSources::get_Item    name = software",
        "ImpDsaArmSources::get_Name    index = 2",
        "ImpDsaArmSources::DisableAll    ",
    };
    const std::vector<std::string> lines = log.lines();
    // A wrong count must stop the test here, because the loop below indexes lines by the position
    // in expected.
    ASSERT_EQ(lines.size(), expected.size()) << log.read();
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string suffix = "  " + expected[i];
        // Only the end of each line is compared. The length is checked first because the unsigned
        // subtraction would wrap around for a line shorter than the suffix.
        EXPECT_TRUE(lines[i].size() >= suffix.size() &&
                    lines[i].compare(lines[i].size() - suffix.size(), suffix.size(), suffix) == 0)
            << i << ": " << lines[i];
    }
}

} // namespace
