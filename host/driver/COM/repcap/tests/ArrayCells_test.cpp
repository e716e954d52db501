// The array cells of the bodies: what an [in] array must be before anything reads it, and how a
// result array replaces the caller's.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "COM/framework/ArrayInput.h"
#include "COM/framework/ArrayOutput.h"
#include "COM/framework/CallerOutputs.h"
#include "transport/HalqException.h"

namespace {

// Builds a one-dimensional array that the caller must destroy. The kind picks the width each
// double is narrowed to, and anything other than VT_R8 or VT_I2 is written as 32-bit integers.
SAFEARRAY* Vector(VARTYPE kind, LONG lowerBound, std::initializer_list<double> values)
{
    SAFEARRAY* array = SafeArrayCreateVector(kind, lowerBound, static_cast<ULONG>(values.size()));
    void* data = nullptr;
    // Accessing the data also locks the array, and a locked array cannot be destroyed, so the
    // unaccess after the loop has to stay paired with this call.
    SafeArrayAccessData(array, &data);
    std::size_t i = 0;
    for (double value : values) {
        // The data pointer addresses the first element whatever the lower bound is, so the index
        // starts at 0 even for an array whose bound is 1.
        if (kind == VT_R8)
            static_cast<double*>(data)[i] = value;
        else if (kind == VT_I2)
            static_cast<int16_t*>(data)[i] = static_cast<int16_t>(static_cast<uint16_t>(value)); // 65535 is the word -1
        else
            static_cast<int32_t*>(data)[i] = static_cast<int32_t>(value);
        ++i;
    }
    SafeArrayUnaccessData(array);
    return array;
}

SAFEARRAY* TwoDimensional(VARTYPE kind)
{
    // Each bound is an element count followed by a lower bound, so this is 2 by 2, indexed from 0
    // in both dimensions.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    return SafeArrayCreate(kind, 2, bounds);
}

// NullPointer passes no SAFEARRAY** at all, while NullArray passes a valid pointer to a null
// SAFEARRAY*. The two are told apart by their results, E_POINTER and E_INVALIDARG.
enum class Input { NullPointer, NullArray, Doubles, DoublesFromOne, Empty, Ints, Shorts, TwoDimensions };

struct InputCase {
    const char* name;
    Input input;
    bool intoShorts; // the member's element type: int16_t, else double
    HRESULT expected;
    std::vector<double> read; // what a success holds, as doubles
};

TEST(ArrayInputCell, OnlyAOneDimensionalArrayOfTheMembersTypeIsRead)
{
    // Refused rows leave the last column empty, because nothing is copied out on failure. The
    // "empty" row has the same column but expects S_OK, so the result code is what separates the
    // two.
    const InputCase cases[] = {
        {"null pointer", Input::NullPointer, false, E_POINTER, {}},
        {"null array", Input::NullArray, false, E_INVALIDARG, {}},
        {"doubles", Input::Doubles, false, S_OK, {1.5, -2.0, 3.25}},
        {"doubles from lower bound 1", Input::DoublesFromOne, false, S_OK, {1.5, -2.0, 3.25}},
        {"empty", Input::Empty, false, S_OK, {}},
        {"VT_I4 for doubles", Input::Ints, false, E_INVALIDARG, {}},
        {"VT_I2 for doubles", Input::Shorts, false, E_INVALIDARG, {}},
        {"2-D doubles", Input::TwoDimensions, false, E_INVALIDARG, {}},
        {"VT_I2 words, 65535 as -1", Input::Shorts, true, S_OK, {-1, 7, 300}},
        {"doubles for words", Input::Doubles, true, E_INVALIDARG, {}},
        {"2-D words", Input::TwoDimensions, true, E_INVALIDARG, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const InputCase& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + c.name);
        SAFEARRAY* array = nullptr;
        switch (c.input) {
        case Input::NullPointer:
        case Input::NullArray: break;
        case Input::Doubles: array = Vector(VT_R8, 0, {1.5, -2.0, 3.25}); break;
        case Input::DoublesFromOne: array = Vector(VT_R8, 1, {1.5, -2.0, 3.25}); break;
        case Input::Empty: array = Vector(VT_R8, 0, {}); break;
        case Input::Ints: array = Vector(VT_I4, 0, {1, 2}); break;
        case Input::Shorts: array = Vector(VT_I2, 0, {65535, 7, 300}); break;
        case Input::TwoDimensions: array = TwoDimensional(c.intoShorts ? VT_I2 : VT_R8); break;
        }
        // The two null inputs both leave the array null in the switch, and only here do they
        // become different arguments.
        SAFEARRAY** pointer = c.input == Input::NullPointer ? nullptr : &array;
        std::vector<double> read;
        HRESULT result = E_FAIL;
        if (c.intoShorts) {
            std::vector<int16_t> words{99}; // junk that a refusal leaves alone
            result = ReadArrayInput(pointer, &words);
            if (SUCCEEDED(result))
                read.assign(words.begin(), words.end());
            else
                EXPECT_EQ(words, std::vector<int16_t>{99});
        } else {
            // The 99 serves both outcomes: a refusal must leave it there, and a successful read of
            // an empty array must remove it, or the comparison with {} fails.
            std::vector<double> values{99.0};
            result = ReadArrayInput(pointer, &values);
            if (SUCCEEDED(result))
                read = values;
            else
                EXPECT_EQ(values, std::vector<double>{99.0});
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(read, c.read);
        if (array != nullptr) {
            // A lock left behind by the read would show here, and would also make the destroy
            // below fail.
            EXPECT_EQ(array->cLocks, 0u);
            SafeArrayDestroy(array);
        }
    }
}

// Counts what the output cell creates and destroys, and fails creation or the lock on demand.
class ArrayOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The real calls are saved before any is replaced, since TearDown puts this copy back for
        // later tests.
        calls = ArrayOutputCalls();
        failCreate = false;
        failAccess = false;
        created.clear();
        destroyed.clear();
        ArrayOutputCalls().create = [](VARTYPE kind, LONG lower, ULONG count) -> SAFEARRAY* {
            if (failCreate)
                return nullptr;
            SAFEARRAY* array = SafeArrayCreateVector(kind, lower, count);
            created.push_back(array);
            return array;
        };
        // The simulated failure returns without touching the array, so no lock is taken and the
        // new array can still be destroyed.
        ArrayOutputCalls().access = [](SAFEARRAY* array, void** data) -> HRESULT {
            return failAccess ? E_UNEXPECTED : SafeArrayAccessData(array, data);
        };
        // Recording comes before the real destroy, so the list keeps the order of the calls.
        // Arrays a test frees directly with SafeArrayDestroy do not appear in it.
        ArrayOutputCalls().destroy = [](SAFEARRAY* array) -> HRESULT {
            destroyed.push_back(array);
            return SafeArrayDestroy(array);
        };
    }
    void TearDown() override { ArrayOutputCalls() = calls; }

