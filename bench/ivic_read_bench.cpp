// HalqDsa_ReadMeasurement as a C program calls it, into arrays it allocated once, over HTTP control
// and the cards' data ports, against the simulator on loopback. Digitizer cards of four channels,
// 1,024-sample records, one host of 1 card and eight hosts of 4 cards (32 cards). The simulator
// runs in a child process (this program started with --serve), so that the CPU this process
// spends is the client's alone: the calling thread's and the card I/O threads'.
//
// Rows:
//   BM_ReadPerMB                   each repetition side by side: a memcpy of the bytes one Read of
//                                  32 cards delivers, the floor, then the client's CPU per MB of
//                                  ViReal64 that Reads deliver at 1 card and at 32 (caller_*: the
//                                  calling thread's alone); speeded-up cards, so that the records
//                                  are there when asked for
//   BM_LiveRate/ThirtyTwoCards     records a second a Read loop delivers from cards measuring at
//                                  204.8 kS/s (200 records a second) with a backlog ahead of it, so
//                                  that the rate is the reader's own
//   BM_HeldAfterClose/ThirtyTwoCards   the allocator's bytes in use after a session of Reads closed,
//                                  against before it opened (a first session ran before, so that
//                                  what the process keeps once, its thread pools among them, is there)
// The floor of the CPU per MB (floor_cpu_ms_per_MB) is the work the client's rules leave no way
// around, in two parts, each measured in every repetition beside the Reads:
//   floor_samples_ms_per_MB     the cards' sample words must come over their data ports' TCP
//                               connections, and each sample must be converted into a double of the
//                               caller's array. A bare reader does only that: a thread per
//                               connection receives the sample words of 32 cards' Reads (20 records
//                               of 4 channels each) from a sender in a child process, in receives of
//                               the card engine's size, and converts each receive at once, while it
//                               is in the cache, with the Read's own conversion. No packet headers,
//                               contexts, records or timestamps.
//   floor_exchanges_ms_per_MB   a Read must make its module requests: the status reads its checks
//                               and its FIFO count need, the streams switched on, the flush count
//                               set, then the flush count back to 0 and the streams off, on every
//                               card (exchanges_per_read of them at 32 cards). A child process
//                               records them from a Read of its own session on simulated hosts of
//                               the same cards, and bare libcurl makes them again (BareReplay, as
//                               card_scaling_bench does: step by step, each request as the Read sent
//                               it, under the client's limits) on a twin of those hosts kept in the
//                               state the Read met; the CPU of its calling thread, per MB that the
//                               same Reads deliver, is the part. A request costs the client tens of
//                               microseconds of libcurl's and the kernel's work, and a Read of 32
//                               cards makes hundreds of them, against 21 MB of samples.
// The Read cannot go below the sum; on a machine where the sum is above the target, the CPU row
// holds against the floor instead.
// The ratio table after the run holds each row against its target (`make bench` too):
//   cpu_ms_per_MB (32 cards)          target <= 2, or the floor where that is higher
//   memcpy / read per MB (32 cards)   target >= 0.05
//   32 cards / 1 card per MB          target <= 1.2
//   live rate / what the cards make   target >= 1
//   MB in use after close             target <= 1

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HalqDsa.h"
#include "BareReplay.h"
#include "CpuClock.h"
#include "libvrt/PacketDecoder.h"
#include "MedianReporter.h"
#include "platform/com/ComRuntime.h"
#include "sim/Simulator.h"
#include "testsupport/DriverClass.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSampleRate = 204800.0;
constexpr ViInt64 kRecordSize = 1024;
constexpr int kChannelsPerCard = 4;
constexpr ViInt32 kRecordsPerRead = 20;
constexpr int kReadsPerRun = 5;
// The live rows read this many records a Read after letting the cards measure ahead of them.
constexpr ViInt32 kLiveRecordsPerRead = 40;
constexpr int kLiveReads = 8;
// The backlog holds more records than the loop reads.
constexpr auto kLiveBacklog = std::chrono::milliseconds(2000);
// The MB of ViReal64 one Read of 32 cards delivers.
constexpr double kReadMB = static_cast<double>(kRecordsPerRead) * 32 * kChannelsPerCard * kRecordSize *
                           sizeof(ViReal64) / 1e6;
