// The storage-device and internal-reference objects against the simulator: each property row
// typed here with its instrument path and a sample value, the custom-attribute methods, the
// simulated answers of each object's own store, the lookup refusals, the refusals of objects kept
// after Close, and the devices' Update racing calls on device objects.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "COM/repcap/tests/PropertySweep.h"
#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "dsa/calibration/ImpDsaCalibration.h"

namespace {

using platform::com::ComPtr;
using propertysweep::Getter;
using propertysweep::On;
using propertysweep::PropertyRow;
using propertysweep::Putter;
using repcaptest::Session;
using repcaptest::Text;

// The code each member of a kept object must return once the session is closed.
constexpr HRESULT kNotInitialized = halqdsatest::kNotConnected;
using halqdsatest::kUnknownPhysical;
using halqdsatest::kUnknownName;

// These class names select the objects in the session's and driver's lists, and a DefaultRow also
// uses them to say which object it reads.
constexpr const char* kDevice = "HalqDsaDevice";
constexpr const char* kReference = "HalqDsaInternalReference";

HRESULT DriverCall(HalqDsa* driver, REFIID iid, const char* interfaceName, const char* member,
                   const std::function<HRESULT()>& call)
{
    // The callable runs a body on the driver directly, and the interface id and names describe
    // that body to RunBody, so the three must match the function called.
    return halqdsatest::RunBody(driver, iid, interfaceName, member, call);
}

HRESULT Update(HalqDsa* driver)
{
    // The tests expect S_OK from this even when the listing of the devices fails; the failure
    // shows only later, in calls on the device objects.
    return DriverCall(driver, IID_IHalqDsaStorageDevices, "IHalqDsaStorageDevices", "Update",
                      [&] { return driver->IHalqDsaStorageDevices_Update(); });
}

HRESULT Simulate(HalqDsa* driver, VARIANT_BOOL on)
{
    // Tests switch simulation on after the session is open, so one session can be observed in both
    // modes.
    return DriverCall(driver, IID_IIviDriverOperation, "IIviDriverOperation", "put_Simulate",
                      [&] { return driver->IIviDriverOperation_put_Simulate(on); });
}

// Gives each test an open session without the cache, so property calls can be followed to the
// simulator's request log.
class DeviceAndReference : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description; }

    std::vector<halqsim::LoggedRequest> Requests(const std::string& method)
    {
        return propertysweep::Requests(session.sim(), method);
    }

    // The card and path prefix of an object, from the one write its put_Enabled makes there.
    bool Locate(IUnknown* object, REFIID iid, std::string* card, std::string* prefix)
    {
        // Finding the path has side effects: the object is left disabled, and the request log
        // holds only what this call produced. Tests that count requests clear the log again
        // afterwards.
        session.sim()->clearRequests();
        HRESULT put = E_FAIL;
        // An id other than that of IHalqDsaDevice is treated as the internal reference, so object
        // and id must belong together.
        if (iid == IID_IHalqDsaDevice)
            put = On<IHalqDsaDevice>([](IHalqDsaDevice* d) { return d->put_Enabled(VARIANT_FALSE); })(object);
        else
            put = On<IHalqDsaInternalReference>([](IHalqDsaInternalReference* r) {
                return r->put_Enabled(VARIANT_FALSE);
            })(object);
        // A refused put returns false just as a put without a matching write does; in both cases
        // the caller's strings stay as they were.
        if (put != S_OK)
            return false;
        // The write is picked by its suffix, so other PUT requests in the log do no harm. Cutting
        // 7 characters removes "enabled" and keeps the slash, so property names can be appended
        // directly.
        for (const halqsim::LoggedRequest& request : Requests("PUT"))
            if (request.path.ends_with("/enabled")) {
                *card = request.card;
                *prefix = request.path.substr(0, request.path.size() - 7);
                return true;
            }
        return false;
    }

    Session session{halqtest::SimFixture::Layout::OneDigitizer, "Cache=false"};
};

