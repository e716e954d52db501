// Throughput of the zure codec on a 1 MiB array of reals and on a typical settings object, with
// a memcpy of the same bytes and msgpack-c on the same data measured in the same run as the
// yardsticks. Bodies are fed in 16 KiB pieces, the size the HTTP library hands its callbacks.

#include "transport/ZureCodec.h"

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MedianReporter.h"

namespace {

// Times the zure encoder and decoder against a plain memcpy and msgpack-c on two fixed values,
// then prints their relative speeds. Each value is built once, together with its zure bytes, its
// msgpack bytes and a msgpack tree, and the benchmark bodies share that set. The bodies fetch it
// before their timed loop, so building it is not measured. Registration has to precede the run,
// and the summary finds the medians by the registered names, so the tags and prefixes must agree
// in both places.
constexpr int32_t kPiece = 16 * 1024;
// 1048576 / 8 = 131072 elements where a double has 8 bytes. The 1 MiB counts the raw doubles, not
// the encoded body.
constexpr size_t kReals = (1 << 20) / sizeof(double);

zure::Object makeReals()
{
    zure::Object value;
    value.resize(kReals);
    // A ramp from -17.25 up to 113.821 at index 131071, so the array holds negative as well as
    // positive reals.
    for (size_t i = 0; i < kReals; ++i)
        value[i] = 0.001 * static_cast<double>(i) - 17.25;
    return value;
}

// A few dozen members of every kind, as a channel's settings read back from a module.
zure::Object makeSettings()
{
    zure::Object value;
    const char* couplings[] = {"ac", "dc", "gnd"};
    // Each pass adds four members: range_0 is 10.0 and range_7 is 1.25, decimation runs from 1 to
    // 128, and the couplings wrap round, so that coupling_3 is "ac" again.
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        value["range_" + n] = 10.0 / (i + 1);
        value["enabled_" + n] = i % 2 == 0;
        value["coupling_" + n] = couplings[i % 3];
        value["decimation_" + n] = 1 << i;
    }
    value["name"] = "digitizer_1_3";
    value["serial_number"] = "KMR-7710-00042";
    value["sample_rate"] = 204800.0;
    value["record_size"] = 65536;
    value["trigger"]["level"] = 0.125;
    value["trigger"]["slope"] = "positive";
    value["trigger"]["holdoff"] = 0.0;
    value["trigger"]["source"] = "CH1";
    for (int i = 0; i < 16; ++i)
        value["filter_taps"][i] = 1.0 / (i + 2);
    for (int i = 0; i < 4; ++i)
        value["stream_ids"][i] = 0x10300 + i;
    value["description"] = std::string(300, 'd');
    return value;
}

std::vector<uint8_t> encodeWhole(const zure::Object& value)
{
    zure::Encoder encoder;
    encoder.begin(value);
    std::vector<uint8_t> body;
    uint8_t buffer[kPiece];
    // The encoder keeps its position between calls and hands out the next piece each time; the
    // first count that is not positive ends the loop. Only the n bytes just written are appended,
    // since the last piece may be short.
    for (int32_t n; (n = encoder.encode(buffer, kPiece)) > 0;)
        body.insert(body.end(), buffer, buffer + n);
    return body;
}

// The same value as a msgpack tree (arrays, maps, floats, integers, booleans, strings).
void packAsMsgpack(msgpack::packer<msgpack::sbuffer>& packer, const zure::Object& value)
{
    switch (value.kind()) {
    case zure::Object::integer:
        packer.pack_int64(value.toInt64());
        break;
    case zure::Object::boolean:
        value.toBool() ? packer.pack_true() : packer.pack_false();
        break;
    case zure::Object::real:
        packer.pack_double(value.toDouble());
        break;
    case zure::Object::string:
        packer.pack_str(static_cast<uint32_t>(value.stringRef().size()));
        packer.pack_str_body(value.stringRef().data(), static_cast<uint32_t>(value.stringRef().size()));
        break;
    case zure::Object::array:
        // The header announces how many elements follow, so exactly that many values must be
        // packed after it. The recursion keeps this by writing one value per call.
        packer.pack_array(static_cast<uint32_t>(value.size()));
        for (const zure::Object& element : value.elements())
            packAsMsgpack(packer, element);
        break;
    case zure::Object::object:
        // The count is of name and value pairs, not of single items: a map of 3 members is
        // followed by 6 packed items.
        packer.pack_map(static_cast<uint32_t>(value.members().size()));
        for (const auto& [name, member] : value.members()) {
            packer.pack_str(static_cast<uint32_t>(name.size()));
            packer.pack_str_body(name.data(), static_cast<uint32_t>(name.size()));
            packAsMsgpack(packer, member);
        }
        break;
    default:
        // A kind without a case still has to write one value, or the count announced by an
        // enclosing array or map would no longer match.
        packer.pack_nil();
        break;
    }
}

struct Data {
    const char* name;
    zure::Object value;
    std::vector<uint8_t> body;
    msgpack::sbuffer packed;
    // Owns the storage that the tree's nodes point into, so it must live as long as the tree.
    msgpack::zone zone;
    msgpack::object tree;

    // The body is encoded from the member, not from the parameter v, which has been moved from by
    // then. This relies on value being declared before body, because members are initialised in
    // declaration order.
    Data(const char* n, zure::Object v) : name(n), value(std::move(v)), body(encodeWhole(value))
    {
        msgpack::packer<msgpack::sbuffer> packer(packed);
        packAsMsgpack(packer, value);
        size_t offset = 0;
        tree = msgpack::unpack(zone, packed.data(), packed.size(), offset);
    }
};

