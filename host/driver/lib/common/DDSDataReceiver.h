#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/OleAuto.h"
#include "transport/DDSDataTypes.h"

class DDSReplyTimes;
class ErrorStore;

namespace eprosima::fastdds::dds {
class DomainParticipant;
}

// The session's DDS data path: the reads of a client queue over the listeners of the sample-data
// topic. A DDS record is one pass that takes one received sample from every listener, so the
// records ready are the smallest queue size over the listeners. One reader per receiver.
//
// Reference counted (intrusive); the last release destroys it.
class DDSDataReceiver {
public:
    // Queues only: listeners are filled by whoever holds them.
    explicit DDSDataReceiver(ErrorStore& errors);
    // The data topic on the session's participant: every subscription gets its DDS reader.
    // InternalException 0x80044000 when the topic's entities cannot be made.
    DDSDataReceiver(ErrorStore& errors, eprosima::fastdds::dds::DomainParticipant* participant);
    ~DDSDataReceiver();
    DDSDataReceiver(const DDSDataReceiver&) = delete;
    DDSDataReceiver& operator=(const DDSDataReceiver&) = delete;

    // The list is emptied, also when a subscription throws.
    void subscribeParameters(std::vector<std::string>& parameters);
    // A reader that cannot be made: InternalException 0x80044000, and no subscription is kept.
    void subscribeParameter(std::string parameter);
    // Whether every parameter of the list has its listener.
    template <class Parameters>
    bool subscribed(const Parameters& parameters) {
        for (const std::string& parameter : parameters)
            if (!dataTopic.findListener(parameter))
                return false;
        return true;
    }
    // Every listener's record count 0 and its queue emptied; a held pass is dropped.
    void clearQueues();
    // Before a clear for a new measurement whose streams went off: the samples each module wrote
    // up to its latest reply (`times`) are its earlier measurement's, also those the transport
    // still holds, which arrive after the clear. Until a listener admits a later sample.
    void admitWrittenAfter(const DDSReplyTimes& times);
    // The records are made of the samples of the listeners whose parameter names a host among
    // `hosts` (by its id: "127.0.0.2" and "127.0.0.2:8080" name one host); the others are left
    // out until the next call. Until the first, every listener takes part.
    void setTakingPart(const std::vector<std::string>& hosts);

    // 0 without listeners. A pass held back by a caller-buffer fetch counts as one record.
    std::size_t availableRecords() const;
    // The smallest number of samples a listener received since the queues were last cleared; 0
    // without listeners.
    uint64_t receivedRecords() const;
    // The cards were told to send `records` more records (a Read's flush); counted until the
    // queues are next cleared.
    void noteFlushed(std::size_t records);
    // The records ready and those the cards were told to send that have not arrived yet: a Read
    // that ended short leaves both for the next, which asks the cards only for the rest.
    std::size_t recordsReadyOrOnTheWay() const;
    // Woken by every sample the listeners queue (an interruption point); a timeout of 0 gives
    // false at once. Every 100 ms it goes on short of the records, the readers no sample has
    // reached yet are announced again.
    bool waitForRecords(std::size_t count, unsigned timeout);
    // maxRecords -1 takes every ready record. Outputs are grown to what is needed, never trimmed.
    int fetchRecords(int maxRecords, std::string& names, std::vector<double>& samples, std::vector<double>& seconds,
                     std::vector<double>& fractions, std::string& context);
    // Null arrays become new VT_R8 vectors; a given array must hold VT_R8, else E_INVALIDARG
    // (thrown as HalqStreamException with that code) before anything is taken. Returns the passes
    // completed.
    int fetchRecordsToSafeArrays(int maxRecords, BSTR* names, SAFEARRAY** samples, SAFEARRAY** seconds,
                                 SAFEARRAY** fractions, BSTR* context);
    // Caller buffers of the given capacities (a text buffer of size 0 asks for no text). Passes
    // are taken whole: a pass whose samples, timestamps or texts do not fit ends the fetch and is
    // held, whole, for the next fetch of any form. Returns the passes in which samples were
    // written. On return every size holds what was written (0 when nothing was taken): the
    // samples, the timestamps of each array, the two texts' lengths. When not even the first pass
    // fits, *doesNotFit is set, the texts are empty and the sizes hold what that pass needs (the
    // texts' sizes with the NUL; 0 for a text not asked for, and while the arrays are too small).
    // A pass held for its texts has been written into the arrays, within their sizes: the texts
    // come with the samples.
    std::size_t fetchRecordsToArrays(std::size_t maxRecords, char* names, std::size_t* namesSize, double* samples,
                                     std::size_t* sampleCount, double* seconds, std::size_t* secondsSize,
                                     double* fractions, std::size_t* fractionsSize, char* context,
                                     std::size_t* contextSize, bool* doesNotFit = nullptr);

