#!/usr/bin/env bash
# The main job: build Driftcoil, install the VST3 and LV2 bundles, the LV2 presets, the
# Standalone (as ~/.local/bin/driftcoil) and the factory presets for this user, and render
# a demo through the installed VST3 bundle.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

# Copies beside the target first and then swaps it in, so a host scanning meanwhile
# never sees a half-copied bundle.
install_atomically() {
    local source="$1" target="$2"
    mkdir -p "$(dirname "$target")"
    rm -rf "$target.new"
    cp -R "$source" "$target.new"
    rm -rf "$target"
    mv "$target.new" "$target"
    echo "Installed $target"
}

artefacts="$build/Driftcoil_artefacts/Release"
target="$HOME/.vst3/Driftcoil.vst3"
install_atomically "$artefacts/VST3/Driftcoil.vst3" "$target"
install_atomically "$artefacts/LV2/Driftcoil.lv2" "$HOME/.lv2/Driftcoil.lv2"
install_atomically "$build/lv2/Driftcoil-Presets.lv2" "$HOME/.lv2/Driftcoil-Presets.lv2"
install_atomically "$artefacts/Standalone/Driftcoil" "$HOME/.local/bin/driftcoil"
if [[ ":$PATH:" != *":$HOME/.local/bin:"* ]]; then
    echo "Note: $HOME/.local/bin is not on PATH; start the Standalone as $HOME/.local/bin/driftcoil"
fi

if [[ -f "$root/scripts/install-presets.sh" ]]; then
    bash "$root/scripts/install-presets.sh"
fi

# With no arguments the demo plays through the selector's default, "HR-12", half wet.
if (($# == 0)); then set -- --ir "HR-12" --set "Mix=0.5"; fi
demo="$root/driftcoil-demo.wav"
"$build/tools/driftcoil-render" --plugin "$target" --output "$demo" "$@"
