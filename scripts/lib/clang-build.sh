# Sourced by the sanitizer scripts (with $root set). configure_clang_build DIR SANITIZERS
# [cmake options…] configures a clang build of the tree in DIR, once. It borrows the normal
# build's resource generator when there is one, which saves running an instrumented one.
configure_clang_build() {
    local build=$1 sanitizers=$2
    shift 2
    local normal="${DRIFTCOIL_BUILD_DIR:-$root/build}"
    local generator=()
    if [[ -x "$normal/driftcoil-resgen" ]]; then generator=(-DDRIFTCOIL_RESOURCE_GENERATOR="$normal/driftcoil-resgen"); fi

    if [[ ! -f "$build/build.ninja" ]]; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DDRIFTCOIL_SANITIZE="$sanitizers" -DDRIFTCOIL_BENCHMARKS=OFF "${generator[@]}" "$@"
    fi
}
