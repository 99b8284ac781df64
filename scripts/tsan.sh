#!/usr/bin/env bash
# The concurrency test (responses loaded and host states restored on the message thread
# while another thread processes) and the response switch's thread tests under ThreadSanitizer: a clang build in build-tsan/ of
# the unit-test executable only. scripts/test.sh runs it after the other sanitizer runs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_TSAN_BUILD_DIR:-$root/build-tsan}"
source "$root/scripts/sanitizer-env.sh"
source "$root/scripts/lib/clang-build.sh"

configure_clang_build "$build" thread
cmake --build "$build" --target driftcoil_tests --parallel "$(nproc)"

ctest --test-dir "$build" -R '^(Concurrency|ResponseSwitchThreads|SwitchStates|ResponseLoading)\.' --output-on-failure --timeout 1200 "$@"
