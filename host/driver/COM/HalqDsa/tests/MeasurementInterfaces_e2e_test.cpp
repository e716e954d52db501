// The measurement, sampling, calibration, clock and output-root interfaces of the driver object,
// called through their interfaces as a client calls them, against the simulator: what their
// wrappers do beyond the sweep of every row (records, refusals that keep the caller's values,
// simulated rows, the channel collections).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/HalqDsa/tests/MeasurementInterfaceRows.h"
#include "COM/framework/TraceSession.h"
#include "COM/iface/Root.h"
#include "platform/tests/TempDirectory.h"
#include "platform/Text.h"

namespace {

using namespace halqdsatest;

// A clock for golden records: local time 10:30:05.123, a counter that advances 1000 ns a reading,
// every thread thread 42.
std::atomic<int64_t> gCounter{0};
// The five functions below are plain functions because the clock holds their addresses. This one
// returns a constant, so no text in a record can depend on the day the test runs.
int64_t Calendar() { return 1000000000; }
// The trace prints these fields without padding and with a colon before the milliseconds, so the
// golden records carry 10:30:5:123 and not 10:30:05.123.
platform::win::LocalTime Local() { return {2019, 2, 4, 21, 10, 30, 5, 123}; }
// The addition returns the new value, so the first reading after a reset to 0 is 1000, the next
// 2000. With the frequency below, one step is 1000 / 1000000000 = 1e-06 seconds, which is the
// execution time the golden records expect.
int64_t Counter() { return gCounter += 1000; }
int64_t Frequency() { return 1000000000; }
uint32_t Thread() { return 42; }
constexpr TraceClock kGoldenClock{&Calendar, &Local, &Counter, &Frequency, &Thread};

// One session on a simulator, the driver object as a client holds it.
class Session {
public:
    // Options are appended directly to the "Cache=false" text, so a caller that passes any has to
    // start them with a comma, as in ", DriverSetup=Trace=true". A null clock leaves the trace
    // session with the clock it already has.
    explicit Session(SimFixture::Layout layout, const std::string& options = "",
                     const TraceClock* clock = nullptr)
        : Session(SimFixture::configFor(layout), options, clock)
    {
    }
    Session(const halqsim::SimulatorConfig& config, const std::string& options, const TraceClock* clock)
        : sim_(config)
    {
        // Without a driver object the state stays at E_FAIL, so ready() answers false and Close
        // does nothing.
        if (!d_)
            return;
        // The clock goes in before Initialize, so whatever the trace session stamps from then on
        // comes from it and no record mixes two clocks.
        if (clock != nullptr)
            d_->GetTraceSession()->SetClock(clock);
        initialized_ = Initialize(d_.object, Resource(sim_), "Cache=false" + options);
    }
    // The body of the destructor runs before the members are destroyed, so the driver is closed
    // while its simulator still exists.
    ~Session() { Close(); }
    // It can be called more than once. A test that reads its trace closes the session itself, and
    // the destructor's later call then finds E_FAIL and returns S_OK without reaching the driver.
    // A session that failed to initialize also answers S_OK here, so S_OK is no proof of a working
    // session; tests assert ready() first.
    HRESULT Close()
    {
        if (FAILED(initialized_))
            return S_OK;
        // The state is changed before the call, so a Close that fails is not tried again by the
        // destructor.
        initialized_ = E_FAIL;
        // The body runs under the interface and member names given here. That is why a traced
        // session ends with a "Close" record of IIviDriver although no interface pointer is used
        // for the call.
        return RunBody(d_.object, IID_IIviDriver, "IIviDriver", "Close", [&] { return d_->IIviDriver_Close(); });
    }
    // The HRESULT is dropped, so an interface the object does not answer shows as an empty
    // pointer. Callers test the pointer before use. The returned pointer holds its own reference
    // and is released by its destructor.
    template <class I>
    ComPtr<I> Query()
    {
        ComPtr<I> pointer;
        d_.reference->QueryInterface(I::kIid, pointer.putVoid());
        return pointer;
    }
    bool ready() const { return SUCCEEDED(initialized_); }
    HRESULT initialized() const { return initialized_; }
    HalqDsa& driver() { return *d_.object; }
    // The pointer is borrowed from the session's reference: a caller must not release it, nor keep
    // it after the session is gone.
    IUnknown* unknown() { return d_.reference.get(); }
    SimFixture& sim() { return sim_; }
    // VARIANT_TRUE is -1, not 1, so the bool is mapped explicitly instead of being converted as a
    // number.
    HRESULT Simulate(bool on)
    {
        return RunBody(d_.object, IID_IIviDriverOperation, "IIviDriverOperation", "put_Simulate",
                       [&] { return d_->IIviDriverOperation_put_Simulate(on ? VARIANT_TRUE : VARIANT_FALSE); });
    }
    HRESULT InvalidateAll()
    {
        return RunBody(d_.object, IID_IIviDriverOperation, "IIviDriverOperation", "InvalidateAllAttributes",
                       [&] { return d_->IIviDriverOperation_InvalidateAllAttributes(); });
    }

private:
    // The order of these members matters. COM is initialized first, then the simulator is built,
    // then the driver object is made; destruction runs in reverse, so the driver object is
    // released while COM is still initialized. Moving the driver object above the other two would
    // break that.
    halqdsatest::ScopedComInit com_;
    SimFixture sim_;
    halqdsatest::HeldHalqDsa d_ = MakeHalqDsa();
    // E_FAIL stands for both "not initialized yet" and "already closed"; ready() and Close depend
    // on this one value.
    HRESULT initialized_ = E_FAIL;
};

// Builds a one-dimensional, zero-based array of 32-bit integers. The caller owns it and has to
// destroy it. SafeArrayPutElement copies the value from the address it is given, so passing the
// loop variable's address is fine.
SAFEARRAY* Longs(std::initializer_list<LONG> values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
    LONG i = 0;
    for (LONG value : values) {
        SafeArrayPutElement(array, &i, &value);
        ++i;
    }
    return array;
}

// Compares a whole trace file character by character. The calls are chosen to cover a hidden text,
// two input arrays, an output left alone by a refusal, and a Read whose outputs are recorded after
// it failed. Adding, removing or reordering a traced call shifts the timestamps of the records
// that follow.
TEST(MeasurementInterfacesE2e, GoldenRecordsOfReplaceSequenceCreateAndRead)
{
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("golden");
    // The counter is shared by the whole process. Resetting it here makes the first record start
    // at 1000 even when the test is repeated in one run.
    gCounter = 0;
    // The text is distinctive, so finding it in the trace file can only mean that the password was
    // written there.
    const char* const password = "Kx9-Quillon-7731";
    Session session(SimFixture::Layout::OneDigitizer, ", DriverSetup=Trace=true, TraceName=" + trace, &kGoldenClock);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    // The simulator gets the same password that Replace passes below, so that call succeeds and
    // its record pairs the hidden value with a zero HRESULT.
    session.sim()->setFactoryPassword(0, "", std::string(password));

    const ComPtr<IHalqDsaCalibrationFactory> factory = session.Query<IHalqDsaCalibrationFactory>();
    const ComPtr<IHalqDsaDacArbitrarySequence> sequence = session.Query<IHalqDsaDacArbitrarySequence>();
    const ComPtr<IHalqDsaMeasurement> measurement = session.Query<IHalqDsaMeasurement>();
    ASSERT_TRUE(factory && sequence && measurement);

    Text secret(password);
    const HRESULT replaced = factory->Replace(secret.value);
    // COM keeps one error object per thread. It is taken right after the call, before a later call
    // can replace it.
    const ErrorInfoFields replaceError = TakeErrorInfo();

    // A digitizer alone has no waveform memory: the model refuses, after the wrapper traced both arrays.
    SAFEARRAY* handles = Longs({3, 4});
    SAFEARRAY* loops = Longs({1});
    // A start value no call would produce by chance. It has to come back unchanged, and the
    // record's Out value for Handle has to be the same 77.
    LONG handle = 77;
    const HRESULT created = sequence->Create(&handles, &loops, &handle);
    const ErrorInfoFields createError = TakeErrorInfo();
    SafeArrayDestroy(handles);
    SafeArrayDestroy(loops);

    // The start value 5 is not 0, so the later check for 0 proves that the failed Read wrote the
    // count.
    LONG actual = 5;
    BSTR channel = nullptr;
    BSTR additional = nullptr;
    SAFEARRAY* data = nullptr;
    SAFEARRAY* seconds = nullptr;
    SAFEARRAY* fractions = nullptr;
    // With no time allowed and one record asked for, and nothing set up to measure, Read ends with
    // the time-exceeded message at once instead of waiting.
    const HRESULT read = measurement->Read(0, 1, &actual, &channel, &data, &seconds, &fractions, &additional);
    const ErrorInfoFields readError = TakeErrorInfo();
    // Destroying a null array and freeing a null string are both allowed and do nothing, so the
    // outputs need no test even though the Read failed.
    for (SAFEARRAY* array : {data, seconds, fractions})
        SafeArrayDestroy(array);
    SysFreeString(channel);
    SysFreeString(additional);

    // Closing comes before reading the file, because the expected text includes the Close record
    // and the closing root tag.
    ASSERT_EQ(session.Close(), S_OK);
    const std::string file = platform::testing::ReadWholeFile(trace + ".xml");
    // This is checked apart from the full comparison, so a leaked password is reported as such and
    // not lost in a long text difference.
    EXPECT_EQ(file.find(password), std::string::npos);
    EXPECT_EQ(replaced, S_OK) << replaceError.description;
    EXPECT_EQ(handle, 77) << "a refused Create leaves the handle";
    EXPECT_TRUE(FAILED(created));
    EXPECT_TRUE(FAILED(read));
    EXPECT_EQ(actual, 0) << "a failed Read sets ActualRecords to 0";
    // This is a format string: method, interface and start counter are filled in for each record.
    // Lines end in carriage return and line feed, and the tabs are part of the format under test.
    const std::string head = "\t<Method Name=\"%s\" Interface=\"%s\" StartTime=\"10:30:5:123\" Thread=\"42\" "
                             "Timestamp=\"%d\">\r\n";
    // A recorded call reads the counter twice, at its start and at its end. Replace therefore runs
    // from 1000 to 2000, Create from 3000 to 4000, Read from 5000 to 6000 and Close from 7000 to
    // 8000, and this closing part is the same for all four.
    const std::string tail = "\t\t<Execution ExecutionTime=\"1.000000e-06\"/>\r\n\t</Method>\r\n";
    // The messages of the failed calls are inserted from the error info the client received, so
    // the trace has to carry the same text as the client sees. After the failed Read the array
    // outputs are expected with NumDims 0 and no DataType, the text outputs with an empty Value.
    const std::string expected =
        "<?xml version=\"1.0\"?>\r\n<TraceRecords>\r\n" +
        platform::FormatC(head.c_str(), "Replace", "IHalqDsaCalibrationFactory", 1000) +
        "\t\t<Parameter Name=\"Password\" Direction=\"In\" Value=\"(hidden)\" DataType=\"String\"/>\r\n"
        "\t\t<HRESULT Value=\"0x00000000\"/>\r\n" +
        tail + platform::FormatC(head.c_str(), "Create", "IHalqDsaDacArbitrarySequence", 3000) +
        "\t\t<Parameter Name=\"*WaveformHandle\" Direction=\"In\" NumDims=\"1\" DimSizes=\"2\" "
        "DataType=\"Int32[]\"/>\r\n"
        "\t\t<Parameter Name=\"*LoopCount\" Direction=\"In\" NumDims=\"1\" DimSizes=\"1\" DataType=\"Int32[]\"/>\r\n"
        "\t\t<Parameter Name=\"Handle\" Direction=\"Out\" Value=\"77\" DataType=\"Int32\"/>\r\n"
        "\t\t<HRESULT Value=\"0x80047011\" Message=\"" + createError.description + "\"/>\r\n" +
        tail + platform::FormatC(head.c_str(), "Read", "IHalqDsaMeasurement", 5000) +
        // The entry record holds the two [in] values only; the six [in,out] show as the call left them.
        "\t\t<Parameter Name=\"MaxTimeMilliseconds\" Direction=\"In\" Value=\"0\" DataType=\"Int32\"/>\r\n"
        "\t\t<Parameter Name=\"NumRecords\" Direction=\"In\" Value=\"1\" DataType=\"Int32\"/>\r\n"
        "\t\t<Parameter Name=\"ActualRecords\" Direction=\"Out\" Value=\"0\" DataType=\"Int32\"/>\r\n"
        "\t\t<Parameter Name=\"Channel\" Direction=\"Out\" Value=\"\" DataType=\"String\"/>\r\n"
        "\t\t<Parameter Name=\"Data\" Direction=\"Out\" NumDims=\"0\"/>\r\n"
        "\t\t<Parameter Name=\"TimeSeconds\" Direction=\"Out\" NumDims=\"0\"/>\r\n"
        "\t\t<Parameter Name=\"TimeFraction\" Direction=\"Out\" NumDims=\"0\"/>\r\n"
        "\t\t<Parameter Name=\"AdditionalData\" Direction=\"Out\" Value=\"\" DataType=\"String\"/>\r\n"
        "\t\t<HRESULT Value=\"0x80042002\" Message=\"" + readError.description + "\"/>\r\n" +
        tail + platform::FormatC(head.c_str(), "Close", "IIviDriver", 7000) +
        "\t\t<HRESULT Value=\"0x00000000\"/>\r\n" + tail + "</TraceRecords>\r\n";
    EXPECT_EQ(file, expected);
    // The expected file was built from these same descriptions, so it could not notice a wrong
    // message. Comparing them with literals closes that gap.
    EXPECT_EQ(createError.description, "HalqDsa: Does not support this class-compliant feature: method Create.");
    EXPECT_EQ(readError.description, "HalqDsa: Maximum time exceeded before the operation completed.");
}

// On an initialized session each out-pointer of every row given null in turn (and all of them at
// once) is message 22 naming the member and the first null parameter; each [in] array pointer given
// null is E_POINTER. Either way the caller's other variables keep their values ([in,out] ones
// included) and nothing is traced.
TEST(MeasurementInterfacesE2e, EachNullPointerInTurnIsRefusedBeforeAnythingIsWrittenOrTraced)
{
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("nulls");
    Session session(SimFixture::Layout::OneDigitizer, ", DriverSetup=Trace=true, TraceName=" + trace);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    // Counts the cases actually run, so a row or parameter that drops out of the table makes the
    // final count fail instead of quietly testing less.
    int refusals = 0;
    for (const systemrows::Interface& expected : measurementrows::Interfaces()) {
        for (const systemrows::Member& member : expected.members) {
            // One call to make: which parameters are null, as a bit mask, which parameter the
            // message has to name, and the expected result.
            struct Case {
                unsigned mask;
                const char* parameter;
                HRESULT result;
            };
            std::vector<Case> cases;
            unsigned all = 0;
            // Bit i of the mask stands for parameter i. If Read's eight parameters are listed in
            // call order, its six output pointers are bits 2 to 7: masks 4, 8, 16, 32, 64 and 128,
            // and 252 for all of them at once.
            for (std::size_t i = 0; i < member.parameters.size(); ++i) {
                const systemrows::Parameter& parameter = member.parameters[i];
                if (parameter.checked) {
                    cases.push_back({1U << i, parameter.name, kNullPointer});
                    all |= 1U << i;
                } else if (parameter.kind == ParameterKind::InArray) {
                    cases.push_back({1U << i, parameter.name, E_POINTER});
                }
            }
            // Cases are in parameter order, so this finds the parameter to be named when several
            // are null. With no checked parameter it is the end iterator, and the count test below
            // keeps that from being dereferenced. Adding the case may move the vector's storage,
            // so the iterator is not used after that.
            const auto firstChecked =
                std::find_if(cases.begin(), cases.end(), [](const Case& c) { return c.result == kNullPointer; });
            // With a single checked parameter the all-null mask would equal the case already
            // listed, so the extra case is added from two upwards.
            if (std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.result == kNullPointer; }) > 1)
                cases.push_back({all, firstChecked->parameter, kNullPointer});
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(expected.name) + "::" + member.name + ", null mask " + std::to_string(c.mask));
                const systemrows::Outcome outcome = member.call(session.unknown(), c.mask);
                // Taking the error info after each call also empties it, so a message from one
                // case cannot be mistaken for that of the next, which may expect none.
                const ErrorInfoFields error = TakeErrorInfo();
                EXPECT_EQ(outcome.result, c.result);
                EXPECT_TRUE(outcome.untouched);
                if (c.result == kNullPointer) {
                    EXPECT_EQ(error.description, std::string("HalqDsa: Null pointer passed for method '") +
                                                     member.name + "', parameter '" + c.parameter + "'.");
                    EXPECT_EQ(error.iid, expected.iid);
                } else {
                    // A null array pointer is reported by the result code alone, without error
                    // info.
                    EXPECT_FALSE(error.present) << error.description;
                }
                ++refusals;
            }
        }
    }
    // 63 getters, Read's six and its all-null case, GetFilterCoefficients, GetStatus's two and its
    // all-null case, both Handles, and the four [in] arrays.
    EXPECT_EQ(refusals, 80);
    ASSERT_EQ(session.Close(), S_OK);
    // The 80 refused calls left no record; the session's own Close is the single entry.
    EXPECT_EQ(RecordNames(platform::testing::ReadWholeFile(trace + ".xml")), std::vector<std::string>{"Close"});
}

