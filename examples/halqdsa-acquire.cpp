// halqdsa-acquire: one acquisition on the modules named by a resource string, the way a test
// program drives the driver: open a session, enable and configure channels, set the sample rate
// and record size, start the measurement, read the records in chunks, then print a summary per
// channel. With --hdf5 the records are streamed instead: the streaming-data object records every
// packet into the file and the records are taken with memory reads.
//
//   halqdsa-acquire [options] [RESOURCE [OPTION-STRING]]
//
// Run with --help for the options. Exit codes: 0 success, 1 a driver error, 2 a bad command line,
// 130 stopped by SIGINT or SIGTERM (after the records read so far are summarised and the file is
// closed; a SIGINT during the stop ends the program at once).

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsaUtility.h"
#include "transport/HalqException.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kUsage[] =
    "usage: halqdsa-acquire [options] [RESOURCE [OPTION-STRING]]\n"
    "  RESOURCE          hosts of the modules, entries joined by \"|\"\n"
    "                    (default \"TCPIP::127.0.0.1:8080::INSTR\", what `halqdsa-sim --port 8080` serves)\n"
    "  OPTION-STRING     the session's option string (default \"Cache=false\")\n"
    "  --records N       records to acquire and read (default 100)\n"
    "  --sample-rate HZ  sample rate of every channel (default: as the modules have it)\n"
    "  --record-size N   samples per record (default: as the modules have it)\n"
    "  --channels LIST   channels to enable, e.g. '101!CH1,201!CH3' (quoted: an interactive\n"
    "                    shell expands \"!\"; default: every channel)\n"
    "  --hdf5 FILE       also stream every packet of the acquisition into this HDF5 file\n"
    "  --help            this text\n";

struct Settings {
    std::string resource = "TCPIP::127.0.0.1:8080::INSTR";
    std::string options = "Cache=false";
    int32_t records = 100;
    double sampleRate = 0;  // 0: keep
    int64_t recordSize = 0; // 0: keep
    std::vector<std::string> channels;
    std::string hdf5;
};

struct UsageError {
    std::string text;
};

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

int64_t ParseInteger(const std::string& option, const std::string& value, int64_t low, int64_t high)
{
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || parsed < low || parsed > high)
        throw UsageError{option + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high)};
    return parsed;
}

double ParsePositiveReal(const std::string& option, const std::string& value)
{
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(parsed) || parsed <= 0)
        throw UsageError{option + " takes a positive number"};
    return parsed;
}

Settings ParseCommandLine(int argc, char** argv, bool& help)
{
    Settings settings;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            help = true;
            return settings;
        }
        if (option.rfind("--", 0) != 0) {
            positional.push_back(option);
            continue;
        }
        static const char* const kValueOptions[] = {"--records", "--sample-rate", "--record-size", "--channels",
                                                    "--hdf5"};
        if (std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                         [&](const char* known) { return option == known; }) == std::end(kValueOptions))
            throw UsageError{"unknown option " + option};
        if (i + 1 >= argc)
            throw UsageError{option + " needs a value"};
        const std::string value = argv[++i];
        if (option == "--records") {
            settings.records = static_cast<int32_t>(ParseInteger(option, value, 1, std::numeric_limits<int32_t>::max()));
        } else if (option == "--sample-rate") {
            settings.sampleRate = ParsePositiveReal(option, value);
        } else if (option == "--record-size") {
            settings.recordSize = ParseInteger(option, value, 1, std::numeric_limits<int32_t>::max());
        } else if (option == "--channels") {
            settings.channels = SplitList(value);
            if (settings.channels.empty())
                throw UsageError{"--channels needs at least one channel name"};
        } else {
            if (value.empty())
                throw UsageError{"--hdf5 needs a file name"};
            settings.hdf5 = value;
        }
    }
    if (positional.size() > 2)
        throw UsageError{"unexpected argument " + positional[2]};
    if (!positional.empty())
        settings.resource = positional[0];
    if (positional.size() > 1)
        settings.options = positional[1];
    return settings;
}

// What the summary reports of one channel.
struct ChannelSummary {
    std::string name;
    uint64_t samples = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double sumOfSquares = 0;
    double firstSeconds = 0;
    double firstFraction = 0;
};

