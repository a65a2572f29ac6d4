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

# The loopback servers of the download tests (tests/support/net/netfixtures.py).
# tw_net_start starts them, waits up to 10 s for their ports and exports
# TW_NET_HTTP, TW_NET_HTTPS, TW_NET_FTP, TW_NET_PROXY and TW_NET_CERT (a Windows
# path); tw_net_prefix points the current prefix's proxy at TW_NET_PROXY
# (loopback addresses bypass it) and puts the HTTPS certificate ("localhost")
# in its LocalMachine Root store; tw_net_stop ends them by pid.
tw_net_start() {
    TW_NET_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tw-net.XXXXXX")
    /usr/bin/python3 "$ROOT/tests/support/net/netfixtures.py" "$TW_NET_DIR/ports" </dev/null >"$TW_NET_DIR/log" 2>&1 &
    TW_NET_PID=$!
    i=0
    while [ ! -s "$TW_NET_DIR/ports" ] && [ $i -lt 100 ]; do
        kill -0 "$TW_NET_PID" 2>/dev/null || break
        sleep 0.1
        i=$((i + 1))
    done
    if [ ! -s "$TW_NET_DIR/ports" ]; then
        echo "netfixtures: the test servers did not start:" >&2
        cat "$TW_NET_DIR/log" >&2
        tw_net_stop
        return 1
    fi
    while IFS='=' read -r name value; do
        case "$name" in
            http) export TW_NET_HTTP="$value" ;;
            https) export TW_NET_HTTPS="$value" ;;
            ftp) export TW_NET_FTP="$value" ;;
            proxy) export TW_NET_PROXY="$value" ;;
            cert) export TW_NET_CERT="Z:$(printf '%s' "$value" | tr '/' '\\')" ;;
        esac
    done <"$TW_NET_DIR/ports"
    export TW_NET_PID
}

tw_net_prefix() {
    [ -s "$TW_NET_DIR/prefix.reg" ] || return 0
    wine regedit /s "Z:$(printf '%s' "$TW_NET_DIR/prefix.reg" | tr '/' '\\')" >/dev/null 2>&1 || true
}

tw_net_stop() {
    [ -n "$TW_NET_PID" ] && kill "$TW_NET_PID" 2>/dev/null
    [ -n "$TW_NET_DIR" ] && rm -rf "$TW_NET_DIR"
    TW_NET_PID=
}
