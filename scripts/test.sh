#!/usr/bin/env bash
# Builds everything and runs every test through CTest.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

# Editor tests open real windows.
source "$root/scripts/lib/display.sh"
ensure_display

ctest --test-dir "$build" --output-on-failure --timeout 600 "$@"
