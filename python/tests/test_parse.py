"""zorvel.parse on the sample packets, against the inspector's decode of them."""

import pytest

import zorvel
from conftest import SAMPLE_NAMES, packet


@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_every_sample_packet_decodes_as_the_inspector_shows_it(samples, inspector, name):
    lines = inspector(samples / name, "--tlv")
    data = (samples / name).read_bytes()
    packets = [line for line in lines if "class" in line]
    assert packets
    for line in packets:
        at = line["offset"]
        size = 4 + int.from_bytes(data[at:at + 4], "big")
        if line.get("prefix"):
            size = zorvel.PACKET_READ_LIMIT  # all the inspector keeps of a packet above --max-packet
        got = zorvel.parse(data[at:at + size]).to_dict(tlv=True)
        assert got == dict(line, offset=None)


@pytest.mark.parametrize("kind", [bytes, bytearray, memoryview])
def test_the_bytes_given_are_never_written(samples, kind):
    # AMR audio gets its rate bytes rewritten, and the "now" and "packet"
    # rules settle the zone into header bytes 11 and 12: on the C library's
    # own bytes, never on the caller's.
    data = (samples / "audio.zpk").read_bytes()
    for event in zorvel.read(data):
        chunk = data[event.offset:event.offset + event.size]
        for zone in ("packet-date", "now", "packet"):
            given = kind(bytearray(chunk)) if kind is memoryview else kind(chunk)
            zorvel.parse(given, zone=zone)
            assert bytes(given) == chunk, (event.codec, zone)


def test_a_packet_keeps_its_bytes_after_the_buffer_changes():
    data = bytearray(packet(codec=b"metj", payload=b'{"event":"x"}'))
    parsed = zorvel.parse(data)
    data[20:] = b"#" * (len(data) - 20)
    assert parsed.document == '{"event":"x"}'
    assert parsed.payload == b'{"event":"x"}'


def test_a_prefix_of_a_long_packet_decodes_as_the_whole():
    whole = packet(codec=b"metx", payload=b"<a/>" * 1000)
    prefix = zorvel.parse(whole[:zorvel.PACKET_READ_LIMIT])
    full = zorvel.parse(whole)
    assert prefix.is_prefix and not full.is_prefix
    assert prefix.size == full.size == len(whole)
    assert prefix.payload_length == full.payload_length == 4000
    assert len(prefix.payload) == zorvel.PACKET_READ_LIMIT - 20
    assert full.payload == b"<a/>" * 1000
    # Bytes after the packet belong to the next one.
    assert zorvel.parse(whole + b"more").payload == full.payload


@pytest.mark.parametrize("data, reason", [
    (b"", "short-buffer"),
    (b"\0\0\0", "short-buffer"),
    (packet(payload=bytes(40))[:30], "short-buffer"),  # the buffer ends inside the packet
    (packet(length=15), "length-below-16"),
    (packet(codec=b"h26x"), "unknown-codec"),
    (packet(byte12=0x08), "tlv-area-empty"),          # a TLV area announced, none there
    (packet(codec=b"G711", payload=b""), "audio-block-past-packet"),
])
def test_a_packet_that_does_not_decode_names_the_library_reason(data, reason):
    with pytest.raises(zorvel.MalformedPacket) as raised:
        zorvel.parse(data)
    assert raised.value.reason == reason
    assert isinstance(raised.value, ValueError)


@pytest.mark.parametrize("data", ["text", 12, None, [0] * 20])
def test_data_that_is_no_buffer_is_a_type_error(data):
    with pytest.raises(TypeError, match="bytes, bytearray or memoryview"):
        zorvel.parse(data)


def test_zone_must_be_one_of_three():
    with pytest.raises(ValueError, match="packet-date"):
        zorvel.parse(packet(), zone="utc")
    with pytest.raises(TypeError):
        zorvel.parse(packet(), zone=3)
    with pytest.raises(TypeError):
        zorvel.parse(packet(), "now")  # the zone is a keyword


JULY_NOON = 1688212800     # 2023-07-01 12:00 as seconds (read as UTC or as local wall-clock time)
JANUARY_NOON = 1673006400  # 2023-01-06 12:00


