#!/bin/sh
# Extraction speed next to plain programs doing the same work with the same
# zlib, under Wine on this machine. Not a test; not run by CI.
#   tests/bench/run-extract-bench.sh [BUILD_DIR]
# BUILD_DIR (default build-bench/ in the source folder) gets decoder.dll built,
# the reference programs compiled and the data made in BUILD_DIR/extract-bench
# (about 1.2 GiB, kept between runs). Every case runs 5 times on its data and
# 5 times on a 1 KiB input; the table shows medians, net of the 1 KiB run, of
# the wall time and the CPU time (user + system) of the program's process.
# Ratio: reference time / project time (above 1: the project is faster).
# BENCH_RUNS changes the number of runs; BENCH_BIG=1 adds the peak working
# set of a 1000 MiB archive.
#
#   tests/bench/run-extract-bench.sh --dialog [BUILD_DIR]
# The setup's progress dialog against no dialog: the built setup.exe installs
# tests/bootstrapper-fixtures/run with 200 MiB of application files (40 plain
# entries of 5 MiB, written beside the package) once with its user interface
# (the dialog shows while the files come out) and once quiet, in one Wine
# prefix under Xvfb; the time from the first file on disk to the last one
# complete. Ratio: quiet time / dialog time (goal: 0.8 or more). The rounds
# alternate the modes; medians of BENCH_RUNS (5).
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$1" = "--dialog" ]; then
    BUILD=$(mkdir -p "${2:-$ROOT/build-bench}" && cd "${2:-$ROOT/build-bench}" && pwd)
    WORK="$BUILD/dialog-bench"
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DTW_BUILD_TESTS=ON >/dev/null
    cmake --build "$BUILD" --target setup keepalive setup_payload_fixtures -j"$(nproc)" >/dev/null
    mkdir -p "$WORK"
    python3 - "$ROOT" "$BUILD" "$WORK" <<'PY'
import json, os, subprocess, sys
root, build, work = sys.argv[1:4]
code = "{6C3F1D52-7A43-4E0B-9F0E-2D5B8C1A9E10}"
cases = [(m, o, s, c, e) for m, o in (("dialog", ""), ("quiet", "Options=q\r\n"))
         for s, c, e in (("big", 40, 5 << 20),)]
for index, (mode, options, size, count, each) in enumerate(cases):
        name = "%s-%s" % (mode, size)
        data = os.path.join(work, "data-" + size)
        os.makedirs(data, exist_ok=True)
        entries = []
        for i in range(count):
            path = os.path.join(data, "blob%d.bin" % i)
            if not os.path.exists(path) or os.path.getsize(path) != each:
                with open(path, "wb") as f:
                    f.write(os.urandom(each))
            entries.append({"name": "data\\blob%d.bin" % i, "group": 7, "kind": 11, "file": path})
        settings = ("[GeneralOptions]\r\n" + options + "MainAppCmdLine=/qn\r\nKeepFiles=0\r\n"
                    "FileExtractFirst=product.msi\r\nDefaultProdCode=" + code + "\r\n"
                    "ExtractionFolder=[TempFolder]tw-bench-" + name + "\\\r\n")
        desc = {"id": "E7DB%028d" % (index + 1), "flags": 0x202, "entries": [
            {"name": "settings.ini", "group": 0, "kind": 3, "text16": settings},
            {"name": "product.msi", "group": 1, "kind": 0,
             "file": os.path.join(build, "fixtures", "run", "product.msi")}] + entries}
        with open(os.path.join(work, name + ".json"), "w") as f:
            json.dump(desc, f)
        subprocess.run([sys.executable, os.path.join(root, "tools", "payload", "write_payload.py"),
                        "--desc", os.path.join(work, name + ".json"), "--exe", os.path.join(build, "setup.exe"),
                        "--out", os.path.join(work, "setup-" + name + ".exe")], check=True)