    DDSDataTopic& topic() { return dataTopic; }

    friend void intrusive_ptr_add_ref(DDSDataReceiver* ptr);
    friend void intrusive_ptr_release(DDSDataReceiver* ptr);

    std::atomic<int32_t> m_refcount{0};
    // Set by the measurement start for the raw data formats: samples are then not scaled.
    std::atomic<uint8_t> raw{0};

private:
    using Pass = std::vector<DDSOctetHandlePtr>;
    // How a listener's samples join the others': each is of an instant counted from the host's
    // first sample since the queues were cleared, by its time and the host's record period (the
    // shortest step between its samples met; until it met one, `otherPeriod`). Until a period is
    // known, the samples join in order. A sample behind the host's last one is the next instant:
    // the module's clock stepped back (a re-synchronization, its 32-bit seconds wrapping), and the
    // host is counted from there on, unless `stray` tells it of an earlier measurement.
    struct HostJoin {
        bool started = false;
        bool timed = false;
        double lastTime = 0;
        double period = 0;
        int64_t lastIndex = -1;
        bool stepsBack(const DDSOctetHandle& sample) const;
        // Whether `behind`, a sample that steps back, is of an earlier measurement: the host's
        // next sample goes on from the last one rather than from it. Without a next sample it
        // counts as the clock's step.
        bool stray(const DDSOctetHandle& behind, const DDSOctetHandle& next, double otherPeriod) const;
        int64_t instantOf(const DDSOctetHandle& sample, double otherPeriod) const;
        void take(const DDSOctetHandle& sample, int64_t instant);
    };
    // One item of one instant from every listener taking part, the held pass first. A sample of
    // an earlier measurement goes, as do the others' samples of an instant a host lacks; `lost`
    // is then raised. False, with what was taken held, while a listener has no item.
    bool takePass(Pass& pass, bool& lost);
    // Puts a pass taken but not delivered back in front of the queues; `joined` when it was
    // taken whole.
    void holdPass(Pass& pass, bool joined);
    // Queues the warning that data were lost.
    void ReportLoss(bool lost);

    ErrorStore& errorStore;
    DDSDataTopic dataTopic;
    // After the topic: its readers are gone before the listeners they deliver to.
    std::unique_ptr<DDSDataSubscriptions> participantSide;
    // Held by a fetch from its count of the ready records to its last put-back, so that readers
    // on several threads take passes one fetch after the other: a pass one of them puts back is
    // the next one taken, and no second put-back can replace it in the one held slot.
    std::mutex fetchMutex;
    // The listeners' queues cannot push at their front, so a pass that did not fit waits here.
    // Guards the slot against a clear from another thread.
    mutable std::mutex heldMutex;
    Pass heldPass;
    bool heldJoined = false;
    std::atomic<bool> holdingPass{false};
    // Under fetchMutex.
    std::vector<HostJoin> joins;
    std::vector<int64_t> instants;
    // Since the queues were last cleared: the records the cards were told to send, the passes
    // handed out, and the instants that went for a record a host lost.
    std::atomic<uint64_t> flushed{0};
    std::atomic<uint64_t> passesOut{0};
    std::atomic<uint64_t> instantsLost{0};
};
