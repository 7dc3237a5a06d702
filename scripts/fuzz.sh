#!/usr/bin/env bash
# Fuzzes the saved-state reader for a bounded time. Builds the libFuzzer target with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan (the tree scripts/sanitizers.sh
# also uses), starts it from the committed corpus of real saved states (tests/fuzz/corpus) and
# runs SONVALE_FUZZ_JOBS fuzzers side by side for SONVALE_FUZZ_SECONDS each (defaults: half
# the cores, at most 4, and 60 s). A crash, a sanitizer report or a failed check fails the
# script; the input that caused it is kept in build-asan/fuzz/artifacts. Inputs worth keeping
# as regression cases can be copied from build-asan/fuzz/corpus into tests/fuzz/corpus.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${SONVALE_FUZZ_SECONDS:-60}"
jobs="${SONVALE_FUZZ_JOBS:-$(( $(nproc) / 2 > 4 ? 4 : ($(nproc) / 2 < 1 ? 1 : $(nproc) / 2) ))}"

configure_sanitizer_build build-asan "$ASAN_FLAGS" -DSONVALE_BUILD_FUZZER=ON
cmake --build "$BUILD_DIR" --target state_fuzzer

work="$BUILD_DIR/fuzz"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$REPO_ROOT"/tests/fuzz/corpus/* "$work/corpus/"
seeds=$(ls "$work/corpus" | wc -l)

echo "fuzz: $jobs job(s) of ${seconds}s on the saved-state reader, from $seeds corpus inputs"
status=0
(
    cd "$work"
    # Standard error is closed inside the target (the framework's debug checks complain about
    # every malformed stream); sanitizer reports still reach the job's log.
    ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$BUILD_DIR/tests/fuzz/state_fuzzer" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" \
        -close_fd_mask=2 -print_final_stats=1 -max_len=4096 -timeout=30 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" > "$work/fuzz.log" 2>&1
) || status=$?

executions=$(cat "$work"/fuzz-*.log 2>/dev/null | awk '/stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }')
# Crashes, leaks, timeouts and memory blow-ups leave artifacts; a "slow unit" is only an input
# that once took over ten seconds on a busy machine, which the timeout above already bounds.
failures=$(ls "$work/artifacts" | grep -vc '^slow-unit-' || true)
slow=$(ls "$work/artifacts" | grep -c '^slow-unit-' || true)

if [ "$status" -ne 0 ] || [ "$failures" -ne 0 ] || grep -qE "ERROR: (Address|UndefinedBehavior|Leak)Sanitizer|runtime error:|state check failed" "$work"/fuzz-*.log; then
    cat "$work"/fuzz-*.log | grep -E -A40 "ERROR:|runtime error:|state check failed|deadly signal" | head -120 >&2 || true
    echo "fuzz: FAILED after $executions executions; inputs in $work/artifacts" >&2
    exit 1
fi

echo "fuzz: $executions executions in $jobs job(s) of ${seconds}s, corpus $seeds -> $(ls "$work/corpus" | wc -l) inputs, no failures ($slow slow input(s) kept in $work/artifacts)"