constexpr double kCardRecordsPerSecond = kSampleRate / static_cast<double>(kRecordSize);

using halqbench::CpuSeconds;

halqsim::SimulatorConfig CardsConfig(int cards)
{
    const int hosts = cards >= 4 ? cards / 4 : 1;
    const int perHost = cards / hosts;
    return halqsim::SimulatorConfig::make(hosts, std::vector<std::string>(static_cast<size_t>(perHost), "digitizer"));
}

// Cards that measure 20 times faster than their sample rate, so that the records are there when
// asked for.
void SpeedUp(halqsim::Simulator& sim)
{
    for (int host = 0; host < sim.hostCount(); ++host)
        for (const std::string& card : sim.cardNames(host)) {
            halqsim::Measurement& m = sim.dataPort(host, card).measurement();
            halqsim::MeasurementSettings settings = m.settings();
            settings.speedUp = 20;
            settings.settleTime = std::chrono::microseconds(1000);
            m.setSettings(settings);
        }
}

std::string Resource(const halqsim::Simulator& sim)
{
    std::string resource;
    for (int host = 0; host < sim.hostCount(); ++host)
        resource += (host ? "|TCPIP::" : "TCPIP::") + sim.hostAddress(host) + "::INSTR";
    return resource;
}

// The child's part: a simulator of `cards` cards whose host texts go to standard output on one
// line; it serves until standard input closes.
int Serve(int cards, bool speedUp)
{
    halqsim::Simulator sim(CardsConfig(cards));
    sim.start();
    if (speedUp)
        SpeedUp(sim);
    for (int host = 0; host < sim.hostCount(); ++host)
        std::cout << sim.hostAddress(host) << ' ';
    std::cout << std::endl;
    char ignored = 0;
    while (read(STDIN_FILENO, &ignored, 1) > 0) {
    }
    sim.stop();
    return 0;
}

