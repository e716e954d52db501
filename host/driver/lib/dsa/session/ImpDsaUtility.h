#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/thread/mutex.hpp>

#include "transport/InternalException.h"

class ImpHalqInherent;
class ImpDsa;

// The IVI inherent utility operations. Every operation returns 0 or the thread-error check;
// failures are thrown as Corvane::HalqException.
class halqInherentCapabilityUtility {
public:
    virtual ~halqInherentCapabilityUtility() = default;

    virtual int32_t Disable() = 0;
    virtual int32_t ErrorQuery(int32_t& errorCode, std::string& errorMessage) = 0;
    virtual int32_t LockObject() = 0;
    virtual int32_t Reset() = 0;
    virtual int32_t ResetWithDefaults() = 0;
    virtual int32_t SelfTest(int32_t& testResult, std::string& testMessage) = 0;
    virtual int32_t UnlockObject() = 0;
};

// The seven operations over the session, plus the error-query worker that the root also uses to
// drain the instrument error queues.
class ImpHalqInherentCapabilityUtility : public halqInherentCapabilityUtility {
public:
    // `session` is not owned; it outlives the capability.
    explicit ImpHalqInherentCapabilityUtility(ImpHalqInherent* session) : root(session) {}

    int32_t Disable() override;
    int32_t ErrorQuery(int32_t& errorCode, std::string& errorMessage) override;
    int32_t LockObject() override;
    int32_t Reset() override;
    int32_t ResetWithDefaults() override;
    int32_t SelfTest(int32_t& testResult, std::string& testMessage) override;
    int32_t UnlockObject() override;

    // What a reset does to the instruments and to the session's streaming state.
    virtual void ResetInstrument() = 0;
    virtual void AfterResetWithDefaults() {}
    // One error per call: the driver's own queued errors first, then one entry of the first card
    // at or after the cursor whose module queue is not empty. Code 0 "Success" when none is left.
    // Transport and value failures leave as their own exceptions (the caller's frame translates).
    virtual void QueryNextError(int32_t& errorCode, std::string& errorMessage);
    // Queries until no error is left, but takes at most `maxEntriesPerCard` entries of any one
    // card (and as many of the driver's own queues): a module whose queue never empties would
    // otherwise hold the caller forever. What is left stays for ErrorQuery.
    void DrainErrors(int32_t maxEntriesPerCard);
    // The failure to report after a module answered with a warning status: the next queued error,
    // or 0x80047001 when no error is queued any more (never code 0).
    InternalException InstrumentErrorFailure();
    // Raises InstrumentErrorFailure, running `beforeRaise` first in every case: also when the
    // query itself throws, whose exception then passes on after it. What `beforeRaise` throws is
    // dropped.
    [[noreturn]] void RaiseInstrumentError(const std::function<void()>& beforeRaise);

    ImpHalqInherent* root;
    // Serializes the worker's card reads and guards cardCursor. Never held while the error
    // store's own lock is taken by the worker.
    boost::mutex queryMutex;
    // Index into the client manager's cards; kept across sessions, brought back into range before
    // use when a later session has fewer cards.
    int32_t cardCursor = 0;

private:
    // QueryNextError that also tells where the entry came from: the card's index in the client
    // manager's cards, or -1 for the driver's own queues and for "nothing left".
    void NextError(int32_t& errorCode, std::string& errorMessage, int32_t& source);
    void AdvanceCardCursor(std::size_t cardCount);
};

// The concrete Utility of the model root: the instrument self-test and the full instrument reset.
class ImpDsaUtility : public ImpHalqInherentCapabilityUtility {
public:
    // `dsaRoot` is not owned; the root creates and owns this object.
    explicit ImpDsaUtility(ImpDsa* dsaRoot);

    int32_t SelfTest(int32_t& testResult, std::string& testMessage) override;
    void ResetInstrument() override;

    // How long SelfTest waits for the instrument and how often it asks. Tests shorten both and may
    // replace the clock and the sleep. The default sleep is the measurement's pause, with the
    // driver object's lock let go, and ends early on a stop (an Abort or a reset).
    std::chrono::nanoseconds selfTestLimit = std::chrono::seconds(600);
    std::chrono::nanoseconds selfTestPollInterval = std::chrono::seconds(1);
    std::function<std::chrono::steady_clock::time_point()> selfTestClock;
    std::function<void(std::chrono::nanoseconds)> selfTestSleep;

    ImpDsa* dsa;
};
