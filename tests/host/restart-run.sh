#!/bin/sh
# A quiet setup whose prerequisite asks for a restart ("r"), run in a
# throwaway win32 prefix of its own: the restart request ends every process
# of a prefix, so no shared prefix may see it.
#   tests/host/restart-run.sh setup.exe psdouble.exe
# Under Wine the request is a restart at once: wineboot ends every process,
# runs the HKLM RunOnce entries one after the other, then starts the HKCU Run
# values, so the resume begins right away. A RunOnce entry of this script
# therefore sees the registry as the run before the restart left it and
# exports the Run key and HKCU\InterbootContext.
# Checks: "Rebooting machine..." in the log; at the restart a Run value that
# resumes the setup without the password it was given, and InterbootContext
# holding the prerequisite's return value; the resumed run finds the
# prerequisite, installs the product and removes both.
set -u
SETUP=$1
DOUBLE=$2
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tw-restart.XXXXXX")
export WINEPREFIX="$work/prefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset TW_TEMPLATE_PREFIX
cleanup() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The prerequisite's return value: the double exits with it (a failed
# launch is never followed by a restart, so it succeeds).
CODE=0
PRODUCT="{6A2E4C81-3D5B-4F70-9A1C-2E4B6D8F0A37}"
PAYLOAD_ID="C5A00000000000000000000000000226"

if ! wineboot -i >"$work/wineboot.log" 2>&1; then
    cat "$work/wineboot.log"
    echo "FAIL: the throwaway prefix could not be made"
    exit 1
fi
wineserver -w
# One server session from here on: a new session would boot (running the
# RunOnce entries) when its first process starts.
wineserver -p

# The package walks the prerequisite steps; the resumed run installs it.
pkg="$work/pkg"
mkdir -p "$pkg"
cat >"$pkg/restart.wxs" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="$PRODUCT" Name="Tarnwick Restart Test" Language="1033" Version="1.0.0"
           Manufacturer="Tarnwick Tests" UpgradeCode="{6A2E4C81-3D5B-4F70-9A1C-2E4B6D8F0A38}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perUser"/>
    <Media Id="1" Cabinet="restart.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="INSTALLDIR" Name="TarnwickRestartTest">
          <Component Id="MainFile" Guid="{6A2E4C81-3D5B-4F70-9A1C-2E4B6D8F0A39}">
            <File Id="ReadMe" Name="readme.txt" Source="readme.txt" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1">
      <ComponentRef Id="MainFile"/>
    </Feature>
  </Product>
</Wix>
EOF
printf 'restart test\r\n' >"$pkg/readme.txt"
printf 'Action\tCondition\tSequence\r\ns72\tS255\ti2\r\nBootstrapperUISequence\tAction\r\n' >"$pkg/BootstrapperUISequence.idt"
printf 'SearchPrereq\t\t10\r\nFinishPrereqSearch\t\t20\r\nProcessPrereq\t\t30\r\nFinishPrereqInstall\t\t40\r\n' \
    >>"$pkg/BootstrapperUISequence.idt"
if ! (cd "$pkg" && wixl -o product.msi restart.wxs && msibuild product.msi -i BootstrapperUISequence.idt) \
    >"$work/pkg.log" 2>&1; then
    cat "$work/pkg.log"
    echo "FAIL: the package could not be built"
    exit 1
fi

# Everything the setup touches lives in the prefix's C: drive.
drive="$WINEPREFIX/drive_c"
mkdir -p "$drive/twtool" "$drive/twrun"
cp "$DOUBLE" "$drive/twtool/tool.exe"
printf 'exit=%s\r\n' "$CODE" >"$drive/twtool/behaviour.txt"
# The description, written by Python so that the settings text is escaped
# as JSON wants it. The prerequisite counts as installed once its return
# value is kept: the resumed run finds it.
PRODUCT="$PRODUCT" PAYLOAD_ID="$PAYLOAD_ID" python3 - "$pkg/restart.json" <<'EOF'
import json, os, sys
settings = "\r\n".join([
    "[GeneralOptions]", "Options=q", "MainAppCmdLine=/qn", "DefaultProdCode=" + os.environ["PRODUCT"],
    "ExtractionFolder=[TempFolder]tw-run-" + os.environ["PAYLOAD_ID"] + "\\",
    "[PREREQUISITES]", "App1=Tool", "[App1]", "Url=file:///C:\\twtool\\tool.exe", "Options=r",
    "NoUiCommandLine=/from-noui", "RetValPropName=TOOL_RESULT",
    "SearchType1=7", "SearchString1=HKEY_CURRENT_USER\\InterbootContext\\TOOL_RESULT", ""])
