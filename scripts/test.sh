#!/usr/bin/env bash
# Builds everything and runs every test through CTest: the normal build, then the
# sanitizer build (scripts/sanitize.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

# Editor tests open real windows: give them a virtual display when there is none.
if [[ -z "${DISPLAY:-}" ]]; then
    display=":$((90 + RANDOM % 400))"
    Xvfb "$display" -screen 0 1920x1080x24 -noreset -nolisten tcp > /dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2> /dev/null || true' EXIT
    export DISPLAY="$display"
    for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
fi

ctest --test-dir "$build" --output-on-failure --timeout 600 "$@"

# The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer (a clang build in
# build-asan/). DRIFTCOIL_SKIP_SANITIZERS=1 leaves it out of a quick local run.
if [[ -z "${DRIFTCOIL_SKIP_SANITIZERS:-}" ]]; then
    bash "$root/scripts/sanitize.sh" "$@"
fi
