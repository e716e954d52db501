/*
 * Runs the arbitrary output of one DAC channel: settings go as keys to the channel's address
 * group, while samples go as packets through the data path of the session's arbitrary memory. The
 * link between the two is the stream id read from the module, which names the card whose data
 * connection is used and is checked against the channel's own card before that connection is
 * touched. The write size and the stop flag live in the shared memory object, so a change made
 * through one channel acts on the others too. Write reads both, and the flag can end it between
 * packets.
 */
#include "dsa/dac/ImpDsaDacChannelArbitrary.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/OutputPacket.h"
#include "dsa/dac/DacRefusals.h"
#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/session/GroupPropertyTable.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"
#include "transport/ZureTransfer.h"

namespace {

using ChannelArbitrary = ImpDsaDacChannelArbitrary;

// The cast is needed because 0x80047010 is above the largest int32_t; the stored code is negative.
constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);
constexpr int64_t kNsPerMs = 1'000'000;

// Bytes 2 and 1 of an output stream id name its card as chassis x 100 + slot.
int32_t CardKeyOf(int32_t streamId)
{
    // Unsigned, so that the shifts bring in zeros for a negative id. An id of 0x00020300 has 2 in
    // byte 2 and 3 in byte 1, which gives 2 x 100 + 3 = 203.
    const auto id = static_cast<uint32_t>(streamId);
    return static_cast<int32_t>(((id >> 16) & 0xFFU) * 100 + ((id >> 8) & 0xFFU));
}

// Whether the stream id names the card of the channel's group: the module's stream id must not
// steer samples to, or restart, another card's data connection.
bool NamesOwnCard(ClientManager& clients, int32_t group, int32_t streamId)
{
    // An empty group or a card address missing from the card entries counts as not the own card.
    // Clear then skips the restart, and Write fails at its first packet.
    const TextList addresses = clients.getAddressGroup(group);
    const auto entry = addresses.empty() ? clients.cardEntries.end()
                                         : clients.cardEntries.find(clients.getCardAddress(addresses.front()));
    return entry != clients.cardEntries.end() && entry->second.key == CardKeyOf(streamId);
}

} // namespace

ChannelArbitrary::ImpDsaDacChannelArbitrary(ImpHalqInherent* session, int32_t groupIndex, ImpDsaDacArbitrary* arb)
    : group(groupIndex), root(session), memory(arb)
{
    HALQ_MODEL_BIND(HALQ_DAC_CHANNEL_ARBITRARY_MEMBERS, LibDsaDacChannelArbitrary)
}

ImpDsaDacArbitrary& ChannelArbitrary::Memory()
{
    // Only a channel made outside a model root has none.
    if (!memory)
        throw InternalException(E_HALQDSA_INTERNAL,
                                root->errorStore.formatMessage(E_HALQDSA_INTERNAL, "no arbitrary memory"));
    return *memory;
}

int32_t ChannelArbitrary::ReadStreamId()
{
    // The start value is no usable id: CardKeyOf(-1) gives 255 x 100 + 255 = 25755.
    int32_t streamId = -1;
    root->ReadGroupInt32(group, "stream_id", streamId);
    return streamId;
}

int32_t ChannelArbitrary::Clear()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacChannelArbitrary::Clear", "Clear", [&] {
        // The id is read before anything is changed, so a failing read leaves both the data
        // connection and the module as they were. With a foreign id the restart is skipped, but
        // the clear is still written.
        const int32_t streamId = ReadStreamId();
        if (NamesOwnCard(*root->clientManager, group, streamId))
            Memory().dataPath->RestartCard(streamId);
        root->clientManager->putGroup(group, "arbitrary/clear", zure::Object(int64_t{0}));
    });
}

int32_t ChannelArbitrary::GetStatus(int32_t mask, int32_t& status)
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacChannelArbitrary::GetStatus", "GetStatus",
                             {{"arb_status_mask", mask}}, [&] {
                                 // The mask must be on the module before the status is read, or
                                 // the read would answer for the mask of an earlier call.
                                 root->WriteGroupInt32(group, "arbitrary/status_mask", mask);
                                 root->ReadGroupInt32(group, "arbitrary/get_status", status);
                             });
}

