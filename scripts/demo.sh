#!/bin/sh
# Sets up everything, builds setup.exe, appends a demo payload to it (a small
# package and its settings) and runs it under Wine and Xvfb: the setup
# extracts the package and installs it, in this process and in the execute
# process it starts. Shows the setup's log and the installed product; a
# screenshot taken during the run goes to build/demo.png.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
BUILD=${TW_BUILD_DIR:-$ROOT/build}
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target setup keepalive
DEMO="$BUILD/demo"
mkdir -p "$DEMO"
(cd "$ROOT/demo" && wixl -o "$DEMO/demo.msi" demo.wxs)
python3 "$ROOT/tools/payload/write_payload.py" --desc "$ROOT/demo/demo.json" --exe "$BUILD/setup.exe" \
    --out "$DEMO/TarnwickDemoSetup.exe" --entry "name=demo.msi,group=1,kind=0,file=$DEMO/demo.msi"
rm -f "$DEMO/setup.log"
export ROOT BUILD DEMO
export TW_KEEPALIVE="$BUILD/tools/keepalive.exe"
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    . "$ROOT/scripts/wine-env.sh"
    tw_wine_prefix_start
    trap tw_wine_prefix_stop EXIT
    wine "$DEMO/TarnwickDemoSetup.exe" /exelog "$(winepath -w "$DEMO/setup.log")" &
    setup=$!
    sleep 4
    import -window root "$BUILD/demo.png" 2>/dev/null || true
    wait $setup; code=$?
    echo "Setup exit code: $code"
    echo "--- setup log"
    iconv -f UTF-16LE -t UTF-8 "$DEMO/setup.log" 2>/dev/null || cat "$DEMO/setup.log"
    echo "--- installed product"
    wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3B8E6A10-52C4-4D7F-A1E9-0C6D2F4B8A31}" /v DisplayName 2>/dev/null | tr -d "\r" | grep DisplayName || echo "(not installed)"
    ls "$WINEPREFIX/drive_c/Program Files (x86)/TarnwickDemo" 2>/dev/null || ls "$WINEPREFIX/drive_c/Program Files/TarnwickDemo" 2>/dev/null || true
'
echo "Screenshot: $BUILD/demo.png"