// The three simulated sampling properties while simulating: the store's default until a put, any
// value kept as given (5 is no filter type), nothing sent, the defaults again once the attributes
// are invalidated; outside Simulate they reach the module.
TEST(MeasurementInterfacesE2e, SimulatedSamplingPropertiesAnswerFromTheDriverObjectsStore)
{
    Session session(SimFixture::Layout::OneDigitizer);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    const ComPtr<IHalqDsaMeasurementSampling> sampling = session.Query<IHalqDsaMeasurementSampling>();
    ASSERT_TRUE(sampling);
    // One table serves an enum, a 32-bit integer and a double. A double holds every 32-bit integer
    // exactly, and 2.75 as well, so the comparisons can be exact. The lambdas capture nothing,
    // which is what lets them become plain function pointers.
    struct Row {
        const char* property;
        double defaultValue;
        double given;
        HRESULT (*get)(IHalqDsaMeasurementSampling*, double*);
        HRESULT (*put)(IHalqDsaMeasurementSampling*, double);
    };
    const Row rows[] = {
        {"FilterType", 1000, 5,
         [](IHalqDsaMeasurementSampling* s, double* v) {
             // The getters start from -1, which is neither a default nor a given value, so a
             // getter that succeeds without writing its output fails the comparison.
             HalqDsaDecimationFilterEnum value = static_cast<HalqDsaDecimationFilterEnum>(-1);
             const HRESULT result = s->get_FilterType(&value);
             *v = value;
             return result;
         },
         [](IHalqDsaMeasurementSampling* s, double v) {
             return s->put_FilterType(static_cast<HalqDsaDecimationFilterEnum>(static_cast<int>(v)));
         }},
        {"DownsamplingFactor", 0, 7,
         [](IHalqDsaMeasurementSampling* s, double* v) {
             LONG value = -1;
             const HRESULT result = s->get_DownsamplingFactor(&value);
             *v = value;
             return result;
         },
         [](IHalqDsaMeasurementSampling* s, double v) { return s->put_DownsamplingFactor(static_cast<LONG>(v)); }},
        {"GroupDelay", 0, 2.75,
         [](IHalqDsaMeasurementSampling* s, double* v) {
             *v = -1;
             return s->get_GroupDelay(v);
         },
         [](IHalqDsaMeasurementSampling* s, double v) { return s->put_GroupDelay(v); }},
    };

    ASSERT_EQ(session.Simulate(true), S_OK) << TakeErrorInfo().description;
    // Cleared after switching to Simulate, so the requests made by Initialize are not counted
    // against the properties.
    session.sim()->clearRequests();
    // For each property: read the default, put a value, read it back. FilterType, for example,
    // goes from 1000 to 5.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property);
        double value = 0;
        ASSERT_EQ(row.get(sampling.get(), &value), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(value, row.defaultValue);
        ASSERT_EQ(row.put(sampling.get(), row.given), S_OK) << TakeErrorInfo().description;
        ASSERT_EQ(row.get(sampling.get(), &value), S_OK);
        EXPECT_EQ(value, row.given);
    }
    // The message part is evaluated only when the check fails, that is when there is at least one
    // request, so front() is not called on an empty list.
    EXPECT_TRUE(session.sim()->requests().empty()) << session.sim()->requests().front().target;

    // The stored 5, 7 and 2.75 have to give way to 1000, 0 and 0 while the session is still
    // simulating.
    ASSERT_EQ(session.InvalidateAll(), S_OK);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.property) + " after InvalidateAllAttributes");
        double value = 0;
        ASSERT_EQ(row.get(sampling.get(), &value), S_OK);
        EXPECT_EQ(value, row.defaultValue);
    }

    ASSERT_EQ(session.Simulate(false), S_OK) << TakeErrorInfo().description;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.property) + " outside Simulate");
        // Cleared for each property, so a request made by one getter cannot pass for that of the
        // next.
        session.sim()->clearRequests();
        double value = 0;
        // The result is ignored on purpose: the check is whether a request went out, not whether
        // the module could answer it. Any error info is discarded afterwards.
        row.get(sampling.get(), &value);
        TakeErrorInfo();
        EXPECT_FALSE(session.sim()->requests().empty()) << "the getter reached no module";
    }
}

