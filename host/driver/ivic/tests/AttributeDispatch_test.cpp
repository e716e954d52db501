// The twelve attribute exports over the driver's table: the dispatch's refusals in their order with
// their texts, recorded for any session (VI_NULL in the thread's slot) and returned even when the
// recording fails; and the inherent reads of their own kinds on the spy driver: the prefix without
// any object, the driver's identity on an object made for one read and gone after it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "HalqDsa.h"
#include "IvicSpies.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/session/Coupling.h"
#include "ivic/attr/AttributeTable.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using ivictest::Answers;
using ivictest::TakeError;

// The high bit is set, so the value does not fit a signed 32-bit status as a literal and needs the
// cast. As a ViStatus it is negative, as every error status here is expected to be.
constexpr ViStatus kUnknown = static_cast<ViStatus>(0xBFFA000CU);
using ivictest::kReadOnly;
constexpr ViStatus kWrongType = static_cast<ViStatus>(0xBFFA0015U);
constexpr ViStatus kNull = ivictest::kNullPointer;
using ivictest::kUnmapped;
// The severity bit is set, so COM counts this HRESULT as a failure. The spy returns it from a
// property, and the export must hand back kRefused in its place.
constexpr HRESULT kRefusedHr = static_cast<HRESULT>(0x80044001U);
constexpr ViStatus kRefused = ivictest::kNetworkError;
using ivictest::kInvalidSession;
using ivictest::kFailure;

// The header's names: the interface without its prefix, then the property; the enumeration members
// without HalqDsa, both in upper snake case.
static_assert(HALQDSA_ATTR_CHANNEL_RANGE == 1150056 && HALQDSA_ATTR_DIGITIZER_CHANNEL_RANGE == 1250026 &&
              HALQDSA_ATTR_DRIVER_PREFIX == 1050302);
// A mismatch between the C constants and the enumeration stops the build, before any test could
// pass one where the other is meant.
static_assert(HALQDSA_VAL_COUPLING_DC == HalqDsaCouplingDC &&
              HALQDSA_VAL_CHANNEL_FUNCTION_IEPE == HalqDsaChannelFunctionIEPE &&
              HALQDSA_VAL_CHANNEL_MODE_PSEUDO_DIFFERENTIAL == HalqDsaChannelModePseudoDifferential);

// Works on a bare session from IviSession_New, with no HalqDsa_init and no spy driver behind it.
// The cases run on it must therefore be settled by the dispatch alone, before a driver object is
// needed.
class AttributeDispatchTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS); }
    void TearDown() override { IviSession_Dispose(vi); }
    ViSession vi = VI_NULL;
};

// A read of `id` through `get` that must leave the caller's value as it was.
template <class V>
std::function<ViStatus(ViSession)> ReadLeavingUntouched(ViStatus (*get)(ViSession, ViConstString, ViAttr, V*), ViAttr id,
                                                        V junk)
{
    // Captures by value, because the returned function runs long after this call's parameters are
    // gone. The check on the value sits inside the lambda, so it is repeated for each session the
    // case is run with and reported under that case's trace.
    return [=](ViSession s) {
        V v = junk;
        const ViStatus r = get(s, "", id, &v);
        EXPECT_EQ(v, junk);
        return r;
    };
}