// This program run again as a child with `arguments` after its name, a pipe each way (the child's
// standard input and output); the child's input is closed, which ends it, and the child waited
// for when this is destroyed.
class ChildProgram {
public:
    explicit ChildProgram(const std::vector<std::string>& arguments)
    {
        int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        std::vector<char*> argv{const_cast<char*>("ivic_read_bench")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        child = fork();
        if (child == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            execv("/proc/self/exe", argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        input = toChild[1];
        output = fromChild[0];
    }
    ~ChildProgram()
    {
        if (input >= 0)
            close(input);
        if (output >= 0)
            close(output);
        if (child > 0)
            waitpid(child, nullptr, 0);
    }

    std::string Line()
    {
        std::string line;
        char c = 0;
        while (read(output, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }
    bool Send(char c) { return input >= 0 && write(input, &c, 1) == 1; }

private:
    pid_t child = -1;
    int input = -1;
    int output = -1;
};

// The simulator in a child process of this program, stopped when this is destroyed.
class ServedSimulator {
public:
    ServedSimulator(int cards, bool speedUp) : child({"--serve", std::to_string(cards), speedUp ? "1" : "0"})
    {
        std::istringstream hosts(child.Line());
        for (std::string host; hosts >> host;)
            resource += (resource.empty() ? "TCPIP::" : "|TCPIP::") + host + "::INSTR";
    }

    ChildProgram child;
    std::string resource;
};

// One session of the library on its own simulator in a child process (or on hosts it is given),
// with the caller's arrays for Reads of up to `records` records, allocated and touched once.
class ReadSession {
public:
    ReadSession(int cards, ViInt32 records, bool speedUp)
        : sim(std::make_unique<ServedSimulator>(cards, speedUp)), cards(cards)
    {
        open(sim->resource, records);
    }
    // A session on the hosts given: simulated in this process, or served by a child started before.
    ReadSession(std::string resource, int cards, ViInt32 records) : cards(cards) { open(std::move(resource), records); }
    ~ReadSession()
    {
        if (vi != VI_NULL)
            HalqDsa_close(vi);
    }

    void open(std::string resource, ViInt32 records)
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (resource.empty()) {
            std::fprintf(stderr, "ivic_read: the simulator did not start\n");
            return;
        }
        if (!Check(HalqDsa_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "Cache=false", &vi), "init") ||
            !Check(HalqDsa_ConfigureMeasurementSampling(vi, kRecordSize, kSampleRate, VI_FALSE), "sampling") ||
            !Check(HalqDsa_SetAttributeViString(vi, "", HALQDSA_ATTR_SYNC_LINE, "Immediate"), "sync line"))
            return;
        const size_t entries = static_cast<size_t>(records) * static_cast<size_t>(cards * kChannelsPerCard);
        data.assign(entries * static_cast<size_t>(kRecordSize), 0.0);
        seconds.assign(entries, 0.0);
        fractions.assign(entries, 0.0);
        channel.assign(entries * 16 + 1, '\0');
        additional.assign(entries * 1024, '\0');
        ready = true;
    }

    bool Check(ViStatus status, const char* what)
    {
        if (status == VI_SUCCESS)
            return true;
        ViChar text[512] = {};
        ViStatus code = 0;
        HalqDsa_GetError(vi, &code, sizeof text, text);
        std::fprintf(stderr, "ivic_read: %s failed 0x%08X: %s\n", what, static_cast<unsigned>(status), text);
        return false;
    }

    bool Initiate(ViInt64 recordsPerTrigger)
    {
        return Check(HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER,
                                                 recordsPerTrigger),
                     "records per trigger") &&
               Check(HalqDsa_InitiateMeasurement(vi), "initiate") && Check(HalqDsa_SendSoftwareSync(vi), "sync");
    }

    // One Read of `records`; the bytes of ViReal64 it delivered, 0 when it fell short.
    size_t Read(ViInt32 records)
    {
        ViInt32 actual = 0, dataActual = 0, secondsActual = 0, fractionsActual = 0;
        const ViStatus status = HalqDsa_ReadMeasurement(
            vi, 20000, records, &actual, static_cast<ViInt32>(channel.size()), channel.data(),
            static_cast<ViInt32>(data.size()), data.data(), &dataActual, static_cast<ViInt32>(seconds.size()),
            seconds.data(), &secondsActual, static_cast<ViInt32>(fractions.size()), fractions.data(),
            &fractionsActual, static_cast<ViInt32>(additional.size()), additional.data());
        benchmark::DoNotOptimize(data.data());
        if (!Check(status, "read") || actual != records)
            return 0;
        return static_cast<size_t>(dataActual) * sizeof(ViReal64);
    }

    std::unique_ptr<ServedSimulator> sim;
    const int cards;
    ViSession vi = VI_NULL;
    bool ready = false;
    std::vector<ViReal64> data, seconds, fractions;
    std::vector<ViChar> channel, additional;
};

// The client's CPU seconds per MB of `reads` Reads of kRecordsPerRead records on `session`, and its
// calling thread's into `caller`; 0 when a step failed.
double CpuSecondsPerMB(ReadSession& session, int reads, double& caller)
{
    if (!session.ready || !session.Initiate(kRecordsPerRead * reads))
        return 0;
    double cpu = 0, callerCpu = 0;
    size_t bytes = 0;
    for (int read = 0; read < reads; ++read) {
        const double before = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double callerBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const size_t delivered = session.Read(kRecordsPerRead);
        cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before;
        callerCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - callerBefore;
        if (delivered == 0)
            return 0;
        bytes += delivered;
    }
    HalqDsa_AbortMeasurement(session.vi);
    const double megabytes = static_cast<double>(bytes) / 1e6;
    caller = callerCpu / megabytes;
    return cpu / megabytes;
}

// The sender of the bare reader's floor, in a child process as the simulator is: one thread per
// connection to `port`, each sending `bytes` of big-endian sample words for every byte it reads,
// until its connection closes.
int Send(int connections, uint16_t port, size_t bytes)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::vector<std::thread> senders;
    for (int connection = 0; connection < connections; ++connection)
        senders.emplace_back([&address, bytes] {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                return;
            std::vector<uint32_t> words(bytes / sizeof(uint32_t), htonl(0x00123456U));
            const char* data = reinterpret_cast<const char*>(words.data());
            char ask = 0;
            while (read(fd, &ask, 1) == 1)
                for (size_t sent = 0; sent < bytes;) {
                    const ssize_t n = send(fd, data + sent, bytes - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    sent += static_cast<size_t>(n);
                }
            close(fd);
        });
    for (std::thread& sender : senders)
        sender.join();
    return 0;
}

// The floor of the Read's CPU per MB: the sample words of `cards` cards' Reads received over
// loopback TCP by a bare socket reader, a thread per connection as the card I/O threads, in
// receives of the size the card engine makes, and each receive decoded at once into its part of
// one output array by the Read's own conversion. The sender is a child process, as the simulator
// is.
class BareReader {
public:
    explicit BareReader(int cards)
        : bytesPerCard(static_cast<size_t>(kRecordsPerRead) * kChannelsPerCard * kRecordSize * sizeof(uint32_t))
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, cards) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(listener);
            return;
        }
        child = fork();
        if (child == 0) {
            const std::string count = std::to_string(cards);
            const std::string port = std::to_string(ntohs(address.sin_port));
            const std::string bytes = std::to_string(bytesPerCard);
            execl("/proc/self/exe", "ivic_read_bench", "--send", count.c_str(), port.c_str(), bytes.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int card = 0; card < cards && child > 0; ++card)
            if (const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0)
                connections.push_back(fd);
        close(listener);
        // After the fork, as the sessions' arrays are made after theirs (BM_ReadPerMB).
        output.assign(static_cast<size_t>(cards) * bytesPerCard / sizeof(uint32_t), 0.0);
        // Fewer connections than cards would measure less than a Read's bytes.
        if (connections.size() != static_cast<size_t>(cards)) {
            for (const int fd : connections)
                close(fd);
            connections.clear();
        }
    }
    ~BareReader()
    {
        for (const int fd : connections)
            close(fd);
        if (child > 0)
            waitpid(child, nullptr, 0);
    }

