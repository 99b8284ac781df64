#!/usr/bin/env bash
# Builds everything and runs every test through CTest: the normal build, then the
# sanitizer builds (scripts/sanitize.sh, scripts/fuzz.sh, scripts/tsan.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

# Editor tests open real windows.
source "$root/scripts/lib/display.sh"
ensure_display

# Independent tests run side by side, one per core; the window tests take the display in turn.
ctest --test-dir "$build" --output-on-failure --timeout 600 --parallel "$(nproc)" "$@"

# The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer (a clang build in
# build-asan/), a minute of each fuzz target from that build, the idle path under valgrind and
# the concurrency test under ThreadSanitizer (build-tsan/). DRIFTCOIL_SKIP_SANITIZERS=1 leaves them out of a quick local run.
if [[ -z "${DRIFTCOIL_SKIP_SANITIZERS:-}" ]]; then
    bash "$root/scripts/sanitize.sh" "$@"
    bash "$root/scripts/fuzz.sh" "${DRIFTCOIL_FUZZ_SECONDS:-60}"
    bash "$root/scripts/valgrind.sh"
    bash "$root/scripts/tsan.sh"
fi
