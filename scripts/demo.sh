#!/bin/sh
# Sets up everything, builds setup.exe and runs it on the demo under Wine and
# Xvfb: its help window, captured to build/demo.png.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
BUILD=${TW_BUILD_DIR:-$ROOT/build}
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target setup keepalive
export ROOT BUILD
export TW_KEEPALIVE="$BUILD/tools/keepalive.exe"
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    . "$ROOT/scripts/wine-env.sh"
    tw_wine_prefix_start
    trap tw_wine_prefix_stop EXIT
    wine "$BUILD/setup.exe" "/?" &
    sleep 8
    import -window root "$BUILD/demo.png" 2>/dev/null || true
'
echo "Screenshot: $BUILD/demo.png"
