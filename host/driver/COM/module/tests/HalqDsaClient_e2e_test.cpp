// A client of the driver library and the platform alone: it creates the driver object by its class
// id, opens a session on the simulator, reads the identity and a digest, receives a record in its
// own sink, closes, lets go of everything and finds the library ready to unload.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "COM/iface/Configuration.h"
#include "COM/iface/Root.h"
#include "COM/iface/Streaming.h"
#include "COM/module/ComModule.h"
#include "COM/module/tests/ClientText.h"
#include "COM/resources/HalqDsaIds.h"
#include "COM/tests/StackStreamingSink.h"
#include "dsa/session/ImpDsa.h"
#include "platform/com/ComRuntime.h"
#include "testsupport/SimFixture.h"

namespace {

using platform::com::ComPtr;

// Lets the test wait for a callback that may arrive on another thread: the mutex guards both
// counters, and the condition variable wakes the waiting test.
class Sink final : public StackStreamingSink {
public:
    HRESULT StreamingCallback(LONG NumRecords, BSTR, SAFEARRAY** Data, SAFEARRAY**, SAFEARRAY**, BSTR) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            records += NumRecords;
            // Only the element count of the first dimension is kept; the sample data is neither
            // copied nor held after the callback returns.
            samples = (*Data)->rgsabound[0].cElements;
        }
        // Notifying after the guard's scope has ended lets the woken thread take the mutex at
        // once.
        changed.notify_all();
        return S_OK;
    }
    bool WaitForRecord()
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a record that came before the wait began as well as spurious
        // wakeups. After 30 seconds without a record the result is false, so the test fails
        // instead of hanging.
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return records > 0; });
    }

    std::mutex lock;
    std::condition_variable changed;
    LONG records = 0;
    size_t samples = 0;
};

TEST(HalqDsaClient, ASessionFromCreationToUnload)
{
    halqtest::SimFixture sim(halqtest::SimFixture::Layout::OneDigitizer);
    sim.speedUpMeasurement({"slot1_1"});
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Declared outside the inner scope so that it outlives the driver object and its reference
    // count can be checked once the driver is gone.
    Sink sink;
    {
        ComPtr<IHalqDsa> driver;
        ASSERT_EQ(CoCreateInstance(CLSID_HalqDsa, nullptr, CLSCTX_INPROC_SERVER, IID_IHalqDsa, driver.putVoid()), S_OK);
        EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

        BSTR resource = platform::BstrFromUtf8("TCPIP::" + sim.host() + "::INSTR");
        BSTR options = platform::BstrFromUtf8("Cache=false");
        ASSERT_EQ(driver->Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options), S_OK) << ErrorText();
        SysFreeString(resource);
        SysFreeString(options);

        ComPtr<IIviDriverIdentity> identity;
        ASSERT_EQ(driver->get_Identity(identity.put()), S_OK);
        // One variable serves all the string getters; Take frees each text before the next call
        // overwrites the pointer.
        BSTR text = nullptr;
        ASSERT_EQ(identity->get_Identifier(&text), S_OK);
        EXPECT_EQ(Take(text), "HalqDsa");
        ASSERT_EQ(identity->get_Revision(&text), S_OK);
        EXPECT_EQ(Take(text), "1.13.22.0");
        ASSERT_EQ(identity->get_InstrumentModel(&text), S_OK) << ErrorText();
        EXPECT_FALSE(Take(text).empty());

        ComPtr<IHalqDsaConfiguration> configuration;
        ASSERT_EQ(driver->get_Configuration(configuration.put()), S_OK);
        ASSERT_EQ(configuration->get_CurrentConfigurationDigest(&text), S_OK) << ErrorText();
        // rfind with position 0 can match only at the start, so this checks the digest's prefix
        // and leaves the rest open.
        EXPECT_EQ(Take(text).rfind("{\"101\": \"", 0), 0U);

        ComPtr<IHalqDsaStreamingData> streaming;
        ASSERT_EQ(driver->get_StreamingData(streaming.put()), S_OK);
        BSTR noChannels = platform::BstrFromUtf8("");
        ASSERT_EQ(streaming->RegisterStreamingCallback(&sink, noChannels), S_OK) << ErrorText();
        SysFreeString(noChannels);
        ASSERT_EQ(streaming->EnableStreaming(), S_OK) << ErrorText();
        // The measurement's own interface is not the client's here: it starts the model through
        // the in-process address GetLib gives.
        LONGLONG lib = 0;
        ASSERT_EQ(driver->GetLib(&lib), S_OK);
        // The number is a plain address, usable only because the test and the library share one
        // process.
        LibDsa& model = *reinterpret_cast<LibDsa*>(static_cast<intptr_t>(lib));
        LibDsaMeasurement& measurement = *model.measurement;
        // The model's own calls report success as 0, not as an HRESULT. A single record is enough
        // to wake the sink.
        ASSERT_EQ(measurement.put_NumRecordsPerTrigger(1), 0);
        ASSERT_EQ(measurement.Initiate(), 0);
        EXPECT_TRUE(sink.WaitForRecord());
        ASSERT_EQ(streaming->DisableStreaming(), S_OK) << ErrorText();
        // The sink lives on the stack, so the driver has to give up its reference before the test
        // ends.
        ASSERT_EQ(streaming->UnregisterStreamingCallback(&sink), S_OK) << ErrorText();

        ASSERT_EQ(driver->Close(), S_OK) << ErrorText();
        // Close ends the session but not the object's life; the library stays in use until the
        // last reference goes at the end of this scope.
        EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the client still holds the object";
    }
    // The one reference left is the sink's own.
    EXPECT_EQ(sink.references, 1) << "the driver let go of the sink";
    EXPECT_GT(sink.samples, 0U);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    CoUninitialize();
}

} // namespace
