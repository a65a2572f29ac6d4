"""The measuring half of run-extract-bench.sh: makes the data, runs every case
and prints the table. Usage: extract_bench.py WORK_FOLDER DECODER_DLL"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

MIB = 1024 * 1024
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
work, decoder = sys.argv[1], sys.argv[2]
data = os.path.join(work, "data")
bin_ = os.path.join(work, "bin")
out = os.path.join(work, "out")


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def sources(pattern_roots, limit):
    """Bytes of real files under the roots (sorted, for a stable mix), up to limit."""
    chunks, size = [], 0
    for root, patterns in pattern_roots:
        for pattern in patterns:
            for path in sorted(glob.glob(os.path.join(root, "**", pattern), recursive=True)):
                if size >= limit or not os.path.isfile(path) or os.path.islink(path):
                    continue
                try:
                    with open(path, "rb") as f:
                        block = f.read(limit - size)
                except OSError:
                    continue
                chunks.append(block)
                size += len(block)
    blob = b"".join(chunks)
    # Too few files here: repeat what there is (deflate still finds work).
    while blob and len(blob) < limit:
        blob += blob[: limit - len(blob)]
    return blob or os.urandom(limit)


def mixed(size):
    """Half binaries, half headers, interleaved in 1 MiB blocks."""
    binaries = sources([("/usr/lib/x86_64-linux-gnu", ["*.so*", "*.a"])], size // 2)
    headers = sources([("/usr/include", ["*.h", "*.hpp"])], size - size // 2)
    parts = []
    for at in range(0, max(len(binaries), len(headers)), MIB):
        parts.append(binaries[at:at + MIB])
        parts.append(headers[at:at + MIB])
    return b"".join(parts)[:size]


def write_zip(path, members, method):
    with zipfile.ZipFile(path, "w", method, compresslevel=6 if method == zipfile.ZIP_DEFLATED else None) as z:
        for name, bytes_ in members:
            z.writestr(name, bytes_)


def raw_streams(archive, folder, stem):
    """Each member's stored data (a raw deflate stream) as stem<i>.raw."""
    paths = []
    with zipfile.ZipFile(archive) as z, open(archive, "rb") as f:
        for i, info in enumerate(z.infolist()):
            f.seek(info.header_offset)
            head = f.read(30)
            start = info.header_offset + 30 + int.from_bytes(head[26:28], "little") + int.from_bytes(head[28:30], "little")
            f.seek(start)
            path = os.path.join(folder, "%s%d.raw" % (stem, i + 1))
            with open(path, "wb") as r:
                r.write(f.read(info.compress_size))
            paths.append(path)
    return paths


def make_data():
    stamp = os.path.join(data, "stamp")
    if os.path.exists(stamp):
        return
    os.makedirs(data, exist_ok=True)
    print("making the data (once)...", flush=True)
    big = mixed(200 * MIB)
    tiny = big[:1024]
    with open(os.path.join(data, "big.bin"), "wb") as f:
        f.write(big)
    with open(os.path.join(data, "tiny.bin"), "wb") as f:
        f.write(tiny)
    write_zip(os.path.join(data, "stored.zip"), [("big.bin", big)], zipfile.ZIP_STORED)
    write_zip(os.path.join(data, "stored-tiny.zip"), [("tiny.bin", tiny)], zipfile.ZIP_STORED)
    write_zip(os.path.join(data, "deflate.zip"), [("big.bin", big)], zipfile.ZIP_DEFLATED)
    write_zip(os.path.join(data, "deflate-tiny.zip"), [("tiny.bin", tiny)], zipfile.ZIP_DEFLATED)
    part = 25 * MIB
    write_zip(os.path.join(data, "multi.zip"), [("part%d.bin" % i, big[i * part:(i + 1) * part]) for i in range(8)],
              zipfile.ZIP_DEFLATED)
    write_zip(os.path.join(data, "multi-tiny.zip"), [("part%d.bin" % i, tiny[i * 128:(i + 1) * 128]) for i in range(8)],
              zipfile.ZIP_DEFLATED)
    for archive, stem in (("deflate", "big"), ("deflate-tiny", "tiny"), ("multi", "part"), ("multi-tiny", "tinypart")):
        raw_streams(os.path.join(data, archive + ".zip"), data, stem)
    open(stamp, "w").close()


def make_big_data():
    path = os.path.join(data, "big1000.zip")
    if os.environ.get("BENCH_BIG") != "1" or os.path.exists(path):
        return
    print("making the 1000 MiB archive (once)...", flush=True)
    block = mixed(125 * MIB)
    # Eight members, each the same bytes turned by a different amount.
    write_zip(path + ".part", [("part%d.bin" % i, block[i * MIB:] + block[:i * MIB]) for i in range(8)],
              zipfile.ZIP_DEFLATED)
    os.rename(path + ".part", path)


