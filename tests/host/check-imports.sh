#!/bin/sh
# The executable must be a PE32 GUI i386 program whose import table names only
# libraries that Windows always takes from System32; everything else is
# delay-loaded after the DLL search has been hardened.
exe="$1"
OBJDUMP=i686-w64-mingw32-objdump
info=$($OBJDUMP -p "$exe") || exit 1
echo "$info" | grep -q "file format pei-i386" || { echo "not PE32 i386"; exit 1; }
echo "$info" | grep -qE "^Subsystem[[:space:]]+0+2[[:space:]]" || { echo "not a GUI program"; exit 1; }
allowed="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comdlg32.dll shlwapi.dll msvcrt.dll"
bad=0
for dll in $(echo "$info" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    ok=0
    for a in $allowed; do [ "$dll" = "$a" ] && ok=1; done
    if [ $ok -eq 0 ]; then echo "import of $dll is not allowed"; bad=1; fi
done
[ $bad -eq 0 ] && echo "imports ok"
exit $bad