// Folds one Read's outputs into the per-channel figures. The data holds one run of samples per
// data packet, packets in the order of the names and time stamps.
void Accumulate(const std::string& names, const std::vector<double>& data, const std::vector<double>& seconds,
                const std::vector<double>& fractions, std::vector<ChannelSummary>& summaries)
{
    const std::vector<std::string> packetNames = SplitList(names);
    const size_t packets = packetNames.size();
    if (packets == 0 || data.size() % packets != 0 || seconds.size() < packets || fractions.size() < packets)
        throw std::runtime_error("the read returned " + std::to_string(data.size()) + " samples for " +
                                 std::to_string(packets) + " packets: no whole packets");
    const size_t perPacket = data.size() / packets;
    for (size_t p = 0; p < packets; ++p) {
        auto found = std::find_if(summaries.begin(), summaries.end(),
                                  [&](const ChannelSummary& s) { return s.name == packetNames[p]; });
        if (found == summaries.end()) {
            summaries.push_back({});
            found = summaries.end() - 1;
            found->name = packetNames[p];
            found->firstSeconds = seconds[p];
            found->firstFraction = fractions[p];
        }
        const double* sample = data.data() + p * perPacket;
        for (size_t i = 0; i < perPacket; ++i) {
            found->min = std::min(found->min, sample[i]);
            found->max = std::max(found->max, sample[i]);
            found->sumOfSquares += sample[i] * sample[i];
        }
        found->samples += perPacket;
    }
}

// The session's channel names, in its order.
std::vector<std::string> ChannelNames(ImpDsa& session)
{
    LibDsaChannels& channels = *session.channels;
    int32_t count = 0;
    channels.Count.get(count);
    std::vector<std::string> names;
    for (int32_t i = 1; i <= count; ++i)
        names.push_back(channels.Name.get(i));
    return names;
}

std::string JoinList(const std::vector<std::string>& items)
{
    std::string joined;
    for (const std::string& item : items)
        joined += (joined.empty() ? "" : ",") + item;
    return joined;
}

// Selects the channels: every one without a list, else only those named. A name the session
// refuses is reported with the names it has, which the driver's own text does not list.
void EnableChannels(ImpDsa& session, const std::vector<std::string>& names)
{
    LibDsaChannels& channels = *session.channels;
    LibDsaChannel* all = channels.Item.get("ALL");
    if (names.empty()) {
        all->Configure(true, HalqDsaCouplingDC, 10.0, HalqDsaChannelModeDifferential, HalqDsaChannelFunctionVoltage);
        return;
    }
    std::vector<LibDsaChannel*> named;
    for (const std::string& name : names) {
        try {
            named.push_back(channels.Item.get(name));
        } catch (const Corvane::HalqException& e) {
            throw std::runtime_error("--channels: no channel \"" + name + "\" (" + e.message +
                                     "); the channels are " + JoinList(ChannelNames(session)));
        }
    }
    all->Enabled.put(false);
    for (LibDsaChannel* channel : named)
        channel->Configure(true, HalqDsaCouplingDC, 10.0, HalqDsaChannelModeDifferential,
                           HalqDsaChannelFunctionVoltage);
}

// Records per Read: about a tenth of the acquisition, so that long reads show progress, at most
// what the cards acquire in a second, so that a stop signal is seen soon, and at least 10 (fewer
// requests per record).
int32_t ChunkRecords(int32_t total, int64_t recordSize, double sampleRate)
{
    int32_t chunk = total / 10;
    if (sampleRate > 0 && recordSize > 0)
        chunk = static_cast<int32_t>(std::min<double>(chunk, sampleRate / static_cast<double>(recordSize)));
    return std::min(total, std::max<int32_t>(10, chunk));
}

// The Read's time limit for a chunk: four times the time the cards need to acquire it, and at
// least 2 s (the host-side wait on top of that is the driver's).
int32_t ChunkTimeLimit(int32_t records, int64_t recordSize, double sampleRate)
{
    const double acquire = sampleRate > 0 ? records * static_cast<double>(recordSize) / sampleRate * 1000.0 : 0;
    return static_cast<int32_t>(std::clamp(4 * acquire + 2000, 2000.0, 3600000.0));
}

// The memory channel list of the recording: the channels named, or every channel entry.
std::string MemoryChannels(ImpDsa& session, const std::vector<std::string>& names)
{
    return JoinList(names.empty() ? ChannelNames(session) : names);
}

// Set by the signal thread on the first SIGINT or SIGTERM; the acquisition loop stops reading.
std::atomic<bool> interrupted{false};

// A second Ctrl-C: what stdout holds is written if no other thread is printing, then the program
// ends without its summary.
[[noreturn]] void QuitAtOnce()
{
    if (ftrylockfile(stdout) == 0) {
        std::fflush(stdout);
        funlockfile(stdout);
    }
    std::_Exit(130);
}