    // The process's CPU seconds per MB of doubles of `reads` rounds in which every connection
    // delivers one card's Read; 0 when a connection failed.
    double CpuSecondsPerMB(int reads)
    {
        if (connections.empty())
            return 0;
        const SampleStores stores = StoresForRemainingOutput(output.size());
        std::atomic<bool> failed{false};
        const double before = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        std::vector<std::thread> readers;
        for (size_t card = 0; card < connections.size(); ++card)
            readers.emplace_back([&, card] {
                std::vector<uint32_t> received(kReceiveWords);
                auto* const bytes = reinterpret_cast<char*>(received.data());
                double* const first = output.data() + card * bytesPerCard / sizeof(uint32_t);
                for (int read = 0; read < reads && !failed; ++read) {
                    if (write(connections[card], "s", 1) != 1)
                        failed = true;
                    double* out = first;
                    // A receive may end inside a word: its 1 to 3 bytes start the next one.
                    size_t carried = 0;
                    for (size_t got = 0; got < bytesPerCard && !failed;) {
                        const ssize_t n = recv(connections[card], bytes + carried,
                                               std::min(bytesPerCard - got, sizeof(uint32_t) * kReceiveWords - carried), 0);
                        if (n <= 0) {
                            failed = true;
                            break;
                        }
                        got += static_cast<size_t>(n);
                        const size_t held = carried + static_cast<size_t>(n);
                        const size_t whole = held / sizeof(uint32_t);
                        out = ConvertInt32Samples(out, received.data(), received.data() + whole, VRT_INT32_SCALE, stores);
                        carried = held - whole * sizeof(uint32_t);
                        std::memmove(bytes, bytes + whole * sizeof(uint32_t), carried);
                    }
                }
            });
        for (std::thread& reader : readers)
            reader.join();
        const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before;
        benchmark::DoNotOptimize(output.data());
        if (failed)
            return 0;
        return cpu / (static_cast<double>(reads) * static_cast<double>(output.size() * sizeof(double)) / 1e6);
    }

private:
    // The card engine's receive: 16 pool buffers of 512 words.
    static constexpr size_t kReceiveWords = 16 * 512;

