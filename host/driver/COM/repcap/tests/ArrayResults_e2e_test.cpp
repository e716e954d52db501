// Every result the driver hands out through the caller's [in,out] array or text follows one rule:
// the new value replaces what the parameter held, which the driver destroys (once; a null one is
// nothing to destroy), and a failure leaves the parameter and what it held as they were. The arrays
// the seam destroys are counted; under the sanitizer a leaked or twice-freed array or text also
// shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "COM/framework/ArrayOutput.h"
#include "COM/repcap/tests/RepCapTestSupport.h"

namespace {

using halqtest::SimFixture;
using platform::com::ComPtr;
using repcaptest::InterfaceOf;

constexpr HRESULT kInternal = static_cast<HRESULT>(0x80044000U);

// Every array the output seam destroys, recorded; the new array's lock fails on demand.
class DestroyLog {
public:
    DestroyLog() : saved_(ArrayOutputCalls())
    {
        destroyed.clear();
        failAccess = false;
        ArrayOutputCalls().destroy = [](SAFEARRAY* array) {
            destroyed.push_back(array);
            return SafeArrayDestroy(array);
        };
        ArrayOutputCalls().access = [](SAFEARRAY* array, void** data) -> HRESULT {
            return failAccess ? E_UNEXPECTED : SafeArrayAccessData(array, data);
        };
    }
    ~DestroyLog() { ArrayOutputCalls() = saved_; }
    DestroyLog(const DestroyLog&) = delete;
    DestroyLog& operator=(const DestroyLog&) = delete;

    static long Times(SAFEARRAY* array) { return std::count(destroyed.begin(), destroyed.end(), array); }

    static inline std::vector<SAFEARRAY*> destroyed;
    static inline bool failAccess = false;

private:
    ArrayOutputSeam saved_;
};

// A caller's array of `kind` holding 9, 8, 7.
SAFEARRAY* Held(VARTYPE kind)
{
    SAFEARRAY* array = SafeArrayCreateVector(kind, 0, 3);
    for (LONG i = 0; i < 3; ++i) {
        const double value = 9.0 - i;
        const int16_t word = static_cast<int16_t>(value);
        SafeArrayPutElement(array, &i, kind == VT_I2 ? static_cast<const void*>(&word) : &value);
    }
    return array;
}

bool HoldsWhatItHeld(SAFEARRAY* array, VARTYPE kind)
{
    VARTYPE vt = VT_EMPTY;
    if (array == nullptr || FAILED(SafeArrayGetVartype(array, &vt)) || vt != kind ||
        array->rgsabound[0].cElements != 3 || array->cLocks != 0)
        return false;
    for (LONG i = 0; i < 3; ++i) {
        double value = 0.0;
        int16_t word = 0;
        SafeArrayGetElement(array, &i, kind == VT_I2 ? static_cast<void*>(&word) : &value);
        if ((kind == VT_I2 ? word : value) != 9.0 - i)
            return false;
    }
    return true;
}

class ArrayResults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
        ASSERT_EQ(Tach<IHalqDsaTachChannelFIFO>()->put_StreamingEnabled(VARIANT_TRUE), S_OK)
            << TakeErrorInfo().description;
    }
    template <class I>
    ComPtr<I> Channel() { return session.Get<I>("HalqDsaChannel"); }
    template <class I>
    ComPtr<I> Tach() { return session.Get<I>("HalqDsaTachChannel"); }
    template <class I>
    ComPtr<I> Driver() { return InterfaceOf<I>(session.driver()); }

    // Every module request fails until Allow.
    void RefuseRequests()
    {
        halqsim::Fault fault;
        fault.status = 500;
        session.sim()->addFault(0, fault);
    }
    void Allow() { session.sim()->clearFaults(); }

    repcaptest::Session session{SimFixture::Layout::DigitizerAndMultiFunction, "Cache=false"};
};

