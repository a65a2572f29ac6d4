#!/bin/sh
# Sets up everything, builds, and runs every test under Wine in a fresh prefix.
#   scripts/test.sh [ctest arguments...]
# TW_BUILD_DIR: build folder (default build/); TW_BUILD_TARGET: build only that
# target; TW_WINEPREFIX: a prefix kept between runs instead of a fresh one;
# TW_JOBS: parallel build and test jobs (default: the number of processors).
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
BUILD=${TW_BUILD_DIR:-$ROOT/build}
JOBS=${TW_JOBS:-$(nproc)}
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DTW_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS" ${TW_BUILD_TARGET:+--target $TW_BUILD_TARGET keepalive}
export TW_KEEPALIVE="$BUILD/tools/keepalive.exe"
# The tests reach nothing but loopback: as root they run in a network
# namespace of their own with only lo up (the download tests' servers start
# inside it).
NETNS=""
if [ "$(id -u)" -eq 0 ] && unshare -n sh -c 'ip link set lo up' 2>/dev/null; then
    NETNS="unshare -n"
fi
export ROOT BUILD JOBS NETNS
# Wine's desktop process binds to the display it first sees, so the prefix is
# started inside the virtual display.
exec $NETNS xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    . "$ROOT/scripts/wine-env.sh"
    [ -z "$NETNS" ] || ip link set lo up
    tw_net_start || exit 1
    trap "tw_net_stop; tw_wine_prefix_stop" EXIT
    tw_wine_prefix_start
    tw_net_prefix
    # Programs that drive windows copy this prefix into one of their own.
    export TW_TEMPLATE_PREFIX="$WINEPREFIX"
    cd "$BUILD"
    ctest --output-on-failure -j"$JOBS" "$@"
' test-run "$@"
