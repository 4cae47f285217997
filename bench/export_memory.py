#!/usr/bin/env python3
"""Max RSS and time of zorvel-export on a file, at two sizes of the same stream.

The exporter reads its inputs with plain reads and holds a bounded look-ahead,
so its memory must not grow with the input: the figure for the larger file
should stay within 1.5x of the one for the smaller. Encodes two seconds of
H.264 with ffmpeg (640x360, 25 frames a second, a key frame a second), repeats
them with later times into recordings of the two sizes, exports each to
Matroska from the file and from a pipe, and prints Max RSS, the ratio, and
the time of the export against cat of the file to a file.

    bench/export_memory.py [--export build/tools/zorvel-export] [--sizes 64 512]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def packet(codec, stamp, payload):
    length = 16 + len(payload)
    return struct.pack(">I4sBBBBBIHB", length, codec, 0, 0, 0, 0, 0, stamp // 1000, stamp % 1000, 0) + payload


def access_units(stream):
    """Splits an Annex B stream at its access unit delimiters."""
    delimiter = b"\0\0\0\x01\x09"
    starts = []
    at = stream.find(delimiter)
    while at >= 0:
        starts.append(at)
        at = stream.find(delimiter, at + 1)
    return [stream[a:b] for a, b in zip(starts, starts[1:] + [len(stream)])]


def write_recording(path, frames, mebibytes):
    stamp = 1_700_000_000_000  # milliseconds
    with open(path, "wb") as out:
        written = 0
        while written < mebibytes << 20:
            block = b"".join(packet(b"h264", stamp + i * 40, frame) for i, frame in enumerate(frames))
            stamp += len(frames) * 40
            out.write(block)
            written += len(block)


def run(command, stdin=None):
    """Max RSS (KiB) and seconds of a command."""
    with open(os.devnull, "wb") as nowhere:
        begin = time.perf_counter()
        child = subprocess.Popen(command, stdin=stdin, stdout=nowhere, stderr=nowhere)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - begin
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"{' '.join(command)}: exit status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_maxrss, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--export", default=shutil.which("zorvel-export") or "build/tools/zorvel-export")
    parser.add_argument("--sizes", type=int, nargs=2, default=[64, 512], metavar="MIB")
    arguments = parser.parse_args()
    small, large = arguments.sizes
    with tempfile.TemporaryDirectory(prefix="zorvel-export-memory-") as directory:
        clip = os.path.join(directory, "clip.h264")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25",
                        "-t", "2", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "4M", "-g", "25", "-bf", "0",
                        "-pix_fmt", "yuv420p", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264", clip], check=True)
        with open(clip, "rb") as encoded:
            frames = access_units(encoded.read())
        files = {}
        for size in (small, large):
            files[size] = os.path.join(directory, f"{size}.zpk")
            write_recording(files[size], frames, size)
        output = os.path.join(directory, "out.mkv")
        copy = os.path.join(directory, "copy")
        print(f"{'input':<10}{small:>8} MiB{large:>8} MiB   ratio")
        rss, seconds = {}, {}
        for size in (small, large):
            rss[size], seconds[size] = run([arguments.export, files[size], "-o", output])
        print(f"{'file':<10}{rss[small] / 1024:>8.1f} MB{rss[large] / 1024:>8.1f} MB   {rss[large] / rss[small]:.2f}x")
        pipe = {}
        for size in (small, large):
            with open(files[size], "rb") as stream:
                pipe[size], _ = run([arguments.export, "-", "-o", output], stdin=stream)
        print(f"{'pipe':<10}{pipe[small] / 1024:>8.1f} MB{pipe[large] / 1024:>8.1f} MB   {pipe[large] / pipe[small]:.2f}x")
        # Time against cat, both from the page cache into a file beside the input.
        run(["cat", files[large]], stdin=None)
        best_export = min(run([arguments.export, files[large], "-o", output])[1] for _ in range(3))
        best_cat = min(run(["sh", "-c", f"cat '{files[large]}' > '{copy}'"])[1] for _ in range(3))
        print(f"time of {large} MiB: export {best_export:.2f} s, cat {best_cat:.2f} s: "
              f"{best_export / best_cat:.2f}x cat")


if __name__ == "__main__":
    main()
