#!/usr/bin/env python3
"""How soon a followed file's packet comes out after the write that completed it.

Writes packets into a file at a camera's pace (each in two writes, the
second completing it), while `zorvel-inspect --follow` (and, with --python,
`zorvel.read(path, follow=True)`) reads it, and prints the median and the
largest delay from the completing write to the packet's line (or event).

    bench/follow_latency.py [--inspect build/tools/zorvel-inspect] [--python] [--packets 100]
"""
import argparse
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time


def packet(second):
    payload = b"x" * 400
    return struct.pack(">I4sBBBBBIHB", 16 + len(payload), b"metx", 0, 0, 0, 0, 0, second, 0, 0) + payload


def write_slowly(path, count, pace, completed):
    with open(path, "ab", buffering=0) as out:
        for i in range(count):
            data = packet(1_700_000_000 + i)
            out.write(data[:100])
            time.sleep(pace / 2)
            out.write(data[100:])
            completed.append(time.monotonic())
            time.sleep(pace / 2)


def inspector_delays(tool, path, count, pace):
    child = subprocess.Popen([tool, "--follow", "--idle", "2", path], stdout=subprocess.PIPE)
    completed, arrived = [], []
    writer = threading.Thread(target=write_slowly, args=(path, count, pace, completed))
    writer.start()
    pending = b""
    while len(arrived) < count:
        ready, _, _ = select.select([child.stdout], [], [], 10)
        if not ready:
            break
        chunk = os.read(child.stdout.fileno(), 65536)
        if not chunk:
            break
        now = time.monotonic()
        pending += chunk
        while b"\n" in pending:
            _, pending = pending.split(b"\n", 1)
            arrived.append(now)
    writer.join()
    child.wait()
    return [a - c for a, c in zip(arrived, completed)]


def python_delays(path, count, pace):
    import zorvel

    completed, arrived = [], []
    writer = threading.Thread(target=write_slowly, args=(path, count, pace, completed))
    writer.start()
    for event in zorvel.read(path, follow=True, idle=2):
        arrived.append(time.monotonic())
        if len(arrived) == count:
            break
    writer.join()
    return [a - c for a, c in zip(arrived, completed)]


def report(name, delays):
    print(f"{name}: {len(delays)} packets, median {statistics.median(delays) * 1e3:.1f} ms, "
          f"largest {max(delays) * 1e3:.1f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--inspect", default=shutil.which("zorvel-inspect") or "build/tools/zorvel-inspect")
    parser.add_argument("--python", action="store_true", help="also zorvel.read(path, follow=True)")
    parser.add_argument("--packets", type=int, default=100)
    parser.add_argument("--pace", type=float, default=0.04, help="seconds between packets (default 0.04)")
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="zorvel-follow-") as directory:
        path = os.path.join(directory, "live.zpk")
        open(path, "wb").close()
        report("zorvel-inspect --follow", inspector_delays(arguments.inspect, path, arguments.packets, arguments.pace))
        if arguments.python:
            path = os.path.join(directory, "live-python.zpk")
            open(path, "wb").close()
            report("zorvel.read(follow=True)", python_delays(path, arguments.packets, arguments.pace))


if __name__ == "__main__":
    sys.exit(main())
