#!/usr/bin/env bash
# Builds and runs the benchmark: the processor's cost per second of 48 kHz audio (stereo and
# mono, four block sizes, all knobs at 0 and "Podcast Standard"), the cleaner, the chain and
# the cleaner's transforms alone, and speexdsp's preprocessor and WebRTC's noise suppression
# on the same audio, then a summary with the ratios and the targets. Each figure is the
# fastest of five repetitions. Extra arguments go to the benchmark (--benchmark_filter=...).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure_build -DSONVALE_BUILD_TESTS=ON
cmake --build "$BUILD_DIR" --target bench

echo "date: $(date -u +%Y-%m-%d)"
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) logical CPUs, $(uname -sr)"
"$BUILD_DIR/tools/bench/bench" --benchmark_repetitions=9 --benchmark_min_time=0.2 \
    --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
    --benchmark_color=false "$@"
