#include "streaming/ImpDsaCallbackThread.h"

#include <exception>
#include <new>

#include <boost/thread/thread.hpp>

#include "dsa/session/ImpHalqInherent.h"
#include "transport/ErrorStore.h"
#include "transport/HalqException.h"
#include "transport/HalqStreamException.h"
#include "transport/InternalException.h"

namespace {

// A wait ends at the latest after this long to look for a stop; a push wakes it earlier.
constexpr unsigned kWaitSliceMs = 100;

} // namespace

ImpDsaCallbackThread::ImpDsaCallbackThread(ImpHalqInherent* session, boost::intrusive_ptr<DigitizerClient> queue,
                                           LibDsaStreamingCallback* sink)
    : root(session), client(std::move(queue)), callback(sink)
{
}

uint64_t ImpDsaCallbackThread::Begin(const std::vector<int32_t>& ids)
{
    std::lock_guard<std::mutex> guard(runLock);
    ++currentRun;
    client->clear();
    client->reopen();
    client->setStreamIds(ids);
    return currentRun;
}

void ImpDsaCallbackThread::Retire()
{
    std::lock_guard<std::mutex> guard(runLock);
    RetireLocked();
}

void ImpDsaCallbackThread::RetireRun(uint64_t run)
{
    std::lock_guard<std::mutex> guard(runLock);
    if (run == currentRun)
        RetireLocked();
}

void ImpDsaCallbackThread::RetireLocked()
{
    // A thread of the ended period that fails later must not retire the next period's queue.
    ++currentRun;
    client->setStreamIds({});
    client->close();
    client->clear();
}

void ImpDsaCallbackThread::Run(uint64_t run)
{
    int32_t code = 0;
    std::string text;
    // Kept from call to call (the fetch sizes them) and the thread's own: after a stop issued from
    // inside Invoke the next period's thread may start while this one's call still reads them.
    std::string channels;
    std::vector<double> samples;
    std::vector<double> seconds;
    std::vector<double> fractions;
    std::string context;
    try {
        for (;;) {
            boost::this_thread::interruption_point();
            if (!client->waitForRecords(1, kWaitSliceMs))
                continue;
            const std::size_t taken = client->fetchRecords(1, channels, samples, seconds, fractions, context);
            if (taken == 0)
                continue;
            // A callback that calls the driver must never meet an interruption meant for this
            // loop; a stop requested meanwhile is seen at the top, after the call has returned.
            boost::this_thread::disable_interruption noInterruption;
            callback->Invoke(static_cast<int32_t>(taken), channels, samples, seconds, fractions, context);
        }
    } catch (const boost::thread_interrupted&) {
        return;
    } catch (const HalqStreamException& e) {
        code = e.code;
        text = e.message;
    } catch (const Corvane::HalqException& e) {
        code = e.code != 0 ? e.code : E_HALQDSA_INTERNAL;
        text = e.message;
    } catch (const InternalException& e) {
        code = e.code != 0 ? e.code : E_HALQDSA_INTERNAL;
        text = e.message;
    } catch (const std::exception& e) {
        code = E_HALQDSA_INTERNAL;
        text = e.what();
    } catch (...) {
        code = E_HALQDSA_INTERNAL;
        text = "Unknown exception.";
    }
    try {
        RetireRun(run);
        root->errorStore.queueThreadError(code, text);
    } catch (...) {
        // Nothing leaves a thread; the queue is full or memory is gone.
    }
}
