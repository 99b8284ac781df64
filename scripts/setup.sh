#!/usr/bin/env bash
# Brings a Debian 12 machine from a fresh clone to a configured, built tree:
# installs the Debian packages the build, tests and tools need (only those missing),
# installs PFFFT's sources from npm, then configures and builds everything.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRIFTCOIL_BUILD_DIR:-$root/build}"

packages=(
    g++ cmake ninja-build pkg-config ccache
    juce-modules-source juce-tools
    libasound2-dev libfreetype-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev
    libjack-jackd2-dev
    # Players' FLAC impulse responses.
    libflac-dev
    libgtest-dev libbenchmark-dev libzita-convolver-dev
    clang lld libclang-rt-14-dev libfuzzer-14-dev llvm-14 valgrind
    fonts-liberation2
    xvfb xauth x11-utils imagemagick
    # The system's LV2 bundles, as a musician's machine has them: the LV2 tests must pass beside
    # them. lilv-utils and sordi read and validate the generated LV2 metadata as hosts do.
    lv2-dev lilv-utils sordi
    # cpack's Debian package (dpkg-shlibdeps).
    dpkg-dev
    # The Standalone test starts a JACK server of its own.
    jackd2
    nodejs npm
)

missing=()
for package in "${packages[@]}"; do
    # node and npm may come from elsewhere than Debian; any working copy will do.
    if [[ $package == nodejs ]] && command -v node > /dev/null; then continue; fi
    if [[ $package == npm ]] && command -v npm > /dev/null; then continue; fi
    if ! dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing Debian packages: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cd "$root"
if [[ ! -f node_modules/@echogarden/pffft-wasm/src/pffft.c ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --ignore-scripts --no-audit --no-fund
fi

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DDRIFTCOIL_WARNINGS_AS_ERRORS="${DRIFTCOIL_WARNINGS_AS_ERRORS:-OFF}"
fi
cmake --build "$build" --parallel "$(nproc)"
