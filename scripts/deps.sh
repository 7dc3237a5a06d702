#!/usr/bin/env bash
# Installs the build, test and benchmark dependencies from Debian bookworm (as root or through sudo)
# and fetches JUCE 8.0.6 from Debian's trixie source package into a per-user cache.
# Safe to run again: it only installs what is missing and reuses the cached JUCE tree.
set -euo pipefail

PACKAGES=(
    g++ cmake pkg-config dpkg-dev ccache
    libasound2-dev libfreetype-dev libfontconfig-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libjpeg-dev libpng-dev zlib1g-dev libfftw3-dev
    libgtest-dev libbenchmark-dev xvfb xauth valgrind
    libspeexdsp-dev libwebrtc-audio-processing-dev
    clang-14 libclang-rt-14-dev
)

JUCE_VERSION="8.0.6+ds-2"
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/sonvale-voice"
JUCE_DIR="$CACHE_ROOT/juce-$JUCE_VERSION"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "deps: installing ${missing[*]}"
        as_root apt-get update -qq
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

# The mirror the system already uses, read from its own sources (deb822 or one-line format).
system_mirror() {
    local uri=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; ++i) if ($i ~ /^(https?|ftp):/) { print $i; exit } }' /etc/apt/sources.list)
    fi
    echo "${uri:-http://deb.debian.org/debian}"
}

fetch_juce() {
    if [ -f "$JUCE_DIR/CMakeLists.txt" ]; then
        return
    fi
    local work="$CACHE_ROOT/apt"
    rm -rf "$work"
    mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
    echo "deb-src $(system_mirror) trixie main" > "$work/sources.list"
    local opts=(-o Dir::Etc::sourcelist="$work/sources.list" -o Dir::Etc::sourceparts=-
                -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
                -o APT::Get::List-Cleanup=0)
    echo "deps: fetching JUCE $JUCE_VERSION source"
    apt-get "${opts[@]}" update -qq
    (cd "$work/src" && apt-get "${opts[@]}" source --download-only -qq "juce=$JUCE_VERSION")
    local tmp="$CACHE_ROOT/juce-unpack.$$"
    rm -rf "$tmp"
    (cd "$work/src" && dpkg-source --no-check -x ./juce_*.dsc "$tmp" >/dev/null)
    mv "$tmp" "$JUCE_DIR"
    rm -rf "$work"
}

install_packages
fetch_juce
echo "$JUCE_DIR"