TEST_F(DeviceAndReference, EachPropertyWritesItsPathAndReadsTheSimulatorsValue)
{
    using D = IHalqDsaDevice;
    using R = IHalqDsaInternalReference;
    // After the name and path a row gives the put, the value the module must receive, the value
    // the simulator then holds, the get, and that value as text. FileCount puts -5, expects -5 to
    // arrive, and reads back the simulator's 9. A put of 1 to a boolean arrives as true, and true
    // reads as -1, the value of VARIANT_TRUE. NumSavedRecords has no put, and its 5000000000 would
    // not fit a 32-bit LONG.
    const PropertyRow<std::string> deviceRows[] = {
        {"Device Enabled 1", "enabled", Putter(&D::put_Enabled, 1), true, true, Getter(&D::get_Enabled), "-1"},
        {"Device Filename", "filename", Putter(&D::put_Filename, "run_%N"), "run_%N", "rec", Getter(&D::get_Filename),
         "rec"},
        {"Device Filename null", "filename", Putter(&D::put_Filename, nullptr), "", "", Getter(&D::get_Filename), ""},
        {"Device FileCount", "file_count", Putter(&D::put_FileCount, -5), -5, 9, Getter(&D::get_FileCount), "9"},
        {"Device FileMaxRecords", "file_max_records", Putter(&D::put_FileMaxRecords, 1000), 1000, 250,
         Getter(&D::get_FileMaxRecords), "250"},
        {"Device FileRotate", "file_rotate", Putter(&D::put_FileRotate, VARIANT_TRUE), true, false,
         Getter(&D::get_FileRotate), "0"},
        {"Device FileFormat H5 unchanged", "format", Putter(&D::put_FileFormat, "H5"), "H5", "H5",
         Getter(&D::get_FileFormat), "H5"},
        {"Device NumSavedRecords above 2^31", "num_saved_records", {}, {}, 5000000000LL,
         Getter(&D::get_NumSavedRecords), "5000000000"},
    };
    // The negative amplitude and the zero frequency show that the values are passed on without a
    // range check.
    const PropertyRow<std::string> referenceRows[] = {
        {"Reference Enabled 1", "enabled", Putter(&R::put_Enabled, 1), true, true, Getter(&R::get_Enabled), "-1"},
        {"Reference OutputEnabled 1", "output_enabled", Putter(&R::put_OutputEnabled, 1), true, false,
         Getter(&R::get_OutputEnabled), "0"},
        {"Reference Amplitude negative", "amplitude", Putter(&R::put_Amplitude, -2.5), -2.5, 0.75,
         Getter(&R::get_Amplitude), "0.75"},
        {"Reference Frequency", "frequency", Putter(&R::put_Frequency, 0.0), 0.0, 2000.0, Getter(&R::get_Frequency),
         "2000"},
    };
    ComPtr<IUnknown> device = session.Get<IUnknown>(kDevice);
    ComPtr<IUnknown> reference = session.Get<IUnknown>(kReference);
    ASSERT_TRUE(device && reference);
    // Paths are taken from the objects' own writes instead of being spelled out, so the rows need
    // only the last part of each path.
    std::string deviceCard, devicePrefix, referenceCard, referencePrefix;
    ASSERT_TRUE(Locate(device.get(), IID_IHalqDsaDevice, &deviceCard, &devicePrefix));
    ASSERT_TRUE(Locate(reference.get(), IID_IHalqDsaInternalReference, &referenceCard, &referencePrefix));
    EXPECT_NE(devicePrefix.find("storage/devices/"), std::string::npos) << devicePrefix;
    EXPECT_NE(referencePrefix.find("calibration/internal_references/"), std::string::npos) << referencePrefix;

    using propertysweep::OtherWrites;
    // A fatal failure inside Sweep returns only from Sweep; the macro makes it end this test as
    // well.
    ASSERT_NO_FATAL_FAILURE(propertysweep::Sweep(session.sim(), {device.get(), deviceCard, devicePrefix}, deviceRows,
                                                 OtherWrites::Allowed));
    ASSERT_NO_FATAL_FAILURE(propertysweep::Sweep(session.sim(), {reference.get(), referenceCard, referencePrefix},
                                                 referenceRows, OtherWrites::Allowed));

    // Info is the modules' report as one JSON object text.
    zure::Object info;
    info["model"] = zure::Object("SD9");
    session.sim()->setValue(0, deviceCard, devicePrefix + "info", info);
    std::string text;
    ASSERT_EQ(Getter(&D::get_Info)(device.get(), &text), S_OK) << TakeErrorInfo().description;
    // Only fragments are compared, so the spacing of the JSON text does not matter.
    EXPECT_NE(text.find("\"model\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"SD9\""), std::string::npos) << text;
    EXPECT_EQ(text.front(), '{');
}