TEST_F(AttributeDispatchTest, RefusalsComeInOrderWithTheirTextsForAnySession)
{
    // The call takes the session as a parameter so that one case can be run with a live session,
    // VI_NULL and a handle that is no session.
    struct Case {
        const char* what;
        std::function<ViStatus(ViSession)> call;
        ViStatus status;
        const char* text;
    };
    // The refusals are tried in the order id, type, access. Id 1050401 shows the last two steps:
    // it is a read-only text, so the boolean write is refused for its type, and only the text
    // write gets as far as the read-only refusal. A new case should break just the rule it tests,
    // or state which of two broken rules wins.
    const Case cases[] = {
        {"id 0",
         ReadLeavingUntouched<ViInt32>(HalqDsa_GetAttributeViInt32, 0, 77),
         kUnknown, "Attribute ID not recognized."},
        {"a real through the 32-bit read, pointer untouched",
         ReadLeavingUntouched<ViInt32>(HalqDsa_GetAttributeViInt32, 1950003, 77),
         kWrongType, "Wrong attribute accessor invoked for attribute type."},
        {"a real through the 32-bit read, VI_NULL pointer",
         [](ViSession s) { return HalqDsa_GetAttributeViInt32(s, "", 1950003, nullptr); }, kWrongType,
         "Wrong attribute accessor invoked for attribute type."},
        {"a read-only text through the boolean write: the type first",
         [](ViSession s) { return HalqDsa_SetAttributeViBoolean(s, "", 1050401, VI_TRUE); }, kWrongType,
         "Wrong attribute accessor invoked for attribute type."},
        {"a read-only text through the text write",
         [](ViSession s) { return HalqDsa_SetAttributeViString(s, "", 1050401, "x"); }, kReadOnly,
         "Attribute is read-only."},
        {"a read-only count through the 32-bit write",
         [](ViSession s) { return HalqDsa_SetAttributeViInt32(s, "", 1050203, 1); }, kReadOnly,
         "Attribute is read-only."},
        {"an unknown id through the 64-bit write",
         [](ViSession s) { return HalqDsa_SetAttributeViInt64(s, "", 1950038, 1); }, kUnknown,
         "Attribute ID not recognized."},
        {"an unknown id through the session read",
         ReadLeavingUntouched<ViSession>(HalqDsa_GetAttributeViSession, 1250000, 77),
         kUnknown, "Attribute ID not recognized."},
        {"a known id through the session write",
         [](ViSession s) { return HalqDsa_SetAttributeViSession(s, "", 1150056, 3); }, kWrongType,
         "Wrong attribute accessor invoked for attribute type."},
        {"a text through the real read",
         ReadLeavingUntouched<ViReal64>(HalqDsa_GetAttributeViReal64, 1050302, 0.5),
         kWrongType, "Wrong attribute accessor invoked for attribute type."},
        {"a real through the text read",
         [](ViSession s) {
             // The star and its terminator stand in for earlier content of the caller's buffer. A
             // refused read must not even empty it.
             ViChar b[4] = "*";
             const ViStatus r = HalqDsa_GetAttributeViString(s, "", 1150056, 4, b);
             EXPECT_STREQ(b, "*");
             return r;
         },
         kWrongType, "Wrong attribute accessor invoked for attribute type."},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        for (const ViSession session : {vi, static_cast<ViSession>(VI_NULL)}) {
            SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what << (session ? "" : ", VI_NULL"));
            // The result is dropped on purpose: the call is there so that the take after the
            // export reports this call's error and not one left by the case before.
            TakeError(session);
            EXPECT_EQ(c.call(session), c.status);
            // Taken once and kept, so that code and text are compared from the same record.
            const ivictest::Recorded recorded = TakeError(session);
            EXPECT_EQ(recorded.code, c.status);
            EXPECT_EQ(recorded.text, c.text);
        }
        // A handle that is no session: the recording fails, the status stands.
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what << ", no such session");
        EXPECT_EQ(c.call(0x5A5A5A), c.status);
    }
}

TEST_F(AttributeDispatchTest, NoAttributeHasTheSessionType)
{
    // Runs over the whole table, so a new entry is covered without a change here. Read-only
    // entries give the same status on the write, since the type is checked before the access.
    for (const auto& entry : halq::ivic::attr::Attributes()) {
        SCOPED_TRACE(entry.id);
        ViSession value = 77;
        EXPECT_EQ(HalqDsa_GetAttributeViSession(vi, nullptr, entry.id, &value), kWrongType);
        EXPECT_EQ(value, 77u);
        EXPECT_EQ(HalqDsa_SetAttributeViSession(vi, nullptr, entry.id, 1), kWrongType);
    }
}