TEST_F(ArrayResults, EachArrayResultDestroysTheArrayItReplacesOnceAndLeavesItWholeOnFailure)
{
    const auto sampling = Channel<IHalqDsaChannelSampling>();
    const auto transducer = Channel<IHalqDsaChannelTransducer>();
    const auto thermocouple = Channel<IHalqDsaChannelTemperatureThermocouple>();
    const auto teds = Channel<IHalqDsaChannelTEDS>();
    const auto fifo = Tach<IHalqDsaTachChannelFIFO>();
    const auto measurement = Driver<IHalqDsaMeasurementSampling>();
    ASSERT_TRUE(sampling && transducer && thermocouple && teds && fifo && measurement);
    const auto modulesRefuse = [&] { RefuseRequests(); };
    const auto modulesAnswer = [&] { Allow(); };
    const auto streamingOff = [&] { ASSERT_EQ(fifo->put_StreamingEnabled(VARIANT_FALSE), S_OK); };
    const auto streamingOn = [&] { ASSERT_EQ(fifo->put_StreamingEnabled(VARIANT_TRUE), S_OK); };
    const struct {
        const char* name;
        VARTYPE kind;
        std::size_t arrays; // the call's array parameters, in order
        std::function<HRESULT(SAFEARRAY** arrays)> call;
        std::function<void()> refuse; // makes the model refuse the next call
        std::function<void()> allow;
    } rows[] = {
        {"channel GetFilterCoefficients", VT_R8, 1, [&](SAFEARRAY** a) { return sampling->GetFilterCoefficients(a); },
         modulesRefuse, modulesAnswer},
        {"channel GetConversion", VT_R8, 1, [&](SAFEARRAY** a) { return transducer->GetConversion(a); },
         modulesRefuse, modulesAnswer},
        {"channel GetCustomCJCConversion", VT_R8, 1,
         [&](SAFEARRAY** a) { return thermocouple->GetCustomCJCConversion(a); }, modulesRefuse, modulesAnswer},
        {"channel ReadURN", VT_I2, 1, [&](SAFEARRAY** a) { return teds->ReadURN(a); }, modulesRefuse, modulesAnswer},
        {"channel ReadTEDS", VT_I2, 1, [&](SAFEARRAY** a) { return teds->ReadTEDS(a); }, modulesRefuse,
         modulesAnswer},
        {"tach FIFO Read", VT_R8, 2,
         [&](SAFEARRAY** a) {
             LONG counts = 0;
             return fifo->Read(0, -1, &counts, &a[0], &a[1]);
         },
         streamingOff, streamingOn},
        {"driver GetFilterCoefficients", VT_R8, 1,
         [&](SAFEARRAY** a) { return measurement->GetFilterCoefficients(a); }, modulesRefuse, modulesAnswer},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DestroyLog log;
        SAFEARRAY* arrays[2] = {nullptr, nullptr};

        // Null in: nothing to destroy, a new array out.
        ASSERT_EQ(row.call(arrays), S_OK) << TakeErrorInfo().description;
        EXPECT_TRUE(DestroyLog::destroyed.empty());
        for (std::size_t i = 0; i < row.arrays; ++i) {
            ASSERT_NE(arrays[i], nullptr);
            SafeArrayDestroy(arrays[i]);
        }

        // The caller's arrays are replaced, each destroyed once.
        SAFEARRAY* held[2] = {nullptr, nullptr};
        for (std::size_t i = 0; i < row.arrays; ++i)
            arrays[i] = held[i] = Held(row.kind);
        ASSERT_EQ(row.call(arrays), S_OK) << TakeErrorInfo().description;
        for (std::size_t i = 0; i < row.arrays; ++i) {
            EXPECT_NE(arrays[i], held[i]);
            EXPECT_EQ(DestroyLog::Times(held[i]), 1) << "array " << i;
        }
        EXPECT_EQ(DestroyLog::destroyed.size(), row.arrays);

        // Each failure leaves the caller's arrays as they were: the model refuses; the new array
        // cannot be locked; the caller's own array is still locked.
        for (std::size_t i = 0; i < row.arrays; ++i) {
            SafeArrayDestroy(arrays[i]);
            held[i] = arrays[i] = Held(row.kind);
        }
        DestroyLog::destroyed.clear();
        row.refuse();
        EXPECT_TRUE(FAILED(row.call(arrays)));
        EXPECT_TRUE(TakeErrorInfo().present);
        row.allow();
        EXPECT_TRUE(DestroyLog::destroyed.empty());

        DestroyLog::failAccess = true;
        EXPECT_EQ(row.call(arrays), kInternal);
        EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Failed to convert vector to SAFEARRAY");
        DestroyLog::failAccess = false;
        EXPECT_EQ(DestroyLog::destroyed.size(), 1u) << "the one new array made, whose lock failed";

        DestroyLog::destroyed.clear();
        SafeArrayLock(held[row.arrays - 1]);
        EXPECT_EQ(row.call(arrays), kInternal);
        EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Failed to convert vector to SAFEARRAY");
        SafeArrayUnlock(held[row.arrays - 1]);
        EXPECT_TRUE(DestroyLog::destroyed.empty()) << "nothing made, nothing destroyed";

        for (std::size_t i = 0; i < row.arrays; ++i) {
            EXPECT_EQ(arrays[i], held[i]);
            EXPECT_TRUE(HoldsWhatItHeld(arrays[i], row.kind)) << "array " << i;
            SafeArrayDestroy(arrays[i]);
        }
    }
}

// The [in,out] message texts follow the same rule: the one passed in is freed once the new one is
// made, a null one is nothing to free, and a failure leaves it.
TEST_F(ArrayResults, EachStatusTextReplacesTheCallersTextOnlyWhenTheModulesAnswer)
{
    const auto calibration = Driver<IHalqDsaCalibrationSelf>();
    const auto selfTest = Driver<IHalqDsaSelfTest>();
    ASSERT_TRUE(calibration && selfTest);
    const struct {
        const char* name;
        std::function<HRESULT(BSTR*)> call;
    } rows[] = {
        {"calibration GetStatus",
         [&](BSTR* m) {
             HalqDsaCalibrationStatusEnum status{};
             return calibration->GetStatus(&status, m);
         }},
        {"self-test GetStatus",
         [&](BSTR* m) {
             LONG status = 0;
             return selfTest->GetStatus(&status, m);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BSTR message = nullptr;
        ASSERT_EQ(row.call(&message), S_OK) << TakeErrorInfo().description;
        ASSERT_NE(message, nullptr);

        BSTR const returned = message;
        ASSERT_EQ(row.call(&message), S_OK) << TakeErrorInfo().description;
        EXPECT_NE(message, returned) << "a new text, the one passed in freed";
        SysFreeString(message);

        message = platform::BstrFromUtf8("the caller's text");
        BSTR const given = message;
        RefuseRequests();
        EXPECT_TRUE(FAILED(row.call(&message)));
        EXPECT_TRUE(TakeErrorInfo().present);
        Allow();
        EXPECT_EQ(message, given);
        EXPECT_EQ(platform::Utf8FromBstr(message), "the caller's text");
        SysFreeString(message);
    }
}

} // namespace