description = {"id": os.environ["PAYLOAD_ID"], "flags": 514, "entries": [
    {"name": "settings.ini", "group": 0, "kind": 3, "text16": settings},
    {"name": "product.msi", "group": 1, "kind": 0, "file": "product.msi"}]}
with open(sys.argv[1], "w") as f:
    json.dump(description, f)
EOF
if ! python3 "$ROOT/tools/payload/write_payload.py" --desc "$pkg/restart.json" --exe "$SETUP" \
    --out "$drive/twrun/setup-r.exe" >"$work/payload.log" 2>&1; then
    cat "$work/payload.log"
    echo "FAIL: the payload could not be written"
    exit 1
fi

# The observer of the restart: a RunOnce entry (run and awaited before the
# Run values) that exports what the run before the restart left.
printf 'reg export "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" C:\\twrun\\run.reg /y\r\n' \
    >"$drive/twrun/snapshot.bat"
printf 'reg export HKCU\\InterbootContext C:\\twrun\\context.reg /y\r\n' >>"$drive/twrun/snapshot.bat"
wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce' /v twsnapshot /t REG_SZ \
    /d 'cmd /c C:\twrun\snapshot.bat' /f >"$work/reg.log" 2>&1 || fail "the RunOnce entry could not be added"

# The restart ends this process: its exit code is Wine's business.
timeout 240 wine 'C:\twrun\setup-r.exe' /exelog 'C:\twrun\setup.log' /username u /password p@ss \
    >"$work/run.log" 2>&1
echo "setup exit status: $?"

log="$work/setup.txt"
read_log() {
    if [ -f "$drive/twrun/setup.log" ]; then
        iconv -f UTF-16 -t UTF-8 "$drive/twrun/setup.log" >"$log" 2>/dev/null || cp "$drive/twrun/setup.log" "$log"
    else
        : >"$log"
    fi
}
# The resumed run ends the log's second session; without a resume started
# within a minute there is nothing to wait for.
i=0
while [ $i -lt 180 ]; do
    read_log
    awk '/Starting logging of/ { n++ } n == 2' "$log" | grep -q 'Code returned to Windows by setup:' && break
    [ $i -ge 60 ] && [ "$(grep -c 'Starting logging of' "$log")" -lt 2 ] && break
    sleep 1
    i=$((i + 1))
done
read_log
# Text of a regedit export (UTF-16 with a mark).
exported() {
    [ -f "$1" ] && iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r'
}

# Before the restart.
first=$(awk '/Starting logging of/ { n++ } n == 1' "$log")
echo "$first" | grep -q "Return code of launched file:$CODE" || fail "the prerequisite's return code is not logged"
echo "$first" | grep -q "Rebooting machine\.\.\." || fail "no \"Rebooting machine...\" in the log"
grep -q "p@ss" "$log" && fail "the password is in the log"

# At the restart.
run=$(exported "$drive/twrun/run.reg")
echo "Run key at the restart:"
echo "$run"
echo "$run" | grep -i 'setup-r\.exe' | grep -q '/prereqs' || fail "no Run value resumes the setup"
echo "$run" | grep -Eq 'p@ss|/password' && fail "the Run value holds the password"
context=$(exported "$drive/twrun/context.reg")
echo "InterbootContext at the restart:"
echo "$context"
echo "$context" | grep -Eq "^\"TOOL_RESULT\"=(dword:0*$CODE|\"$CODE\")\$" ||
    fail "InterbootContext does not hold TOOL_RESULT=$CODE"

# The resumed run.
second=$(awk '/Starting logging of/ { n++ } n == 2' "$log")
echo "$second" | grep -q '/prereqs' || fail "no resumed run was started"
echo "$second" | grep -q 'Code returned to Windows by setup:0' || fail "the resumed run did not end with 0"
echo "$second" | grep -q 'Rebooting machine' && fail "the resumed run restarted again"
find "$drive/users" -path '*TarnwickRestartTest/readme.txt' | grep -q . || fail "the product is not installed"
wine reg query 'HKCU\InterbootContext' >/dev/null 2>&1 && fail "InterbootContext is left after the resume"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' 2>/dev/null | grep -qi 'setup-r' &&
    fail "the Run value is left after the resume"

if [ "$failures" -ne 0 ]; then
    echo "--- setup log:"
    cat "$log"
    exit 1
fi
echo "restart run: all checks passed"
