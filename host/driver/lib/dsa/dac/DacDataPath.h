#pragma once

// Where the arbitrary objects send sample data and how they wait: the session's stream manager
// and the steady clock, or a test's script and fake clock. The arbitrary-memory object owns one;
// the waveform download and every DAC channel's Write go through it.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

class ImpHalqInherent;

class DacDataPath {
public:
    using Clock = std::chrono::steady_clock;

    // The session's stream manager: `session` is the model root.
    explicit DacDataPath(ImpHalqInherent* session) : root(session) {}
    virtual ~DacDataPath() = default;
    DacDataPath(const DacDataPath&) = delete;
    DacDataPath& operator=(const DacDataPath&) = delete;

    // The data streams up: the card engines made when the manager has none yet, else every
    // stream reconnected when one is down; nothing when both hold. Writers on several threads may
    // ask at once: one of them looks and acts at a time, so the cards are made or reconnected once.
    virtual void BringUp();
    // False when the card did not take one of the waveform's packets (the rest was not sent).
    virtual bool WriteWaveform(int32_t cardKey, int32_t streamId, const std::vector<double>& samples);
    virtual uint32_t WritePacket(int32_t cardKey, int32_t streamId, std::vector<double> samples,
                                 int64_t timeLimitNs);
    // Takes down and brings up the data connection of the stream's card.
    virtual void RestartCard(int32_t streamId);
    virtual Clock::time_point Now() { return Clock::now(); }
    virtual void Sleep(std::chrono::milliseconds duration);

protected:
    ImpHalqInherent* const root;

private:
    std::mutex bringUpLock;
};
