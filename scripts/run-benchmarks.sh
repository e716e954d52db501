#!/usr/bin/env bash
# Runs every benchmark program; each prints its ratios against the baseline it runs beside it.
# Then one table: each ratio with its target and whether it holds, so that a miss shows without
# reading the logs above it. BENCH_MIN_TIME sets --benchmark_min_time (default 0.2).
set -euo pipefail
build=${1:-build}
min_time=${BENCH_MIN_TIME:-0.2}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

for exe in "$build"/bench/*_bench; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  echo "== $name"
  "$exe" --benchmark_min_time="$min_time" --benchmark_out="$results/$name.json" --benchmark_out_format=json ||
    echo "$name: exited with status $?"
done

# The counter of the first benchmark whose name starts with the given prefix, from the JSON
# report (one key per line); empty when it is not there.
counter() {
  local file="$results/$1.json" prefix=$2 key=$3
  [ -f "$file" ] || return 0
  awk -v prefix="$prefix" -v key="\"$key\":" '
    $1 == "\"name\":" { name = $2; gsub(/[",]/, "", name); inside = index(name, prefix) == 1 }
    inside && $1 == key { value = $2; sub(/,$/, "", value); print value; exit }
  ' "$file"
}

# bench | benchmark name prefix | counter | comparison | target | what the ratio is [| floor counter]
# A row with a floor counter names the best figure the client's rules allow (the bench computes it
# and says how in its opening comment): where that is worse than the target, the row holds
# against it, and the table shows it beside the target.
rows=(
  "client_fanout_bench|BM_FanoutRatio/0/|eight_over_floor|<=|2|property write, 8 cards / their floor, no reply latency"
  "client_fanout_bench|BM_FanoutRatio/1000/|eight_over_floor|<=|1.25|property write, 8 cards / their floor, 1 ms reply latency"
  "card_scaling_bench|BM_CardScaling/op:0/latency_us:0/|per_card_cpu_ratio|<=|1.5|open, CPU per card, 32 cards (8 hosts) / 1 card, no reply latency"
  "card_scaling_bench|BM_CardScaling/op:0/latency_us:1000/|wall_ratio|<=|3|open, time, 32 cards (8 hosts) / 1 card, 1 ms reply latency|wall_floor_ratio"
  "card_scaling_bench|BM_CardScaling/op:1/latency_us:0/|per_card_cpu_ratio|<=|1.5|Initiate, CPU per card, 32 cards (8 hosts) / 1 card, no reply latency"
  "card_scaling_bench|BM_CardScaling/op:1/latency_us:1000/|wall_ratio|<=|3|Initiate, time, 32 cards (8 hosts) / 1 card, 1 ms reply latency|wall_floor_ratio"
  "card_scaling_bench|BM_CardScaling/op:2/latency_us:0/|per_card_cpu_ratio|<=|1.5|Abort, CPU per card, 32 cards (8 hosts) / 1 card, no reply latency"
  "card_scaling_bench|BM_CardScaling/op:2/latency_us:1000/|wall_ratio|<=|3|Abort, time, 32 cards (8 hosts) / 1 card, 1 ms reply latency|wall_floor_ratio"
  "card_scaling_bench|BM_CardScaling/op:3/latency_us:0/|per_card_cpu_ratio|<=|1.5|range written to ALL, CPU per card, 32 cards (8 hosts) / 1 card, no reply latency"
  "card_scaling_bench|BM_CardScaling/op:3/latency_us:1000/|wall_ratio|<=|3|range written to ALL, time, 32 cards (8 hosts) / 1 card, 1 ms reply latency|wall_floor_ratio"
  "card_scaling_bench|BM_AtADistance|open_over_floor|<=|2|open and configure, 2 cards, 50 ms each way, time / the round trips its exchanges need"
  "card_scaling_bench|BM_AtADistance|initiate_over_floor|<=|2|Initiate, 2 cards, 50 ms each way, time / the round trips its exchanges need"
  "acquire_bench|BM_AcquireAgainstRawLoopback/cards:4/latency_us:0/per_read:1000/|acquire_vs_raw|>=|0.5|acquisition / raw loopback, 4 cards, Reads of 1000 records|floor_vs_raw"
  "acquire_bench|BM_AcquireAgainstRawLoopback/cards:4/latency_us:1000/per_read:100/|exchanges_per_read|<=|5|sequential exchanges per Read of 100 records, 4 cards, 1 ms reply latency|exchanges_floor"
  "intake_bench|BM_IntakeOneCardAgainstRawLoopback|pipeline_vs_raw|>=|0.5|intake pipeline / raw loopback, 1 card"
  "intake_bench|BM_IntakeFourCardsAgainstOne|four_vs_one_card|>=|1.5|intake pipeline, 4 cards / 1 card|four_vs_one_floor"
  "hdf_write_bench|BM_StreamRatio|ratio|>=|0.7|HDF5 packet table / plain write()"
  "hdf_write_bench|BM_StreamRatio|ratio_flushed|>=|0.7|HDF5 packet table with the writer's flushes / plain write()"
  "dac_download_bench|BM_DownloadAgainstRawLoopback|download_vs_raw|>=|0.5|waveform download of 6.5 M samples / raw loopback TCP"
  "read_pace_bench|BM_DdsDataReadsAgainstDataPorts|dds_vs_data_ports|>=|0.9|single-record Reads at 25 records/s, DDS data / data ports"
  "dds_loss_bench|BM_DdsSessionUnderLoss|open_1_vs_none|<=|2|open over DDS control and DDS data, 1% of datagrams lost / none"
  "dds_loss_bench|BM_DdsSessionUnderLoss|open_5_vs_none|<=|4|open over DDS control and DDS data, 5% of datagrams lost / none"
  "dds_loss_bench|BM_DdsSessionUnderLoss|initiate_1_vs_none|<=|2|Initiate over DDS, 1% of datagrams lost / none"
  "dds_loss_bench|BM_DdsSessionUnderLoss|initiate_5_vs_none|<=|4|Initiate over DDS, 5% of datagrams lost / none"
  "dds_loss_bench|BM_DdsSessionUnderLoss|read_1_vs_none|<=|2|Read of 10 records at 50 records/s over DDS data, 1% of datagrams lost / none"
  "dds_loss_bench|BM_DdsSessionUnderLoss|read_5_vs_none|<=|4|Read of 10 records at 50 records/s over DDS data, 5% of datagrams lost / none"
  "dds_loss_bench|BM_DdsSessionUnderLoss|read_over_its_time_5|<=|1.1|longest Read over DDS data given 2 s, 5% of datagrams lost / 2 s"
  "dds_loss_bench|BM_DdsSessionUnderLoss|short_read_over_its_time_5|<=|1.1|longest Read over DDS data given 2 s that ends short, 5% of datagrams lost / 2 s"
  "dds_loss_bench|BM_DdsSessionUnderLoss|failed_sessions|<=|0|sessions over DDS that failed at 0, 1 and 5% of datagrams lost"
  "memory_read_bench|BM_MemoryReadAgainstClientFetch|memory_read_vs_baseline|>=|0.9|MemoryRead(-1) / a direct client fetch"
  "memory_read_bench|BM_MemoryReadAgainstClientFetch|empty_call_allocations|<=|0|allocations of a MemoryRead with nothing queued"
  "ivic_transfer_bench|BM_IvicTransfersAgainstDirectRead|memory_read_ex_vs_direct|>=|0.9|HalqDsa_MemoryReadEx / the model's MemoryReadToArrays from C++"
  "ivic_attribute_bench|BM_DriverLevelAttributeAgainstCom|driver_added_ns|<=|1000|HalqDsa_GetAttributeViReal64 of a driver-level attribute - the COM read (ns)"
  "ivic_attribute_bench|BM_DriverLevelAttributeAgainstCom|driver_added_allocations|<=|0|allocations the IVI-C attribute road adds to a driver-level read"
  "streaming_callback_bench|BM_CallbackAgainstMemoryRead|callback_vs_memory_read|>=|0.7|streaming callback / MemoryRead loop, records per second"
  "streaming_callback_bench|BM_CallbackAgainstMemoryRead|allocations_per_record|<=|0|allocations per record on the callback thread"
  "streaming_callback_bench|BM_CallbackAgainstMemoryRead|enqueue_to_invoke_median_us|<=|1000|streaming callback, enqueue to Invoke, median (us)"
  "streaming_callback_bench|BM_CallbackAgainstMemoryRead|idle_thread_core_share|<=|0.02|idle callback thread, share of one core"
  "streaming_adapter_bench|BM_AdapterAgainstBareSink|adapter_vs_bare|>=|0.7|1,024-sample records through the COM callback adapter / a bare model sink"
  "tach_read_bench|BM_TachReadAgainstClientFetch|read_requests|<=|0|module requests per tach FIFO Read"
  "tach_read_bench|BM_TachReadAgainstClientFetch|wake_median_ms|<=|5|tach Read wake-up after its counts arrive, median (ms)"
  "com_entry_bench|BM_GeneratedAgainstHandWrittenSimulatedGetter|generated_vs_hand_written|<=|1.1|simulated getter, generated wrapper / hand-written RunEntry"
  "ivic_read_bench|BM_ReadPerMB/iterations:1/repeats:3/manual_time_median|cpu_ms_per_MB|<=|2|HalqDsa_ReadMeasurement, client CPU ms per MB, 32 cards (median of 3)|floor_cpu_ms_per_MB"
  "ivic_read_bench|BM_ReadPerMB/iterations:1/repeats:3/manual_time_median|memcpy_vs_read|>=|0.05|HalqDsa_ReadMeasurement, memcpy / Read per MB, 32 cards"
  "ivic_read_bench|BM_ReadPerMB/iterations:1/repeats:3/manual_time_median|thirty_two_vs_one_card|<=|1.2|HalqDsa_ReadMeasurement, CPU per MB, 32 cards / 1 card"
  "ivic_read_bench|BM_LiveRate/ThirtyTwoCards/iterations:1/repeats:3/manual_time_median|live_vs_made|>=|1|HalqDsa_ReadMeasurement loop / what 32 cards of 4 channels make"
  "ivic_read_bench|BM_HeldAfterClose/ThirtyTwoCards/iterations:1/repeats:3/manual_time_median|MB_held_after_close|<=|1|MB in use after a 32-card session of Reads closed"
  "vrt_decode_bench|BM_KernelInCacheCachedStores|share_of_memcpy|>=|0.5|int32 -> double / memcpy, in cache (cached stores)"
  "vrt_decode_bench|BM_KernelBeyondCacheNonTemporalStores|share_of_memcpy|>=|0.5|int32 -> double / memcpy, beyond the cache (non-temporal)"
)

echo
echo "== ratios against their targets (one run on this machine)"
printf '%-80s %10s %18s  %s\n' "ratio" "measured" "target" "holds"
misses=0
for row in "${rows[@]}"; do
  IFS='|' read -r bench prefix key op target label floor_key <<<"$row"
  value=$(counter "$bench" "$prefix" "$key")
  floor=""
  [ -z "$floor_key" ] || floor=$(counter "$bench" "$prefix" "$floor_key")
  if [ -z "$value" ]; then
    printf '%-80s %10s %18s  %s\n' "$label" "-" "$op $target" "not measured"
    misses=$((misses + 1))
    continue
  fi
  bound=$(awk -v t="$target" -v f="$floor" -v op="$op" 'BEGIN {
    if (f != "" && ((op == "<=" && f + 0 > t + 0) || (op == ">=" && f + 0 < t + 0))) printf "%.3f", f; else print t }')
  holds=$(awk -v v="$value" -v t="$bound" -v op="$op" 'BEGIN { ok = (op == "<=") ? (v <= t) : (v >= t); print ok ? "yes" : "NO" }')
  [ "$holds" = yes ] || misses=$((misses + 1))
  shown="$op $target"
  [ "$bound" = "$target" ] || shown="$op $target, floor $bound"
  printf '%-80s %10.3f %18s  %s\n' "$label" "$value" "$shown" "$holds"
done
echo "$misses of ${#rows[@]} targets missed or not measured"
