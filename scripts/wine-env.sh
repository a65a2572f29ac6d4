# Sourced by the scripts: a fresh Wine prefix of this run's own, a persistent
# wineserver, no crash dialog, no Wine debug output.
export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="

# TW_WINEPREFIX names a prefix to keep between runs (for quick local
# iteration); without it every run gets a new one that is removed at the end.
tw_wine_prefix_start() {
    if [ -n "$TW_WINEPREFIX" ]; then
        WINEPREFIX="$TW_WINEPREFIX"
        TW_KEEP_PREFIX=1
    else
        WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tw-wine.XXXXXX")
    fi
    export WINEPREFIX
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # Without a window manager Wine leaves captions a black band unless it
    # draws the frames itself: screenshots then show the programs' own frames.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
    wineserver -p
    # Start Wine's services detached from any test's output pipe (ctest waits
    # for every inheritor of a test's stdout) and keep them up for the run.
    wine "$TW_KEEPALIVE" </dev/null >/dev/null 2>&1 &
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

tw_wine_prefix_stop() {
    [ -n "$WINEPREFIX" ] || return 0
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    [ -n "$TW_KEEP_PREFIX" ] || rm -rf "$WINEPREFIX"
}
