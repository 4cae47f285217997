"""zorvel.read on a live pipe after a length word damaged into a huge claim:
every packet that has arrived comes out while the pipe is quiet."""

import os
import struct
import threading

import pytest

import zorvel
from conftest import packet


@pytest.mark.parametrize("extra", [1 << 20, 16 << 20, (2 << 30) - 4096], ids=["1MiB", "16MiB", "2GiB"])
def test_packets_after_a_huge_damaged_claim_come_out_while_the_pipe_is_quiet(extra):
    packets = [packet(timestamp=i, payload=bytes([0x11]) * (40 + 4 * i)) for i in range(30)]
    damaged = bytearray(packets[10])
    struct.pack_into(">I", damaged, 0, len(damaged) - 4 + extra)
    packets[10] = bytes(damaged)
    read_end, write_end = os.pipe()
    seen = []
    all_out = threading.Event()
    with os.fdopen(read_end, "rb") as source, os.fdopen(write_end, "wb", buffering=0) as sink:

        def take():
            for event in zorvel.read(source):
                seen.append(event)
                if isinstance(event, zorvel.Packet) and event.timestamp == 29:
                    all_out.set()

        taker = threading.Thread(target=take)
        taker.start()
        sink.write(b"".join(packets))  # a few kilobytes: the pipe takes them at once
        # Quiet, the pipe still open: the packets must come out now.
        arrived = all_out.wait(20)
        out_while_quiet = [e.timestamp for e in seen if isinstance(e, zorvel.Packet) and not e.is_prefix]
        damage = [e for e in seen if isinstance(e, zorvel.Damaged)]
        sink.close()
        taker.join(20)
    assert arrived, f"only {out_while_quiet} came out"
    assert out_while_quiet == [i for i in range(30) if i != 10]
    assert len(damage) == 1
    assert damage[0].offset == sum(len(p) for p in packets[:10])