    ArrayOutputSeam calls;
    // These are static so that the lambdas, which capture nothing, can reach them. They outlive a
    // single test, which is why SetUp resets them.
    static inline bool failCreate = false;
    static inline bool failAccess = false;
    static inline std::vector<SAFEARRAY*> created;
    static inline std::vector<SAFEARRAY*> destroyed;
};

TEST_F(ArrayOutputTest, AnEmptyResultIsAnEmptyVectorWithLowerBoundZero)
{
    SAFEARRAY* out = nullptr;
    StoreArrayOutput(std::vector<double>{}, &out);
    ASSERT_NE(out, nullptr);
    VARTYPE kind = VT_EMPTY;
    SafeArrayGetVartype(out, &kind);
    EXPECT_EQ(kind, VT_R8);
    EXPECT_EQ(SafeArrayGetDim(out), 1u);
    EXPECT_EQ(out->rgsabound[0].lLbound, 0);
    EXPECT_EQ(out->rgsabound[0].cElements, 0u);
    SafeArrayDestroy(out);
}

// One caller's array goes through three failures, creation, access and its own lock, before a
// successful store replaces it, so each failure is checked against the same pointer.
TEST_F(ArrayOutputTest, TheCallersArrayIsDestroyedOnceReplacedAndKeptOnEveryFailure)
{
    SAFEARRAY* callers = SafeArrayCreateVector(VT_R8, 0, 1);
    SAFEARRAY* out = callers;

    // A null from the create call surfaces as std::bad_alloc, unlike the access failure below,
    // which surfaces as a HalqException with a code and message.
    failCreate = true;
    EXPECT_THROW(StoreArrayOutput(std::vector<double>{1.0}, &out), std::bad_alloc);
    EXPECT_EQ(out, callers);
    EXPECT_TRUE(destroyed.empty());

    failCreate = false;
    failAccess = true;
    try {
        StoreArrayOutput(std::vector<double>{1.0, 2.0}, &out);
        ADD_FAILURE() << "no exception";
    } catch (const Corvane::HalqException& error) {
        EXPECT_EQ(error.code, static_cast<int32_t>(0x80044000U));
        EXPECT_EQ(error.message, "Failed to convert vector to SAFEARRAY");
    }
    EXPECT_EQ(out, callers);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(destroyed, created); // the new array that could not be locked, not the caller's

    // A caller's array still locked can be neither destroyed nor replaced: refused, nothing made.
    failAccess = false;
    created.clear();
    destroyed.clear();
    SafeArrayLock(callers);
    EXPECT_THROW(StoreArrayOutput(std::vector<double>{1.0}, &out), Corvane::HalqException);
    SafeArrayUnlock(callers);
    EXPECT_EQ(out, callers);
    EXPECT_TRUE(created.empty());

    // The held array is VT_R8 and the result is int16_t, so the parameter ends up with a VT_I2
    // array: the element type follows the result, not what was held.
    StoreArrayOutput(std::vector<int16_t>{-1, 5}, &out);
    ASSERT_NE(out, callers);
    EXPECT_EQ(destroyed, std::vector<SAFEARRAY*>{callers}) << "the caller's array, once the new one was filled";
    VARTYPE kind = VT_EMPTY;
    SafeArrayGetVartype(out, &kind);
    EXPECT_EQ(kind, VT_I2);
    ASSERT_EQ(out->rgsabound[0].cElements, 2u);
    EXPECT_EQ(static_cast<int16_t*>(out->pvData)[0], -1);
    EXPECT_EQ(static_cast<int16_t*>(out->pvData)[1], 5);
    // The lock taken to fill the new array must be released before it is handed out, or the caller
    // could not destroy it.
    EXPECT_EQ(out->cLocks, 0u);
    SafeArrayDestroy(out);
}