// SIGINT and SIGTERM are blocked in every thread (the driver's threads inherit the mask) and taken
// by one thread with sigwait, so that the stop runs as ordinary code in the main thread: aborting
// the measurement and closing the file are no work for a signal handler. Only a SIGINT once the
// stop is under way ends the program at once. A SIGTERM, however often it comes, asks for the
// orderly stop: one request often arrives twice (timeout(1) and a kill of the process group send
// it to the program and again to its group), and a supervisor that will not wait sends SIGKILL.
void WatchStopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        for (;;) {
            int signal = 0;
            if (sigwait(&stops, &signal) != 0)
                continue;
            // This thread alone sets the flag, after the notice, so that the notice comes first.
            if (interrupted.load()) {
                if (signal == SIGINT)
                    QuitAtOnce();
                continue;
            }
            static const char kStopping[] = "\nhalqdsa-acquire: stopping (Ctrl-C again to quit at once)\n";
            [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kStopping, sizeof kStopping - 1);
            interrupted.store(true);
        }
    }).detach();
}

// One pass of the acquisition loop: Read waits for the records, a memory read takes what has
// arrived (the caller sleeps briefly after an empty one).
struct Reader {
    ImpDsa& session;
    bool streaming;
    int32_t timeLimit;
    uint32_t take(int32_t ask, std::string& names, std::vector<double>& data, std::vector<double>& seconds,
                  std::vector<double>& fractions, std::string& context)
    {
        if (!streaming) {
            uint32_t actual = 0;
            session.measurement->Read(timeLimit, ask, actual, names, data, seconds, fractions, context);
            return actual;
        }
        int32_t actual = 0;
        session.streamingData->MemoryRead(ask, actual, names, data, seconds, fractions, context);
        return static_cast<uint32_t>(actual);
    }
};

// Prints what the driver queued meanwhile (a short read's warning, thread errors), also after a
// failed call, whose cause may be queued rather than thrown. Never throws.
void PrintQueuedErrors(ImpDsa& session)
{
    try {
        for (int i = 0; i < 100; ++i) {
            int32_t code = 0;
            std::string message;
            // ErrorQuery needs a connection; what a failed Initialize queued is in the store.
            if (session.isInitialized())
                session.utility->ErrorQuery(code, message);
            else
                session.errorStore.popError(code, message);
            if (code == 0)
                return;
            std::fprintf(stderr, "halqdsa-acquire: queued 0x%08X %s\n", static_cast<unsigned>(code),
                         message.c_str());
        }
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "halqdsa-acquire: error queue unreadable, 0x%08X: %s\n", static_cast<unsigned>(e.code),
                     e.message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halqdsa-acquire: error queue unreadable: %s\n", e.what());
    }
}

