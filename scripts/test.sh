#!/usr/bin/env bash
# Builds everything (plug-in, tests, host tool) and runs every test under ctest, inside a
# virtual display for the editor tests. pluginval, built once per machine from ../shared,
# validates the bundle at strictness 10 as one of the ctest tests (and twice more with fixed
# random seeds). Then the sanitizer runs and a bounded fuzz run, each in its own build tree;
# SONVALE_SKIP_SANITIZERS=1 leaves those out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

pluginval_args=()
pluginval_source="$REPO_ROOT/../shared/pluginval"
if [ -f "$pluginval_source/CMakeLists.txt" ]; then
    pluginval_bin="$(bash "$REPO_ROOT/scripts/pluginval.sh" "$pluginval_source")"
    pluginval_args=(-DSONVALE_PLUGINVAL="$pluginval_bin")
elif [ "${CI:-}" = "true" ]; then
    echo "test: pluginval source missing at $pluginval_source; CI requires it" >&2
    exit 1
else
    echo "test: skipping pluginval (no validator source at ../shared/pluginval beside this clone)"
fi

configure_build -DSONVALE_BUILD_TESTS=ON "${pluginval_args[@]}"
cmake --build "$BUILD_DIR"

ctest_log="$BUILD_DIR/ctest.log"
(
    cd "$BUILD_DIR"
    xvfb-run -a -s "-screen 0 2560x1600x24" ctest --output-on-failure --timeout 900 -j "$CMAKE_BUILD_PARALLEL_LEVEL" "$@"
) 2>&1 | tee "$ctest_log"

if [ "${SONVALE_SKIP_SANITIZERS:-}" != "1" ]; then
    bash "$REPO_ROOT/scripts/sanitizers.sh"
    bash "$REPO_ROOT/scripts/fuzz.sh"
fi

# The main suite's count, repeated last so that it closes the run's output.
summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$ctest_log" | tail -n 1)"
total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$summary")"
failed="$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<< "$summary")"
echo "ctest: $((total - failed)) passed, $failed failed"
