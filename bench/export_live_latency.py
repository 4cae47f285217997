#!/usr/bin/env python3
"""How soon a live frame is in zorvel-export's output after its packet arrived.

Encodes two seconds of H.264 with ffmpeg (25 frames a second), sends them
(repeated, with later times) into the exporter's standard input at the pace
of their packet times, watches the file being written, then stops the export
with SIGINT. Each frame's place in the finished Matroska file (ffprobe's
packet positions) tells when it first was in the file; against the time its
packet was sent that gives the delay. Prints the median and the largest.

    bench/export_live_latency.py [--export build/tools/zorvel-export] [--seconds 10]
"""
import argparse
import glob
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from export_memory import access_units, packet  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--export", default=shutil.which("zorvel-export") or "build/tools/zorvel-export")
    parser.add_argument("--seconds", type=float, default=10)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="zorvel-export-latency-") as directory:
        clip = os.path.join(directory, "clip.h264")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25",
                        "-t", "2", "-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-bf", "0",
                        "-pix_fmt", "yuv420p", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264", clip], check=True)
        with open(clip, "rb") as encoded:
            frames = access_units(encoded.read())
        output = os.path.join(directory, "live.mkv")
        child = subprocess.Popen([arguments.export, "-", "-o", output], stdin=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        count = int(arguments.seconds * 25)
        sent = []
        seen = []  # (time, size of the file being written)
        done = threading.Event()

        def watch():
            while not done.is_set():
                for part in glob.glob(os.path.join(directory, ".live.mkv.*.part")):
                    try:
                        seen.append((time.perf_counter(), os.path.getsize(part)))
                    except OSError:
                        pass
                time.sleep(0.005)

        watcher = threading.Thread(target=watch)
        watcher.start()
        begin = time.perf_counter()
        stamp = 1_700_000_000_000
        for i in range(count):
            time.sleep(max(0.0, begin + i * 0.04 - time.perf_counter()))
            child.stdin.write(packet(b"h264", stamp + i * 40, frames[i % len(frames)]))
            child.stdin.flush()
            sent.append(time.perf_counter())
        time.sleep(0.2)
        child.send_signal(signal.SIGINT)
        child.wait()
        done.set()
        watcher.join()
        probed = json.loads(subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "packet=pos,size", "-of", "json", output],
                                           capture_output=True, check=True).stdout)
        delays = []
        for i, entry in enumerate(probed["packets"][:count]):
            end = int(entry["pos"]) + int(entry["size"])
            first = next((t for t, size in seen if size >= end), None)
            if first is not None and first <= sent[-1]:  # in the file before the stop
                delays.append(first - sent[i])
        if not delays:
            sys.exit("no frame was in the file before the stop")
        print(f"{len(delays)} of {count} frames in the file while the stream ran: delay after their packet "
              f"median {statistics.median(delays):.3f} s, largest {max(delays):.3f} s")


if __name__ == "__main__":
    main()
