#!/usr/bin/env bash
# The concurrency test (responses loaded and host states restored on the message thread
# while another thread processes) under ThreadSanitizer: a clang build in build-tsan/ of
# the unit-test executable only. A third full build, so it is run by hand, not by CI.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_TSAN_BUILD_DIR:-$root/build-tsan}"
source "$root/scripts/sanitizer-env.sh"

# The normal build's resource generator, when there is one, saves running an instrumented one.
normal="${DRIFTCOIL_BUILD_DIR:-$root/build}"
generator=()
if [[ -x "$normal/driftcoil-resgen" ]]; then generator=(-DDRIFTCOIL_RESOURCE_GENERATOR="$normal/driftcoil-resgen"); fi

if [[ ! -f "$build/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDRIFTCOIL_SANITIZE=thread -DDRIFTCOIL_BENCHMARKS=OFF "${generator[@]}"
fi
cmake --build "$build" --target driftcoil_tests --parallel "$(nproc)"

ctest --test-dir "$build" -R '^Concurrency\.' --output-on-failure --timeout 1200 "$@"
