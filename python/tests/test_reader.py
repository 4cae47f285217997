"""zorvel.Reader and zorvel.read on damaged streams, in any chunks, from
every kind of source."""

import gc
import io
import mmap
import os
import random
import signal
import subprocess
import sys
import threading
import time
import weakref

import pytest

import zorvel
from conftest import SAMPLE_NAMES, event_facts, packet


@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_events_of_a_recording_are_the_inspector_lines(samples, inspector, name):
    assert [event.to_dict() for event in zorvel.read(samples / name)] == inspector(samples / name)


def typed(value):
    """A JSON value with its types and key order made part of it: True and 1,
    or the same keys in another order, no longer compare equal."""
    if isinstance(value, dict):
        return ("object", [(key, typed(item)) for key, item in value.items()])
    if isinstance(value, list):
        return ("array", [typed(item) for item in value])
    return (type(value).__name__, value)


@pytest.mark.parametrize("name", SAMPLE_NAMES)
@pytest.mark.parametrize("tool_options, read_options, dict_options", [
    ((), {}, {}),
    (("--tlv", "--document-size", "9"), {}, {"tlv": True, "document_size": 9}),
    (("--zone-at-call", "--max-packet", "100"), {"zone": "now", "max_packet_size": 100}, {}),
])
def test_to_dict_is_the_inspector_line_key_for_key_and_type_for_type(samples, inspector, name, tool_options,
                                                                     read_options, dict_options):
    lines = inspector(samples / name, *tool_options)
    events = list(zorvel.read(samples / name, **read_options))
    objects = [event.to_dict(**dict_options) if isinstance(event, zorvel.Packet) else event.to_dict()
               for event in events]
    assert [typed(o) for o in objects] == [typed(line) for line in lines]


def chunked(data, sizes):
    at = 0
    for size in sizes:
        yield data[at:at + size]
        at += size
    if at < len(data):
        yield data[at:]


@pytest.mark.parametrize("name", ["broken.zpk", "damaged.zpk", "recording.zpk"])
def test_events_do_not_depend_on_the_chunks(samples, name):
    data = (samples / name).read_bytes()
    whole = [event_facts(e) for e in zorvel.read(data)]
    rng = random.Random(name)
    for sizes in ([1] * len(data), [rng.randint(1, 3000) for _ in range(len(data))], [7, 1, 4093] * 200):
        reader = zorvel.Reader()
        got = []
        for chunk in chunked(data, sizes):
            reader.feed(chunk)
            got.extend(event_facts(e) for e in reader)
        reader.finish()
        got.extend(event_facts(e) for e in reader)
        assert got == whole
        if sizes[0] == 1 and len(data) > 100_000:
            break  # byte by byte once is enough for the long recording


def assert_every_byte_in_one_event(events, length):
    covered = {}
    for event in events:
        if isinstance(event, zorvel.Damaged):
            covered[event.offset] = event.size  # what the packet really covered
        elif isinstance(event, zorvel.Truncated):
            covered[event.offset] = event.present
        else:
            covered[event.offset] = event.size
    at = 0
    for offset in sorted(covered):
        assert offset == at, f"a gap or an overlap at {at}"
        at += covered[offset]
    assert at == length


def test_every_byte_lies_in_exactly_one_event(samples):
    data = (samples / "broken.zpk").read_bytes()
    assert_every_byte_in_one_event(zorvel.read(data), len(data))


def test_random_damage_in_random_chunks_never_crashes_nor_loses_a_byte(samples):
    rng = random.Random(11)
    base = (samples / "broken.zpk").read_bytes() + (samples / "recording.zpk").read_bytes()[:20000]
    for _ in range(300):
        start = rng.randrange(len(base))
        data = bytearray(base[start:start + rng.randrange(1, 4000)])
        for _ in range(rng.randrange(0, 12)):
            data[rng.randrange(len(data))] = rng.randrange(256)
        reader = zorvel.Reader(max_packet_size=rng.choice([1040, 4096, 64 << 20]),
                               search_inside_packets=rng.random() < 0.8, zone=rng.choice(["packet-date", "now"]))
        events = []
        for chunk in chunked(bytes(data), [rng.randint(1, 700) for _ in range(len(data))]):
            reader.feed(chunk)
            events.extend(reader)
        reader.finish()
        events.extend(reader)
        assert_every_byte_in_one_event(events, len(data))
        for event in events:
            if isinstance(event, (zorvel.Packet, zorvel.Malformed)):
                event.to_dict()
            if isinstance(event, zorvel.Packet):
                event.to_dict(tlv=True)
                (event.polygons, event.elements, event.audio, event.document, event.key_frame)
                held = bytes(data[event.offset:event.offset + min(event.size, zorvel.PACKET_READ_LIMIT)])
                assert zorvel.parse(held, zone=reader.zone).to_dict()["codecType"] == event.codec_type


