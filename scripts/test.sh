#!/usr/bin/env bash
# Builds everything and runs every test through CTest: the normal build, then the
# sanitizer build (scripts/sanitize.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

# Editor tests open real windows.
source "$root/scripts/lib/display.sh"
ensure_display

ctest --test-dir "$build" --output-on-failure --timeout 600 "$@"

# The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer (a clang build in
# build-asan/). DRIFTCOIL_SKIP_SANITIZERS=1 leaves it out of a quick local run.
if [[ -z "${DRIFTCOIL_SKIP_SANITIZERS:-}" ]]; then
    bash "$root/scripts/sanitize.sh" "$@"
fi
