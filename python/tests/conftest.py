"""Shared fixtures: the sample streams, the inspector, small packets."""

import json
import os
import shutil
import struct
import subprocess
from pathlib import Path

import pytest

import zorvel

SAMPLES = Path(os.environ.get("ZORVEL_SAMPLES", Path(__file__).resolve().parents[2] / "samples"))
SAMPLE_NAMES = ["video.zpk", "audio.zpk", "metadata.zpk", "damaged.zpk", "recording.zpk", "broken.zpk"]


@pytest.fixture(scope="session")
def samples():
    if not (SAMPLES / "recording.zpk").exists():
        pytest.skip("the sample streams are not at hand (set ZORVEL_SAMPLES)")
    return SAMPLES


@pytest.fixture(scope="session")
def inspector():
    """Runs zorvel-inspect on a path and returns its JSON lines as objects."""
    tool = os.environ.get("ZORVEL_INSPECT") or shutil.which("zorvel-inspect")
    if not tool:
        pytest.skip("zorvel-inspect is not at hand (set ZORVEL_INSPECT)")

    # A sanitizer runtime preloaded into this interpreter is not the tool's.
    environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}

    def run(path, *options):
        done = subprocess.run([tool, *options, str(path)], capture_output=True, text=True, check=False,
                              env=dict(environment, TZ=os.environ.get("TZ", "UTC")))
        assert done.returncode in (0, 1), done.stderr
        # Lines end at "\n" only: a document's text may hold U+2028 or U+0085,
        # which splitlines() would take for line ends too.
        return [json.loads(line) for line in done.stdout.split("\n") if line]

    return run


@pytest.fixture(autouse=True)
def utc_host(monkeypatch):
    """Every test runs in a UTC host zone unless it sets another."""
    monkeypatch.setenv("TZ", "UTC")


def packet(codec=b"h264", payload=bytes(8), extension=b"", byte8=0, byte10=0x20, byte11=0, byte12=0,
           timestamp=1700000000, milliseconds=0, length=None):
    """A packet of the given header bytes; byte 10 bit 5 set means local time."""
    extension += b"\0" * (-len(extension) % 4)
    if length is None:
        length = 16 + len(extension) + len(payload)
    header = struct.pack(">I4sBBBBBIHB", length, codec, byte8, 0, byte10, byte11, byte12, timestamp, milliseconds,
                         len(extension) // 4)
    return header + extension + payload


def claims_decided_early(claim, size=5 << 20, every=128 << 10):
    """Exactly `size` bytes of 1020-byte packets with, at the first packet
    start past each multiple of `every`, a packet whose length word is
    damaged to claim more and three intact packets inside that claim.
    `claim` "exact": the claim ends on the packet after those three (a
    place a threaded table or --jobs may cut at); "mib": it claims 1 MiB
    more. The packets inside confirm one another, so the reader decides
    each claim before its end. With the defaults, the nominal cuts of a
    table (every 1 MiB) and of --jobs 5 (every 128 KiB) fall on them."""
    parts, held, mark, count = [], 0, every, 0
    while held < size - 6000:
        count += 1
        part = packet(timestamp=1700000000 + count, payload=bytes([count & 255]) * 1000)
        if held >= mark:
            mark += every
            inside = b"".join(packet(timestamp=1700000000 + count, payload=b"\7" * 1000) for _ in range(3))
            claimed = len(part) + (len(inside) if claim == "exact" else 1 << 20)
            part = packet(timestamp=1700000000 + count, payload=bytes([count & 255]) * 1000, length=claimed - 4)
            part += inside
        parts.append(part)
        held += len(part)
    parts.append(packet(timestamp=1700000000 + count + 1, payload=bytes(size - held - 20)))
    return b"".join(parts)


def event_facts(event):
    """An event as plain values, for comparing runs."""
    if isinstance(event, zorvel.Packet):
        return ("packet", event.offset, event.size, event.is_prefix, event.to_dict(tlv=True))
    return (type(event).__name__,) + tuple(event)
