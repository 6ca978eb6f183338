#!/usr/bin/env bash
# Runs the application with a home folder of its own, twice: each time its window must show and
# its page must start, which it tells the window after a round trip through the host's settings
# ("started {"starts":N}" in the window's output). The count the second run reads back shows the
# setting kept by the host. Without a display it runs under a private X server.
#   page-shows.sh APP [--screenshot FILE]   (with --screenshot: one run, and a picture of it)
set -euo pipefail
app=$1
screenshot=
[ "${2:-}" = --screenshot ] && screenshot=$3
if [ -z "${DISPLAY:-}" ]; then
    # A private X server that picks a free display itself; unlike xvfb-run it needs no xauth.
    command -v Xvfb >/dev/null || { echo "no display and no Xvfb: skipped"; exit 77; }
    numberFile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill "$xvfb" 2>/dev/null; rm -f "$numberFile"' EXIT
    display=
    for _ in $(seq 1 200); do
        display=$(tr -dc 0-9 <"$numberFile")
        [ -n "$display" ] && break
        kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.05
    done
    [ -n "$display" ] || { echo "Xvfb did not report its display" >&2; exit 1; }
    status=0
    DISPLAY=":$display" "$0" "$@" || status=$?
    exit $status
fi
command -v xdotool >/dev/null || { echo "no xdotool: skipped"; exit 77; }

scratch=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export NO_AT_BRIDGE=1

# A picture of the screen once the viewer has painted the page: the page's backdrop (#f3f6fb)
# at the window's lower left corner.
take_screenshot() {
    local window geometry x y colour
    window=$(xdotool search --onlyvisible --pid "$pid" | head -n 1)
    for _ in $(seq 1 100); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        import -window root "$screenshot" 2>/dev/null || true
        colour=$(convert "$screenshot" -format "%[hex:p{$((X + 4)),$((Y + HEIGHT - 4))}]" info: 2>/dev/null || true)
        [ "$colour" = F3F6FB ] && break
        sleep 0.1
    done
    echo "screenshot: $screenshot"
}

# One run: waits (at most a minute) for the window and the page's message, then ends the app.
run_once() {
    local expected=$1 log=$scratch/log-$1
    "$app" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        if grep -q "message from the page: started {\"starts\":$expected}" "$log" &&
            [ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ]; then
            echo "run $expected: the window shows the page, which has started"
            [ -n "$screenshot" ] && take_screenshot

            kill -TERM "$pid"
            wait "$pid" || true
            pid=
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "run $expected: the page did not start; the application's output:" >&2
    cat "$log" >&2
    return 1
}

run_once 1
[ -n "$screenshot" ] && exit 0
run_once 2