Data& reals()
{
    // Built on the first call and kept until the program ends, so every benchmark and the summary
    // see the same bytes.
    static Data data("reals 1 MiB", makeReals());
    return data;
}

Data& settings()
{
    static Data data("settings", makeSettings());
    return data;
}

void Memcpy(benchmark::State& state, Data& (*data)())
{
    const std::vector<uint8_t>& body = data().body;
    std::vector<uint8_t> copy(body.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), body.data(), body.size());
        // These two calls make the copied bytes count as used; otherwise the compiler could drop a
        // copy that nothing reads.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void ZureDecode(benchmark::State& state, Data& (*data)())
{
    const std::vector<uint8_t>& body = data().body;
    zure::Decoder decoder;
    zure::Object target;
    for (auto _ : state) {
        decoder.begin(target);
        for (size_t pos = 0; pos < body.size();) {
            // The last piece takes what is left: a body of 40000 bytes goes in as 16384, 16384 and
            // 7232.
            const int32_t piece = static_cast<int32_t>(std::min<size_t>(kPiece, body.size() - pos));
            const int32_t n = decoder.decode(body.data() + pos, piece);
            if (n != piece) {
                state.SkipWithError("decode failed");
                return;
            }
            pos += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(target);
    }
    // Checked once after the loop, outside the timing, so it covers the value left by the last
    // iteration.
    if (!decoder.finished() || !(target == data().value))
        state.SkipWithError("decoded value differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void ZureEncode(benchmark::State& state, Data& (*data)())
{
    const zure::Object& value = data().value;
    zure::Encoder encoder;
    std::vector<uint8_t> buffer(kPiece);
    size_t total = 0;
    for (auto _ : state) {
        encoder.begin(value);
        // Restarted for each pass, so that after the loop it holds the size of one encoding, not
        // the sum of all.
        total = 0;
        for (int32_t n; (n = encoder.encode(buffer.data(), kPiece)) > 0;) {
            total += static_cast<size_t>(n);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    if (total != data().body.size())
        state.SkipWithError("encoded size differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

// msgpack-c into its own dynamic tree (the counterpart of zure::Object), zone reused.
void MsgpackDecode(benchmark::State& state, Data& (*data)())
{
    const msgpack::sbuffer& packed = data().packed;
    msgpack::zone zone;
    for (auto _ : state) {
        // Frees the previous iteration's tree; without it the zone would grow with every
        // iteration.
        zone.clear();
        size_t offset = 0;
        msgpack::object tree = msgpack::unpack(zone, packed.data(), packed.size(), offset);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packed.size()));
}

void MsgpackEncode(benchmark::State& state, Data& (*data)())
{
    const msgpack::object& tree = data().tree;
    // Sized in advance and only emptied between iterations, so that growing the buffer is not part
    // of the time.
    msgpack::sbuffer out(data().packed.size());
    for (auto _ : state) {
        out.clear();
        msgpack::pack(out, tree);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data().packed.size()));
}

void registerAll()
{
    struct Set {
        const char* tag;
        Data& (*data)();
    };
    using Body = void (*)(benchmark::State&, Data& (*)());
    const std::pair<const char*, Body> bodies[] = {
        {"Memcpy/", Memcpy},
        {"ZureDecode/", ZureDecode},
        {"MsgpackDecode/", MsgpackDecode},
        {"ZureEncode/", ZureEncode},
        {"MsgpackEncode/", MsgpackEncode},
    };
    for (const Set& set : {Set{"Reals", reals}, Set{"Settings", settings}}) {
        for (const auto& [prefix, body] : bodies) {
            // The name joins prefix and tag, as in "ZureDecode/Reals", and set.data is passed on
            // to the body as its second argument.
            benchmark::RegisterBenchmark((std::string(prefix) + set.tag).c_str(), body, set.data)
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(5)
                ->DisplayAggregatesOnly(true);
        }
    }
}

// The medians are in microseconds.
void printSummary(const halqbench::MedianReporter& reporter)
{
    auto time = [&](const std::string& name) { return reporter.median(name) * 1e-6; };
    std::printf("\n%-10s %-7s %12s %12s %14s %14s\n", "data", "op", "zure MB/s", "memcpy MB/s", "zure/memcpy",
                "zure/msgpack");
    for (const char* tag : {"Reals", "Settings"}) {
        // Any tag other than "Reals" selects the settings, so a further data set needs its own
        // case here.
        const Data& data = std::string(tag) == "Reals" ? reals() : settings();
        const double bytes = static_cast<double>(data.body.size());
        const double copy = time(std::string("Memcpy/") + tag);
        for (const char* op : {"Decode", "Encode"}) {
            const double zure = time(std::string("Zure") + op + "/" + tag);
            const double msgpack = time(std::string("Msgpack") + op + "/" + tag);
            // Guards the divisions below: a row without three positive medians is left out.
            if (zure <= 0 || copy <= 0 || msgpack <= 0)
                continue;
            // Ratios of speed on the same value: a time ratio, whatever each format's size.
            std::printf("%-10s %-7s %12.0f %12.0f %13.1f%% %13.2fx\n", tag, op, bytes / zure / 1e6,
                        bytes / copy / 1e6, 100.0 * copy / zure, msgpack / zure);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    halqbench::MedianReporter reporter;
    if (!halqbench::RunBenchmarks(argc, argv, reporter))
        return 1;
    printSummary(reporter);
    return 0;
}