std::string Upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The three channel collections, one table: Name counts from 1 and reports an index outside the
// collection as message 8; Item finds a channel by its physical name, by one card's own channel name
// with blanks and in any case, the same object each time, and reports an unknown name with the
// collection's own message; an empty name finds the one member of a one-member collection only.
TEST(MeasurementInterfacesE2e, ChannelCollectionsNameAndFindTheirChannels)
{
    // The three collection interfaces share no base but IUnknown, so each row wraps its calls in
    // functions over IUnknown pointers, and one loop can drive them all.
    struct Collection {
        const char* name;
        HRESULT (*count)(IUnknown*, LONG*);
        HRESULT (*nameAt)(IUnknown*, LONG, BSTR*);
        HRESULT (*item)(IUnknown*, BSTR, IUnknown**);
        HRESULT unknown;
        const char* unknownText;
        const char* className;
        IID itemIid;
    };
    // The casts through void* do not adjust the pointer. The object passed in must therefore be
    // the very pointer QueryInterface returned for that row's interface; another interface pointer
    // of the same object would call through the wrong function table.
    const Collection collections[] = {
        {"IHalqDsaDacChannels",
         [](IUnknown* o, LONG* v) { return static_cast<IHalqDsaDacChannels*>(static_cast<void*>(o))->get_Count(v); },
         [](IUnknown* o, LONG i, BSTR* v) {
             return static_cast<IHalqDsaDacChannels*>(static_cast<void*>(o))->get_Name(i, v);
         },
         [](IUnknown* o, BSTR n, IUnknown** v) {
             return static_cast<IHalqDsaDacChannels*>(static_cast<void*>(o))
                 ->get_Item(n, reinterpret_cast<IHalqDsaDacChannel**>(v));
         },
         kUnknownPhysical, "HalqDsa: Unknown physical repeated capability selector.", "HalqDsaDacChannel",
         IID_IHalqDsaDacChannel},
        {"IHalqDsaTachChannels",
         [](IUnknown* o, LONG* v) { return static_cast<IHalqDsaTachChannels*>(static_cast<void*>(o))->get_Count(v); },
         [](IUnknown* o, LONG i, BSTR* v) {
             return static_cast<IHalqDsaTachChannels*>(static_cast<void*>(o))->get_Name(i, v);
         },
         [](IUnknown* o, BSTR n, IUnknown** v) {
             return static_cast<IHalqDsaTachChannels*>(static_cast<void*>(o))
                 ->get_Item(n, reinterpret_cast<IHalqDsaTachChannel**>(v));
         },
         kUnknownPhysical, "HalqDsa: Unknown physical repeated capability selector.", "HalqDsaTachChannel",
         IID_IHalqDsaTachChannel},
        {"IHalqDsaDioChannels",
         [](IUnknown* o, LONG* v) { return static_cast<IHalqDsaDioChannels*>(static_cast<void*>(o))->get_Count(v); },
         [](IUnknown* o, LONG i, BSTR* v) {
             return static_cast<IHalqDsaDioChannels*>(static_cast<void*>(o))->get_Name(i, v);
         },
         [](IUnknown* o, BSTR n, IUnknown** v) {
             return static_cast<IHalqDsaDioChannels*>(static_cast<void*>(o))
                 ->get_Item(n, reinterpret_cast<IHalqDsaDioChannel**>(v));
         },
         kUnknownName, "HalqDsa: Unknown name in selector.", "HalqDsaDioChannel", IID_IHalqDsaDioChannel},
    };
    // Parallel to the table above: entry c has to belong to row c, since the casts in that row
    // depend on it.
    const IID* iids[] = {&IHalqDsaDacChannels::kIid, &IHalqDsaTachChannels::kIid, &IHalqDsaDioChannels::kIid};

    // One module that fills all three collections, so the loop's requirement of a non-empty
    // collection holds for each of them.
    Session session(halqsim::SimulatorConfig::make(1, {"mfunc"}), "", nullptr);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    for (std::size_t c = 0; c < std::size(collections); ++c) {
        const Collection& collection = collections[c];
        SCOPED_TRACE(collection.name);
        // Holds the collection's own interface pointer under the type IUnknown, as the row's
        // functions need it.
        ComPtr<IUnknown> typed;
        ASSERT_EQ(session.unknown()->QueryInterface(*iids[c], typed.putVoid()), S_OK);
        IUnknown* const object = typed.get();

        LONG count = -1;
        ASSERT_EQ(collection.count(object, &count), S_OK) << TakeErrorInfo().description;
        ASSERT_GT(count, 0);
        // The two values just outside the range 1 to count. A refusal must leave the name null.
        for (const LONG index : {LONG{0}, count + 1}) {
            BSTR name = nullptr;
            EXPECT_EQ(collection.nameAt(object, index, &name), kInvalidValue) << index;
            EXPECT_EQ(name, nullptr);
            EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '" + std::to_string(index) +
                                                       "' for method 'get_Name', parameter 'Index'.");
        }
        BSTR first = nullptr;
        ASSERT_EQ(collection.nameAt(object, 1, &first), S_OK) << TakeErrorInfo().description;
        const std::string physical = TakeText(first);
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix "101!". The next step cuts off those four characters and keeps the card's own
        // channel name.
        ASSERT_EQ(physical.rfind("101!", 0), 0U) << physical;
        const std::string own = physical.substr(4);

        // The first channel's object, under the collection's item interface. While its class does not
        // answer that interface yet, Item finding it shows as that refusal instead.
        ComPtr<IUnknown> expected;
        // Name counts from 1 but the driver's child list from 0, so Name's entry 1 is child 0. The
        // result is kept as the expected result of Item, and the pointer as the object Item has to
        // return.
        const HRESULT answers =
            session.driver().children().at(collection.className).at(0)->QueryInterface(collection.itemIid,
                                                                                       expected.putVoid());
        // The physical name is looked up first and again last, so the test also shows that the
        // lookups in between do not change which object is found.
        const std::string spellings[] = {physical, own, "  " + Upper(own) + "\t", physical};
        IUnknown* found = nullptr;
        for (const std::string& spelling : spellings) {
            SCOPED_TRACE("'" + spelling + "'");
            // Reset on each pass, because the previous pass has already released what this pointer
            // held.
            found = nullptr;
            // The temporary text lives until the end of the whole expression, so its string is
            // valid during the call.
            const HRESULT result = collection.item(object, Text(spelling.c_str()).value, &found);
            // Attach takes over the reference Item handed out without adding another, and releases
            // it at the end of the pass. A refusal leaves a null pointer, which is fine here too.
            const ComPtr<IUnknown> item = ComPtr<IUnknown>::Attach(found);
            TakeErrorInfo();
            EXPECT_EQ(result, answers);
            EXPECT_EQ(item.get(), expected.get());
        }
        // The second name depends on the count: an empty one is refused only where it could mean
        // several channels, so a one-member collection gets a name without the card prefix
        // instead.
        const std::string unknowns[] = {"101!NoSuchChannel", count == 1 ? "NoSuchChannel" : ""};
        for (const std::string& name : unknowns) {
            SCOPED_TRACE("'" + name + "'");
            // A non-null start value that points to no object, so the null check proves Item
            // cleared it. It stays a raw pointer, since releasing this value would crash.
            found = reinterpret_cast<IUnknown*>(std::uintptr_t{0x5A50});
            EXPECT_EQ(collection.item(object, Text(name.c_str()).value, &found), collection.unknown);
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(TakeErrorInfo().description, collection.unknownText);
        }
        if (count == 1) {
            found = nullptr;
            // In COM a null string counts as an empty one, so with one member it has to find the
            // same channel as its name did.
            EXPECT_EQ(collection.item(object, nullptr, &found), answers);
            TakeErrorInfo();
            const ComPtr<IUnknown> only = ComPtr<IUnknown>::Attach(found);
            EXPECT_EQ(only.get(), expected.get());
        }
    }
}