// The custom-attribute methods reach the modules whether the driver simulates or not.
TEST_F(DeviceAndReference, CustomAttributesReachTheModulesAndGetReplacesTheCallersTextOnSuccessOnly)
{
    ComPtr<IHalqDsaDevice> device = session.Get<IHalqDsaDevice>(kDevice);
    ASSERT_TRUE(device);
    std::string card, prefix;
    ASSERT_TRUE(Locate(device.get(), IID_IHalqDsaDevice, &card, &prefix));

    // The same writes are expected in both passes, unlike ordinary properties, which are answered
    // from the object's store while simulating.
    for (const VARIANT_BOOL simulating : {VARIANT_FALSE, VARIANT_TRUE}) {
        SCOPED_TRACE(simulating ? "simulating" : "not simulating");
        ASSERT_EQ(Simulate(session.driver(), simulating), S_OK) << TakeErrorInfo().description;
        session.sim()->clearRequests();
        Text name("Operator");
        Text value("Ann");
        ASSERT_EQ(device->SetCustomAttribute(name.value, value.value), S_OK) << TakeErrorInfo().description;
        // Null texts count as empty ones: this call writes an object with an empty key and an
        // empty value, and the null removal after it writes an empty string.
        ASSERT_EQ(device->SetCustomAttribute(nullptr, nullptr), S_OK) << TakeErrorInfo().description;
        ASSERT_EQ(device->RemoveCustomAttribute(nullptr), S_OK) << TakeErrorInfo().description;
        std::vector<halqsim::LoggedRequest> puts = Requests("PUT");
        // One PUT for each of the three calls, in call order, which is what the indexes below rely
        // on.
        ASSERT_EQ(puts.size(), 3u);
        zure::Object named;
        named["Operator"] = zure::Object("Ann");
        zure::Object empty;
        empty[""] = zure::Object("");
        EXPECT_EQ(puts[0].path, prefix + "set_custom_attribute");
        EXPECT_TRUE(puts[0].value == named);
        EXPECT_TRUE(puts[1].value == empty);
        EXPECT_EQ(puts[2].path, prefix + "remove_custom_attribute");
        EXPECT_TRUE(puts[2].value == zure::Object(""));

        // The caller's text is not read; on success it is replaced by the attributes' text.
        BSTR attributes = platform::BstrFromUtf8("caller's text");
        // The earlier null removal named only the empty key, so the attribute set first must still
        // be in the text returned.
        ASSERT_EQ(device->GetCustomAttributes(&attributes), S_OK) << TakeErrorInfo().description;
        const std::string text = halqdsatest::TakeText(attributes);
        EXPECT_NE(text.find("\"Operator\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"Ann\""), std::string::npos) << text;

        // Also clears the attribute before the second pass, which then has to set it again itself.
        ASSERT_EQ(device->RemoveAllCustomAttributes(), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(Requests("PUT").back().path, prefix + "remove_all_custom_attributes");
    }

    // A failing read leaves the caller's text where it was.
    halqsim::Fault refuse;
    // The loop has left the driver simulating, so this fault also shows that the read goes to the
    // module in that mode: an answer from the store would not fail.
    refuse.card = card;
    refuse.path = prefix + "custom_attributes";
    refuse.method = "GET";
    refuse.status = 500;
    session.sim()->addFault(0, refuse);
    BSTR kept = platform::BstrFromUtf8("kept");
    BSTR before = kept;
    EXPECT_NE(device->GetCustomAttributes(&kept), S_OK);
    // Equal pointers show that the string was not reallocated, and the text compared next shows
    // that its content was not changed either.
    EXPECT_EQ(kept, before);
    EXPECT_EQ(halqdsatest::TakeText(kept), "kept");
}

// A getter's text, its result and whether it reached the simulator.
struct DefaultRow {
    // The expected text is what a getter gives before anything was put while simulating.
    const char* name;
    const char* className;
    std::function<HRESULT(IUnknown*, std::string*)> get;
    std::string read;
};

TEST_F(DeviceAndReference, WhileSimulatingEachObjectAnswersFromItsOwnStoreUntilTheCachesAreInvalidated)
{
    using D = IHalqDsaDevice;
    using R = IHalqDsaInternalReference;
    ASSERT_EQ(Simulate(session.driver(), VARIANT_TRUE), S_OK) << TakeErrorInfo().description;
    ComPtr<IUnknown> device = session.Get<IUnknown>(kDevice);
    ComPtr<IUnknown> reference = session.Get<IUnknown>(kReference);
    // The second object of each class is the control: values put on the first one must not appear
    // here.
    ComPtr<IHalqDsaDevice> otherDevice = session.Get<IHalqDsaDevice>(kDevice, 1);
    ComPtr<IHalqDsaInternalReference> otherReference = session.Get<IHalqDsaInternalReference>(kReference, 1);
    ASSERT_TRUE(device && reference && otherDevice && otherReference);

    // The defaults follow the type: booleans read true (-1), numbers 0 and texts empty.
    const DefaultRow defaults[] = {
        {"Device Enabled", kDevice, Getter(&D::get_Enabled), "-1"},
        {"Device Info", kDevice, Getter(&D::get_Info), ""},
        {"Device NumSavedRecords", kDevice, Getter(&D::get_NumSavedRecords), "0"},
        {"Device Filename", kDevice, Getter(&D::get_Filename), ""},
        {"Device FileCount", kDevice, Getter(&D::get_FileCount), "0"},
        {"Device FileMaxRecords", kDevice, Getter(&D::get_FileMaxRecords), "0"},
        {"Device FileRotate", kDevice, Getter(&D::get_FileRotate), "-1"},
        {"Device FileFormat", kDevice, Getter(&D::get_FileFormat), ""},
        {"Reference Enabled", kReference, Getter(&R::get_Enabled), "-1"},
        {"Reference OutputEnabled", kReference, Getter(&R::get_OutputEnabled), "-1"},
        {"Reference Amplitude", kReference, Getter(&R::get_Amplitude), "0"},
        {"Reference Frequency", kReference, Getter(&R::get_Frequency), "0"},
    };
    // From here until the check that the log is empty, no getter or putter may send a request.
    // Clearing the log later would hide one.
    session.sim()->clearRequests();
    for (std::size_t i = 0; i < std::size(defaults); ++i) {
        const DefaultRow& row = defaults[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
        // A getter that returned S_OK without delivering a value would leave this marker in place
        // and fail the comparison.
        std::string read = "untouched";
        ASSERT_EQ(row.get(std::string(row.className) == kDevice ? device.get() : reference.get(), &read), S_OK)
            << TakeErrorInfo().description;
        EXPECT_EQ(read, row.read); // texts: allocated, not null
    }

    // A value put is kept by that object alone, unchecked and unchanged.
    Text h5("H5");
    // Index 0 is asked for explicitly, so these objects are certainly different from the ones at
    // index 1 used for comparison.
    ComPtr<IHalqDsaDevice> first = repcaptest::InterfaceOf<IHalqDsaDevice>(repcaptest::ObjectsOf(session.driver(), kDevice)[0]);
    ComPtr<IHalqDsaInternalReference> firstReference =
        repcaptest::InterfaceOf<IHalqDsaInternalReference>(repcaptest::ObjectsOf(session.driver(), kReference)[0]);
    ASSERT_EQ(first->put_FileCount(7), S_OK);
    ASSERT_EQ(first->put_FileFormat(h5.value), S_OK);
    ASSERT_EQ(firstReference->put_Amplitude(2.5), S_OK);
    LONG count = 0;
    ASSERT_EQ(first->get_FileCount(&count), S_OK);
    EXPECT_EQ(count, 7);
    ASSERT_EQ(otherDevice->get_FileCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    // A negative count is stored as it is, since the object's store applies no range check.
    ASSERT_EQ(first->put_FileCount(-5), S_OK);
    ASSERT_EQ(first->get_FileCount(&count), S_OK);
    EXPECT_EQ(count, -5);
    BSTR format = nullptr;
    ASSERT_EQ(first->get_FileFormat(&format), S_OK);
    EXPECT_EQ(halqdsatest::TakeText(format), "H5");
    double amplitude = 0;
    ASSERT_EQ(firstReference->get_Amplitude(&amplitude), S_OK);
    EXPECT_EQ(amplitude, 2.5);
    ASSERT_EQ(otherReference->get_Amplitude(&amplitude), S_OK);
    EXPECT_EQ(amplitude, 0.0);
    // The message is evaluated only when the check fails, that is when the log has an entry, so
    // front() is never called on an empty log.
    EXPECT_TRUE(session.sim()->requests().empty()) << session.sim()->requests().front().path;

    // Invalidating discards the values put above, so the same objects go back to their defaults:
    // the count from -5 to 0 and the amplitude from 2.5 to 0.
    ASSERT_EQ(DriverCall(session.driver(), IID_IIviDriverOperation, "IIviDriverOperation", "InvalidateAllAttributes",
                         [&] { return session.driver()->IIviDriverOperation_InvalidateAllAttributes(); }),
              S_OK);
    ASSERT_EQ(first->get_FileCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(firstReference->get_Amplitude(&amplitude), S_OK);
    EXPECT_EQ(amplitude, 0.0);
}

TEST_F(DeviceAndReference, ANameTheModelNoLongerKnowsIsRefusedWithItsCollectionsCode)
{
    ComPtr<IHalqDsaDevice> device = session.Get<IHalqDsaDevice>(kDevice);
    ComPtr<IHalqDsaInternalReference> reference = session.Get<IHalqDsaInternalReference>(kReference);
    ASSERT_TRUE(device && reference);
    LONG count = 0;
    // Shows that the object works while its device is listed, so the later refusal must come from
    // the changed list.
    ASSERT_EQ(device->get_FileCount(&count), S_OK);

    // The devices listed again while the listing fails: the model has none left.
    session.sim()->clearRequests();
    // A first Update without a fault serves to learn which card and path the listing is read from;
    // the fault is then aimed at exactly that request.
    ASSERT_EQ(Update(session.driver()), S_OK) << TakeErrorInfo().description;
    std::string card, listing;
    for (const halqsim::LoggedRequest& request : Requests("GET"))
        if (request.path.ends_with("storage/devices/")) {
            card = request.card;
            listing = request.path;
        }
    ASSERT_FALSE(listing.empty());
    halqsim::Fault fail;
    fail.card = card;
    fail.path = listing;
    fail.method = "GET";
    fail.status = 500;
    session.sim()->addFault(0, fail);
    ASSERT_EQ(Update(session.driver()), S_OK) << TakeErrorInfo().description;
    // Discards whatever Update left on the thread, so the description read next can only come from
    // the device's getter.
    TakeErrorInfo();
    // Devices are refused with the physical-selector code, while the references further down get
    // the unknown-name code; each collection has its own.
    EXPECT_EQ(device->get_FileCount(&count), kUnknownPhysical);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unknown physical repeated capability selector.");
    BSTR kept = platform::BstrFromUtf8("kept");
    BSTR before = kept;
    EXPECT_EQ(device->GetCustomAttributes(&kept), kUnknownPhysical);
    // The refusal comes before the caller's string is touched: same pointer, same text.
    EXPECT_EQ(kept, before);
    EXPECT_EQ(halqdsatest::TakeText(kept), "kept");

    // Listed again: the same object reaches its device.
    session.sim()->clearFaults();
    // The client's object was not fetched again. It works because its device is looked up anew,
    // not held from before the list was emptied.
    ASSERT_EQ(Update(session.driver()), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(device->get_FileCount(&count), S_OK);

    // The references removed from the model behind the objects' back.
    session.driver()->root()->calibration->InternalReferences->Clear();
    double amplitude = 4.0;
    EXPECT_EQ(reference->get_Amplitude(&amplitude), kUnknownName);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unknown name in selector.");
    EXPECT_EQ(reference->put_Enabled(VARIANT_TRUE), kUnknownName);
}

// Every member of a kept object, those the store answers while simulating included.
TEST(DeviceAndReferenceLifecycle, ObjectsKeptAfterCloseRefuseEveryMember)
{
    // Declared before the session so that they are destroyed after it, which makes their last
    // Release happen once the session is gone.
    ComPtr<IHalqDsaDevice> device;
    ComPtr<IHalqDsaInternalReference> reference;
    Session session;
    ASSERT_EQ(session.initialized(), S_OK);
    device = session.Get<IHalqDsaDevice>(kDevice);
    reference = session.Get<IHalqDsaInternalReference>(kReference);
    ASSERT_TRUE(device && reference);
    // Simulation is switched on because the store could then answer properties without the
    // instrument; even so the closed session must refuse them.
    ASSERT_EQ(Simulate(session.driver(), VARIANT_TRUE), S_OK);
    ASSERT_EQ(session.Close(), S_OK);

    using D = IHalqDsaDevice;
    using R = IHalqDsaInternalReference;
    // The calls share these variables. None may be filled in, and out is checked after each call.
    Text text("x");
    BSTR out = nullptr;
    VARIANT_BOOL flag = 0;
    LONG number = 0;
    LONGLONG wide = 0;
    double real = 0;
    // The callables capture by reference and use plain pointers to the kept objects, so they must
    // not outlive this test's locals.
    struct Call {
        const char* name;
        std::function<HRESULT()> run;
    };
    D* d = device.get();
    R* r = reference.get();
    const Call calls[] = {
        {"SetCustomAttribute", [&] { return d->SetCustomAttribute(text.value, text.value); }},
        {"RemoveCustomAttribute", [&] { return d->RemoveCustomAttribute(text.value); }},
        {"RemoveAllCustomAttributes", [&] { return d->RemoveAllCustomAttributes(); }},
        {"GetCustomAttributes", [&] { return d->GetCustomAttributes(&out); }},
        {"get_Enabled", [&] { return d->get_Enabled(&flag); }},
        {"put_Enabled", [&] { return d->put_Enabled(VARIANT_TRUE); }},
        {"get_Info", [&] { return d->get_Info(&out); }},
        {"get_NumSavedRecords", [&] { return d->get_NumSavedRecords(&wide); }},
        {"get_Filename", [&] { return d->get_Filename(&out); }},
        {"put_Filename", [&] { return d->put_Filename(text.value); }},
        {"get_FileCount", [&] { return d->get_FileCount(&number); }},
        {"put_FileCount", [&] { return d->put_FileCount(1); }},
        {"get_FileMaxRecords", [&] { return d->get_FileMaxRecords(&number); }},
        {"put_FileMaxRecords", [&] { return d->put_FileMaxRecords(1); }},
        {"get_FileRotate", [&] { return d->get_FileRotate(&flag); }},
        {"put_FileRotate", [&] { return d->put_FileRotate(VARIANT_TRUE); }},
        {"get_FileFormat", [&] { return d->get_FileFormat(&out); }},
        {"put_FileFormat", [&] { return d->put_FileFormat(text.value); }},
        {"reference get_Enabled", [&] { return r->get_Enabled(&flag); }},
        {"reference put_Enabled", [&] { return r->put_Enabled(VARIANT_TRUE); }},
        {"reference get_OutputEnabled", [&] { return r->get_OutputEnabled(&flag); }},
        {"reference put_OutputEnabled", [&] { return r->put_OutputEnabled(VARIANT_TRUE); }},
        {"reference get_Amplitude", [&] { return r->get_Amplitude(&real); }},
        {"reference put_Amplitude", [&] { return r->put_Amplitude(1.0); }},
        {"reference get_Frequency", [&] { return r->get_Frequency(&real); }},
        {"reference put_Frequency", [&] { return r->put_Frequency(1.0); }},
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + calls[i].name);
        // Clears the thread's error information first, so that a call which set none cannot pass
        // with the message of the row before.
        TakeErrorInfo();
        EXPECT_EQ(calls[i].run(), kNotInitialized);
        EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: A connection to the instrument has not been established.");
        // A refused text getter must not hand out a string, as the caller would not know to free
        // it.
        EXPECT_EQ(out, nullptr);
    }
}

// Update deletes the model's devices and lists them again while other threads are inside calls on
// device objects: each call ends with its own result or the unknown-name refusal of a device that
// is not listed at that moment, never with a use of a deleted device.
TEST(DeviceRaces, UpdateRacingDeviceCallsEndsEachCallWithItsResultOrAnUnknownName)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false");
    ASSERT_EQ(session.initialized(), S_OK);
    HalqDsa* driver = session.driver();
    // The objects are collected once, before the threads start, and then kept through all the
    // updates, so it is always the same objects whose devices come and go.
    std::vector<ComPtr<IHalqDsaDevice>> devices;
    for (CNode* object : repcaptest::ObjectsOf(driver, kDevice))
        devices.push_back(repcaptest::InterfaceOf<IHalqDsaDevice>(object));
    ASSERT_GE(devices.size(), 2u);

    session.sim()->clearRequests();
    // One undisturbed Update reveals the listing request, which the rounds below make fail and
    // succeed in turn.
    ASSERT_EQ(Update(driver), S_OK);
    halqsim::Fault fail;
    for (const halqsim::LoggedRequest& request : session.sim()->requests())
        if (request.method == "GET" && request.path.ends_with("storage/devices/")) {
            fail.card = request.card;
            fail.path = request.path;
        }
    ASSERT_FALSE(fail.path.empty());
    fail.method = "GET";
    fail.status = 500;

    // Shared between the main thread and the three callers: stop ends the loops, calls paces the
    // rounds, and unknown proves that refusals did occur.
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::atomic<int> unknown{0};
    std::mutex unexpectedLock;
    std::set<HRESULT> unexpected;
    // Sorts each result into one of three kinds: success is only counted, the unknown-name refusal
    // is counted twice over, in calls and in unknown, and anything else is stored under the lock
    // for the check after the join.
    auto note = [&](HRESULT result) {
        ++calls;
        if (result == kUnknownPhysical)
            ++unknown;
        else if (result != S_OK) {
            std::lock_guard lock(unexpectedLock);
            unexpected.insert(result);
        }
    };
    std::vector<std::thread> threads;
    // Each thread reads the file count. Thread 1 also writes an attribute and thread 2 also reads
    // the attributes, so updates meet integer reads, writes and text reads.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // COM is initialized per thread, so each caller needs its own scope around its calls.
            halqdsatest::ScopedComInit com;
            Text name("Operator");
            while (!stop.load())
                for (const ComPtr<IHalqDsaDevice>& device : devices) {
                    LONG count = 0;
                    note(device->get_FileCount(&count));
                    if (t == 1)
                        note(device->SetCustomAttribute(name.value, name.value));
                    if (t == 2) {
                        // Starts as null so that a refused call leaves nothing to free;
                        // SysFreeString accepts null.
                        BSTR attributes = nullptr;
                        note(device->GetCustomAttributes(&attributes));
                        SysFreeString(attributes);
                    }
                }
        });

    // Returns once the given number of further calls has finished, or after 5 seconds. Reaching
    // the deadline is not a failure in itself, it only keeps a stalled run from waiting here
    // forever.
    const auto waitForCalls = [&](int more) {
        const int from = calls.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (calls.load() < from + more && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };
    // Even rounds make the listing fail and so empty the model, odd rounds restore it. The last of
    // the eight is round 7, an odd one, so the devices are listed when the threads stop.
    for (int round = 0; round < 8; ++round) {
        if (round % 2 == 0)
            session.sim()->addFault(0, fail);
        else
            session.sim()->clearFaults();
        EXPECT_EQ(Update(driver), S_OK) << "round " << round;
        // Lets some calls finish in the current state before the next round changes it; without
        // the wait the rounds could pass before the threads met an empty list.
        waitForCalls(6);
    }
    // Set before the joins, because the threads loop until they see it.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    // The set is read without the lock, which is fine after the joins. Its first element is
    // fetched only when the check fails, and then the set is not empty.
    EXPECT_TRUE(unexpected.empty()) << "first unexpected result: 0x" << std::hex << *unexpected.begin();
    EXPECT_GT(unknown.load(), 0); // the calls did meet the emptied list
    LONG count = 0;
    for (const ComPtr<IHalqDsaDevice>& device : devices)
        EXPECT_EQ(device->get_FileCount(&count), S_OK); // the last round listed them again
}

} // namespace
