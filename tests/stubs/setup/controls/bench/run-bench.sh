#!/bin/sh
# RefreshIcons over 1,000 features eight levels deep next to 1,000 flat ones,
# with the load of each, measured in one run.
#   tests/stubs/setup/controls/bench/run-bench.sh [BUILD_DIR]
# Builds selection_tree_bench in BUILD_DIR (default: build-bench/ in the
# source folder) and runs it under Wine (WINEPREFIX, default
# /tmp/tw-bench-wine) inside a virtual display; pictures of the two trees go
# to BUILD_DIR/screenshots.
set -e
ROOT=$(cd "$(dirname "$0")/../../../../.." && pwd)
BUILD=${1:-$ROOT/build-bench}
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DTW_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" --target selection_tree_bench -j"${TW_JOBS:-$(nproc)}" >/dev/null
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-/tmp/tw-bench-wine}
export BENCH="$BUILD/tests/stubs/setup/controls/bench/selection_tree_bench.exe"
export TW_BINDIR="Z:$(echo "$BUILD" | tr / '\\')"
# The tree is a real window: Wine's desktop needs a display.
if [ -n "$DISPLAY" ]; then
    wine "$BENCH"
else
    xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'wine "$BENCH"; rc=$?; wineserver -w; exit $rc'
fi
