#!/usr/bin/env bash
# Runs the tests under the sanitizers, each in its own clang build tree beside the main one:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer (leak checking on): the processor
#               and editor tests, the editor's under Xvfb; then the host tool loads, runs and
#               unloads the bundle a hundred times, opening its editor in every fifth cycle,
#               and both the framework's leak detector (on in this debug build) and
#               LeakSanitizer must find nothing left;
#   build-tsan  ThreadSanitizer: the concurrency tests, where the audio thread processes while
#               the message thread switches A/B, copies, applies presets, resizes and polls the
#               displays, a host thread saves and restores the state and another automates
#               every parameter.
# Only the test executables are built, so the framework compiles once per tree (ccache keeps
# it for the next run). Any sanitizer report fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

display=(xvfb-run -a -s "-screen 0 2560x1600x24")
jobs="$(nproc)"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

SECONDS=0
configure_sanitizer_build build-asan "$ASAN_FLAGS"
# The bundle's build runs the framework's module helper, which would be checked for leaks too.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$BUILD_DIR" --target processor_tests editor_tests SonvaleVoice_VST3 sonvale-host
echo "sanitizers: AddressSanitizer + UndefinedBehaviorSanitizer tree built in ${SECONDS}s"
(
    cd "$BUILD_DIR"
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    "${display[@]}" ctest --output-on-failure --timeout 900 -j "$jobs" -L "processor|editor"

    log="$BUILD_DIR/cycles.log"
    "${display[@]}" ./tools/sonvale-host_artefacts/Debug/sonvale-host cycles \
        --plugin "SonvaleVoice_artefacts/Debug/VST3/$BUNDLE_NAME" > "$log" 2>&1 \
        || { grep -v BadAtom "$log" | head -200; echo "sanitizers: the load/unload cycles failed or leaked" >&2; exit 1; }

    if grep -q "Leaked objects detected" "$log"; then
        grep "Leaked objects detected" "$log"
        echo "sanitizers: the framework's leak detector found objects left after the cycles" >&2
        exit 1
    fi

    echo "sanitizers: $(grep -P '^cycles\t' "$log" | cut -f2) load/process/unload cycles ($(grep -P '^cycles\t' "$log" | cut -f3) with the editor open): no leaks"
)

SECONDS=0
configure_sanitizer_build build-tsan "$TSAN_FLAGS"
cmake --build "$BUILD_DIR" --target processor_tests editor_tests
echo "sanitizers: ThreadSanitizer tree built in ${SECONDS}s"
(
    cd "$BUILD_DIR"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    ./tests/processor_tests --gtest_filter='*Concurrency*'
    "${display[@]}" ./tests/editor_tests --gtest_filter='*Concurrency*'
)

echo "sanitizers: no reports"
