#!/usr/bin/env bash
# The main job: build Driftcoil, install the VST3 bundle (and the factory presets)
# for this user, and render a demo through the installed bundle.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

bundle="$build/Driftcoil_artefacts/Release/VST3/Driftcoil.vst3"
target="$HOME/.vst3/Driftcoil.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$target.new"
cp -R "$bundle" "$target.new"
rm -rf "$target"
mv "$target.new" "$target"
echo "Installed $target"

if [[ -f "$root/scripts/install-presets.sh" ]]; then
    bash "$root/scripts/install-presets.sh"
fi

# With no arguments the demo plays through the selector's default, "HR-12", half wet.
if (($# == 0)); then set -- --ir "HR-12" --set "Mix=0.5"; fi
demo="$root/driftcoil-demo.wav"
"$build/tools/driftcoil-render" --plugin "$target" --output "$demo" "$@"
