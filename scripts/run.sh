#!/usr/bin/env bash
# The main job: build Driftcoil, install the VST3 and LV2 bundles, the VST3 and LV2 presets,
# the Standalone (as ~/.local/bin/driftcoil) and the factory presets for this user, and render
# a demo through the installed VST3 bundle. If the Debian package is installed too, it says
# which copy hosts will play and how to remove the other.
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
install_atomically "$build/vst3presets/Driftcoil" "$HOME/.vst3/presets/Orvane Audio/Driftcoil"
install_atomically "$artefacts/Standalone/Driftcoil" "$HOME/.local/bin/driftcoil"
if [[ ":$PATH:" != *":$HOME/.local/bin:"* ]]; then
    echo "Note: $HOME/.local/bin is not on PATH; start the Standalone as $HOME/.local/bin/driftcoil"
fi

if [[ -f "$root/scripts/install-presets.sh" ]]; then
    bash "$root/scripts/install-presets.sh"
fi

# Two copies confuse hosts: LV2 hosts (lilv) play the one in ~/.lv2 and only warn of a duplicate
# on their console, and VST3 hosts such as Ardour list the plug-in twice under one name.
if [[ -d /usr/lib/vst3/Driftcoil.vst3 || -d /usr/lib/lv2/Driftcoil.lv2 ]]; then
    cat << EOF

Note: the Debian package "driftcoil" is installed as well (/usr/lib/vst3, /usr/lib/lv2).
LV2 hosts will play the copy just installed in $HOME/.lv2, not the package's; VST3 hosts
such as Ardour list Driftcoil twice. Keep one of the two:
  to keep these personal copies:  sudo apt remove driftcoil
  to keep the package:            rm -rf "$HOME/.vst3/Driftcoil.vst3" "$HOME/.vst3/presets/Orvane Audio/Driftcoil" \\
                                         "$HOME/.lv2/Driftcoil.lv2" "$HOME/.lv2/Driftcoil-Presets.lv2"
EOF
fi

# With no arguments the demo plays through the selector's default, "HR-12", half wet.
if (($# == 0)); then set -- --ir "HR-12" --set "Mix=0.5"; fi
demo="$root/driftcoil-demo.wav"
"$build/tools/driftcoil-render" --plugin "$target" --output "$demo" "$@"
