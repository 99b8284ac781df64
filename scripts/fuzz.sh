#!/usr/bin/env bash
# Runs each libFuzzer target (host-state bytes, LV2 state text, preset file contents, settings files, the
# renderer's arguments and input files) for the given number of seconds (default 60), starting from the seed corpus
# in tests/fuzz/corpus. New inputs
# go to build-asan/fuzz-corpus/<target>/, findings to build-asan/fuzz-findings/.
# Inputs may grow to just past the 1 MB guard on states and presets, so the guard's edge is reached.
# Usage: scripts/fuzz.sh [seconds] [state|lv2state|preset|settings|render ...]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_ASAN_BUILD_DIR:-$root/build-asan}"
seconds="${1:-60}"
shift || true
targets=("$@")
((${#targets[@]})) || targets=(state lv2state preset settings render responsefile)

source "$root/scripts/sanitizer-env.sh"
# A fuzzer keeps its processor for the whole run; leaks are the unit tests' business.
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"

if [[ ! -x "$build/tests/driftcoil_fuzz_state" || ! -x "$build/tests/driftcoil_fuzz_lv2state" \
    || ! -x "$build/tests/driftcoil_fuzz_preset" \
    || ! -x "$build/tests/driftcoil_fuzz_render" || ! -x "$build/tests/driftcoil_fuzz_settings" ]]; then
    DRIFTCOIL_ASAN_BUILD_DIR="$build" bash "$root/scripts/sanitize.sh" --build-only
fi

status=0
for target in "${targets[@]}"; do
    corpus="$build/fuzz-corpus/$target"
    findings="$build/fuzz-findings/$target"
    log="$build/fuzz-$target.log"
    rm -rf "$findings"
    mkdir -p "$corpus" "$findings"
    echo "Fuzzing $target for $seconds s"
    code=0
    nice -n 15 "$build/tests/driftcoil_fuzz_$target" "$corpus" "$root/tests/fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len=1049600 -rss_limit_mb=4096 -timeout=30 \
        -artifact_prefix="$findings/" -print_final_stats=1 > "$log" 2>&1 || code=$?
    grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|stat::peak_rss_mb)|^#[0-9]+ *DONE" "$log" || true
    # Slow inputs are noted, not failures: on a busy machine any input can pass the mark.
    if compgen -G "$findings/slow-unit-*" > /dev/null; then
        echo "slow inputs (over 10 s) kept in $findings"
    fi
    if ((code != 0)) || compgen -G "$findings/crash-*" > /dev/null || compgen -G "$findings/leak-*" > /dev/null \
        || compgen -G "$findings/timeout-*" > /dev/null || compgen -G "$findings/oom-*" > /dev/null; then
        tail -n 60 "$log"
        echo "fuzz target $target found something (exit $code): see $findings and $log"
        status=1
    fi
done
exit $status
