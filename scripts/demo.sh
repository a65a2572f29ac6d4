#!/bin/sh
# Sets up everything, builds setup.exe, appends a demo payload to it (a small
# package with a typical dialog set, and its settings) and runs it twice
# under Wine and Xvfb in a full-UI run, walking the dialogs by keys only
# (tools/demo-walk, steps in demo/walk-*.txt):
#   run 1 installs (Next, License, Destination, Install, Finish) and shows the
#         exit code, the setup's log and the installed product;
#   run 2, after an uninstall through msiexec /x, is cancelled on the welcome
#         dialog (Esc, Yes, Finish) and ends with 1602.
# A PNG of each dialog goes to build/demo/.
# TW_BUILD_DIR: build folder (default build/); TW_JOBS: parallel build jobs.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
BUILD=${TW_BUILD_DIR:-$ROOT/build}
JOBS=${TW_JOBS:-$(nproc)}
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target setup keepalive demowalk
DEMO="$BUILD/demo"
rm -rf "$DEMO"
mkdir -p "$DEMO"
(cd "$ROOT/demo" && wixl -o "$DEMO/demo.msi" demo.wxs)

# The dialogs: wixl cannot author UI tables, msibuild imports them from
# demo/ui (an import replaces the table, so the UI sequence there is whole).
# Their pictures are drawn here.
UI="$DEMO/ui"
cp -r "$ROOT/demo/ui" "$UI"
mkdir -p "$UI/Binary"
convert -size 59x493 gradient:white-'#BDD7EE' -rotate -90 -fill none -stroke '#2E75B6' -strokewidth 3 \
    -draw 'circle 452,29 452,12' -draw 'circle 452,29 452,20' -type TrueColor BMP3:"$UI/Binary/DemoBanner.ibd"
convert -size 165x312 gradient:'#5B9BD5'-'#1F4E79' -fill none -stroke white -strokewidth 5 \
    -draw 'circle 82,110 82,60' -strokewidth 3 -draw 'circle 82,110 82,80' -type TrueColor BMP3:"$UI/Binary/DemoSide.ibd"
convert -size 32x32 xc:none -fill '#2E75B6' -draw 'circle 15.5,15.5 15.5,1' -fill white \
    -draw 'circle 15.5,8.5 15.5,6' -draw 'rectangle 13,13 18,25' ICO:"$UI/Binary/DemoQuestion.ibd"
(cd "$UI" && for table in Binary TextStyle UIText Dialog Control ControlEvent InstallUISequence; do
    msibuild "$DEMO/demo.msi" -i "$table.idt"
done)
# TW_LSTMSI: the setup walks the UI sequence itself and draws the dialogs.
msibuild "$DEMO/demo.msi" -q "INSERT INTO Property (Property, Value) VALUES ('TW_LSTMSI', '1')"
msibuild "$DEMO/demo.msi" -q "INSERT INTO Property (Property, Value) VALUES ('DefaultUIFont', 'DemoNormal')"

python3 "$ROOT/tools/payload/write_payload.py" --desc "$ROOT/demo/demo.json" --exe "$BUILD/setup.exe" \
    --out "$DEMO/TarnwickDemoSetup.exe" --entry "name=demo.msi,group=1,kind=0,file=$DEMO/demo.msi"
export ROOT BUILD DEMO
export TW_KEEPALIVE="$BUILD/tools/keepalive.exe"
status=0
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    . "$ROOT/scripts/wine-env.sh"
    tw_wine_prefix_start
    trap tw_wine_prefix_stop EXIT
    PRODUCT="{3B8E6A10-52C4-4D7F-A1E9-0C6D2F4B8A31}"
    installed() {
        wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$PRODUCT" /v DisplayName \
            2>/dev/null | tr -d "\r" | grep DisplayName || echo "(not installed)"
    }
    # walk <script> <log>: the walker starts the setup, presses the keys and
    # prints the full exit code.
    walk() {
        { wine "$BUILD/tools/demo-walk/demowalk.exe" "$(winepath -w "$ROOT/demo/$1")" "$(winepath -w "$DEMO")" \
            "$(winepath -w "$DEMO/TarnwickDemoSetup.exe")" /exelog "$(winepath -w "$DEMO/$2")"
          echo $? >"$DEMO/walk.status"; } | tr -d "\r"
        return "$(cat "$DEMO/walk.status")"
    }
    failed=0
    echo "=== Run 1: install by keys"
    walk walk-install.txt setup.log || failed=1
    echo "--- setup log"
    iconv -f UTF-16LE -t UTF-8 "$DEMO/setup.log" 2>/dev/null || cat "$DEMO/setup.log"
    echo "--- installed product"
    installed
    ls "$WINEPREFIX/drive_c/Program Files (x86)/TarnwickDemo" 2>/dev/null || ls "$WINEPREFIX/drive_c/Program Files/TarnwickDemo" 2>/dev/null || true
    echo "=== Uninstall: msiexec /x $PRODUCT /qn"
    wine msiexec /x "$PRODUCT" /qn || true
    installed
    echo "=== Run 2: cancelled by keys on the welcome dialog"
    walk walk-cancel.txt setup-cancel.log || failed=1
    echo "--- installed product"
    installed
    exit $failed
' || status=$?
echo "Dialog pictures:"
ls "$DEMO"/*.png 2>/dev/null || echo "(none)"
exit $status