    const size_t bytesPerCard;
    std::vector<double> output;
    std::vector<int> connections;
    pid_t child = -1;
};

constexpr auto kSampleReplyLatency = std::chrono::milliseconds(1);

// The child's part of the exchanges' floor: a session Reads twice on simulated hosts of this
// process, and the module requests of the second Read are the sample (the first one's, as the
// open's and the Initiate's, are what a Read meets after the first). A twin of the hosts is given
// every request before the sample, unmeasured, so that it is in the state the Read met; then, for
// each byte read from standard input, `reads` replays of the sample on the twin by bare libcurl
// (BareReplay), whose calling thread's CPU seconds go to standard output on a line (0 when a
// replay failed). First a line "ready" and the sample's request count, once the twin caught up.
int ReplayExchanges(int cards, int reads)
{
    halqsim::Simulator sim(CardsConfig(cards));
    halqsim::Simulator twin(CardsConfig(cards));
    sim.start();
    twin.start();
    SpeedUp(sim);
    SpeedUp(twin);
    std::vector<halqsim::LoggedRequest> before, sample;
    {
        ReadSession session(Resource(sim), cards, kRecordsPerRead);
        if (!session.ready || !session.Initiate(kRecordsPerRead * 2) || session.Read(kRecordsPerRead) == 0) {
            std::cout << "failed" << std::endl;
            return 1;
        }
        before = sim.requests();
        sim.clearRequests();
        // Answers that take a while show which requests the Read had in progress together: on
        // loopback each is answered before the next one arrives, and its log would look like one
        // step after another.
        sim.setReplyLatency(kSampleReplyLatency);
        if (session.Read(kRecordsPerRead) == 0) {
            std::cout << "failed" << std::endl;
            return 1;
        }
        sample = sim.requests();
        sim.setReplyLatency(std::chrono::microseconds(0));
        HalqDsa_AbortMeasurement(session.vi);
    }
    halqbench::BareReplay bare;
    if (const halqbench::Replayed caughtUp = bare.run(twin, before, false); !caughtUp.failure.empty()) {
        std::fprintf(stderr, "ivic_read: the twin's catch-up: %s\n", caughtUp.failure.c_str());
        std::cout << "failed" << std::endl;
        return 1;
    }
    std::cout << "ready " << sample.size() << std::endl;
    char ask = 0;
    while (read(STDIN_FILENO, &ask, 1) > 0) {
        double cpu = 0;
        bool failed = false;
        for (int replay = 0; replay < reads && !failed; ++replay) {
            const halqbench::Replayed replayed = bare.run(twin, sample, false);
            failed = !replayed.failure.empty();
            if (failed)
                std::fprintf(stderr, "ivic_read: the bare replay: %s\n", replayed.failure.c_str());
            cpu += replayed.cpu;
        }
        std::cout << (failed ? 0.0 : cpu) << std::endl;
    }
    twin.stop();
    sim.stop();
    return 0;
}

// The exchanges' floor in a child process of this program (its simulators' threads would count
// in this process's CPU), asked for a figure in each repetition, beside the row.
class ReplayedExchanges {
public:
    ReplayedExchanges(int cards, int reads) : child({"--replay", std::to_string(cards), std::to_string(reads)})
    {
        std::istringstream line(child.Line());
        std::string word;
        line >> word >> requests;
        ready = word == "ready";
    }

    // The calling thread's CPU seconds of the replays; 0 when one failed.
    double CpuSeconds()
    {
        if (!ready || !child.Send('r'))
            return 0;
        return std::atof(child.Line().c_str());
    }

    bool ready = false;
    size_t requests = 0;

private:
    ChildProgram child;
};

// memcpy of one 32-card Read's ViReal64 bytes between two arrays allocated once: seconds per MB,
// the best of a few copies.
double MemcpySecondsPerMB()
{
    const size_t bytes = static_cast<size_t>(kRecordsPerRead) * 32 * kChannelsPerCard * kRecordSize * sizeof(double);
    std::vector<char> from(bytes, 1), to(bytes, 0);
    double best = 0;
    for (int copy = 0; copy < 10; ++copy) {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        best = copy == 0 ? took : std::min(best, took);
    }
    return best / (static_cast<double>(bytes) / 1e6);
}

