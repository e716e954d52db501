// The analog channel object's methods and edge cases against the simulator: each model method
// writes its path with its arguments (or reads it into the caller's variable or a new array), and
// the class-compliant members, the arrays and the refusals behave as a client relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;

using halqdsatest::kInvalidValue;
using halqdsatest::kMethodNotSupported;
using halqdsatest::kPropertyNotSupported;
constexpr HRESULT kMultiRecordNeeded = static_cast<HRESULT>(0x80042004U);
using halqdsatest::kNotConnected;
using halqdsatest::kUnknownName;
constexpr HRESULT kInconsistent = static_cast<HRESULT>(0x80044050U);

// Builds the list value a request is expected to carry, or that a test stores in the simulator.
// The element type follows the literals, so a list of whole numbers meant as doubles names it, as
// in List<double>({1, 2, 3}). An empty list must name it too, as in List<double>({}), because
// there is nothing to deduce it from.
template <class T>
zure::Object List(std::initializer_list<T> values)
{
    zure::Object list;
    list.resize(0);
    std::size_t i = 0;
    for (T value : values)
        list[i++] = zure::Object(value);
    return list;
}

// A one-dimensional array of `kind` with the given lower bound and elements.
template <class T>
SAFEARRAY* Array(VARTYPE kind, LONG lowerBound, std::initializer_list<T> values)
{
    // The lower bound changes how clients number the elements, not where they lie: {1, -2, 300}
    // with bound 1 has the same storage as with bound 0. The array belongs to the caller, who must
    // destroy it.
    SAFEARRAY* array = SafeArrayCreateVector(kind, lowerBound, static_cast<ULONG>(values.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // The elements are written straight into the array's memory, so T must have the size and form
    // of `kind`: double for VT_R8, int16_t for VT_I2, int32_t for VT_I4. Nothing here checks that
    // the two agree.
    T* out = static_cast<T*>(data);
    for (T value : values)
        *out++ = value;
    SafeArrayUnaccessData(array);
    return array;
}

// Copies a one-dimensional array into a vector and leaves the array with its owner. T must match
// the array's element type, because the data is read as raw T values without conversion.
template <class T>
std::vector<T> Elements(SAFEARRAY* array)
{
    std::vector<T> values;
    // The starting bounds describe an empty array, so if the bounds cannot be read the loop below
    // does not run.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // The upper bound is inclusive: bounds 0 and 2 give three elements. An empty array has an
    // upper bound one below its lower bound, so the difference is -1 and nothing is read. The
    // index counts from the start of the storage, whatever the lower bound.
    for (LONG i = 0; i <= upper - lower; ++i)
        values.push_back(static_cast<T*>(data)[i]);
    SafeArrayUnaccessData(array);
    return values;
}

// Opens a simulated session and takes one channel from it, then learns from a real write where
// that channel's values live. The tests name paths relative to that place, such as "range" or
// "strain/configure", and join them to `prefix` for checks and for Store.
class ChannelEdges : public ::testing::Test {
protected:
    // The order matters: the session must be initialized before the channel is fetched, and the
    // channel must write once before `card` and `prefix` are known. A failed assertion here keeps
    // the test body from running with those fields empty.
    void SetUp() override
    {
        ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
        channel = session.Get<IHalqDsaChannel>("HalqDsaChannel");
        ASSERT_TRUE(channel);
        // Drops what initialization logged, so that the single PUT expected below is the Range
        // write.
        session.sim()->clearRequests();
        ASSERT_EQ(channel->put_Range(10.0), S_OK);
        const auto log = Puts();
        ASSERT_EQ(log.size(), 1u);
        card = log[0].card;
        // The last 5 characters are the word "range". A path such as "a/b/range" has 9 characters,
        // so the first 4, "a/b/", remain, with the separator that the relative paths rely on.
        // Probing with another property would need another length here.
        prefix = log[0].path.substr(0, log[0].path.size() - 5);
        // The probe's own write must not count in a test that looks at the log without clearing it
        // first.
        session.sim()->clearRequests();
    }
    // Asks the fixture's own channel object for another of its interfaces, so that calls through
    // it concern the same card and prefix. Tests that need several interfaces can assert the
    // pointers before use.
    template <class I>
    ComPtr<I> As()
    {
        ComPtr<I> i;
        channel->QueryInterface(I::kIid, i.putVoid());
        return i;
    }
    // Returns copies of the logged writes in log order. Reads are left out, so a method may read
    // from the modules without upsetting a test that counts writes. The copies stay valid after
    // the log is cleared.
    std::vector<halqsim::LoggedRequest> Puts()
    {
        std::vector<halqsim::LoggedRequest> puts;
        for (const halqsim::LoggedRequest& request : session.sim()->requests())
            if (request.method == "PUT")
                puts.push_back(request);
        return puts;
    }
    // Cuts the prefix off by length without comparing it, so it suits logs in which the writes
    // belong to this fixture's channel. Tests that compare the full path use Puts instead.
    std::vector<std::string> PutPaths()
    {
        std::vector<std::string> paths;
        for (const auto& request : Puts())
            paths.push_back(request.path.substr(prefix.size()));
        return paths;
    }
    // Sets a value in the simulator directly, past the driver, to play what a module holds. The
    // tests then depend on the next read fetching it: two rows of the array outputs store
    // different lists at the same path and expect to read each in turn.
    void Store(const std::string& path, const zure::Object& value) { session.sim()->setValue(0, card, prefix + path, value); }

    Session session{halqtest::SimFixture::Layout::OneDigitizer, "Cache=false"};
    // Declared after the session, so it is destroyed first and the channel's reference is released
    // while the session still exists.
    ComPtr<IHalqDsaChannel> channel;
    // Taken from the logged Range write together with `prefix`; Store needs both to address the
    // same channel.
    std::string card;
    std::string prefix;
};

// Builds the value that a method with several arguments is expected to write, one named member per
// argument. A name given twice would keep its last value.
zure::Object Record(std::initializer_list<std::pair<const char*, zure::Object>> members)
{
    zure::Object record;
    for (const auto& [name, value] : members)
        record[name] = value;
    return record;
}

// A method with several arguments must send them together: one PUT per argument would fail the
// count. The rows give arguments of the same kind different values, so a swapped pair shows up.
// Overload Configure, for instance, takes -2.0 before 2.0 and must write them as the lower and the
// upper limit.
TEST_F(ChannelEdges, EachMethodWritesItsPathWithItsArgumentsInOneRequest)
{
    // Nonzero but not VARIANT_TRUE, which is -1. The rows expect it to be written as the boolean
    // true, so a conversion that compared with VARIANT_TRUE or passed the number on would fail.
    const VARIANT_BOOL one = 1;
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        const char* path;
        // For the methods without arguments this is a default-constructed object, which must equal
        // the value logged with the request.
        zure::Object written;
    } rows[] = {
        {"AutoCal", [&] { return channel->AutoCal(); }, "auto_cal", {}},
        {"AutoZero", [&] { return channel->AutoZero(); }, "auto_zero", {}},
        {"AutoRangeOnce", [&] { return channel->AutoRangeOnce(); }, "auto_range_once", {}},
        {"Configure",
         [&] {
             // The enumerations are cast from plain numbers because the record below expects those
             // same numbers on the wire: 1 for the coupling, 1000 for the mode and 1001 for the
             // function.
             return channel->Configure(one, static_cast<HalqDsaCouplingEnum>(1), 5.0,
                                       static_cast<HalqDsaChannelModeEnum>(1000),
                                       static_cast<HalqDsaChannelFunctionEnum>(1001));
         },
         "configure",
         Record({{"enabled", true}, {"coupling", 1}, {"range", 5.0}, {"mode", 1000}, {"function", 1001}})},
        {"Filter Configure", [&] { return As<IHalqDsaChannelFilter>()->Configure(10.0, 2000.0); }, "filter/configure",
         Record({{"min_frequency", 10.0}, {"max_frequency", 2000.0}})},
        {"Overload Clear", [&] { return As<IHalqDsaChannelOverload>()->Clear(6); }, "overload/clear", 6},
        {"Overload Configure", [&] { return As<IHalqDsaChannelOverload>()->Configure(3, 5, one, -2.0, 2.0); },
         "overload/configure",
         Record({{"latch_enabled", 3}, {"indicator", 5}, {"user_limit_enabled", true}, {"user_upper_limit", 2.0},
                 {"user_lower_limit", -2.0}})},
        {"RTD Configure", [&] { return As<IHalqDsaChannelTemperatureRTD>()->Configure(0.00385, 100.0); },
         "temperature/rtd/configure", Record({{"alpha", 0.00385}, {"resistance", 100.0}})},
        {"Thermocouple Configure",
         [&] {
             // The fixed temperature stands between the two enumerations in the argument list, and
             // the record ties each of the three to its member name.
             return As<IHalqDsaChannelTemperatureThermocouple>()->Configure(static_cast<HalqDsaThermocoupleTypeEnum>(6),
                                                                            25.0,
                                                                            static_cast<HalqDsaRefJunctionTypeEnum>(1001));
         },
         "temperature/thermocouple/configure",
         Record({{"type", 6}, {"fixed_ref_junction", 25.0}, {"ref_junction_type", 1001}})},
        {"Strain Configure",
         [&] {
             // Eight arguments, five of them doubles in addition to the two enumerations and the
             // excitation level, are told apart by value alone: no two are equal, so an exchange
             // of neighbours such as 0.9 and 0.5 changes the record.
             return As<IHalqDsaChannelStrain>()->Configure(static_cast<HalqDsaBridgeTypeEnum>(1005), 2.1, 0.3,
                                                           static_cast<HalqDsaExcitationTypeEnum>(1000), 5.0, 0.001,
                                                           0.9, 0.5);
         },
         "strain/configure",
         Record({{"bridge_type", 1005}, {"gauge_factor", 2.1}, {"poisson_ratio", 0.3}, {"excitation_type", 1000},
                 {"excitation_level", 5.0}, {"unstrained_voltage", 0.001},
                 {"half_bridge_lead_wire_desensitization", 0.9}, {"lead_wire_resistance", 0.5}})},
        {"Sampling Configure (Oversample 1)", [&] { return As<IHalqDsaChannelSampling>()->Configure(4096, 51200.0, one); },
         "sampling/configure", Record({{"record_size", 4096}, {"sample_rate", 51200.0}, {"oversample", true}})},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        // Each row starts with an empty log, so the count below covers this call alone.
        session.sim()->clearRequests();
        ASSERT_EQ(rows[i].call(), S_OK) << TakeErrorInfo().description;
        const auto puts = Puts();
        // Must be fatal, since the next lines index the first element.
        ASSERT_EQ(puts.size(), 1u);
        EXPECT_EQ(puts[0].path, prefix + rows[i].path);
        EXPECT_TRUE(puts[0].value == rows[i].written);
    }
}

// The [in] arrays: read whole, in storage order, whatever the lower bound or the count; refused
// before any request when they are not one-dimensional arrays of the member's element type. The
// model writes an empty list as the undefined value.
zure::Object List(const std::vector<double>& values)
{
    // This overload serves lists computed at run time, such as Ramp(64). A braced list of numbers
    // still chooses the template above, whose parameter matches it without a conversion to a
    // vector.
    zure::Object list;
    list.resize(0);
    for (std::size_t i = 0; i < values.size(); ++i)
        list[i] = zure::Object(values[i]);
    return list;
}

// The counterpart of the vector form of List, for doubles with lower bound 0. The values are
// copied, so a temporary such as Ramp(20) may be passed; the caller owns the array.
SAFEARRAY* Array(const std::vector<double>& values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::copy(values.begin(), values.end(), static_cast<double*>(data));
    SafeArrayUnaccessData(array);
    return array;
}

// `count` distinct values in order.
std::vector<double> Ramp(int count)
{
    // The values rise by 0.5 from -3.0, so Ramp(20) ends at 6.5 and Ramp(64) at 28.5. Multiples of
    // 0.5 are exact in binary, which lets the test compare with ==, and a lost or misplaced
    // element cannot hide behind an equal neighbour.
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(0.5 * i - 3.0);
    return values;
}

TEST_F(ChannelEdges, ArrayInputsSendTheirElementsOrAreRefusedWithoutARequest)
{
    auto sampling = As<IHalqDsaChannelSampling>();
    auto transducer = As<IHalqDsaChannelTransducer>();
    auto thermocouple = As<IHalqDsaChannelTemperatureThermocouple>();
    auto teds = As<IHalqDsaChannelTEDS>();
    // Two dimensions of two elements, each with lower bound 0. The row that uses it has the right
    // element type, VT_R8, so the number of dimensions is the reason for its refusal.
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    const struct {
        const char* name;
        std::function<HRESULT(SAFEARRAY**)> call;
        // Created while the table is built and destroyed at the end of the row's turn in the loop.
        SAFEARRAY* array;
        // Separates two kinds of null: true passes a null SAFEARRAY** and expects E_POINTER, while
        // false with a null `array` passes the address of a null pointer and expects E_INVALIDARG.
        bool nullPointer;
        HRESULT expected;
        // Null marks a refused call, for which the loop expects no request at all instead of one
        // write.
        const char* path;
        zure::Object written;
    } rows[] = {
        {"coefficients", [&](SAFEARRAY** a) { return sampling->SetFilterCoefficients(a); },
         Array<double>(VT_R8, 0, {1.5, -2.5, 3.0}), false, S_OK, "sampling/filter_coefficients", List({1.5, -2.5, 3.0})},
        {"coefficients, none", [&](SAFEARRAY** a) { return sampling->SetFilterCoefficients(a); },
         Array<double>(VT_R8, 0, {}), false, S_OK, "sampling/filter_coefficients", {}},
        {"64 coefficients", [&](SAFEARRAY** a) { return sampling->SetFilterCoefficients(a); },
         Array(Ramp(64)), false, S_OK, "sampling/filter_coefficients", List(Ramp(64))},
        {"conversion of twenty", [&](SAFEARRAY** a) { return transducer->SetConversion(a); },
         Array(Ramp(20)), false, S_OK, "transducer/conversion", List(Ramp(20))},
        {"conversion, none", [&](SAFEARRAY** a) { return transducer->SetConversion(a); },
         Array<double>(VT_R8, 0, {}), false, S_OK, "transducer/conversion", {}},
        {"TEDS word -1 goes as -1", [&](SAFEARRAY** a) { return teds->WriteTEDS(a); },
         Array<int16_t>(VT_I2, 0, {-1}), false, S_OK, "teds/data", List({-1})},
        {"TEDS words for a conversion", [&](SAFEARRAY** a) { return transducer->SetConversion(a); },
         Array<int16_t>(VT_I2, 0, {1, 2}), false, E_INVALIDARG, nullptr, {}},
        {"conversion of fifteen", [&](SAFEARRAY** a) { return transducer->SetConversion(a); },
         Array<double>(VT_R8, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), false, S_OK,
         "transducer/conversion", List<double>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
        {"CJC conversion, lower bound 1", [&](SAFEARRAY** a) { return thermocouple->SetCustomCJCConversion(a); },
         Array<double>(VT_R8, 1, {0.5, 0.25}), false, S_OK, "temperature/thermocouple/custom_cjc_conversion",
         List({0.5, 0.25})},
        {"TEDS words, lower bound 1", [&](SAFEARRAY** a) { return teds->WriteTEDS(a); },
         Array<int16_t>(VT_I2, 1, {1, -2, 300}), false, S_OK, "teds/data", List({1, -2, 300})},
        {"TEDS words, none", [&](SAFEARRAY** a) { return teds->WriteTEDS(a); }, Array<int16_t>(VT_I2, 0, {}), false,
         S_OK, "teds/data", {}},
        {"null pointer", [&](SAFEARRAY** a) { return sampling->SetFilterCoefficients(a); }, nullptr, true, E_POINTER,
         nullptr, {}},
        {"null array", [&](SAFEARRAY** a) { return transducer->SetConversion(a); }, nullptr, false, E_INVALIDARG,
         nullptr, {}},
        {"VT_I4 for doubles", [&](SAFEARRAY** a) { return thermocouple->SetCustomCJCConversion(a); },
         Array<int32_t>(VT_I4, 0, {1, 2, 3, 4}), false, E_INVALIDARG, nullptr, {}},
        {"doubles for TEDS words", [&](SAFEARRAY** a) { return teds->WriteTEDS(a); }, Array<double>(VT_R8, 0, {1.0}),
         false, E_INVALIDARG, nullptr, {}},
        {"two dimensions", [&](SAFEARRAY** a) { return sampling->SetFilterCoefficients(a); },
         SafeArrayCreate(VT_R8, 2, square), false, E_INVALIDARG, nullptr, {}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        session.sim()->clearRequests();
        // The call gets the address of this copy, so a method that replaced the pointer would be
        // caught by comparing it with the table's.
        SAFEARRAY* array = rows[i].array;
        // Clears what an earlier call left on this thread, so that the check for absent error
        // information speaks of this call.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(rows[i].call(rows[i].nullPointer ? nullptr : &array), rows[i].expected);
        EXPECT_EQ(array, rows[i].array) << "the caller's array is the caller's";
        if (rows[i].path != nullptr) {
            const auto puts = Puts();
            ASSERT_EQ(puts.size(), 1u);
            EXPECT_EQ(puts[0].path, prefix + rows[i].path);
            EXPECT_TRUE(puts[0].value == rows[i].written);
        } else {
            // Looks at the whole log, not just the writes: a refused array must not cause a read
            // either.
            EXPECT_TRUE(session.sim()->requests().empty());
            // These refusals return a bare E_POINTER or E_INVALIDARG without a description.
            EXPECT_FALSE(TakeErrorInfo().present);
        }
        if (array != nullptr)
            SafeArrayDestroy(array);
    }
}

// The array outputs: a new one-dimensional array, lower bound 0, empty but never null, of what the
// modules hold (how it replaces the caller's array: ArrayResults_e2e_test).
TEST_F(ChannelEdges, ArrayOutputsAreNewArraysOfWhatTheModulesHold)
{
    auto sampling = As<IHalqDsaChannelSampling>();
    auto transducer = As<IHalqDsaChannelTransducer>();
    auto thermocouple = As<IHalqDsaChannelTemperatureThermocouple>();
    auto teds = As<IHalqDsaChannelTEDS>();
    // Each row stores a list in the simulator, reads it through the method and states the array's
    // element type and contents. The 16-bit rows show the narrowing: 39612 is above 32767 and
    // reads as 39612 - 65536 = -25924, and 65535 reads as -1, while 4660 stays as it is.
    const struct {
        const char* name;
        std::function<HRESULT(SAFEARRAY**)> call;
        const char* path;
        zure::Object stored;
        VARTYPE kind;
        // Held as doubles for both element types, since a double represents each 16-bit integer
        // exactly.
        std::vector<double> read;
    } rows[] = {
        {"filter coefficients", [&](SAFEARRAY** a) { return sampling->GetFilterCoefficients(a); },
         "sampling/filter_coefficients", List({0.5, 1.5}), VT_R8, {0.5, 1.5}},
        {"filter coefficients, none", [&](SAFEARRAY** a) { return sampling->GetFilterCoefficients(a); },
         "sampling/filter_coefficients", List<double>({}), VT_R8, {}},
        {"conversion", [&](SAFEARRAY** a) { return transducer->GetConversion(a); }, "transducer/conversion",
         List<double>({}), VT_R8, {}},
        {"CJC conversion", [&](SAFEARRAY** a) { return thermocouple->GetCustomCJCConversion(a); },
         "temperature/thermocouple/custom_cjc_conversion", List({2.0, -1.0, 0.125}), VT_R8, {2.0, -1.0, 0.125}},
        {"URN, none", [&](SAFEARRAY** a) { return teds->ReadURN(a); }, "teds/urn", List<int>({}), VT_I2, {}},
        {"URN of eight words, each narrowed", [&](SAFEARRAY** a) { return teds->ReadURN(a); }, "teds/urn",
         List({20, 4660, 22136, 39612, 0, 0, 0, 171}), VT_I2, {20, 4660, 22136, -25924, 0, 0, 0, 171}},
        {"TEDS, 65535 read as -1", [&](SAFEARRAY** a) { return teds->ReadTEDS(a); }, "teds/data", List({7, 65535}),
         VT_I2, {7, -1}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        Store(rows[i].path, rows[i].stored);
        // Starts as null, so a non-null pointer afterwards must come from the call, even for an
        // empty list.
        SAFEARRAY* array = nullptr;
        ASSERT_EQ(rows[i].call(&array), S_OK) << TakeErrorInfo().description;
        ASSERT_NE(array, nullptr);
        VARTYPE kind = VT_EMPTY;
        SafeArrayGetVartype(array, &kind);
        EXPECT_EQ(kind, rows[i].kind);
        EXPECT_EQ(SafeArrayGetDim(array), 1u);
        // Starts at a wrong value, so a bound that could not be read does not pass for 0.
        LONG lower = -1;
        SafeArrayGetLBound(array, 1, &lower);
        EXPECT_EQ(lower, 0);
        std::vector<double> read;
        // Chosen by the type the array reports, because Elements reads raw memory and 2-byte
        // elements read as 8-byte doubles would run past the end of the data.
        if (kind == VT_I2)
            for (int16_t v : Elements<int16_t>(array))
                read.push_back(v);
        else
            read = Elements<double>(array);
        EXPECT_EQ(read, rows[i].read);
        // The method hands the new array to its caller, so the test frees it.
        SafeArrayDestroy(array);
    }
}

// The measurements store what the modules report, never the caller's value; a failed one leaves it.
TEST_F(ChannelEdges, StrainMeasurementsReturnTheModulesValue)
{
    auto strain = As<IHalqDsaChannelStrain>();
    const struct {
        const char* path;
        std::function<HRESULT(double*)> measure;
    } rows[] = {
        {"strain/measure_lead_wire_resistance", [&](double* v) { return strain->MeasureLeadWireResistance(v); }},
        {"strain/measure_excitation_level", [&](double* v) { return strain->MeasureExcitationLevel(v); }},
        {"strain/measure_unstrained_voltage", [&](double* v) { return strain->MeasureUnstrainedVoltage(v); }},
        {"strain/measure_wiring_resistance", [&](double* v) { return strain->MeasureWiringResistance(v); }},
        {"strain/measure_thermal_emf_offset", [&](double* v) { return strain->MeasureThermalEMFOffset(v); }},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].path);
        // The rows store 0.75, 1.75, 2.75 and so on, so a method that read another row's path
        // would return the wrong number.
        Store(rows[i].path, 0.75 + static_cast<double>(i));
        session.sim()->clearRequests();
        // Differs from the values stored by the rows, so it can survive only if the method did not
        // store its result.
        double value = 7.5;
        ASSERT_EQ(rows[i].measure(&value), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(value, 0.75 + static_cast<double>(i));
        EXPECT_TRUE(Puts().empty()) << "7.5 is sent nowhere";
        // Text where a number is expected makes the same measurement fail after it has just
        // succeeded.
        Store(rows[i].path, zure::Object("not a number"));
        // Set again because the successful call replaced it; the last check needs a known value
        // that the failed call must leave alone.
        value = 7.5;
        EXPECT_LT(rows[i].measure(&value), 0);
        // The description is not compared here; the call picks up the failure's error information
        // before the next row.
        TakeErrorInfo();
        EXPECT_EQ(value, 7.5);
    }
}

// The class-compliant members: the IVI Configure's four entries, the coupling map, the members
// that accept only one value, and those of unsupported features, each with its writes.
TEST_F(ChannelEdges, ClassCompliantMembersDelegateMapOrRefuse)
{
    auto ivi = As<IIviDigitizerChannel>();
    auto down = As<IIviDigitizerChannelDownconversion>();
    auto measurement = As<IIviDigitizerChannelMeasurement>();
    auto multi = As<IIviDigitizerChannelMultiRecordMeasurement>();
    auto filter = As<IIviDigitizerChannelFilter>();
    ASSERT_TRUE(ivi && down && measurement && multi && filter);
    // Output arguments shared by the rows, captured by reference. `array` starts as null so that
    // the check after the loop can show that the refused fetches created nothing.
    double d = 0;
    LONGLONG n = 0;
    SAFEARRAY* array = nullptr;
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
        // Compared whole and in order with the paths written. In the Coupling 3 row Range and
        // Offset have already been sent when Coupling is refused, so they stay written and Enabled
        // is not reached; its message names put_Coupling, the member that refused.
        std::vector<std::string> writes;
        const char* message; // empty: no error information
    } rows[] = {
        {"Configure", [&] { return ivi->Configure(5.0, 0.5, 1, VARIANT_TRUE); }, S_OK,
         {"range", "offset", "coupling", "enabled"}, ""},
        {"Configure stops at Coupling 3 after Range and Offset", [&] { return ivi->Configure(5.0, 0.5, 3, VARIANT_TRUE); },
         kInvalidValue, {"range", "offset"}, "HalqDsa: Invalid value '3' for method 'put_Coupling', parameter 'val'."},
        {"put_Coupling 2", [&] { return ivi->put_Coupling(2); }, S_OK, {"coupling"}, ""},
        {"put_Coupling -1", [&] { return ivi->put_Coupling(-1); }, kInvalidValue, {},
         "HalqDsa: Invalid value '-1' for method 'put_Coupling', parameter 'val'."},
        {"put_InputImpedance", [&] { return ivi->put_InputImpedance(50.0); }, S_OK, {"impedance"}, ""},
        {"Filter Configure", [&] { return filter->Configure(1.0, 100.0); }, S_OK, {"filter/configure"}, ""},
        {"InputConnectorSelection 1", [&] { return ivi->put_InputConnectorSelection(1); }, S_OK, {}, ""},
        {"InputConnectorSelection 2", [&] { return ivi->put_InputConnectorSelection(2); }, kInvalidValue, {},
         "HalqDsa: Invalid value '2' for method 'put_InputConnectorSelection', parameter 'val'."},
        {"get_Temperature", [&] { return ivi->get_Temperature(&d); }, kPropertyNotSupported, {},
         "HalqDsa: Does not support this class-compliant feature: property 'get_Temperature'."},
        {"Downconversion Configure", [&] { return down->Configure(VARIANT_TRUE, 1e6); }, E_NOTIMPL, {}, ""},
        {"Downconversion put_CenterFrequency", [&] { return down->put_CenterFrequency(1e6); }, E_NOTIMPL, {}, ""},
        {"FetchWaveformInt16", [&] { return measurement->FetchWaveformInt16(&array, &n, &n, &d, &d, &d, &d, &d, &d); },
         E_NOTIMPL, {}, ""},
        {"FetchMultiRecordWaveformReal64",
         [&] {
             // The same variables serve for several outputs, which is possible because the call is
             // expected to be refused without storing a result.
             return multi->FetchMultiRecordWaveformReal64(0, 1, 0, 16, &array, &n, &array, &array, &array, &array,
                                                          &array, &d);
         },
         kMethodNotSupported, {},
         "HalqDsa: Does not support this class-compliant feature: method 'FetchMultiRecordWaveformReal64'."},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        session.sim()->clearRequests();
        // Needed for the rows that expect no error information: a message left by the row before
        // would make them fail.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(rows[i].call(), rows[i].expected);
        const ErrorInfoFields error = TakeErrorInfo();
        // Tells the two ways of refusing apart: E_NOTIMPL comes without error information, while
        // the unsupported property and method codes come with a text naming the member.
        EXPECT_EQ(error.present, *rows[i].message != '\0');
        EXPECT_EQ(error.description, rows[i].message);
        EXPECT_EQ(PutPaths(), rows[i].writes);
    }
    EXPECT_EQ(array, nullptr);

    // A driver coupling outside the IVI values is refused on the way out, val left cleared.
    Store("coupling", 7);
    // Neither 0 nor the stored 7, so the final 0 proves that the getter cleared the variable
    // before it refused.
    LONG coupling = 9;
    EXPECT_EQ(ivi->get_Coupling(&coupling), kInvalidValue);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '7' for method 'get_Coupling', parameter 'val'.");
    EXPECT_EQ(coupling, 0);
    // A coupling that the class-compliant side accepts passes unchanged, 2 for 2, and shows that
    // the earlier refusal was due to the value 7.
    Store("coupling", 2);
    EXPECT_EQ(ivi->get_Coupling(&coupling), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(coupling, 2);
}

} // namespace
