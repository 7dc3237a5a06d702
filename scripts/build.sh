#!/usr/bin/env bash
# Builds the plug-in, installs the bundle into ~/.vst3 and renders a short test signal
# through the installed bundle to show that it loads and processes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure_build -DSONVALE_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR" --target SonvaleVoice_VST3 sonvale-host

bundle="$BUILD_DIR/SonvaleVoice_artefacts/Release/VST3/$BUNDLE_NAME"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$BUNDLE_NAME"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/$BUNDLE_NAME"

host="$BUILD_DIR/tools/sonvale-host_artefacts/Release/sonvale-host"
demo_dir="$BUILD_DIR/demo"
mkdir -p "$demo_dir"
"$host" tone "$demo_dir/test-signal.wav"
"$host" render --plugin "$HOME/.vst3/$BUNDLE_NAME" "$demo_dir/test-signal.wav" "$demo_dir/cleaned.wav" \
    --param echo=35 --param noise=40 --param clarity=45 --param deess=30 --param punch=40 --param leveler=1
echo "Rendered $demo_dir/cleaned.wav through the installed plug-in"
