/*
 * Passes DAC sample traffic on to the session's stream manager, which is fetched through root on
 * each call, and hands waits to SleepForMilliseconds as a plain count. BringUp is the one call
 * here that takes the lock.
 */
#include "dsa/dac/DacDataPath.h"

#include <utility>

#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/GroupAccess.h"

void DacDataPath::BringUp()
{
    const std::lock_guard<std::mutex> hold(bringUpLock);
    BringUpDataStreams(*root);
}

bool DacDataPath::WriteWaveform(int32_t cardKey, int32_t streamId, const std::vector<double>& samples)
{
    return root->streamManager->writeWaveform(cardKey, streamId, samples);
}

uint32_t DacDataPath::WritePacket(int32_t cardKey, int32_t streamId, std::vector<double> samples,
                                  int64_t timeLimitNs)
{
    // Moved because the by-value parameter is not needed here again.
    return root->streamManager->writePacket(cardKey, streamId, std::move(samples), timeLimitNs);
}

void DacDataPath::RestartCard(int32_t streamId) { root->streamManager->restartCard(streamId); }

void DacDataPath::Sleep(std::chrono::milliseconds duration) { SleepForMilliseconds(duration.count()); }
