#!/usr/bin/env python3
"""zorvel-inspect --report on a recording cut shorter while it runs.

The recording (128 MiB) is cut to 32 MiB and a bit, from this process, the
moment the inspector first reads it to count its totals, the moment it is done
counting (it closes it), or the moment it opens it again for the page's
pass. Whichever pass meets the cut, the inspector must end with a message
naming the file and the offset where its bytes ended, exit 2, never by a
signal (SIGBUS with a mapping), and must put no page under the page's name
(nor leave its temporary file).

A run that ends with exit 0 and a page may have been over before the cut
landed, and one that ends with a truncated packet (exit 1) may have been
cut before the inspector looked at the file's size (a busy machine): either
is tried again, up to five times.

    report_cut_short_test.py ZORVEL_INSPECT WORK_DIR
"""
import ctypes
import os
import select
import shutil
import struct
import subprocess
import sys

IN_ACCESS = 0x01
IN_OPEN = 0x20
IN_CLOSE_NOWRITE = 0x10
CUT = (32 << 20) + 100


def packet(timestamp, milliseconds, payload):
    length = 16 + len(payload)
    return struct.pack(">I4sBBBBBIHB", length, b"h264", 0, 0, 0, 0, 0, timestamp, milliseconds, 0) + payload


def write_recording(path, mebibytes):
    payload = b"\0\0\0\x01\x41" + bytes(4091)
    stamp = 1_700_000_000_000
    with open(path, "wb") as out:
        written = 0
        while written < mebibytes << 20:
            block = b"".join(packet((stamp + 40 * k) // 1000, (stamp + 40 * k) % 1000, payload) for k in range(256))
            stamp += 40 * 256
            out.write(block)
            written += len(block)


def events(fd):
    data = os.read(fd, 65536)
    at = 0
    while at < len(data):
        _, mask, _, length = struct.unpack_from("iIII", data, at)
        yield mask
        at += 16 + length


def run_once(inspect, work, trigger, count):
    """One run; None when the cut came too late, else (status, stderr, page left, files left)."""
    recording = os.path.join(work, "recording.zpk")
    pages = os.path.join(work, "pages")
    shutil.rmtree(pages, ignore_errors=True)
    os.makedirs(pages)
    page = os.path.join(pages, "page.html")
    write_recording(recording, 128)
    libc = ctypes.CDLL(None, use_errno=True)
    watch = libc.inotify_init1(os.O_CLOEXEC)
    if watch < 0 or libc.inotify_add_watch(watch, recording.encode(), IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE) < 0:
        sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
    child = subprocess.Popen([inspect, "--report", page, recording], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    seen = 0
    try:
        while seen < count:
            ready, _, _ = select.select([watch], [], [], 120)
            if not ready:
                sys.exit("the inspector did not open the recording")
            seen += sum(1 for mask in events(watch) if mask & trigger)
        os.truncate(recording, CUT)
    finally:
        os.close(watch)
    _, err = child.communicate(timeout=300)
    if child.returncode == 0:
        return None
    if child.returncode == 1 and b"cut shorter" not in err:
        # Cut between the open and the look at its size (a busy machine):
        # to the inspector the file was that short from the start, and its
        # end a truncated packet.
        return None
    return child.returncode, err.decode(errors="replace"), os.path.exists(page), sorted(os.listdir(pages))


def main():
    inspect, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failures = []
    # The cut lands as the totals are counted, between the passes, or as the
    # page's pass starts reading.
    # In the totals pass the cut waits for the first read, which comes after
    # the inspector took the file's size.
    cases = (("in the totals pass", IN_ACCESS, 1), ("between the passes", IN_CLOSE_NOWRITE, 1),
             ("in the page's pass", IN_OPEN, 2))
    for case, trigger, count in cases:
        for attempt in range(5):
            result = run_once(inspect, work, trigger, count)
            if result is not None:
                break
            print(f"{case}: the cut came after the run, or before the inspector took the size: trying again")
        if result is None:
            failures.append(f"{case}: five runs missed the cut, as if it was never met while reading")
            continue
        status, err, page_left, files = result
        recording = os.path.join(work, "recording.zpk")
        # The offset is where the reading found the bytes ended: the cut, or
        # further on where the inspector had read past it before the cut
        # landed (a busy machine).
        head = f"zorvel-inspect: {recording}: the file was cut shorter while it was read: its bytes ended at offset "
        offset = err[len(head):-1] if err.startswith(head) and err.endswith("\n") else ""
        if status != 2:
            failures.append(f"{case}: exit status {status} (negative: a signal), want 2; stderr: {err!r}")
        if not offset.isdigit() or not CUT <= int(offset) < (128 << 20):
            failures.append(f"{case}: stderr {err!r}, want {head!r} and an offset from {CUT} on")
        if page_left or files:
            failures.append(f"{case}: a page was left: {files}")
    shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
