#!/usr/bin/env bash
# The child on its own, as the host starts it: it answers the readiness check, serves the page
# and the page library, refuses the host's posts without a code and requests under another name.
#   child-answers.sh CHILD
#   child-answers.sh --windows EMULATOR... CHILD.exe   the Windows child under Wine, which the
#       host ends with TerminateProcess: its end is checked, not its status
set -euo pipefail
windows=false
if [ "$1" = --windows ]; then
    windows=true
    shift
fi
child=("$@")
command -v curl >/dev/null || { echo "no curl: skipped"; exit 77; }
log=$(mktemp)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -f "$log"' EXIT

status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }

# A port drawn at random; a taken one ends the child with status 1, and another is drawn. A
# minute to answer, for a first start under Wine.
for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    "${child[@]}" --port=$port >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        [ "$(status -I "http://127.0.0.1:$port/")" = 200 ] && break 2
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
done
[ -n "$pid" ] || { echo "the child never answered:" >&2; cat "$log" >&2; exit 1; }

base=http://127.0.0.1:$port
fail() { echo "$1" >&2; exit 1; }
curl -sf "$base/" | grep -q '<title>' || fail "GET / does not serve the page"
[ "$(status "$base/velmorabundle.js")" = 200 ] || fail "the page library is not served"
[ "$(status "$base/velmorabundle/application")" = 200 ] || fail "the bundle identifier is not served"
[ "$(status -X POST -d '{}' "$base/velmorabundle/session")" = 401 ] || fail "a post without a code is taken"
[ "$(status -H 'Host: example.com' "$base/")" = 403 ] || fail "a request under another name is answered"
[ "$(status "$base/../application.json")" != 200 ] || fail "a path out of the web folder is served"
kill -TERM "$pid"
if $windows; then
    wait "$pid" || true
else
    wait "$pid" || fail "the child did not end cleanly on SIGTERM"
fi
pid=
echo "the child answers as the host expects"
