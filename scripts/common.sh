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
