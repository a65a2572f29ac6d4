#!/bin/sh
# Start-up benchmark (not a test): the time from starting the program to a
# visible "Probe Product Setup" window, for the built setup.exe and for Wine's
# msiexec internal UI on the same package; medians of 5 runs each, in one
# Wine prefix under Xvfb 1280x1024, and their ratio (setup.exe / msiexec).
#   tests/e2e/bench/dialog-start.sh [build folder]   (default: build/)
# Needs the targets setup and e2e_tests built; the package is the one that
# the e2e test WineMsiexecReference writes to <build>/ui-shots/reference/.
set -e
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
ROUNDS=${TW_BENCH_ROUNDS:-5}
for f in "$BUILD/setup.exe" "$BUILD/tests/e2e_tests.exe" "$BUILD/tools/keepalive.exe"; do
    [ -f "$f" ] || { echo "missing $f: build the targets setup, e2e_tests and keepalive" >&2; exit 2; }
done
export ROOT BUILD ROUNDS
export TW_KEEPALIVE="$BUILD/tools/keepalive.exe"
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    . "$ROOT/scripts/wine-env.sh"
    tw_wine_prefix_start
    trap tw_wine_prefix_stop EXIT
    winpath() { echo "Z:$1" | tr / "\\\\"; }
    export TW_BINDIR=$(winpath "$BUILD") TW_SRCDIR=$(winpath "$ROOT")
    # The package, and Wine drawing it once (its first start warms the prefix).
    (cd "$BUILD/tests" && wine ./e2e_tests.exe --gtest_filter="WineMsiexecReference.*" >/dev/null 2>&1) || {
        echo "the reference run failed" >&2; exit 1; }
    PACKAGE=$(winpath "$BUILD/ui-shots/reference/probe.msi")

    # Milliseconds from start to a viewable window of that title; the program
    # is then killed (nothing was installed yet).
    time_one() {
        start=$(date +%s%N)
        wine "$@" >/dev/null 2>&1 &
        pid=$!
        until xwininfo -name "Probe Product Setup" 2>/dev/null | grep -q IsViewable; do
            if ! kill -0 $pid 2>/dev/null; then echo "failed"; return; fi
            sleep 0.005
        done
        end=$(date +%s%N)
        kill -9 $pid 2>/dev/null || true
        wait $pid 2>/dev/null || true
        # Until the window is gone, so that the next round does not see it.
        while xwininfo -name "Probe Product Setup" >/dev/null 2>&1; do sleep 0.05; done
        echo $(( (end - start) / 1000000 ))
    }
    median() { tr " " "\n" | grep -v "^$" | sort -n | awk "{ v[NR] = \$1 } END { print v[int((NR + 1) / 2)] }"; }

    setup_times=""; msiexec_times=""
    i=0
    while [ $i -lt "$ROUNDS" ]; do
        setup_times="$setup_times $(time_one "$BUILD/setup.exe" /i "$PACKAGE" /no_ini)"
        msiexec_times="$msiexec_times $(time_one msiexec /i "$PACKAGE")"
        i=$((i + 1))
    done
    case "$setup_times$msiexec_times" in *failed*) echo "a run ended before its window showed:$setup_times |$msiexec_times" >&2; exit 1;; esac
    s=$(echo "$setup_times" | median); m=$(echo "$msiexec_times" | median)
    echo "setup.exe ms:$setup_times  median $s"
    echo "msiexec   ms:$msiexec_times  median $m"
    awk -v s="$s" -v m="$m" "BEGIN { printf \"ratio setup.exe / msiexec: %.2f\\n\", s / m }"
'