// The inherent reads of their own kinds, on the spy driver.
class InherentAttributeKindsTest : public testing::Test {
protected:
    // The close comes first because an open session keeps its driver object alive; the count of
    // living objects can be zero only after it. Tests that never open a session, or that close it
    // themselves, leave VI_NULL in the handle and skip the close.
    void TearDown() override
    {
        if (vi != VI_NULL) {
            EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
        }
        EXPECT_EQ(spies.driver.alive, 0) << "every driver object is gone";
    }
    Answers& answers() { return *spies.driver.answers; }
    // A failed ASSERT returns from this helper only, and the calling test goes on with whatever
    // handle it has.
    void Open() { ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS); }

    ivictest::SpyClasses spies;
    ViSession vi = VI_NULL;
};

TEST_F(InherentAttributeKindsTest, ThePrefixNeedsNoSessionAndNoObject)
{
    // The selector is malformed as well, so success also shows that it is not judged for the
    // prefix.
    for (const ViSession session : {static_cast<ViSession>(VI_NULL), static_cast<ViSession>(0x5A5A5A)}) {
        ViChar prefix[16] = {};
        EXPECT_EQ(HalqDsa_GetAttributeViString(session, "not:a,[selector", HALQDSA_ATTR_DRIVER_PREFIX, sizeof prefix,
                                               prefix),
                  VI_SUCCESS);
        EXPECT_STREQ(prefix, "HalqDsa");
    }
    EXPECT_EQ(spies.driver.last, nullptr) << "no driver object was made";
}

