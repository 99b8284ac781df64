#!/usr/bin/env bash
# Writes a PNG of the installed (or given) bundle's editor, opened in a real window as a host
# opens it. Starts a virtual display when there is none.
#   bash scripts/screenshot.sh OUTPUT.png [WIDTH] [BUNDLE.vst3]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_BUILD_DIR:-$root/build}"
output="${1:?usage: screenshot.sh OUTPUT.png [WIDTH] [BUNDLE.vst3]}"
width="${2:-1018}"
bundle="${3:-$HOME/.vst3/Driftcoil.vst3}"

source "$root/scripts/lib/display.sh"
ensure_display

"$build/tools/driftcoil-screenshot" --output "$output" --width "$width" --bundle "$bundle"
