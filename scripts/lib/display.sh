# Sourced by scripts that open windows: gives them a virtual display (Xvfb) when there is
# none, stopped again when the script exits.
ensure_display() {
    [[ -n "${DISPLAY:-}" ]] && return 0
    local display=":$((90 + RANDOM % 400))"
    Xvfb "$display" -screen 0 1920x1080x24 -noreset -nolisten tcp > /dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2> /dev/null || true' EXIT
    export DISPLAY="$display"
    for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
}