// A model root whose measurement runs out of memory in every Read.
struct ExhaustedMeasurement : ImpDsaMeasurement {
    using ImpDsaMeasurement::ImpDsaMeasurement;
    // Throws what a failed allocation would throw, so the wrapper's handling is tested without
    // using up memory. None of the outputs is touched first; a count of 0 afterwards is therefore
    // the wrapper's doing.
    int32_t Read(int32_t, int32_t, int32_t&, BSTR*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, BSTR*) override
    {
        throw std::bad_alloc();
    }
};
struct ExhaustedRoot : ImpDsa {
    ExhaustedRoot()
    {
        // The base constructor has finished by now, so its measurement is deleted and the throwing
        // one takes over the same pointer, with this root as its parent.
        delete measurement;
        measurement = new ExhaustedMeasurement(this);
    }
};
struct RootFactoryScope {
    // The factory is shared by all driver objects in the process. The scope has to be declared
    // before the Session, whose constructor makes and initializes the driver object; it then also
    // outlives the Session. The destructor clears the factory instead of putting an earlier one
    // back, so only one scope can be live at a time.
    explicit RootFactoryScope(std::function<std::unique_ptr<ImpDsa>()> factory)
    {
        HalqDsa::RootFactory() = std::move(factory);
    }
    ~RootFactoryScope() { HalqDsa::RootFactory() = nullptr; }
};

