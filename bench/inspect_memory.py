#!/usr/bin/env python3
"""Max RSS of zorvel-inspect on a file, at two sizes of the same stream.

The inspector reads files with plain reads, so its memory must not grow with
the file: the figure for the larger file should stay within 1.5x of the one
for the smaller. Writes two recordings of H.264-like packets 40 ms apart (a
camera's video, times going forward) into a temporary directory, runs the
inspector on each as JSON lines, with --summary, with --jobs 4 and with
--report (a page), and prints Max RSS and the ratio. Exits 1 when a ratio
is above 1.5.

    bench/inspect_memory.py [--inspect build/tools/zorvel-inspect] [--sizes 64 512]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def packet(timestamp, milliseconds, payload):
    length = 16 + len(payload)
    return struct.pack(">I4sBBBBBIHB", length, b"h264", 0, 0, 0, 0, 0, timestamp, milliseconds, 0) + payload


def write_recording(path, mebibytes):
    payload = b"\0\0\0\x01\x41" + bytes(4091)
    block = bytearray()
    stamp = 1_700_000_000_000  # milliseconds
    with open(path, "wb") as out:
        written = 0
        while written < mebibytes << 20:
            for _ in range(256):
                block += packet(stamp // 1000, stamp % 1000, payload)
                stamp += 40
            out.write(block)
            written += len(block)
            block.clear()


def max_rss_kib(command):
    with open(os.devnull, "wb") as nowhere:
        child = subprocess.Popen(command, stdout=nowhere, stderr=nowhere)
        _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"{' '.join(command)}: exit status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--inspect", default=shutil.which("zorvel-inspect") or "build/tools/zorvel-inspect")
    parser.add_argument("--sizes", type=int, nargs=2, default=[64, 512], metavar="MIB")
    arguments = parser.parse_args()
    small, large = arguments.sizes
    failed = False
    with tempfile.TemporaryDirectory(prefix="zorvel-memory-") as directory:
        files = {}
        for size in (small, large):
            files[size] = os.path.join(directory, f"{size}.zpk")
            write_recording(files[size], size)
        modes = {"json": [], "summary": ["--summary"], "jobs 4": ["--jobs", "4"],
                 "report": ["--report", os.path.join(directory, "page.html")]}
        print(f"{'mode':<10}{small:>8} MiB{large:>8} MiB   ratio")
        for mode, flags in modes.items():
            rss = {size: max_rss_kib([arguments.inspect, *flags, files[size]]) for size in (small, large)}
            ratio = rss[large] / rss[small]
            print(f"{mode:<10}{rss[small] / 1024:>8.1f} MB{rss[large] / 1024:>8.1f} MB   {ratio:.2f}x")
            failed = failed or ratio > 1.5
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