TEST_F(InherentAttributeKindsTest, TheDriverIdentityWithoutASessionIsReadOnAnObjectMadeForTheRead)
{
    // The member is the name under which the spy keeps its answer and counts its calls; the id is
    // what the caller passes to the export.
    struct Case {
        const char* what;
        ViAttr id;
        const char* member;
        Answers::Answer answer;
        ViStatus status;
        const char* text; // the buffer afterwards; "*" untouched
    };
    const Case cases[] = {
        {"description", HALQDSA_ATTR_DRIVER_IDENTITY_DESCRIPTION, "get_Description", Answers::Gives("spy driver"), 0,
         "spy driver"},
        {"vendor, inherited", HALQDSA_ATTR_DRIVER_IDENTITY_VENDOR, "get_Vendor", Answers::Gives("spies"), 0, "spies"},
        {"group capabilities, refused", HALQDSA_ATTR_DRIVER_IDENTITY_GROUP_CAPABILITIES, "get_GroupCapabilities",
         Answers::Fails(kRefusedHr, "not initialized"), kRefused, "*"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        // Reset for each case, so that a non-null pointer after the read proves an object made by
        // this read and not by the one before.
        spies.driver.last = nullptr;
        answers().Set(c.member, c.answer);
        ViChar buffer[32];
        // Filled with stars and terminated in the last place, so the buffer is a valid string even
        // if the read writes nothing.
        std::memset(buffer, '*', sizeof buffer);
        buffer[31] = 0;
        EXPECT_EQ(HalqDsa_GetAttributeViString(VI_NULL, nullptr, c.id, sizeof buffer, buffer), c.status);
        // A star as the expected text marks a refused read: the buffer must be untouched, and the
        // description given with the failure, "not initialized", must be the text recorded for
        // VI_NULL.
        if (std::strcmp(c.text, "*") == 0) {
            EXPECT_EQ(buffer[0], '*');
            EXPECT_EQ(TakeError(VI_NULL).text, c.answer.description);
        } else {
            EXPECT_STREQ(buffer, c.text);
        }
        EXPECT_NE(spies.driver.last, nullptr) << "an object was made";
        EXPECT_EQ(spies.driver.alive, 0) << "and is gone";
        // Each case names a different member, so a count of one belongs to this read alone.
        EXPECT_EQ(answers().Calls(c.member), 1);
    }

    // For a numeric property the answer is the second argument; the same make, read and release is
    // expected as for the texts.
    answers().Set("get_SpecificationMajorVersion", Answers::Gives("", 4));
    ViInt32 major = 0;
    EXPECT_EQ(HalqDsa_GetAttributeViInt32(VI_NULL, nullptr, HALQDSA_ATTR_DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION,
                                          &major),
              VI_SUCCESS);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(spies.driver.alive, 0);
}

TEST_F(InherentAttributeKindsTest, NoObjectIsMadeForARefusedPointerAndAFailedMakingRecordsItsStatusText)
{
    EXPECT_EQ(HalqDsa_GetAttributeViInt32(VI_NULL, nullptr, HALQDSA_ATTR_DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION,
                                          nullptr),
              kNull);
    EXPECT_EQ(TakeError(VI_NULL).text, "Parameter AttributeValue is VI_NULL.");
    // Has to be checked before the next step turns on failing creation: the null pointer was
    // refused without an object being made.
    EXPECT_EQ(spies.driver.last, nullptr);

    spies.driver.fail = true;
    ViChar buffer[16] = "*";
    EXPECT_EQ(HalqDsa_GetAttributeViString(VI_NULL, nullptr, HALQDSA_ATTR_DRIVER_IDENTITY_REVISION, sizeof buffer,
                                           buffer),
              kUnmapped);
    EXPECT_STREQ(buffer, "*");
    const ivictest::Recorded made = TakeError(VI_NULL);
    EXPECT_EQ(made.code, kUnmapped);
    EXPECT_EQ(made.text, "HalqDsa: Unspecified error.");
}

TEST_F(InherentAttributeKindsTest, WithASessionTheSessionsObjectAnswersAndTheInstrumentNeedsOne)
{
    Open();
    // Kept to compare with the last object made: as long as the two are equal, no later read has
    // made another.
    ivictest::SpyDriver* sessionObject = spies.driver.last;
    answers().Set("get_Revision", Answers::Gives("1.2.3"));
    ViChar buffer[16] = {};
    EXPECT_EQ(HalqDsa_GetAttributeViString(vi, nullptr, HALQDSA_ATTR_DRIVER_IDENTITY_REVISION, sizeof buffer, buffer),
              VI_SUCCESS);
    EXPECT_STREQ(buffer, "1.2.3");
    EXPECT_EQ(spies.driver.last, sessionObject) << "no other object";
    EXPECT_EQ(spies.driver.alive, 1);

    // The instrument's identity has no object made for it.
    answers().Set("get_InstrumentModel", Answers::Gives("model"));
    // Only the sign is checked, so the test does not fix which error is returned.
    EXPECT_LT(HalqDsa_GetAttributeViString(VI_NULL, nullptr, HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MODEL,
                                           sizeof buffer, buffer),
              0);
    EXPECT_EQ(spies.driver.last, sessionObject);
    // Must precede the read with the session below, which does call the property.
    EXPECT_EQ(answers().Calls("get_InstrumentModel"), 0);
    EXPECT_EQ(HalqDsa_GetAttributeViString(vi, nullptr, HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MODEL, sizeof buffer,
                                           buffer),
              VI_SUCCESS);
    EXPECT_STREQ(buffer, "model");
}

TEST_F(InherentAttributeKindsTest, TheBooleanReadsPointersAndABooleanWrittenAsTwo)
{
    Open();
    EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, nullptr, HALQDSA_ATTR_DRIVER_OPERATION_RANGE_CHECK, nullptr), kNull);
    EXPECT_EQ(TakeError(vi).text, "Parameter AttributeValue is VI_NULL.");
    EXPECT_EQ(answers().Calls("get_RangeCheck"), 0);

    // Unlike the range check above, this property is called even with a null pointer. The text is
    // the same, but the status is kUnmapped instead of kNull, and the call count is one instead of
    // zero.
    EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, nullptr, HALQDSA_ATTR_DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS,
                                            nullptr),
              kUnmapped);
    EXPECT_EQ(answers().Calls("get_QueryInstrumentStatus"), 1);
    const ivictest::Recorded late = TakeError(vi);
    EXPECT_EQ(late.code, kUnmapped);
    EXPECT_EQ(late.text, "Parameter AttributeValue is VI_NULL.");

    // Any nonzero value counts as true: the 2 reaches the object as -1, the COM form of true, and
    // not as 2.
    EXPECT_EQ(HalqDsa_SetAttributeViBoolean(vi, nullptr, HALQDSA_ATTR_DRIVER_OPERATION_SIMULATE, 2), VI_SUCCESS);
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(answers().Inputs().empty());
    EXPECT_EQ(answers().Inputs().back(), "BOOL -1");
    // Seven is neither VI_TRUE nor VI_FALSE, so the expected value can only have come from the
    // read.
    ViBoolean simulate = 7;
    EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, nullptr, HALQDSA_ATTR_DRIVER_OPERATION_SIMULATE, &simulate),
              VI_SUCCESS);
    EXPECT_EQ(simulate, VI_TRUE);
}

