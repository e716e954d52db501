// The driver object's inherent and system members against the simulator: Initialize through the
// object, the identity it keeps, the option flags it shares with the model, Close and a second
// Initialize.

#include <gtest/gtest.h>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"

namespace {

using namespace halqdsatest;

// Opens, reads, closes and reopens a driver object against a two-module simulator, comparing what
// the framework base keeps with what the object's interface members and the model behind it
// answer. A test sets card identities first where they matter, calls Initialize, and then goes
// through Run or RunBody for interface members, or straight to the object for the framework's own
// view. The simulator and the object are shared by all steps of one test, so values stored in the
// simulator are still there for an Initialize that follows a Close or a failure.
class HalqDsaSessionE2e : public ::testing::Test {
protected:
    // Call this before Initialize, which is when the identity is picked up. Version and serial are
    // derived from the card name, so "slot1_1" gives "v-slot1_1" and "s-slot1_1", and a text read
    // back shows which card it came from.
    void SetIdentity(const std::string& card, const std::string& vendor, const std::string& model)
    {
        sim->setValue(0, card, "common/vendor", zure::Object(vendor));
        sim->setValue(0, card, "common/model", zure::Object(model));
        sim->setValue(0, card, "common/version", zure::Object("v-" + card));
        sim->setValue(0, card, "common/serial", zure::Object("s-" + card));
    }
    // Works on the fixture's object `d` only and leaves RunBody's exemption argument at its
    // default. A call on another object, or one that needs Exemption::Exempt, has to use RunBody
    // directly.
    template <class Call>
    HRESULT Run(const IID& iid, const char* interfaceName, const char* member, Call&& call)
    {
        return RunBody(d.object, iid, interfaceName, member, call);
    }