def run_once(command):
    """Wall and CPU seconds of one run, with a fresh, empty output folder."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    stdout = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit("failed: %s" % " ".join(command))
    return wall, usage.ru_utime + usage.ru_stime, stdout.decode(errors="replace")


def measure(command, tiny_command):
    """Medians of RUNS runs each, net of the tiny input's median."""
    full, small = [], []
    for _ in range(RUNS):
        full.append(run_once(command))
        small.append(run_once(tiny_command))
    wall = statistics.median(r[0] for r in full) - statistics.median(r[0] for r in small)
    cpu = statistics.median(r[1] for r in full) - statistics.median(r[1] for r in small)
    return wall, cpu


def wine(program, *args):
    return ["wine", os.path.join(bin_, program)] + list(args)


def project(archive):
    return wine("decoder-run.exe", win(decoder), win(os.path.join(data, archive)), win(out))


def inflate_loop(threads, stem, count):
    raws = [win(os.path.join(data, "%s%d.raw" % (stem, i + 1))) for i in range(count)]
    return wine("inflate-loop.exe", str(threads), win(out), *raws)


def main():
    make_data()
    make_big_data()
    d = lambda name: os.path.join(data, name)
    cases = [
        ("stored 1 x 200 MiB", "copy loop 64 KiB", project("stored.zip"), project("stored-tiny.zip"),
         wine("copy-loop.exe", win(d("big.bin")), win(os.path.join(out, "big.bin"))),
         wine("copy-loop.exe", win(d("tiny.bin")), win(os.path.join(out, "tiny.bin"))), 0.9),
        ("deflate 1 x 200 MiB", "bare inflate loop", project("deflate.zip"), project("deflate-tiny.zip"),
         inflate_loop(1, "big", 1), inflate_loop(1, "tiny", 1), 1.0),
        ("deflate 8 x 25 MiB", "serial inflate loop", project("multi.zip"), project("multi-tiny.zip"),
         inflate_loop(1, "part", 8), inflate_loop(1, "tinypart", 8), 2.0),
        ("deflate 8 x 25 MiB", "8-thread inflate loop", project("multi.zip"), project("multi-tiny.zip"),
         inflate_loop(8, "part", 8), inflate_loop(8, "tinypart", 8), None),
        ("MD5 200 MiB (FileMd5)", "md5sum (native)", wine("md5-run.exe", win(d("big.bin"))),
         wine("md5-run.exe", win(d("tiny.bin"))), ["md5sum", d("big.bin")], ["md5sum", d("tiny.bin")], 0.8),
        ("MD5 200 MiB (FileMd5)", "bcrypt MD5 loop", wine("md5-run.exe", win(d("big.bin"))),
         wine("md5-run.exe", win(d("tiny.bin"))), wine("md5-loop.exe", win(d("big.bin"))),
         wine("md5-loop.exe", win(d("tiny.bin"))), None),
    ]
    print("%d runs per case, medians net of the 1 KiB run; ratio = reference / project" % RUNS)
    header = "| case | reference | project wall s | reference wall s | ratio wall | project CPU s | reference CPU s | ratio CPU | goal |"
    print(header)
    print("|" + "---|" * 9)
    for label, reference, command, tiny, ref, ref_tiny, goal in cases:
        project_wall, project_cpu = measure(command, tiny)
        ref_wall, ref_cpu = measure(ref, ref_tiny)
        ratio = ref_wall / project_wall if project_wall > 0 else float("inf")
        ratio_cpu = ref_cpu / project_cpu if project_cpu > 0 else float("inf")
        verdict = "-" if goal is None else (">= %.1f %s" % (goal, "met" if ratio >= goal else "NOT met"))
        print("| %s | %s | %.3f | %.3f | %.2f | %.3f | %.3f | %.2f | %s |" % (
            label, reference, project_wall, ref_wall, ratio, project_cpu, ref_cpu, ratio_cpu, verdict), flush=True)

    print("\npeak working set of decoder-run.exe (KiB):")
    rows = [("1 KiB deflate", "deflate-tiny.zip"), ("1 x 200 MiB deflate", "deflate.zip"),
            ("8 x 25 MiB deflate", "multi.zip")]
    if os.path.exists(d("big1000.zip")):
        rows.append(("8 x 125 MiB deflate (1000 MiB)", "big1000.zip"))
    base = None
    for label, archive in rows:
        _, _, text = run_once(project(archive))
        kib = int(text.split("peak-working-set-kib")[1].split()[0])
        base = kib if base is None else base
        print("  %-32s %8d  (+%.1f MiB)" % (label, kib, (kib - base) / 1024.0))
    shutil.rmtree(out, ignore_errors=True)


main()