def test_every_source_gives_the_same_events(samples, tmp_path):
    path = samples / "broken.zpk"
    data = path.read_bytes()
    want = [event_facts(e) for e in zorvel.read(path)]
    assert [event_facts(e) for e in zorvel.read(str(path))] == want
    assert [event_facts(e) for e in zorvel.read(bytearray(data))] == want
    assert [event_facts(e) for e in zorvel.read(memoryview(data))] == want
    with open(path, "rb") as file:
        assert [event_facts(e) for e in zorvel.read(file)] == want
    with open(path, "rb", buffering=0) as raw:
        assert [event_facts(e) for e in zorvel.read(raw)] == want
    assert [event_facts(e) for e in zorvel.read(io.BytesIO(data))] == want
    with open(path, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        mapped.seek(len(data) // 2)  # the whole mapping, wherever its file position stands
        for _ in range(2):
            assert [event_facts(e) for e in zorvel.read(mapped)] == want
    empty = tmp_path / "empty.zpk"
    empty.write_bytes(b"")
    assert list(zorvel.read(empty)) == []


def test_a_pipe_gives_each_packet_as_it_arrives():
    first, second = packet(timestamp=1), packet(timestamp=2)
    read_end, write_end = os.pipe()
    arrived = threading.Event()
    with os.fdopen(read_end, "rb") as source, os.fdopen(write_end, "wb", buffering=0) as sink:
        events = zorvel.read(source)

        def write():
            sink.write(first)
            arrived.wait(10)  # the second packet only once the first came out
            sink.write(second)
            sink.close()

        writer = threading.Thread(target=write)
        writer.start()
        assert next(events).timestamp == 1
        arrived.set()
        assert [e.timestamp for e in events] == [2]
        writer.join()


def test_a_path_of_a_pipe_is_read_as_it_comes(tmp_path):
    fifo = tmp_path / "live"
    os.mkfifo(fifo)
    data = packet(timestamp=5) * 3

    def write():
        with open(fifo, "wb") as sink:
            sink.write(data)

    writer = threading.Thread(target=write)
    writer.start()
    assert [e.timestamp for e in zorvel.read(fifo)] == [5, 5, 5]
    writer.join()


@pytest.mark.parametrize("call", ["read", "table"])
@pytest.mark.parametrize("source", ["FIFO without a writer", "FIFO of a silent writer", "endless device",
                                    "endless file object"])
def test_ctrl_c_stops_reading_input_that_never_ends(tmp_path, call, source):
    # A FIFO's open waits for a writer, its reads for bytes, and a device
    # may never end: an interrupt must get through to Python in each case.
    if call == "table":
        pytest.importorskip("numpy")
    path = "/dev/zero" if source.startswith("endless") else str(tmp_path / "live")
    if not source.startswith("endless"):
        os.mkfifo(path)
    given = f"open({path!r}, 'rb')" if source == "endless file object" else repr(path)
    script = (
        f"import os, signal, sys, zorvel{', numpy' if call == 'table' else ''}\n"
        "signal.signal(signal.SIGINT, lambda *_: os._exit(3))\n"
        f"if {source == 'FIFO of a silent writer'}: os.open({path!r}, os.O_RDWR)  # writes nothing\n"
        "print('waiting', flush=True)\n"
        f"list(zorvel.{call}({given}))\n"
    )
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "waiting\n"
        time.sleep(0.5)  # into the wait; an interrupt before it would prove nothing
        for _ in range(600):
            child.send_signal(signal.SIGINT)
            try:
                child.wait(0.1)
                break
            except subprocess.TimeoutExpired:
                pass
        assert child.poll() == 3
    finally:
        child.kill()
        child.wait()


def test_events_outlive_the_reader_and_its_source(samples, tmp_path):
    path = tmp_path / "copy.zpk"
    path.write_bytes((samples / "metadata.zpk").read_bytes())
    with zorvel.read(path) as events:
        kept = list(events)
    assert events.closed
    path.unlink()
    reader = zorvel.Reader()
    chunk = bytearray((samples / "metadata.zpk").read_bytes())
    reader.feed(chunk)
    fed = list(reader)
    chunk[:] = bytes(len(chunk))
    reader.close()
    assert [e.document for e in kept] == [e.document for e in fed]
    assert kept[0].document.startswith("<?xml")


@pytest.mark.parametrize("view", [
    lambda data: memoryview(data).toreadonly(),
    lambda data: memoryview(memoryview(data).toreadonly())[:],
], ids=["read-only view", "view of a read-only view"])
def test_a_read_only_view_of_writable_bytes_gives_the_events_of_the_bytes_at_the_call(samples, view):
    # The view promises nothing: the bytearray under it can still be written.
    data = (samples / "recording.zpk").read_bytes()
    want = [event_facts(e) for e in zorvel.read(data)]
    writable = bytearray(data)
    events = zorvel.read(view(writable))
    first = next(events)
    writable[:] = bytes(len(writable))
    assert [event_facts(first)] + [event_facts(e) for e in events] == want


def test_a_file_object_that_holds_its_own_reader_is_collected(samples):
    data = (samples / "video.zpk").read_bytes()

    class Source(io.RawIOBase):
        def __init__(self):
            self.stream = io.BytesIO(data)
            self.events = zorvel.read(self)  # a cycle through the reader's read method

        def readable(self):
            return True

        def read(self, size=-1):
            return self.stream.read(size)

    source = Source()
    next(source.events)
    gone = weakref.ref(source)
    del source
    gc.collect()
    assert gone() is None


def test_a_bytes_subclass_holding_its_packets_is_collected(samples):
    class Recording(bytes):
        pass

    class Marker:  # lives as long as the bytes object (bytes take no weak reference)
        pass

    data = Recording((samples / "video.zpk").read_bytes())
    data.marker = Marker()
    data.kept = [zorvel.parse(data), *zorvel.read(data)]  # cycles, if the packets held the object
    gone = weakref.ref(data.marker)
    del data
    gc.collect()
    assert gone() is None


def test_a_packet_above_the_maximum_comes_as_its_prefix():
    big = packet(codec=b"metx", payload=b"x" * 5000)
    events = list(zorvel.read(big + packet(), max_packet_size=2048))
    assert [type(e) for e in events] == [zorvel.Packet, zorvel.Packet]
    assert events[0].is_prefix and events[0].size == len(big) and events[0].payload_length == 5000
    assert len(events[0].payload) == zorvel.PACKET_READ_LIMIT - 20
    assert not events[1].is_prefix and events[1].offset == len(big)


def test_malformed_packets_carry_their_bytes_and_reason(samples):
    malformed = [e for e in zorvel.read(samples / "damaged.zpk") if isinstance(e, zorvel.Malformed)]
    assert [e.reason for e in malformed] == ["unknown-codec", "tlv-area-empty", "audio-block-past-packet",
                                             "motion-block-past-packet"]
    assert all(len(e.data) == e.size for e in malformed)


def test_a_closed_or_finished_reader_says_so():
    reader = zorvel.Reader()
    reader.finish()
    with pytest.raises(ValueError, match="after finish"):
        reader.feed(packet())
    reader.close()
    reader.close()
    for call in (lambda: reader.feed(b""), reader.finish, lambda: next(reader)):
        with pytest.raises(ValueError, match="closed"):
            call()


@pytest.mark.parametrize("options, error, message", [
    ({"max_packet_size": -1}, ValueError, "negative"),
    ({"max_packet_size": 1.5}, TypeError, "int"),
    ({"search_inside_packets": "yes"}, TypeError, "True or False"),
    ({"zone": "local"}, ValueError, "packet-date"),
    ({"zone": None}, TypeError, "str"),
    ({"chunk": 3}, TypeError, "chunk"),
])
def test_bad_options_are_refused(options, error, message):
    with pytest.raises(error, match=message):
        zorvel.Reader(**options)
    with pytest.raises(error, match=message):
        zorvel.read(b"", **options)


def test_bad_sources_are_refused(samples, tmp_path):
    with pytest.raises(TypeError, match="bytes-like"):
        zorvel.Reader().feed("text")
    with pytest.raises(TypeError, match="path, a binary file object or a bytes-like object"):
        zorvel.read(12)
    with pytest.raises(FileNotFoundError):
        zorvel.read(tmp_path / "missing.zpk")
    with pytest.raises(IsADirectoryError):
        zorvel.read(tmp_path)
    text = tmp_path / "text.txt"
    text.write_text("not packets")
    with open(text) as file, pytest.raises(TypeError, match="binary mode"):
        list(zorvel.read(file))
    # Packets are no text: a text file must not get to decode them first.
    with open(samples / "recording.zpk") as file, pytest.raises(TypeError, match="binary mode"):
        list(zorvel.read(file))


@pytest.mark.parametrize("call", [
    lambda reader: reader.close(),
    lambda reader: reader.finish(),
    lambda reader: next(reader, None),
    lambda reader: reader.feed(b""),
    lambda reader: reader.buffered_size,
], ids=["close", "finish", "next", "feed", "buffered_size"])
def test_the_file_objects_read_cannot_call_back_into_its_reader(samples, call):
    data = (samples / "broken.zpk").read_bytes()

    class CallsBack(io.RawIOBase):
        def __init__(self):
            self.stream, self.reads = io.BytesIO(data), 0

        def readable(self):
            return True

        def read(self, size=-1):
            self.reads += 1
            if self.reads == 2:
                call(events)
            return self.stream.read(size)

    events = zorvel.read(CallsBack())
    got = []
    with pytest.raises(RuntimeError, match="in use"):
        got.extend(events)
    got.extend(events)  # the reader goes on where it was
    assert [event_facts(e) for e in got] == [event_facts(e) for e in zorvel.read(data)]


def test_a_non_blocking_source_with_nothing_yet_ends_the_iteration_for_now():
    class Trickle(io.RawIOBase):
        """A non-blocking stream: a packet, then nothing yet, then another."""

        def __init__(self):
            self.parts = [packet(timestamp=1), None, packet(timestamp=2)]

        def readable(self):
            return True

        def read(self, size=-1):
            return self.parts.pop(0) if self.parts else b""

    events = zorvel.read(Trickle())
    assert [e.timestamp for e in events] == [1]
    assert [e.timestamp for e in events] == [2]
    assert list(events) == [] and events.finished
