#!/usr/bin/env python3
"""Appends a setup payload to an executable (or to filler bytes), for tests.

Layout written, front to back: the base image, optional filler when the
payload is moved, the entries' data, the file table, the name/value table,
the 74-byte footer, optional trailing bytes. Integers are unsigned 32-bit
little-endian; names are UTF-16LE without terminator.

Description (JSON file given with --desc, or the command-line options below):
{
  "id": "32 hex digits" | "md5",      # md5: digest of the file minus its last 74 bytes
  "flags": 0,                          # footer flags word
  "version": 100,                      # footer format version
  "move": 0,                           # payload moved by N bytes towards the end
  "trailing": 0,                       # bytes after the footer
  "extra_magic": "before" | "after",   # a second footer (version 99) before the
                                       # payload or inside the trailing bytes
  "entries": [ {
      "name": "sub\\file.txt", "group": 1, "kind": 0,
      "flags": 0, "keep": false, "inverted": false,
      "name_length": N,                # stored length override (malformed tables)
      one data source:
        "text": "...", "text16": "..." (UTF-16LE with BOM), "hex": "00ff",
        "size": N (deterministic pattern), "file": "path",
        "zip": {"dir": "folder"} | {"files": {"a\\b.txt": "text"}}
               (deflated; with "password": "..." WinZip AES-256 through 7z)
  } ],
  "name_values": [ {"kind": 0, "name": "package.msi"} ]
}
Paths in the description are relative to the description file's folder.
A file may hold several descriptions: {"common": {...}, "variants": {"name":
{...}}}; --variant picks one, its keys replace those of "common" and its
"extra_entries" are appended to the common entries.
"""
import argparse
import hashlib
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

MAGIC = b"VADORIRADO"
FOOTER_SIZE = 74
FORMAT_VERSION = 100
ENTRY_KEEP = 0x1
ENTRY_INVERTED = 0x2
INVERTED_HEAD = 512