PY
    export ROOT BUILD WORK RUNS=${BENCH_RUNS:-5} TW_KEEPALIVE="$BUILD/tools/keepalive.exe"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
        . "$ROOT/scripts/wine-env.sh"
        tw_wine_prefix_start
        trap tw_wine_prefix_stop EXIT
        CODE="{6C3F1D52-7A43-4E0B-9F0E-2D5B8C1A9E10}"
        now() { date +%s%N; }
        # The extraction alone, in milliseconds: from the first data file on
        # disk to the last one at its full size (the files come out in entry
        # order). The run itself is not timed: with the UI it also waits for
        # things that have nothing to do with the files. The product is
        # removed afterwards.
        time_one() {
            data="$WINEPREFIX/drive_c/users/$(id -un)/Temp/tw-bench-$1/data"
            wine "$WORK/setup-$1.exe" </dev/null >/dev/null 2>&1 &
            pid=$!
            first=""; last=""
            while kill -0 $pid 2>/dev/null; do
                [ -n "$first" ] || { [ -e "$data/blob0.bin" ] && first=$(now); }
                if [ -n "$first" ] && [ "$(stat -c %s "$data/blob39.bin" 2>/dev/null)" = 5242880 ]; then
                    last=$(now); break
                fi
                sleep 0.002
            done
            wait $pid || true
            wine msiexec /x "$CODE" /qn </dev/null >/dev/null 2>&1 || true
            if [ -z "$last" ]; then echo failed; else echo $(( (last - first) / 1000000 )); fi
        }
        median() { tr " " "\n" | grep -v "^$" | sort -n | awk "{ v[NR] = \$1 } END { print v[int((NR + 1) / 2)] }"; }
        time_one quiet-big >/dev/null  # the prefix and the page cache warmed once
        dialog=""; quiet=""
        i=0
        while [ $i -lt "$RUNS" ]; do
            dialog="$dialog $(time_one dialog-big)"; quiet="$quiet $(time_one quiet-big)"
            i=$((i + 1))
        done
        case "$dialog$quiet" in *failed*) echo "a run was not seen:$dialog |$quiet" >&2; exit 1;; esac
        d=$(echo "$dialog" | median); q=$(echo "$quiet" | median)
        echo "200 MiB with the dialog, ms:$dialog  median $d"
        echo "200 MiB quiet, ms:          $quiet  median $q"
        awk -v d="$d" -v q="$q" "BEGIN { printf \"ratio quiet / dialog: %.2f (goal >= 0.8)\\n\", q / d }"
    '
fi
BUILD=${1:-$ROOT/build-bench}
WORK="$BUILD/extract-bench"
CXX=i686-w64-mingw32-g++-posix
command -v $CXX >/dev/null || CXX=i686-w64-mingw32-g++

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$BUILD" --target decoder -j"$(nproc)" >/dev/null
mkdir -p "$WORK/bin"
FLAGS="-O2 -static -municode -I$ROOT"
$CXX $FLAGS -o "$WORK/bin/decoder-run.exe" "$ROOT/tests/bench/DecoderRun.cpp" -lpsapi
$CXX $FLAGS -o "$WORK/bin/md5-run.exe" "$ROOT/tests/bench/Md5Run.cpp" "$ROOT/platform/core/Md5Digest.cpp" \
    "$ROOT/platform/core/FileMd5.cpp"
$CXX $FLAGS -o "$WORK/bin/copy-loop.exe" "$ROOT/tests/bench/CopyLoop.cpp"
$CXX $FLAGS -o "$WORK/bin/inflate-loop.exe" "$ROOT/tests/bench/InflateLoop.cpp" -lz
$CXX $FLAGS -o "$WORK/bin/md5-loop.exe" "$ROOT/tests/bench/Md5Loop.cpp" -lbcrypt

export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$WORK/prefix"
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1 || true
# A persistent server, so that no run pays for its start (one may be up already).
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true

python3 "$ROOT/tests/bench/extract_bench.py" "$WORK" "$BUILD/stubs/setup/decoder/decoder.dll"
