#!/bin/sh
# check-size.sh <limit bytes> <file>...: every file is a shipped, stripped PE
# file of at most <limit> bytes. Prints each file's size and its largest
# sections, so a failure shows where the bytes went.
OBJDUMP=i686-w64-mingw32-objdump
limit="$1"
shift
[ -n "$limit" ] && [ $# -gt 0 ] || { echo "usage: check-size.sh <limit> <file>..."; exit 2; }
bad=0
for file in "$@"; do
    name=$(basename "$file")
    [ -f "$file" ] || { echo "$name: missing"; bad=1; continue; }
    size=$(wc -c < "$file")
    sections=$($OBJDUMP -h "$file") || { echo "$name: not a PE file"; bad=1; continue; }
    # A file that still carries its debug sections is not what ships.
    if echo "$sections" | grep -qE '[[:space:]]\.debug_'; then
        echo "$name: carries debug sections"
        bad=1
    fi
    echo "$name: $size bytes (at most $limit)"
    echo "$sections" | awk '$1 ~ /^[0-9]+$/ { printf "  %-16s %8d\n", $2, ("0x" $3) + 0 }'
    if [ "$size" -gt "$limit" ]; then
        echo "$name: larger than $limit bytes"
        bad=1
    fi
done
exit $bad