@pytest.mark.parametrize("stamp, local, zone, utc, bias", [
    # A local-time packet of a New York summer: 16:00Z at its own date.
    (JULY_NOON, True, "packet-date", JULY_NOON + 4 * 3600, -3600),
    (JANUARY_NOON, True, "packet-date", JANUARY_NOON + 5 * 3600, 0),
    # A UTC-stamped packet keeps its own UTC time at its own date.
    (JULY_NOON, False, "packet-date", JULY_NOON, -3600),
])
def test_packet_date_judges_daylight_saving_at_the_packet_date(monkeypatch, stamp, local, zone, utc, bias):
    monkeypatch.setenv("TZ", "America/New_York")
    parsed = zorvel.parse(packet(timestamp=stamp, byte10=0x20 if local else 0), zone=zone)
    assert parsed.utc == utc
    assert parsed.time_zone == zorvel.TimeZone(-5 * 3600, bias != 0, bias, False)
    assert parsed.is_local_time is local
    assert parsed.utc_datetime.timestamp() == utc


def test_now_and_packet_rules_are_the_library_calls(monkeypatch):
    monkeypatch.setenv("TZ", "UTC")
    # Byte 11 bit 4 carries a zone, not settled (byte 12 bit 2 clear): the
    # quarter-hour index 68 (48 is UTC), +05:00, in byte 11 bits 2..0 and
    # byte 12 bits 7..4.
    carried = packet(timestamp=JANUARY_NOON, byte11=0x10 | 4, byte12=0x40)
    assert zorvel.parse(carried, zone="packet").time_zone.from_packet
    assert zorvel.parse(carried, zone="packet").utc == JANUARY_NOON - 5 * 3600
    assert not zorvel.parse(carried, zone="now").time_zone.from_packet
    assert zorvel.parse(carried, zone="now").utc == JANUARY_NOON
    assert zorvel.parse(carried, zone="now").zone_rule == "now"


def test_records_of_a_video_packet(samples):
    data = (samples / "video.zpk").read_bytes()
    packets = [event for event in zorvel.read(data) if isinstance(event, zorvel.Packet)]
    every = packets[1]  # the h265 packet whose TLV area holds every element kind
    assert every.codec == "h265" and every.media_class == "video"
    assert sorted(e.tag for e in every.elements) == [0, 1, 16, 17, 18, 20, 24, 104]
    assert every.polygons and all(isinstance(p, zorvel.Polygon) and len(p.points) == 8 for p in every.polygons)
    assert every.vu_ext.tag16 is not None
    assert every.time_zone.from_packet
    assert every.audio is None and every.document is None
    assert isinstance(every.motion_windows[0], zorvel.MotionWindow)


@pytest.mark.parametrize("size, error", [(-1, ValueError), (True, TypeError), ("1024", TypeError)])
def test_a_document_size_that_is_no_size_is_refused(samples, size, error):
    first = zorvel.parse((samples / "metadata.zpk").read_bytes())
    with pytest.raises(error, match="document_size"):
        first.to_dict(document_size=size)


def test_a_document_size_past_any_document_keeps_it_whole(samples):
    first = zorvel.parse((samples / "metadata.zpk").read_bytes())
    whole = first.to_dict(document_size=1 << 70)
    assert whole["document"] == first.document and not whole["documentCut"]


def test_the_error_survives_pickling():
    import pickle

    with pytest.raises(zorvel.MalformedPacket) as raised:
        zorvel.parse(packet(codec=b"h26x"))
    again = pickle.loads(pickle.dumps(raised.value))
    assert (again.reason, str(again)) == (raised.value.reason, str(raised.value))


def test_packets_let_go_of_their_bytes():
    import gc
    import sys

    data = packet(codec=b"metj", payload=b"{}")
    held = sys.getrefcount(data)
    blocks = sys.getallocatedblocks()
    for _ in range(2000):
        kept = zorvel.parse(data)
        assert sys.getrefcount(data) == held + 1  # the packet keeps the bytes object, once
        del kept
        for event in zorvel.read(data * 3):
            event.to_dict()
        with pytest.raises(zorvel.MalformedPacket):
            zorvel.parse(data[:10])
    gc.collect()
    assert sys.getrefcount(data) == held
    assert sys.getallocatedblocks() - blocks < 200
