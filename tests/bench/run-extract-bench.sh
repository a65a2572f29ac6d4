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
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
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