// Each repetition measures the three side by side (the memcpy, 1 card, 32 cards), so that all see
// the same machine.
void BM_ReadPerMB(benchmark::State& state)
{
    // Every child process starts before the sessions open. A fork marks all of this process's
    // memory copy-on-write, and the sessions' pools and arrays, made before it, would then fault
    // again on their next writes, in the measured Reads, as in no program that does not fork.
    ReplayedExchanges exchanges(32, kReadsPerRun);
    ServedSimulator simOne(1, true);
    ServedSimulator simMany(32, true);
    BareReader bare(32);
    ReadSession one(simOne.resource, 1, kRecordsPerRead);
    ReadSession many(simMany.resource, 32, kRecordsPerRead);
    if (!exchanges.ready) {
        state.SkipWithError("the replay of the Read's exchanges did not start");
        return;
    }
    for (auto _ : state) {
        const double copy = MemcpySecondsPerMB();
        const double samplesPerMB = bare.CpuSecondsPerMB(kReadsPerRun);
        const double exchangesPerMB = exchanges.CpuSeconds() / (kReadsPerRun * kReadMB);
        double oneCaller = 0, manyCaller = 0;
        const double onePerMB = CpuSecondsPerMB(one, kReadsPerRun, oneCaller);
        const double manyPerMB = CpuSecondsPerMB(many, kReadsPerRun, manyCaller);
        if (onePerMB == 0 || manyPerMB == 0) {
            state.SkipWithError("a session failed or a Read fell short");
            return;
        }
        if (samplesPerMB == 0) {
            state.SkipWithError("the bare reader's connections failed");
            return;
        }
        if (exchangesPerMB == 0) {
            state.SkipWithError("the replay of the Read's exchanges failed");
            return;
        }
        const double floorPerMB = samplesPerMB + exchangesPerMB;
        state.counters["cpu_ms_per_MB"] = manyPerMB * 1e3;
        state.counters["caller_ms_per_MB"] = manyCaller * 1e3;
        state.counters["one_card_cpu_ms_per_MB"] = onePerMB * 1e3;
        state.counters["one_card_caller_ms_per_MB"] = oneCaller * 1e3;
        state.counters["floor_cpu_ms_per_MB"] = floorPerMB * 1e3;
        state.counters["floor_samples_ms_per_MB"] = samplesPerMB * 1e3;
        state.counters["floor_exchanges_ms_per_MB"] = exchangesPerMB * 1e3;
        state.counters["exchanges_per_read"] = static_cast<double>(exchanges.requests);
        state.counters["memcpy_ms_per_MB"] = copy * 1e3;
        state.counters["memcpy_vs_read"] = copy / manyPerMB;
        state.counters["thirty_two_vs_one_card"] = manyPerMB / onePerMB;
        // The row's time is the 32 cards' CPU per MB.
        state.SetIterationTime(manyPerMB);
    }
}
BENCHMARK(BM_ReadPerMB)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LiveRate(benchmark::State& state, int cards)
{
    ReadSession session(cards, kLiveRecordsPerRead, false);
    if (!session.ready) {
        state.SkipWithError("the session did not open");
        return;
    }
    double ratio = 0;
    for (auto _ : state) {
        if (!session.Initiate(0)) {
            state.SkipWithError("initiate failed");
            return;
        }
        // The first Read shows the records flow; the cards then measure ahead of the reader.
        if (session.Read(1) == 0) {
            state.SkipWithError("the first Read fell short");
            return;
        }
        std::this_thread::sleep_for(kLiveBacklog);
        const auto start = Clock::now();
        for (int read = 0; read < kLiveReads; ++read)
            if (session.Read(kLiveRecordsPerRead) == 0) {
                state.SkipWithError("a Read fell short");
                return;
            }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        ratio = kLiveReads * kLiveRecordsPerRead / elapsed / kCardRecordsPerSecond;
        HalqDsa_AbortMeasurement(session.vi);
        // The time of the row is the inverse of the ratio: a median over repetitions of it.
        state.SetIterationTime(1.0 / ratio);
    }
    state.counters["live_vs_made"] = ratio;
}
BENCHMARK_CAPTURE(BM_LiveRate, ThirtyTwoCards, 32)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

