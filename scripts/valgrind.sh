#!/usr/bin/env bash
# The idle path's tests under valgrind's memcheck, in the normal build: deciding whether the
# chain rests compares the stages' states, and a comparison that reads bytes no stage ever set
# (padding) only shows up there. scripts/test.sh runs this with the sanitizer passes.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_BUILD_DIR:-$root/build}"

valgrind --error-exitcode=99 --leak-check=no --quiet \
    "$build/tests/driftcoil_tests" --gtest_filter='IdlePath.*' --gtest_brief=1
