// Card intake end to end: a generator thread per card streams IF data packets (4 channels x 4096
// int32 samples, class code 1, integer and fractional timestamps) over loopback TCP into the card
// engine -> packetizer -> stream record -> distributor -> assembler -> client queue, and the
// benchmark thread fetches whole records into doubles. The baseline in the same benchmark is the
// same generator with a plain socket reader that only receives the bytes into a buffer: what
// loopback TCP itself can move here.
//
// The generators are flow-controlled by the reader (at most 32 records ahead of what was
// fetched), so the figure is what the pipeline sustains without its pools growing without bound.
//
// Counters: pipeline_Bps and raw_Bps (bytes of packets per second), samples_per_s,
// pipeline_vs_raw (target >= 0.5 on one card) and, for 4 cards, four_vs_one_card (>= 1.5).

#include <benchmark/benchmark.h>

#include "IntakePipeline.h"

namespace {

using halqbench::PipelineFigures;
using halqbench::PipelineThroughput;

using halqbench::kGeometry;
using halqbench::kMeasure;

void BM_IntakeOneCardAgainstRawLoopback(benchmark::State& state)
{
    double raw = 0;
    PipelineFigures pipeline;
    for (auto _ : state) {
        raw = halqbench::RawThroughput(1, kGeometry, kMeasure);
        pipeline = PipelineThroughput(1);
    }
    state.counters["raw_Bps"] = raw;
    state.counters["pipeline_Bps"] = pipeline.bytesPerSecond;
    state.counters["samples_per_s"] = pipeline.samplesPerSecond;
    state.counters["pipeline_vs_raw"] = raw > 0 ? pipeline.bytesPerSecond / raw : 0;
    if (pipeline.failure != 0)
        state.SkipWithError("the pipeline queued an error");
}
BENCHMARK(BM_IntakeOneCardAgainstRawLoopback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntakeFourCardsAgainstOne(benchmark::State& state)
{
    PipelineFigures one;
    PipelineFigures four;
    for (auto _ : state) {
        one = PipelineThroughput(1);
        four = PipelineThroughput(4);
    }
    state.counters["one_card_Bps"] = one.bytesPerSecond;
    state.counters["four_cards_Bps"] = four.bytesPerSecond;
    state.counters["samples_per_s"] = four.samplesPerSecond;
    state.counters["four_vs_one_card"] = one.bytesPerSecond > 0 ? four.bytesPerSecond / one.bytesPerSecond : 0;
    if (one.failure != 0 || four.failure != 0)
        state.SkipWithError("the pipeline queued an error");
}
BENCHMARK(BM_IntakeFourCardsAgainstOne)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