// The resident set, which keeps what the allocator caches for the process after it was freed.
double ResidentMB()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double InUseMB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

// One session: open, Reads, close; false when a step failed.
bool SessionOfReads(int cards)
{
    ReadSession session(cards, kRecordsPerRead, true);
    if (!session.ready || !session.Initiate(kRecordsPerRead * kReadsPerRun))
        return false;
    for (int read = 0; read < kReadsPerRun; ++read)
        if (session.Read(kRecordsPerRead) == 0)
            return false;
    HalqDsa_AbortMeasurement(session.vi);
    return true;
}

void BM_HeldAfterClose(benchmark::State& state, int cards)
{
    double held = 0, resident = 0, firstHeld = 0, firstResident = 0;
    for (auto _ : state) {
        // One session of Reads: what it left in use and resident, false when it failed.
        const auto session = [&](double& inUseLeft, double& residentLeft) {
            const double inUseBefore = InUseMB();
            const double residentBefore = ResidentMB();
            if (!SessionOfReads(cards))
                return false;
            inUseLeft = InUseMB() - inUseBefore;
            residentLeft = ResidentMB() - residentBefore;
            return true;
        };
        if (!session(firstHeld, firstResident)) {
            state.SkipWithError("the first session failed");
            return;
        }
        if (!session(held, resident)) {
            state.SkipWithError("a session failed");
            return;
        }
        // The row's time is the MB held, in its unit (seconds), for the ratio table's median.
        state.SetIterationTime(std::max(held, 0.0));
    }
    state.counters["MB_held_after_close"] = held;
    state.counters["resident_MB_growth"] = resident;
    // The first session of the repetition: what the allocator keeps after it (its caches, and
    // the process's once-only state in the first repetition) shows in the resident set.
    state.counters["first_MB_held_after_close"] = firstHeld;
    state.counters["first_resident_MB_growth"] = firstResident;
}
BENCHMARK_CAPTURE(BM_HeldAfterClose, ThirtyTwoCards, 32)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A row with a floor (above 0) holds against it where the floor is worse than the target.
void Row(const char* what, double value, double target, bool atMost, double floor = 0)
{
    const bool floorWorse = floor > 0 && (atMost ? floor > target : floor < target);
    const double bound = floorWorse ? floor : target;
    const bool met = atMost ? value <= bound : value >= bound;
    std::printf("%-46s %10.3f   target %s %.2f", what, value, atMost ? "<=" : ">=", target);
    if (floor > 0)
        std::printf(", floor %.3f", floor);
    std::printf("   %s\n", met ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--serve") == 0)
        return Serve(std::atoi(argv[2]), std::strcmp(argv[3], "1") == 0);
    if (argc == 4 && std::strcmp(argv[1], "--replay") == 0)
        return ReplayExchanges(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "--send") == 0)
        return Send(std::atoi(argv[2]), static_cast<uint16_t>(std::atoi(argv[3])),
                    static_cast<size_t>(std::atoll(argv[4])));
    halqbench::MedianReporter reporter;
    if (!halqbench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const std::string perMB = "BM_ReadPerMB";
    const std::string live = "BM_LiveRate/ThirtyTwoCards";
    const std::string held = "BM_HeldAfterClose/ThirtyTwoCards";
    std::printf("\nHalqDsa_ReadMeasurement, medians of 3\n");
    Row("CPU ms per MB, 32 cards", reporter.counter(perMB, "cpu_ms_per_MB"), 2.0, true,
        reporter.counter(perMB, "floor_cpu_ms_per_MB"));
    Row("memcpy / Read per MB, 32 cards", reporter.counter(perMB, "memcpy_vs_read"), 0.05, false);
    Row("per MB, 32 cards / 1 card", reporter.counter(perMB, "thirty_two_vs_one_card"), 1.2, true);
    Row("live rate / what 32 cards make", reporter.counter(live, "live_vs_made"), 1.0, false);
    Row("MB in use after close, 32 cards", reporter.counter(held, "MB_held_after_close"), 1.0, true);
    return 0;
}
