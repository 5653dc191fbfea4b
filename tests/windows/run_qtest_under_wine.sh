#!/usr/bin/env bash
# run_qtest_under_wine.sh WINE TEST.EXE [ARGS...]: runs a Qt Test executable
# under Wine in an X display of its own, since Wine cannot start a Qt
# application without one, and prints its log. The log goes through a file:
# under Wine, Qt Test's standard output does not reach a Unix pipe.
# Wine's desktop lives as long as the prefix's server and dies with the display
# that it opened first, so the test waits until the server has ended both
# before and after its run (the tests that use one prefix run one at a time).
set -euo pipefail
wine=$1 exe=$2
shift 2
wineserver=$(dirname "$wine")/wineserver
"$wineserver" -w
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" || true; rm -rf "$dir"' EXIT
for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

status=0
(cd "$dir" && DISPLAY=":$(cat display)" WINEDEBUG=-all "$wine" "$exe" -o log.txt,txt "$@") || status=$?
"$wineserver" -w
cat "$dir/log.txt" 2>/dev/null || echo "no log from $exe" >&2
exit "$status"
