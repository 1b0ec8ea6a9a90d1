# Sourced by the scripts that need a private virtual X display. start_xvfb starts Xvfb on a display
# number nobody uses (screen XVFB_SCREEN, default 1280x800x24), waits for its socket and sets
# DISPLAY and xvfb_pid; stop_xvfb ends it.
start_xvfb() {
    command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; return 1; }
    local n display=""
    for n in $(seq 99 140); do
        if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
    done
    [[ -n "$display" ]] || { echo "no free X display" >&2; return 1; }
    Xvfb "$display" -screen 0 "${XVFB_SCREEN:-1280x800x24}" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [[ -e /tmp/.X11-unix/X${display#:} ]] && break
        sleep 0.1
    done
    export DISPLAY="$display"
}

stop_xvfb() {
    if [[ -n "${xvfb_pid:-}" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
}
