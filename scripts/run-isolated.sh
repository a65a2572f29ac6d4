#!/bin/sh
# Runs one Windows test program under Wine in a prefix and a virtual display of
# its own: its windows and the keyboard focus are nobody else's, so programs
# that drive dialogs can run beside each other.
#   scripts/run-isolated.sh program.exe [arguments...]
# TW_TEMPLATE_PREFIX: the booted prefix to start from (scripts/test.sh sets it);
# without it the program runs in the current prefix and display.
if [ -z "$TW_TEMPLATE_PREFIX" ]; then
    exec wine "$@"
fi
. "$(dirname "$0")/wine-env.sh"
dir=$(mktemp -d "${TMPDIR:-/tmp}/tw-iso.XXXXXX")
xvfb=
cleanup() {
    if [ -n "$WINEPREFIX" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null
        wineserver -w 2>/dev/null
    fi
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap 'cleanup; exit 143' TERM INT
# The system folders are only read: hard links keep the copy small and fast.
# Everything else (registry, profiles, ini files) is copied, because Wine
# rewrites some of it in place.
prefix="$dir/prefix"
mkdir -p "$prefix"
(cd "$TW_TEMPLATE_PREFIX" && find . -mindepth 1 -maxdepth 1 ! -name drive_c -exec cp -a {} "$prefix/" \;)
mkdir -p "$prefix/drive_c/windows"
(cd "$TW_TEMPLATE_PREFIX/drive_c" && find . -mindepth 1 -maxdepth 1 ! -name windows -exec cp -a {} "$prefix/drive_c/" \;)
for entry in "$TW_TEMPLATE_PREFIX"/drive_c/windows/* "$TW_TEMPLATE_PREFIX"/drive_c/windows/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    case "$(basename "$entry")" in
        system32|syswow64|winsxs) cp -al "$entry" "$prefix/drive_c/windows/" ;;
        *) cp -a "$entry" "$prefix/drive_c/windows/" ;;
    esac
done
export WINEPREFIX="$prefix"
# Xvfb picks a free display itself and reports it when it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
xvfb=$!
i=0
while [ ! -s "$dir/display" ] && [ $i -lt 200 ]; do
    sleep 0.05
    i=$((i + 1))
done
if [ ! -s "$dir/display" ]; then
    echo "run-isolated: no virtual display" >&2
    cleanup
    exit 1
fi
export DISPLAY=":$(cat "$dir/display")"
wineserver -p
wine "$TW_KEEPALIVE" </dev/null >/dev/null 2>&1 &
wine cmd /c exit </dev/null >/dev/null 2>&1
wine "$@"
code=$?
cleanup
exit $code
