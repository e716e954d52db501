#pragma once

// The model's streaming callback bound to a client's sink: each delivery becomes one
// StreamingCallback call with new BSTRs and VT_R8 arrays, freed again when the sink returns.
//
// The adapter takes no reference of its own while registered (the Global Interface Table entry
// keeps the sink alive). The driver may drop the registration while a delivery is running or
// may still begin: the sink resets or unregisters from inside its own call, or another thread
// does so while a stop waits for the callback thread with the object's lock let go. Such an
// adapter is retired instead of destroyed: it holds a reference on the sink from then on, the
// delivery running at retirement lets go of it when it returns, and the driver frees the adapter
// once Quiet() and no callback thread can call it any more.

#include <atomic>

#include "COM/include/IHalqDsaStreamingCallback.h"
#include "streaming/LibDsaStreamingCallback.h"

class StreamingCallbackAdapter final : public LibDsaStreamingCallback {
public:
    explicit StreamingCallbackAdapter(IHalqDsaStreamingCallback* sink) : sink_(sink) {}
    // A retired adapter lets go of its sink reference if no delivery did.
    ~StreamingCallbackAdapter() override;
    StreamingCallbackAdapter(const StreamingCallbackAdapter&) = delete;
    StreamingCallbackAdapter& operator=(const StreamingCallbackAdapter&) = delete;

    // Runs on the model's callback thread. An array that cannot be made throws the driver
    // exception 0x80044000; the sink is not called then, and its HRESULT is not looked at.
    void Invoke(int32_t numRecords, const std::string& channels, const std::vector<double>& data,
                const std::vector<double>& timestampSeconds, const std::vector<double>& timestampFractional,
                const std::string& additionalData) override;

    // The calling thread is inside a delivery of some adapter: its sink's calls into the driver
    // come from a callback thread that Close and Reset wait for.
    static bool Delivering();

    IHalqDsaStreamingCallback* sink() const { return sink_; }
    // A delivery is running (on whichever thread).
    bool Invoking() const { return (state_.load() & ~kRetired) != 0; }
    // Under the driver's lock, from any thread: takes a reference on the sink for the deliveries
    // that may still run.
    void Retire();
    // Retired, and no delivery is running.
    bool Quiet() const { return state_.load() == kRetired; }

private:
    // state_: kRetired, plus kCall for each delivery running.
    static constexpr unsigned kRetired = 1;
    static constexpr unsigned kCall = 2;

    class DeliveryScope;
    void ReleaseOnce();

    IHalqDsaStreamingCallback* sink_;
    std::atomic<unsigned> state_{0};
    std::atomic<bool> released_{false};
};
