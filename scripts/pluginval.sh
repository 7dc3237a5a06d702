#!/usr/bin/env bash
# Builds pluginval from the given source folder with the project's JUCE, once per machine,
# into the per-user cache; prints the binary's path.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

source_dir="$(cd "$1" && pwd)"
version="$(cat "$source_dir/VERSION" 2>/dev/null || echo unknown)"
build_dir="$CACHE_ROOT/pluginval-$version"
binary="$build_dir/pluginval_artefacts/Release/pluginval"

if [ ! -x "$binary" ]; then
    JUCE_DIR="$(bash "$REPO_ROOT/scripts/deps.sh" | tail -n 1)"
    echo "pluginval: building $version (once per machine)" >&2
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$JUCE_DIR" \
          -DPLUGINVAL_FETCH_JUCE=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > "$build_dir.log" 2>&1 \
        && cmake --build "$build_dir" >> "$build_dir.log" 2>&1 \
        || { tail -n 50 "$build_dir.log" >&2; exit 1; }
fi

echo "$binary"
