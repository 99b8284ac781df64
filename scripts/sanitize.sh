#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer: a clang build
# in build-asan/ (its own folder; the normal build stays as it is), which also holds the
# libFuzzer targets. Arguments go to ctest (or --build-only). scripts/test.sh runs this after the normal suite.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_ASAN_BUILD_DIR:-$root/build-asan}"
source "$root/scripts/sanitizer-env.sh"
source "$root/scripts/lib/clang-build.sh"

configure_clang_build "$build" "address;undefined" -DDRIFTCOIL_FUZZ=ON
cmake --build "$build" --parallel "$(nproc)"
[[ ${1:-} == --build-only ]] && exit 0

ctest --test-dir "$build" --output-on-failure --timeout 1200 --parallel "$(nproc)" "$@"
