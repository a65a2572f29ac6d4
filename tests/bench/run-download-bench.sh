#!/bin/sh
# Download throughput: one file (200 MB by default, TW_BENCH_BYTES) from the
# loopback HTTP test server, fetched in the same run once by a synchronous
# WinINet loop and once by Downloader; prints both rates and their ratio.
# Not a test: nothing fails on the figures.
#   tests/bench/run-download-bench.sh
# TW_BUILD_DIR: build folder (default build/).
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${TW_BUILD_DIR:-$ROOT/build}
"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DTW_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" -j"${TW_JOBS:-$(nproc)}" --target prerequisites_tests keepalive
export ROOT BUILD
export TW_KEEPALIVE="$BUILD/tools/keepalive.exe"
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    . "$ROOT/scripts/wine-env.sh"
    tw_net_start || exit 1
    trap "tw_net_stop; tw_wine_prefix_stop" EXIT
    tw_wine_prefix_start
    wine "$BUILD/tests/prerequisites_tests.exe" --gtest_also_run_disabled_tests \
        --gtest_filter=DownloaderBench.DISABLED_AgainstASynchronousLoop 2>&1 | grep -E "^(bytes|synchronous|Downloader|ratio)|FAILED"
'
