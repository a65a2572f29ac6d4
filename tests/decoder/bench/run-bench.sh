#!/bin/sh
# Decoder throughput on a 200 MB archive, next to a plain copy of its bytes.
#   tests/decoder/bench/run-bench.sh [BUILD_DIR] [deflate|stored|aes]
# Builds decoder_bench in BUILD_DIR (default: build-bench/ in the source
# folder), makes the archive with the host's zip (or 7z for aes) in
# BUILD_DIR/bench and runs the program under Wine.
set -e
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=${1:-$ROOT/build-bench}
KIND=${2:-deflate}
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DTW_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" --target decoder_bench -j"$(nproc)" >/dev/null
WORK="$BUILD/bench"
mkdir -p "$WORK/src"
if [ ! -f "$WORK/src/.done" ]; then
    # 200 MB of random bytes and 50 MB of text-like bytes, in 25 files: the
    # archive is about 200 MB whichever method packs it.
    python3 - "$WORK/src" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = [b"alpha", b"beta", b"gamma", b"installer", b"payload", b"\r\n"]
line = b" ".join(rng.choice(words) for _ in range(200000))
for i in range(20):
    with open(os.path.join(root, "random%d.bin" % i), "wb") as f:
        f.write(os.urandom(10 * 1024 * 1024))
for i in range(5):
    with open(os.path.join(root, "text%d.txt" % i), "wb") as f:
        while f.tell() < 10 * 1024 * 1024:
            f.write(line)
PY
    touch "$WORK/src/.done"
fi
ARCHIVE="$WORK/bench-$KIND.zip"
PASSWORD=""
if [ ! -f "$ARCHIVE" ]; then
    case "$KIND" in
        stored) (cd "$WORK/src" && zip -q -0 -r "$ARCHIVE" . -x .done) ;;
        aes) (cd "$WORK/src" && 7z a -tzip -mem=AES256 -pBENCH "$ARCHIVE" . -x!.done >/dev/null) ;;
        *) (cd "$WORK/src" && zip -q -r "$ARCHIVE" . -x .done) ;;
    esac
fi
[ "$KIND" = aes ] && PASSWORD=BENCH
rm -rf "$WORK/run"
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-/tmp/tw-bench-wine}
wine "$BUILD/tests/decoder/decoder_bench.exe" "Z:$(echo "$ARCHIVE" | tr / '\\')" "Z:$(echo "$WORK/run" | tr / '\\')" $PASSWORD
rm -rf "$WORK/run"