int32_t ChannelArbitrary::Write(int32_t maxTimeMillis, std::vector<double> samples, int32_t& actualSamples)
{
    return RunModelOperation(
        *root, Ladder::M, "ImpDsaDacChannelArbitrary::Write", "Write", {{"max_time_millis", maxTimeMillis}}, [&] {
            // This read and the data reader check come before actualSamples is set, so a call
            // refused by either leaves the caller's variable untouched.
            const int32_t streamId = ReadStreamId();
            RefuseWithoutDataReader(*root, "Write");
            DacDataPath& path = *Memory().dataPath;
            path.BringUp();

            const int32_t cardKey = CardKeyOf(streamId);
            const bool ownCard = NamesOwnCard(*root->clientManager, group, streamId);

            std::size_t count = samples.size();
            // Loaded once, so a write size changed from another channel during this Write counts
            // only from the next one. With 200000 samples and a limit of 150000, full packets go
            // out as 65531, 65531 and 18938 samples.
            const int32_t limit = Memory().writeSize.load();
            if (limit > 0)
                count = std::min(count, static_cast<std::size_t>(limit));
            // 64-bit nanoseconds: a budget beyond 2,147 ms does not fit 32 bits.
            int64_t budget = int64_t{maxTimeMillis} * kNsPerMs;
            // For maxTimeMillis 2500 the budget is 2500 ms and a packet may wait 1000 ms. After
            // two packets that took 1000 ms each, 500 ms remain and the third waits no longer than
            // that. A time of zero or less sends nothing and succeeds with a count of 0.
            int64_t packetLimit = std::min<int64_t>(maxTimeMillis, 1000) * kNsPerMs;
            std::size_t sent = 0;
            actualSamples = 0;
            while (budget > 0 && sent < count && !Memory().writesStopped.load()) {
                packetLimit = std::min(packetLimit, budget);
                // The clock starts before the samples are copied, so the copy is charged to the
                // budget as well as the wait.
                const auto t0 = path.Now();
                const std::size_t take = std::min(kMaxOutputSamples, count - sent);
                std::vector<double> packet(samples.begin() + static_cast<std::ptrdiff_t>(sent),
                                           samples.begin() + static_cast<std::ptrdiff_t>(sent + take));
                uint32_t taken = 0;
                try {
                    // The packet is a copy of its slice and can be moved away. A foreign stream id
                    // gives 0 without touching the data path, and so ends in the same failure as a
                    // packet of which nothing was taken.
                    taken = ownCard ? path.WritePacket(cardKey, streamId, std::move(packet), packetLimit) : 0;
                } catch (const zure::Abandoned&) {
                    // The packet's wait gave way to a Close or a reset waiting for the items: the
                    // Write ends as it does between two packets once the writes are stopped.
                    if (!Memory().writesStopped.load())
                        throw;
                    // Leaves the loop without an error; actualSamples already holds the count of
                    // the earlier packets.
                    break;
                }
                const auto t1 = path.Now();
                if (taken == 0)
                    throw InternalException(E_HALQDSA_INTERNAL,
                                            root->errorStore.formatMessage(E_HALQDSA_INTERNAL,
                                                                           "Failed to write arbitrary data"));
                // Advances by what was taken, not by what was offered: if 40000 of 65531 samples
                // went out, the next packet starts at sample 40000 and offers the rest again.
                sent += taken;
                // Updated after each packet, so that the count is right even if a later packet
                // throws.
                actualSamples = static_cast<int32_t>(sent);
                // May fall below zero when a packet overruns its limit; the loop then ends, and
                // the samples of that packet still count.
                budget -= std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
            }
        });
}

int32_t ChannelArbitrary::Configure(const char* trace, const char* notSupportedName, int32_t handle, double gain,
                                    double offset)
{
    return RunModelOperation(*root, Ladder::M, trace, notSupportedName,
                             {{"handle", handle}, {"gain", gain}, {"offset", offset}}, [&] {
                                 // Both public methods write these same three keys, so a later
                                 // ConfigureSequence replaces the handle, gain and offset of an
                                 // earlier ConfigureWaveform, and the reverse.
                                 const TextList paths{"arbitrary/handle_id", "arbitrary/gain", "arbitrary/offset"};
                                 const ValueList values{zure::Object(int64_t{handle}), zure::Object(gain),
                                                        zure::Object(offset)};
                                 root->clientManager->putGroupPaths(group, paths, values);
                             });
}

int32_t ChannelArbitrary::ConfigureWaveform(int32_t handle, double gain, double offset)
{
    return Configure("ImpDsaDacChannelArbitrary::ConfigureWaveform", "ConfigureWaveform", handle, gain, offset);
}

int32_t ChannelArbitrary::ConfigureSequence(int32_t handle, double gain, double offset)
{
    return Configure("ImpDsaDacChannelArbitrary::ConfigureSequence", "ConfigureSequence", handle, gain, offset);
}

HALQ_MODEL_ACCESSORS(HALQ_DAC_CHANNEL_ARBITRARY_MEMBERS, DSA, ImpDsaDacChannelArbitrary)

int32_t ChannelArbitrary::get_WriteSize(int32_t& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDsaDacChannelArbitrary::get_WriteSize", "WriteSize",
                             [&] { value = Memory().writeSize.load(); });
}

int32_t ChannelArbitrary::put_WriteSize(int32_t value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDsaDacChannelArbitrary::put_WriteSize", "WriteSize",
                             {{"val", value}}, [&] {
                                 // Checked before the store, so a refused value such as -1 leaves
                                 // the shared size as it was. Zero passes, and Write then applies
                                 // no limit.
                                 if (value < 0)
                                     throw InternalException(
                                         E_IVI_INVALID_VALUE,
                                         root->errorStore.formatMessage(E_IVI_INVALID_VALUE, std::to_string(value),
                                                                        "WriteSize", "WriteSize"));
                                 Memory().writeSize.store(value);
                             });
}