// A Read that runs out of memory fails through the interface with message 20 (and leaves it queued
// for ErrorQuery), and no stale record count is left in the caller's variable.
TEST(MeasurementInterfacesE2e, AReadThatRunsOutOfMemoryFailsThroughItsInterface)
{
    RootFactoryScope scope([] { return std::make_unique<ExhaustedRoot>(); });
    Session session(SimFixture::Layout::OneDigitizer);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    const ComPtr<IHalqDsaMeasurement> measurement = session.Query<IHalqDsaMeasurement>();
    ASSERT_TRUE(measurement);
    LONG actual = 9;
    BSTR channel = nullptr, additional = nullptr;
    SAFEARRAY *data = nullptr, *seconds = nullptr, *fractions = nullptr;
    // The constant does not fit a signed 32-bit integer, so it is written unsigned and cast to
    // HRESULT.
    EXPECT_EQ(measurement->Read(0, 1, &actual, &channel, &data, &seconds, &fractions, &additional),
              static_cast<HRESULT>(0x80047056U));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Could not allocate necessary memory.");
    EXPECT_EQ(actual, 0);
    int32_t code = 0;
    std::string text;
    // The error queue is separate from COM's error info: taking the error info above did not
    // remove the entry here. The code comes back signed and is cast to compare with the unsigned
    // constant.
    session.driver().root()->GetErrorStore().popError(code, text);
    EXPECT_EQ(static_cast<uint32_t>(code), 0x80047056U);
}