    // Declaration order matters: members are built top down and destroyed in reverse, so COM is
    // initialized before the driver object exists and is let go only after the object and the
    // simulator are gone.
    halqdsatest::ScopedComInit com;
    SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
    halqdsatest::HeldHalqDsa d = MakeHalqDsa();
};

TEST_F(HalqDsaSessionE2e, InitializeKeepsTheFirstCardsIdentityAndClosesForASecondInitialize)
{
    SetIdentity("slot1_1", "First Vendor", "KMR-7720");
    SetIdentity("slot2_1", "Second Vendor", "PD5512");
    ASSERT_EQ(Initialize(d.object, Resource(sim)), S_OK) << TakeErrorInfo().description;

    // Out values in these tests start as the opposite of the expected answer, so a getter that
    // returns S_OK without writing its result fails the check.
    VARIANT_BOOL initialized = VARIANT_FALSE;
    ASSERT_EQ(Run(IID_IIviDriver, "IIviDriver", "get_Initialized", [&] { return d->IIviDriver_get_Initialized(&initialized); }),
              S_OK);
    EXPECT_EQ(initialized, VARIANT_TRUE);

    // The framework keeps the first card's texts; the model's own identity declines with two cards.
    BSTR text = nullptr;
    // The CDriver:: qualification picks the framework base's member, bypassing the interface
    // member of the object that is checked further down with a different answer.
    ASSERT_EQ(d->CDriver::get_InstrumentModel(&text), S_OK);
    EXPECT_EQ(TakeText(text), "KMR-7720");
    ASSERT_EQ(d->CDriver::get_InstrumentManufacturer(&text), S_OK);
    EXPECT_EQ(TakeText(text), "First Vendor");
    ASSERT_EQ(d->CDriver::get_InstrumentFirmwareRevision(&text), S_OK);
    EXPECT_EQ(TakeText(text), "v-slot1_1");
    EXPECT_EQ(d->GetSerialNumber(), "s-slot1_1");
    ASSERT_EQ(Run(IID_IIviDriverIdentity, "IIviDriverIdentity", "get_InstrumentManufacturer",
                  [&] { return d->IIviDriverIdentity_get_InstrumentManufacturer(&text); }),
              S_OK);
    // The declined identity is still an S_OK call: the refusal arrives as the returned text, so a
    // caller cannot detect it from the HRESULT.
    EXPECT_EQ(TakeText(text), "Cannot query from instrument");
    // The platform gives every card's value.
    ASSERT_EQ(Run(IID_IHalqDsaPlatform, "IHalqDsaPlatform", "get_InstrumentModel",
                  [&] { return d->IHalqDsaPlatform_get_InstrumentModel(&text); }),
              S_OK);
    // Only the presence of both models is checked, so the order and the separator of the combined
    // text are left open.
    const std::string models = TakeText(text);
    EXPECT_NE(models.find("KMR-7720"), std::string::npos) << models;
    EXPECT_NE(models.find("PD5512"), std::string::npos) << models;
    LONG version = -1;
    ASSERT_EQ(Run(IID_IIviDriverIdentity, "IIviDriverIdentity", "get_SpecificationMajorVersion",
                  [&] { return d->IIviDriverIdentity_get_SpecificationMajorVersion(&version); }),
              S_OK);
    EXPECT_EQ(version, 0);
    LONGLONG lib = 0;
    ASSERT_EQ(Run(IID_IHalqDsa, "IHalqDsa", "GetLib", [&] { return d->IHalqDsa_GetLib(&lib); }), S_OK);
    // The cast to LibDsa* has to come before the conversion to an integer: a base class pointer
    // can have a different address from the root object's own pointer, and the number is compared
    // as is.
    EXPECT_EQ(lib, reinterpret_cast<intptr_t>(static_cast<LibDsa*>(d->root())));

    ASSERT_EQ(Run(IID_IIviDriver, "IIviDriver", "Close", [&] { return d->IIviDriver_Close(); }), S_OK);
    // Asking for the state must still succeed with no session open, hence the direct RunBody call
    // with the exemption.
    ASSERT_EQ(RunBody(d.object, IID_IIviDriver, "IIviDriver", "get_Initialized",
                      [&] { return d->IIviDriver_get_Initialized(&initialized); }, Exemption::Exempt),
              S_OK);
    EXPECT_EQ(initialized, VARIANT_FALSE);
    EXPECT_EQ(Initialize(d.object, Resource(sim)), S_OK) << TakeErrorInfo().description;
}

TEST_F(HalqDsaSessionE2e, AnIdQueryOfAModelNotSupportedFailsAndLeavesTheSessionClosed)
{
    SetIdentity("slot1_1", "First Vendor", "XQ-1000");
    // The fourth argument asks for the ID query; the options string before it stays empty. Only
    // the first card gets the unsupported model, and that is enough to fail the whole call.
    EXPECT_EQ(Initialize(d.object, Resource(sim), "", true), static_cast<HRESULT>(0x8004705EU));
    const ErrorInfoFields error = TakeErrorInfo();
    // A search with rfind limited to position 0 can match only at the start, so this is a prefix
    // test: a message with the text further in gives npos, not 0.
    EXPECT_EQ(error.description.rfind("HalqDsa: Instrument ID query failed.", 0), 0U) << error.description;
    EXPECT_NE(error.description.find("XQ-1000"), std::string::npos) << error.description;
    // The framework closed the model again.
    VARIANT_BOOL initialized = VARIANT_TRUE;
    ASSERT_EQ(RunBody(d.object, IID_IIviDriver, "IIviDriver", "get_Initialized",
                      [&] { return d->IIviDriver_get_Initialized(&initialized); }, Exemption::Exempt),
              S_OK);
    EXPECT_EQ(initialized, VARIANT_FALSE);
    // The card still reports XQ-1000 here. Leaving out the ID query argument is what lets the same
    // model open, and it shows that the failed attempt does not block the object.
    EXPECT_EQ(Initialize(d.object, Resource(sim)), S_OK) << TakeErrorInfo().description;
}

// The reset after the connection goes through the object's own IIviDriverUtility.
TEST_F(HalqDsaSessionE2e, InitializeWithResetResetsThroughTheObjectsUtilityInterface)
{
    // The ID query is off and the reset, the last argument, is on. A failing reset would show in
    // the result of Initialize itself.
    EXPECT_EQ(Initialize(d.object, Resource(sim), "", false, true), S_OK) << TakeErrorInfo().description;
    VARIANT_BOOL initialized = VARIANT_FALSE;
    ASSERT_EQ(RunBody(d.object, IID_IIviDriver, "IIviDriver", "get_Initialized",
                      [&] { return d->IIviDriver_get_Initialized(&initialized); }, Exemption::Exempt),
              S_OK);
    EXPECT_EQ(initialized, VARIANT_TRUE);
    ASSERT_EQ(Run(IID_IIviDriver, "IIviDriver", "Close", [&] { return d->IIviDriver_Close(); }), S_OK);
}

// IVI programs pass QueryInstrStatus=true routinely: there is no status register to clear, so the
// session opens on the modules as in simulation, and the setting is reported as given.
TEST_F(HalqDsaSessionE2e, InitializeWithQueryInstrStatusOpensAndReportsTheSetting)
{
    // The rows cover the option alone, combined with another option, and in a simulated session.
    // All of them must report the same first model, KMR-7710, with the ID query on.
    const char* const optionRows[] = {"QueryInstrStatus=true", "QueryInstrStatus=true, Cache=false",
                                      "QueryInstrStatus=true, Simulate=true, DriverSetup=slots=1"};
    for (size_t i = 0; i < std::size(optionRows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << optionRows[i]);
        ASSERT_EQ(Initialize(d.object, Resource(sim), optionRows[i], true), S_OK) << TakeErrorInfo().description;
        VARIANT_BOOL flag = VARIANT_FALSE;
        EXPECT_EQ(Run(IID_IIviDriverOperation, "IIviDriverOperation", "get_QueryInstrumentStatus",
                      [&] { return d->IIviDriverOperation_get_QueryInstrumentStatus(&flag); }),
                  S_OK);
        EXPECT_EQ(flag, VARIANT_TRUE);
        EXPECT_TRUE(d->IsQueryInstrumentStatusEnabled());
        BSTR text = nullptr;
        ASSERT_EQ(d->CDriver::get_InstrumentModel(&text), S_OK);
        EXPECT_EQ(TakeText(text), "KMR-7710");
        // Each row has to close its session, since the next one calls Initialize on the same
        // object.
        EXPECT_EQ(Run(IID_IIviDriver, "IIviDriver", "Close", [&] { return d->IIviDriver_Close(); }), S_OK);
    }
}

TEST_F(HalqDsaSessionE2e, TheOptionSettersTellTheFrameworkAndTheModelInTheirOrder)
{
    ASSERT_EQ(Initialize(d.object, Resource(sim)), S_OK) << TakeErrorInfo().description;
    // The entry is marked valid by hand, without reading the arm count, so that the later checks
    // show whether a put emptied the caches. The reference is held across both puts.
    CCacheEntry<LONG>& entry = d->GetCacheEntry<LONG>("IHalqDsaArm.ArmCount");
    entry.SetValid();

    // Cache True keeps the caches; False empties them and reaches the model.
    ASSERT_EQ(Run(IID_IIviDriverOperation, "IIviDriverOperation", "put_Cache",
                  [&] { return d->IIviDriverOperation_put_Cache(VARIANT_TRUE); }),
              S_OK);
    EXPECT_TRUE(entry.IsValid());
    ASSERT_EQ(Run(IID_IIviDriverOperation, "IIviDriverOperation", "put_Cache",
                  [&] { return d->IIviDriverOperation_put_Cache(VARIANT_FALSE); }),
              S_OK);
    EXPECT_FALSE(entry.IsValid());
    EXPECT_FALSE(d->IsCacheEnabled());
    VARIANT_BOOL flag = VARIANT_TRUE;
    ASSERT_EQ(Run(IID_IIviDriverOperation, "IIviDriverOperation", "get_Cache",
                  [&] { return d->IIviDriverOperation_get_Cache(&flag); }),
              S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);

    // A non-standard true is true; the framework's QueryInstrumentStatus keeps its loaded value.
    ASSERT_EQ(Run(IID_IIviDriverOperation, "IIviDriverOperation", "put_QueryInstrumentStatus",
                  [&] { return d->IIviDriverOperation_put_QueryInstrumentStatus(1); }),
              S_OK);
    ASSERT_EQ(Run(IID_IIviDriverOperation, "IIviDriverOperation", "get_QueryInstrumentStatus",
                  [&] { return d->IIviDriverOperation_get_QueryInstrumentStatus(&flag); }),
              S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // The two views now differ: the interface getter reports the new setting, while the framework
    // still has the false it got from an Initialize without that option.
    EXPECT_FALSE(d->IsQueryInstrumentStatusEnabled());

    // Interchange checking is not supported: the framework refuses True and the model never hears it.
    EXPECT_EQ(Run(IID_IIviDriverOperation, "IIviDriverOperation", "put_InterchangeCheck",
                  [&] { return d->IIviDriverOperation_put_InterchangeCheck(VARIANT_TRUE); }),
              static_cast<HRESULT>(0x80047013U));
    ASSERT_EQ(Run(IID_IIviDriverOperation, "IIviDriverOperation", "get_InterchangeCheck",
                  [&] { return d->IIviDriverOperation_get_InterchangeCheck(&flag); }),
              S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST_F(HalqDsaSessionE2e, ASessionInitializedInSimulationCannotLeaveItAndTheModelIsNotTold)
{
    // The factory hook is shared by the class, not owned by one object. It is set just before the
    // object is made and cleared right after, so later objects get the usual root; `d` was already
    // built by the fixture.
    HalqDsa::RootFactory() = [] { return std::make_unique<halqdsatest::ConnectedWhileSimulatingRoot>(); };
    halqdsatest::HeldHalqDsa simulating = MakeHalqDsa();
    HalqDsa::RootFactory() = nullptr;
    ASSERT_TRUE(simulating);
    ASSERT_EQ(Initialize(simulating.object, Resource(sim), "Simulate=true"), S_OK) << TakeErrorInfo().description;
    ASSERT_TRUE(simulating->IsSimulating());
    auto put = [&](VARIANT_BOOL value) {
        return RunBody(simulating.object, IID_IIviDriverOperation, "IIviDriverOperation", "put_Simulate",
                       [&] { return simulating->IIviDriverOperation_put_Simulate(value); });
    };
    // Reads the flag from the model behind the object, skipping the object's own getter, so a put
    // that changed only one side is noticed.
    auto modelSimulates = [&] {
        bool flag = false;
        simulating->root()->driverOperation->get_Simulate(flag);
        return flag;
    };

    // True is always taken, and reaches the model.
    ASSERT_EQ(put(VARIANT_TRUE), S_OK) << TakeErrorInfo().description;
    EXPECT_TRUE(modelSimulates());
    EXPECT_EQ(put(VARIANT_FALSE), static_cast<HRESULT>(0x80047062U));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: The simulation state cannot be changed.");
    EXPECT_TRUE(simulating->IsSimulating());
    EXPECT_TRUE(modelSimulates()) << "a refused put must not reach the model";
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(RunBody(simulating.object, IID_IIviDriverOperation, "IIviDriverOperation", "get_Simulate",
                      [&] { return simulating->IIviDriverOperation_get_Simulate(&flag); }),
              S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);

    // A session that did not start in simulation may leave it again.
    ASSERT_EQ(Initialize(d.object, Resource(sim)), S_OK) << TakeErrorInfo().description;
    // The order matters: the session first enters simulation and then leaves it. The same put of
    // False was refused above, so what counts is how the session was started, not whether it
    // simulates now.
    for (VARIANT_BOOL value : {VARIANT_TRUE, VARIANT_FALSE}) {
        EXPECT_EQ(RunBody(d.object, IID_IIviDriverOperation, "IIviDriverOperation", "put_Simulate",
                          [&] { return d->IIviDriverOperation_put_Simulate(value); }),
                  S_OK)
            << value << ": " << TakeErrorInfo().description;
        EXPECT_EQ(d->IsSimulating(), value != 0);
    }
}

} // namespace
