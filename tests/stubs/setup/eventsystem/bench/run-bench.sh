#!/bin/sh
# Costs of the whole-run progress next to their baselines, in one run:
# monitor ticks, the estimate over 20,000 File rows and the data log.
#   tests/stubs/setup/eventsystem/bench/run-bench.sh [BUILD_DIR]
# Builds progress_bench in BUILD_DIR (default: build-bench/ in the source
# folder) and runs it under Wine (WINEPREFIX, default /tmp/tw-bench-wine),
# with a scratch folder BUILD_DIR/progress-bench for its package.
set -e
ROOT=$(cd "$(dirname "$0")/../../../../.." && pwd)
BUILD=${1:-$ROOT/build-bench}
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DTW_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" --target progress_bench -j"${TW_JOBS:-$(nproc)}" >/dev/null
WORK="$BUILD/progress-bench"
rm -rf "$WORK"
mkdir -p "$WORK"
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-/tmp/tw-bench-wine}
wine "$BUILD/tests/stubs/setup/eventsystem/bench/progress_bench.exe" "Z:$(echo "$WORK" | tr / '\\')"
rm -rf "$WORK"
