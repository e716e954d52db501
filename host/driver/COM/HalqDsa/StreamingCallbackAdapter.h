#pragma once

// The model's streaming callback bound to a client's sink: each delivery becomes one
// StreamingCallback call with new BSTRs and VT_R8 arrays, freed again when the sink returns.
//
// The adapter takes no reference of its own while registered (the Global Interface Table entry
// keeps the sink alive). A sink may reset the driver from inside its call, which discards the
// driver's adapters and revokes that entry: an adapter whose Invoke runs on the discarding thread
// is retired instead, holding a reference on the sink until its Invoke returns, and the driver
// frees it once Done().

#include <atomic>
#include <thread>

#include "COM/include/IHalqDsaStreamingCallback.h"
#include "streaming/LibDsaStreamingCallback.h"

class StreamingCallbackAdapter final : public LibDsaStreamingCallback {
public:
    explicit StreamingCallbackAdapter(IHalqDsaStreamingCallback* sink) : sink_(sink) {}
    ~StreamingCallbackAdapter() override;
    StreamingCallbackAdapter(const StreamingCallbackAdapter&) = delete;
    StreamingCallbackAdapter& operator=(const StreamingCallbackAdapter&) = delete;

    // Runs on the model's callback thread. An array that cannot be made throws the driver
    // exception 0x80044000; the sink is not called then, and its HRESULT is not looked at.
    void Invoke(int32_t numRecords, const std::string& channels, const std::vector<double>& data,
                const std::vector<double>& timestampSeconds, const std::vector<double>& timestampFractional,
                const std::string& additionalData) override;

    IHalqDsaStreamingCallback* sink() const { return sink_; }
    bool InvokingOnThisThread() const { return invoking_.load() == std::this_thread::get_id(); }
    // Only from inside this adapter's own Invoke (on its thread): takes a reference on the sink,
    // dropped when the Invoke returns.
    void Retire();
    // A retired adapter whose Invoke has returned: nothing touches it any more.
    bool Done() const { return done_.load(std::memory_order_acquire); }

private:
    IHalqDsaStreamingCallback* sink_;
    std::atomic<std::thread::id> invoking_{};
    bool retired_ = false;
    std::atomic<bool> done_{false};
};