// Reads and writes of every inherent kind racing a close on other threads end with their result
// or the session's refusal; the object is gone once they have.
TEST_F(InherentAttributeKindsTest, AttributeCallsRacingCloseEndWithTheirResultOrARefusal)
{
    Open();
    std::atomic<bool> closed{false};
    std::atomic<int> calls{0};
    // Counted in the threads and checked once after the join.
    std::atomic<int> unexpected{0};
    // The callers read their own copy: the fixture's handle is cleared below while they run.
    const ViSession session = vi;
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            // The bound ends a caller even if it never sees the closed session. Flag, text and
            // status are local to each turn, so the threads share only the atomics and the
            // session.
            for (int i = 0; i < 2000; ++i) {
                ViBoolean flag = 0;
                ViChar text[32];
                ViStatus status = VI_SUCCESS;
                // Threads 0 and 1 read and write the same attribute, so they also race each other;
                // the other two read texts, one of the operation and one of the identity.
                switch (t) {
                case 0:
                    status =
                        HalqDsa_GetAttributeViBoolean(session, nullptr, HALQDSA_ATTR_DRIVER_OPERATION_CACHE, &flag);
                    break;
                case 1:
                    status = HalqDsa_SetAttributeViBoolean(session, nullptr, HALQDSA_ATTR_DRIVER_OPERATION_CACHE, 1);
                    break;
                case 2:
                    status = HalqDsa_GetAttributeViString(session, nullptr, HALQDSA_ATTR_DRIVER_OPERATION_LOGICAL_NAME,
                                                          sizeof text, text);
                    break;
                default:
                    status = HalqDsa_GetAttributeViString(session, nullptr, HALQDSA_ATTR_DRIVER_IDENTITY_VENDOR,
                                                          sizeof text, text);
                    break;
                }
                ++calls;
                // Between the revocation and the disposal a fetch finds the session but no object.
                if (status != VI_SUCCESS && status != kInvalidSession && status != kFailure)
                    ++unexpected;
                // Both conditions are needed: a refusal seen before the flag is set is allowed and
                // the caller simply tries again.
                if (closed && status == kInvalidSession)
                    break;
            }
        });
    // The close comes once every caller is under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline keeps a stuck caller from hanging the wait; the close then goes ahead
    // regardless.
    while (calls < 40 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
    // Cleared so that TearDown does not close the session a second time.
    vi = VI_NULL;
    closed = true;
    // The threads hold references to this function's locals, so they must end before it returns.
    // Joining here also makes the count below final and lets TearDown check that no object is
    // left.
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(unexpected, 0);
}

} // namespace
