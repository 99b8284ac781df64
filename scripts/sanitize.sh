#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer: a clang build
# in build-asan/ (its own folder; the normal build stays as it is), which also holds the
# libFuzzer targets. Arguments go to ctest (or --build-only). scripts/test.sh runs this after the normal suite.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_ASAN_BUILD_DIR:-$root/build-asan}"
source "$root/scripts/sanitizer-env.sh"

# The normal build's resource generator, when there is one, saves running an instrumented one.
normal="${DRIFTCOIL_BUILD_DIR:-$root/build}"
generator=()
if [[ -x "$normal/driftcoil-resgen" ]]; then generator=(-DDRIFTCOIL_RESOURCE_GENERATOR="$normal/driftcoil-resgen"); fi

if [[ ! -f "$build/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDRIFTCOIL_SANITIZE="address;undefined" -DDRIFTCOIL_FUZZ=ON -DDRIFTCOIL_BENCHMARKS=OFF "${generator[@]}"
fi
cmake --build "$build" --parallel "$(nproc)"
[[ ${1:-} == --build-only ]] && exit 0

ctest --test-dir "$build" --output-on-failure --timeout 1200 "$@"
