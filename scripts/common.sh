# Shared settings for the build and test scripts (sourced, not run).
REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/sonvale-voice"
BUILD_DIR="${SONVALE_BUILD_DIR:-$REPO_ROOT/build}"
BUNDLE_NAME="Sonvale Voice.vst3"

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# Compiler cache keyed on paths relative to the checkout's parent, so clones and worktrees
# side by side share their cached objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$REPO_ROOT")}"
export CCACHE_DIR="${CCACHE_DIR:-$CACHE_ROOT/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# Installs the dependencies and configures the build tree; sets JUCE_DIR.
configure_build() {
    JUCE_DIR="$(bash "$REPO_ROOT/scripts/deps.sh" | tail -n 1)"
    mkdir -p "$BUILD_DIR"
    cmake -S "$REPO_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$JUCE_DIR" "$@" > "$BUILD_DIR/configure.log" 2>&1 \
        || { cat "$BUILD_DIR/configure.log"; return 1; }
}

# Configures a clang build tree beside the main one for a sanitizer: optimised lightly, with
# line tables for readable reports and the framework's debug checks (its leak detector among
# them) switched on. The plug-in bundle leaves the sanitizer runtime's symbols to the
# executable that loads it (the framework links modules with --no-undefined, which the last
# -z option overrides). Sets BUILD_DIR. Arguments: the tree's name, the compile and link
# flags, then any further CMake arguments.
configure_sanitizer_build() {
    local name="$1" flags="$2"
    shift 2
    BUILD_DIR="$REPO_ROOT/$name"
    configure_build -DSONVALE_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
        -DCMAKE_C_FLAGS="$flags -fno-omit-frame-pointer" -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$flags -Wl,-z,undefs" "$@"
}

# The AddressSanitizer + UndefinedBehaviorSanitizer tree. Its code also carries the fuzzer's
# coverage instrumentation, so the fuzz target links against the same build of the framework.
ASAN_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$REPO_ROOT/tests/fuzz/coverage-ignore.txt"
TSAN_FLAGS="-fsanitize=thread"
