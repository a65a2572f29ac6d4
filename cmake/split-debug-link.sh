#!/bin/sh
# Link launcher of tw_split_debug: split-debug-link.sh <objcopy> <limit> <link command...>
# Runs the link command, moves the output's debug sections and symbols into
# <output>.debug and leaves a .gnu_debuglink section naming it; prints the
# size against <limit> bytes (a warning above it, the link still succeeds).
objcopy=$1
limit=$2
shift 2
"$@" || exit $?

out=
previous=
for argument in "$@"; do
    [ "$previous" = "-o" ] && out=$argument
    previous=$argument
done
[ -n "$out" ] || exit 0

"$objcopy" --only-keep-debug "$out" "$out.debug" || exit 1
"$objcopy" --strip-all --add-gnu-debuglink="$out.debug" "$out" || exit 1
size=$(wc -c < "$out")
name=$(basename "$out")
echo "-- $name: $size bytes (at most $limit); debug information in $name.debug"
if [ "$size" -gt "$limit" ]; then
    echo "warning: $name has $size bytes, more than $limit" >&2
fi