// Arrays that leave together: none changes unless all are made, and each array the parameters held
// is destroyed once, also when both held the same one or both are one variable.
TEST_F(ArrayOutputTest, ArraysLeavingTogetherChangeTogetherAndFreeEachHeldArrayOnce)
{
    // The different lengths, 1 and 2, let the element counts show later which result reached which
    // parameter.
    const std::vector<double> first{1.0};
    const std::vector<double> second{2.0, 3.0};
    SAFEARRAY* shared = SafeArrayCreateVector(VT_R8, 0, 1);
    SAFEARRAY* a = shared;
    SAFEARRAY* b = shared;

    failAccess = true;
    EXPECT_THROW(StoreArrayOutputs({{first, &a}, {second, &b}}), Corvane::HalqException);
    EXPECT_EQ(a, shared);
    EXPECT_EQ(b, shared);
    // Whatever was created before the failure must be destroyed again, and the shared array must
    // not be in the list.
    EXPECT_EQ(destroyed, created);
    failAccess = false;

    SafeArrayLock(shared);
    created.clear();
    destroyed.clear();
    EXPECT_THROW(StoreArrayOutputs({{first, &a}, {second, &b}}), Corvane::HalqException);
    SafeArrayUnlock(shared);
    EXPECT_EQ(a, shared);
    EXPECT_EQ(b, shared);
    EXPECT_TRUE(created.empty());

    StoreArrayOutputs({{first, &a}, {second, &b}});
    // Destroying once per parameter would free the shared array twice, so a single entry is
    // expected although two parameters held it.
    EXPECT_EQ(destroyed, std::vector<SAFEARRAY*>{shared}) << "one array held twice, destroyed once";
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(a, created[0]);
    EXPECT_EQ(b, created[1]);
    EXPECT_EQ(a->rgsabound[0].cElements, 1u);
    EXPECT_EQ(b->rgsabound[0].cElements, 2u);
    SafeArrayDestroy(b);

    // One variable for both: the second result replaces the first, which is destroyed.
    created.clear();
    destroyed.clear();
    // Only b was freed above, so a still owns its array from the previous step, and that array is
    // the one to be replaced here.
    SAFEARRAY* const held = a;
    StoreArrayOutputs({{first, &a}, {second, &a}});
    ASSERT_EQ(created.size(), 2u);
    // The variable goes from held to created[0] to created[1], so the first two are destroyed, in
    // that order. The freed pointers are compared only as addresses.
    EXPECT_EQ(destroyed, (std::vector<SAFEARRAY*>{held, created[0]}));
    EXPECT_EQ(a, created[1]);
    SafeArrayDestroy(a);
}

} // namespace
