#!/usr/bin/env python3
"""Builds the decoder tests' fixture archives with the host's zip and 7z.

    make_fixtures.py OUTDIR

OUTDIR/tree is a folder tree of deterministic content; the archives beside it
hold that tree, made by independent encoders (Info-ZIP and 7-Zip).
"""
import os
import random
import shutil
import subprocess
import sys

PASSWORD = "SECRET"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_tree(root):
    rng = random.Random(20240601)
    noise = lambda n: bytes(rng.getrandbits(8) for _ in range(n))
    words = [b"alpha", b"beta", b"gamma", b"delta", b"setup", b"payload", b"\r\n"]
    text = b" ".join(rng.choice(words) for _ in range(60000))
    write(os.path.join(root, "empty.txt"), b"")
    write(os.path.join(root, "one.bin"), b"\x5a")
    # Sizes around the 512-byte inverted head and the 64 KiB chunk.
    for n in (511, 512, 513, 65535, 65537):
        write(os.path.join(root, "edges", "noise%d.bin" % n), noise(n))
    write(os.path.join(root, "text", "words.txt"), text)
    write(os.path.join(root, "text", "nested", "deep", "zeros.dat"), b"\0" * 300000)
    write(os.path.join(root, "random", "noise.bin"), noise(700000))
    os.makedirs(os.path.join(root, "emptydir"), exist_ok=True)


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def main():
    out = sys.argv[1]
    tree = os.path.join(out, "tree")
    if os.path.exists(out):
        shutil.rmtree(out)
    make_tree(tree)
    unicode_dir = os.path.join(out, "unicode")
    write(os.path.join(unicode_dir, "\u00dcmlaut \u00f1ame.txt"), b"unicode name\n")

    zipped = lambda name: os.path.join(out, name)
    run(["zip", "-r", "-X", "-q", zipped("tree-deflate.zip"), "."], tree)
    run(["zip", "-r", "-X", "-q", "-0", zipped("tree-stored.zip"), "."], tree)
    run(["7z", "a", "-tzip", "-mx=5", zipped("tree-7z.zip"), "."], tree)
    run(["7z", "a", "-tzip", "-mem=AES256", "-p" + PASSWORD, zipped("tree-aes256.zip"), "."], tree)
    run(["7z", "a", "-tzip", "-mem=AES128", "-p" + PASSWORD, zipped("tree-aes128.zip"), "."], tree)
    run(["7z", "a", "-tzip", zipped("unicode-7z.zip"), "."], unicode_dir)
    run(["zip", "-X", "-q", "-fz", zipped("zip64.zip"), "one.bin"], tree)
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