def pattern_bytes(size):
    # Not periodic at 256 or 512, so misplaced bytes show.
    return bytes((i * 7 + i // 251) & 0xFF for i in range(size))


def aes_zip_bytes(desc, root):
    # Python's zipfile cannot encrypt: 7-Zip writes the members with WinZip
    # AES-256 (the salt is random, so the bytes differ from run to run).
    seven = shutil.which("7z")
    if not seven:
        raise RuntimeError("an encrypted zip entry needs 7z (Debian's p7zip-full)")
    with tempfile.TemporaryDirectory() as work:
        # A copy, so that "files" never lands in the source folder.
        folder = os.path.join(work, "files")
        if "dir" in desc:
            shutil.copytree(os.path.join(root, desc["dir"]), folder)
        os.makedirs(folder, exist_ok=True)
        for name, text in desc.get("files", {}).items():
            path = os.path.join(folder, *name.replace("\\", "/").split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(text.encode("utf-8"))
        archive = os.path.join(work, "out.zip")
        subprocess.run([seven, "a", "-tzip", "-mem=AES256", "-p" + desc["password"], "-bso0", "-bsp0",
                        archive, "."], cwd=folder, check=True)
        with open(archive, "rb") as f:
            return f.read()


def zip_bytes(desc, root):
    if "password" in desc:
        return aes_zip_bytes(desc, root)
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        if "dir" in desc:
            folder = os.path.join(root, desc["dir"])
            for current, dirs, files in os.walk(folder):
                dirs.sort()
                for name in sorted(files):
                    path = os.path.join(current, name)
                    archive.write(path, os.path.relpath(path, folder).replace(os.sep, "/"))
        for name, text in sorted(desc.get("files", {}).items()):
            archive.writestr(name.replace("\\", "/"), text.encode("utf-8"))
    return buffer.getvalue()


def entry_data(entry, root):
    if "text" in entry:
        return entry["text"].encode("utf-8")
    if "text16" in entry:
        return b"\xff\xfe" + entry["text16"].encode("utf-16-le")
    if "hex" in entry:
        return bytes.fromhex(entry["hex"])
    if "size" in entry:
        return pattern_bytes(int(entry["size"]))
    if "file" in entry:
        with open(os.path.join(root, entry["file"]), "rb") as f:
            return f.read()
    if "zip" in entry:
        return zip_bytes(entry["zip"], root)
    return b""


def invert_head(data):
    head = bytes(~b & 0xFF for b in data[:INVERTED_HEAD])
    return head + data[INVERTED_HEAD:]


def utf16(name):
    return name.encode("utf-16-le")


def footer_bytes(desc, name_value_count, name_value_offset, entry_count, footer_offset,
                 file_table_offset, payload_start, file_id, version=None):
    # 74 bytes: seven words, the id, the flags word, the magic.
    if len(file_id) != 32 or any(c not in "0123456789ABCDEF" for c in file_id):
        raise ValueError("the id must be 32 upper-case hexadecimal digits: %r" % file_id)
    return struct.pack("<7I", name_value_count, name_value_offset, entry_count,
                       desc.get("version", FORMAT_VERSION) if version is None else version,
                       footer_offset, file_table_offset, payload_start) + \
        file_id.encode("ascii") + struct.pack("<I", int(desc.get("flags", 0))) + MAGIC


def build(base, desc, root):
    out = bytearray(base)
    move = int(desc.get("move", 0))
    out += b"\0" * move
    stored = lambda position: position - move  # offsets as if the payload were not moved

    file_id = desc.get("id", "0" * 32)
    decoy_id = "F" * 32 if file_id == "md5" else file_id
    if desc.get("extra_magic") == "before":
        out += footer_bytes(desc, 0, 0, 0, 0, 0, 0, decoy_id, version=99)

    payload_start = stored(len(out))
    records = []
    for entry in desc.get("entries", []):
        data = entry_data(entry, root)
        flags = int(entry.get("flags", 0))
        if entry.get("keep"):
            flags |= ENTRY_KEEP
        if entry.get("inverted"):
            flags |= ENTRY_INVERTED
        if flags & ENTRY_INVERTED:
            data = invert_head(data)
        offset = stored(len(out))
        out += data
        name = utf16(entry["name"])
        name_length = int(entry.get("name_length", len(name) // 2))
        records.append(struct.pack("<6I", int(entry.get("group", 0)), int(entry.get("kind", 0)),
                                   flags, len(data), offset, name_length) + name)

    file_table_offset = stored(len(out))
    for record in records:
        out += record
    name_values = desc.get("name_values", [])
    name_value_offset = stored(len(out))
    for value in name_values:
        name = utf16(value["name"])
        out += struct.pack("<2I", int(value.get("kind", 0)), len(name) // 2) + name
    if not name_values:
        name_value_offset = stored(len(out))

    footer_at = len(out)
    footer_offset = stored(footer_at)
    out += footer_bytes(desc, len(name_values), name_value_offset, len(records), footer_offset,
                        file_table_offset, payload_start, "0" * 32 if file_id == "md5" else file_id)

    trailing = int(desc.get("trailing", 0))
    if desc.get("extra_magic") == "after":
        decoy = footer_bytes(desc, 0, 0, 0, 0, 0, 0, decoy_id, version=99)
        out += decoy + b"\x5a" * max(trailing - len(decoy), 0)
    else:
        out += b"\x5a" * trailing

    if file_id == "md5":
        # The setup digests the whole file except its last 74 bytes: the footer
        # must be those bytes, or the digest would cover the id itself.
        if len(out) != footer_at + FOOTER_SIZE:
            raise ValueError("an md5 id needs the footer at the very end")
        digest = hashlib.md5(bytes(out[:footer_at])).hexdigest().upper()
        out[footer_at + 28:footer_at + 60] = digest.encode("ascii")
    return bytes(out)


def select_variant(desc, name):
    chosen = dict(desc.get("common", {}))
    variant = desc["variants"][name]
    chosen.update({k: v for k, v in variant.items() if k != "extra_entries"})
    chosen["entries"] = list(chosen.get("entries", [])) + list(variant.get("extra_entries", []))
    return chosen


def parse_entry_option(text):
    # "name=a.txt,group=1,kind=0,size=100,inverted,keep"
    entry = {}
    for part in text.split(","):
        key, _, value = part.partition("=")
        key = key.strip()
        if not _:
            entry[key] = True
        elif key in ("group", "kind", "flags", "size", "name_length"):
            entry[key] = int(value, 0)
        else:
            entry[key] = value
    return entry


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="file to write")
    parser.add_argument("--exe", help="executable to append to")
    parser.add_argument("--filler", type=int, help="use this many zero bytes instead of an executable")
    parser.add_argument("--desc", help="JSON description")
    parser.add_argument("--variant", help="the variant of the description to write")
    parser.add_argument("--id", help="32 hex digits, or md5")
    parser.add_argument("--flags", type=lambda v: int(v, 0))
    parser.add_argument("--version", type=int)
    parser.add_argument("--move", type=int)
    parser.add_argument("--trailing", type=int)
    parser.add_argument("--extra-magic", choices=("before", "after"))
    parser.add_argument("--entry", action="append", default=[], type=parse_entry_option,
                        help="name=..,group=..,kind=..,(size|text|file)=..[,keep][,inverted]")
    parser.add_argument("--name-value", action="append", default=[],
                        help="kind:name of a file beside the executable")
    args = parser.parse_args(argv)

    desc, root = {}, os.getcwd()
    if args.desc:
        with open(args.desc, encoding="utf-8") as f:
            desc = json.load(f)
        root = os.path.dirname(os.path.abspath(args.desc))
    if "variants" in desc:
        if args.variant not in desc["variants"]:
            parser.error("--variant must name one of: " + ", ".join(sorted(desc["variants"])))
        desc = select_variant(desc, args.variant)
    for key in ("id", "flags", "version", "move", "trailing", "extra_magic"):
        value = getattr(args, key)
        if value is not None:
            desc[key] = value
    desc.setdefault("entries", []).extend(args.entry)
    for text in args.name_value:
        kind, _, name = text.partition(":")
        desc.setdefault("name_values", []).append({"kind": int(kind, 0), "name": name})

    if args.exe:
        with open(args.exe, "rb") as f:
            base = f.read()
    else:
        base = b"MZ" + b"\0" * max((args.filler or 4096) - 2, 0)
    data = build(base, desc, root)
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