int Acquire(ImpDsa& session, const Settings& settings)
{
    session.Initialize(settings.resource, false, false, settings.options);

    EnableChannels(session, settings.channels);
    LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
    if (settings.sampleRate > 0)
        sampling.SampleRate.put(settings.sampleRate);
    if (settings.recordSize > 0)
        sampling.RecordSize.put(settings.recordSize);
    double sampleRate = 0;
    int64_t recordSize = 0;
    sampling.SampleRate.get(sampleRate);
    sampling.RecordSize.get(recordSize);

    LibDsaMeasurement& measurement = *session.measurement;
    measurement.put_NumRecordsPerTrigger(settings.records);

    const bool streaming = !settings.hdf5.empty();
    LibDsaStreamingData& streamingData = *session.streamingData;
    if (streaming) {
        // Every packet goes to the file; the memory reads take the same channels.
        streamingData.Filename.put(settings.hdf5);
        streamingData.MemoryChannelList.put(MemoryChannels(session, settings.channels));
        streamingData.EnableStreaming();
    }

    std::printf("acquiring %d records of %lld samples at %g Hz from %s\n", settings.records,
                static_cast<long long>(recordSize), sampleRate, settings.resource.c_str());
    const int32_t chunk = ChunkRecords(settings.records, recordSize, sampleRate);
    const int32_t timeLimit = ChunkTimeLimit(chunk, recordSize, sampleRate);
    const bool showProgress = chunk < settings.records;
    const bool rewriteLine = isatty(STDOUT_FILENO) != 0;

    std::vector<ChannelSummary> summaries;
    std::string names;
    std::string context;
    std::vector<double> data;
    std::vector<double> seconds;
    std::vector<double> fractions;
    int64_t received = 0;

    Reader reader{session, streaming, timeLimit};
    const auto started = Clock::now();
    measurement.Initiate();
    while (received < settings.records && !interrupted.load()) {
        const int32_t ask = static_cast<int32_t>(std::min<int64_t>(chunk, settings.records - received));
        // A memory read never waits: take what has arrived until the chunk is in or the chunk's
        // time limit has passed without it.
        uint32_t actual = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeLimit);
        for (;;) {
            const uint32_t taken = reader.take(ask - static_cast<int32_t>(actual), names, data, seconds, fractions,
                                               context);
            if (taken > 0)
                Accumulate(names, data, seconds, fractions, summaries);
            actual += taken;
            if (!streaming || static_cast<int32_t>(actual) == ask || Clock::now() >= deadline || interrupted.load())
                break;
            if (taken == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        received += actual;
        if (showProgress) {
            std::printf(rewriteLine ? "\r  %lld/%d records" : "  %lld/%d records\n",
                        static_cast<long long>(received), settings.records);
            std::fflush(stdout);
        }
        if (static_cast<int32_t>(actual) < ask && !interrupted.load()) {
            if (showProgress && rewriteLine)
                std::fputc('\n', stdout);
            std::fflush(stdout);
            std::fprintf(stderr, "halqdsa-acquire: the modules sent %u of %d records asked\n", actual, ask);
            break;
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    if (showProgress && rewriteLine)
        std::fputc('\n', stdout);
    if (interrupted.load())
        std::printf("interrupted after %lld of %d records\n", static_cast<long long>(received), settings.records);
    measurement.Abort();
    if (streaming) {
        // The cards have stopped, but their last records may still be on their way, and the
        // file takes every record that arrives until streaming is disabled: the count is read
        // once the host holds every record the digitizers acquired, so that it is the file's.
        // A record is complete only with a packet of every stream, the multi-function cards'
        // included, and the abort reaches the cards one after another: a card stopped a record
        // earlier leaves the digitizers' last record incomplete for good. So the wait also ends
        // once the count has stood still for a while after the cards went idle.
        int64_t acquired = 0;
        measurement.get_NumAcquiredRecords(acquired);
        int64_t streamed = 0;
        const auto quiet = std::chrono::milliseconds(std::max<int64_t>(
            500, static_cast<int64_t>(sampleRate > 0 ? 4000.0 * static_cast<double>(recordSize) / sampleRate : 0)));
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeLimit);
        auto moved = Clock::now();
        for (int64_t last = -1;;) {
            streamingData.NumStreamedRecords.get(streamed);
            const auto now = Clock::now();
            if (streamed != last) {
                last = streamed;
                moved = now;
            }
            if (streamed >= acquired || now >= deadline || now - moved >= quiet)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (streamed < acquired)
            std::fprintf(stderr,
                         "halqdsa-acquire: %lld of the %lld records the digitizers acquired reached the host with "
                         "every stream\n",
                         static_cast<long long>(streamed), static_cast<long long>(acquired));
        // Disabling lets the disk writer finish the queued packets, then closes the file.
        streamingData.DisableStreaming();
        std::printf("HDF5 file %s: %lld streamed records\n", settings.hdf5.c_str(), static_cast<long long>(streamed));
    }
    PrintQueuedErrors(session);

    std::printf("%-10s %10s %12s %12s %12s  %s\n", "channel", "samples", "min", "max", "rms", "first timestamp");
    for (const ChannelSummary& s : summaries) {
        const double rms = s.samples ? std::sqrt(s.sumOfSquares / static_cast<double>(s.samples)) : 0;
        std::printf("%-10s %10llu %12.6f %12.6f %12.6f  %.0f s + %.9f\n", s.name.c_str(),
                    static_cast<unsigned long long>(s.samples), s.min, s.max, rms, s.firstSeconds, s.firstFraction);
    }
    std::printf("%lld records in %.3f s: %.1f records/s\n", static_cast<long long>(received), elapsed,
                elapsed > 0 ? static_cast<double>(received) / elapsed : 0.0);

    session.Close();
    if (interrupted.load())
        return 130;
    return received == settings.records ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    try {
        bool help = false;
        settings = ParseCommandLine(argc, argv, help);
        if (help) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "halqdsa-acquire: %s\n%s", e.text.c_str(), kUsage);
        return 2;
    }
    WatchStopSignals();
    ImpDsa session;
    try {
        return Acquire(session, settings);
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "halqdsa-acquire: error 0x%08X: %s\n", static_cast<unsigned>(e.code), e.message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halqdsa-acquire: %s\n", e.what());
    }
    PrintQueuedErrors(session);
    return 1;
}
