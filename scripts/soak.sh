#!/usr/bin/env bash
# An hour (or the given number of seconds) of hostile audio through the processor: random
# block sizes, automation, response and rate changes, NaN/inf bursts. Not part of CI; the
# test suite runs a one-minute version. Usage: scripts/soak.sh [audio seconds] [seed]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_BUILD_DIR:-$root/build}"
[[ -x "$build/tests/driftcoil-soak" ]] || bash "$root/scripts/setup.sh"
nice -n 15 "$build/tests/driftcoil-soak" --seconds "${1:-3600}" --seed "${2:-1}"