// Before Initialize every navigation getter of these interfaces hands out the driver object itself,
// reached by walking from the root as a client does; the collection so reached still refuses.
TEST(MeasurementInterfacesE2e, NavigationGettersWalkTheDriverObjectBeforeInitialize)
{
    halqdsatest::ScopedComInit com;
    const halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    ASSERT_TRUE(d);
    // Two interface pointers of one COM object may differ, but asking for IID_IUnknown gives the
    // same pointer each time. Identity is therefore compared through that interface and not
    // through the pointers the getters return.
    ComPtr<IUnknown> identity;
    ASSERT_EQ(d.reference->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    ComPtr<IHalqDsa> root;
    ASSERT_EQ(d.reference->QueryInterface(IHalqDsa::kIid, root.putVoid()), S_OK);
    // The interface a getter answered, as the object's identity.
    auto same = [&](auto* answered) {
        ComPtr<IUnknown> unknown;
        if (answered == nullptr || FAILED(answered->QueryInterface(IID_IUnknown, unknown.putVoid())))
            return false;
        const bool result = unknown.get() == identity.get();
        answered->Release();
        return result;
    };
    IHalqDsaMeasurement* measurement = nullptr;
    // Getters whose result is dereferenced later are asserted; those whose result only goes to the
    // identity check are merely expected, since that check copes with null.
    ASSERT_EQ(root->get_Measurement(&measurement), S_OK);
    IHalqDsaMeasurementSampling* sampling = nullptr;
    EXPECT_EQ(measurement->get_Sampling(&sampling), S_OK);
    EXPECT_TRUE(same(sampling));
    EXPECT_TRUE(same(measurement));

    IHalqDsaCalibration* calibration = nullptr;
    ASSERT_EQ(root->get_Calibration(&calibration), S_OK);
    IHalqDsaCalibrationFactory* factory = nullptr;
    IHalqDsaCalibrationFull* full = nullptr;
    IHalqDsaCalibrationSelf* self = nullptr;
    IHalqDsaInternalReferences* references = nullptr;
    EXPECT_EQ(calibration->get_Factory(&factory), S_OK);
    EXPECT_EQ(calibration->get_Full(&full), S_OK);
    EXPECT_EQ(calibration->get_Self(&self), S_OK);
    EXPECT_EQ(calibration->get_InternalReferences(&references), S_OK);
    EXPECT_TRUE(same(factory));
    EXPECT_TRUE(same(full));
    EXPECT_TRUE(same(self));
    EXPECT_TRUE(same(references));
    EXPECT_TRUE(same(calibration));

    IHalqDsaDac* dac = nullptr;
    ASSERT_EQ(root->get_Dac(&dac), S_OK);
    IHalqDsaDacChannels* dacChannels = nullptr;
    IHalqDsaDacArbitrary* arbitrary = nullptr;
    EXPECT_EQ(dac->get_Channels(&dacChannels), S_OK);
    ASSERT_EQ(dac->get_Arbitrary(&arbitrary), S_OK);
    IHalqDsaDacArbitraryWaveform* waveform = nullptr;
    IHalqDsaDacArbitrarySequence* sequence = nullptr;
    EXPECT_EQ(arbitrary->get_Waveform(&waveform), S_OK);
    EXPECT_EQ(arbitrary->get_Sequence(&sequence), S_OK);
    // Reaching the collection works without a connection, but using it does not. The refusal has
    // to leave this 9 in place, and its error info has to name the channel collection's interface.
    LONG count = 9;
    ASSERT_NE(dacChannels, nullptr);
    EXPECT_EQ(dacChannels->get_Count(&count), kNotConnected);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(TakeErrorInfo().iid, IHalqDsaDacChannels::kIid);
    EXPECT_TRUE(same(dacChannels));
    EXPECT_TRUE(same(waveform));
    EXPECT_TRUE(same(sequence));
    EXPECT_TRUE(same(arbitrary));
    EXPECT_TRUE(same(dac));

    IHalqDsaTach* tach = nullptr;
    IHalqDsaDio* dio = nullptr;
    ASSERT_EQ(root->get_Tach(&tach), S_OK);
    ASSERT_EQ(root->get_Dio(&dio), S_OK);
    IHalqDsaTachChannels* tachChannels = nullptr;
    IHalqDsaDioChannels* dioChannels = nullptr;
    EXPECT_EQ(tach->get_Channels(&tachChannels), S_OK);
    EXPECT_EQ(dio->get_Channels(&dioChannels), S_OK);
    EXPECT_TRUE(same(tachChannels));
    EXPECT_TRUE(same(dioChannels));
    EXPECT_TRUE(same(tach));
    EXPECT_TRUE(same(dio));
    // The one refusal's error info was taken above, so anything still present would come from a
    // getter that reported success.
    EXPECT_FALSE(TakeErrorInfo().present);
}

// GetStatus's two [in,out] values change together, and only once the modules answered: a failing
// module leaves the caller's status and text as they were; an answer replaces both.
TEST(MeasurementInterfacesE2e, SelfCalibrationStatusChangesTheCallersValuesOnlyWhenTheModulesAnswer)
{
    Session session(SimFixture::Layout::OneDigitizer);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    const ComPtr<IHalqDsaCalibrationSelf> self = session.Query<IHalqDsaCalibrationSelf>();
    ASSERT_TRUE(self);
    // Not a value a status answer would contain, so an overwrite by the failing call would show.
    const auto junk = static_cast<HalqDsaCalibrationStatusEnum>(0x5A5A);
    HalqDsaCalibrationStatusEnum status = junk;
    BSTR message = platform::BstrFromUtf8("the caller's text");
    // Keeps the address as well as the text. The same address and the same content together show
    // that the failed call neither replaced nor freed the caller's string.
    BSTR const given = message;

    halqsim::Fault fault;
    fault.method = "GET";
    fault.status = 500;
    // Makes GET requests to module 0 answer 500. It has to be cleared before the second call,
    // which expects a real answer.
    session.sim()->addFault(0, fault);
    EXPECT_TRUE(FAILED(self->GetStatus(&status, &message)));
    EXPECT_TRUE(TakeErrorInfo().present);
    session.sim()->clearFaults();
    EXPECT_EQ(status, junk);
    EXPECT_EQ(message, given);
    EXPECT_EQ(platform::Utf8FromBstr(message), "the caller's text");

    // The same variables go in again. By COM's rules for an [in,out] string the callee frees the
    // old one when it puts in a new one, so the saved address is not used from here on.
    ASSERT_EQ(self->GetStatus(&status, &message), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(status, HalqDsaCalibrationStatusNotStarted);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(TakeText(message).front(), '{') << "one member per module";
}

// Same-named members of one object stay separate wrappers: each call is recorded under its own
// interface, and a message the call reports names that interface.
TEST(MeasurementInterfacesE2e, SameNamedMembersKeepTheirOwnRecordsAndErrorInterfaces)
{
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("same");
    Session session(SimFixture::Layout::OneDigitizer, ", DriverSetup=Trace=true, TraceName=" + trace);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    const ComPtr<IHalqDsaDacArbitraryWaveform> waveform = session.Query<IHalqDsaDacArbitraryWaveform>();
    const ComPtr<IHalqDsaDacArbitrarySequence> sequence = session.Query<IHalqDsaDacArbitrarySequence>();
    const ComPtr<IHalqDsaDacChannels> dac = session.Query<IHalqDsaDacChannels>();
    const ComPtr<IHalqDsaTachChannels> tach = session.Query<IHalqDsaTachChannels>();
    const ComPtr<IHalqDsaDioChannels> dio = session.Query<IHalqDsaDioChannels>();
    ASSERT_TRUE(waveform && sequence && dac && tach && dio);

    // A digitizer alone has no waveform memory: both Clears fail in the model.
    EXPECT_TRUE(FAILED(waveform->Clear(1)));
    TakeErrorInfo();
    EXPECT_TRUE(FAILED(sequence->Clear(1)));
    TakeErrorInfo();
    // Name's index check reports under the interface of the call.
    BSTR name = nullptr;
    // Unlike a null pointer, an index out of range is refused after the record was begun, so these
    // three calls do appear in the trace.
    EXPECT_EQ(dac->get_Name(0, &name), kInvalidValue);
    EXPECT_EQ(TakeErrorInfo().iid, IHalqDsaDacChannels::kIid);
    EXPECT_EQ(tach->get_Name(0, &name), kInvalidValue);
    EXPECT_EQ(TakeErrorInfo().iid, IHalqDsaTachChannels::kIid);
    EXPECT_EQ(dio->get_Name(0, &name), kInvalidValue);
    EXPECT_EQ(TakeErrorInfo().iid, IHalqDsaDioChannels::kIid);
    ASSERT_EQ(session.Close(), S_OK);

    const std::string file = platform::testing::ReadWholeFile(trace + ".xml");
    std::vector<std::string> records;
    const std::string open = "<Method Name=\"";
    // Searching on from one past the last match moves to the next record; the loop ends when no
    // further opening tag is found.
    for (std::size_t at = file.find(open); at != std::string::npos; at = file.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        // 11 is the length of the text searched for, so this is the first character of the
        // interface name. The name runs to the next quote, which turns the first record into
        // "Clear IHalqDsaDacArbitraryWaveform".
        const std::size_t interfaceAt = file.find("Interface=\"", start) + 11;
        records.push_back(file.substr(start, file.find('"', start) - start) + " " +
                          file.substr(interfaceAt, file.find('"', interfaceAt) - interfaceAt));
    }
    // The order is part of the check: records stand in the order of the calls, with the session's
    // Close last.
    EXPECT_EQ(records, (std::vector<std::string>{"Clear IHalqDsaDacArbitraryWaveform",
                                                 "Clear IHalqDsaDacArbitrarySequence",
                                                 "get_Name IHalqDsaDacChannels", "get_Name IHalqDsaTachChannels",
                                                 "get_Name IHalqDsaDioChannels", "Close IIviDriver"}));
}

} // namespace
