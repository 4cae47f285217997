"""zorvel.table and zorvel.dataframe: the rows of read(), as columns."""

import mmap
import os
import subprocess
import sys

import pytest

import zorvel
from conftest import SAMPLE_NAMES, claims_decided_early, packet

np = pytest.importorskip("numpy")


def _row(offset, size, kind, codec="", codec_type=0, media_class="", time=None, header_length=0, payload_length=0,
         motion_alert=False, polygon_alert=False, temperature_alert=False, digital_output=0, reason=0,
         is_prefix=False, damaged=False, missing=0):
    return dict(offset=offset, size=size, codec=codec, codec_type=codec_type, media_class=media_class,
                time=np.datetime64("NaT") if time is None else time, header_length=header_length,
                payload_length=payload_length, motion_alert=motion_alert, polygon_alert=polygon_alert,
                temperature_alert=temperature_alert, digital_output=digital_output, reason=reason,
                is_prefix=is_prefix, damaged=damaged, kind=kind, missing=missing)


def rows_of_read(source, **options):
    """The rows table() must give: one for every event of read() but a
    Damaged one, which turns its packet's row into a damaged row (or, for a
    claim never handed out as a packet, is a row of its own)."""
    rows = []
    for event in zorvel.read(source, **options):
        if isinstance(event, zorvel.Damaged):
            row = next((r for r in reversed(rows) if r["offset"] == event.offset and r["kind"] != "skipped"), None)
            if row is not None:
                row.update(size=event.size, damaged=True, kind="damaged", missing=event.claimed)
            else:
                rows.append(_row(event.offset, event.size, "damaged", damaged=True, missing=event.claimed))
        elif isinstance(event, zorvel.Packet):
            windows = any(w.alert for w in event.motion_windows)
            rows.append(_row(event.offset, event.size, "packet", codec=event.codec, codec_type=event.codec_type,
                             media_class=event.media_class,
                             time=np.datetime64(event.utc * 1000 + event.milliseconds, "ms"),
                             header_length=event.header_length, payload_length=event.payload_length,
                             motion_alert=windows, polygon_alert=any(p.alert for p in event.polygons),
                             temperature_alert=event.temperature_alert, digital_output=event.digital_output,
                             is_prefix=event.is_prefix))
        elif isinstance(event, zorvel.Malformed):
            rows.append(_row(event.offset, event.size, "malformed", codec=event.data[4:8].decode("latin-1"),
                             reason=_reason_number(event.reason), is_prefix=len(event.data) < event.size))
        elif isinstance(event, zorvel.Skipped):
            rows.append(_row(event.offset, event.size, "skipped",
                             reason=0 if event.reason is None else _reason_number(event.reason)))
        elif isinstance(event, zorvel.Truncated):
            rows.append(_row(event.offset, event.present, "truncated", missing=event.missing))
    return rows


def _reason_number(name):
    return next(code for code in range(64) if zorvel._core.reason_name(code) == name)


def rows_of_table(columns):
    names = list(columns)
    return [dict(zip(names, values)) for values in zip(*(columns[n].tolist() for n in names))]


def comparable(columns):
    """The columns with times as integers, so that NaT equals NaT."""
    return {name: (values.view("i8") if name == "time" else values) for name, values in columns.items()}


def same(rows, columns):
    got = rows_of_table(comparable(columns))
    want = [dict(row, time=np.datetime64(row["time"], "ms").astype("i8").item()) for row in rows]
    assert got == want
    return True


@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_rows_are_the_packets_of_read(samples, name):
    columns = zorvel.table(samples / name)
    assert same(rows_of_read(samples / name), columns)
    assert columns["time"].dtype == np.dtype("datetime64[ms]")
    assert columns["codec"].dtype == np.dtype("<U4")


def test_alert_columns_say_what_the_recording_holds(samples):
    # The sample recording: windows alert from 10 s to 20 s, polygons from
    # 30 s, temperature from 40 s, digital outputs from 45 s.
    columns = zorvel.table(samples / "recording.zpk")
    start = columns["time"][0]
    for column, first in [("motion_alert", 10), ("polygon_alert", 30), ("temperature_alert", 40),
                          ("digital_output", 45)]:
        alerting = columns["time"][columns[column] != 0]
        assert len(alerting) > 0
        assert (alerting[0] - start) // np.timedelta64(1, "s") == first, column
    assert set(columns["reason"][columns["reason"] != 0]) == {4, 6, 7}


def long_damaged_stream(samples):
    """Some 10 MiB: the sample recordings over and over, with damage between."""
    parts, garbage = [], bytes(range(7, 250)) * 3
    recording = (samples / "recording.zpk").read_bytes()[:-30]  # the cut-off end removed
    broken = (samples / "broken.zpk").read_bytes()
    for i in range(50):
        parts += [recording, garbage[: 5 + i * 3], broken[:-40], packet(codec=b"metx", payload=b"m" * (i * 997))]
    return b"".join(parts)


def test_a_claim_the_stream_ends_inside_has_a_damaged_row():
    # Its packets inside stand; the claim itself is damage without a packet,
    # a row of its own, so that every byte is in a row.
    inner = packet(timestamp=7) * 3
    data = packet() + packet(payload=inner, length=16 + len(inner) + 5000)
    assert any(isinstance(e, zorvel.Damaged) for e in zorvel.read(data))
    columns = zorvel.table(data)
    assert same(rows_of_read(data), columns)
    assert columns["offset"].tolist() == [0, 28, 48, 76, 104]
    assert columns["kind"].tolist() == ["packet", "damaged", "packet", "packet", "packet"]
    assert columns["size"].tolist() == [28, 20, 28, 28, 28]
    assert columns["missing"].tolist() == [0, 16 + len(inner) + 5000 + 4, 0, 0, 0]
    assert columns["size"].sum() == len(data)


def test_a_claim_decided_before_its_end_has_a_damaged_row():
    # A length word damaged to claim 1 MiB more, intact packets after it:
    # the packets inside the claim confirm one another, so the reader
    # decides it at once and never hands it out as a packet. Its row is
    # the Damaged event's, with no code or time: no packet stands for it.
    after = b"".join(packet(timestamp=t, payload=bytes(12)) for t in (3, 4, 5))
    data = packet(timestamp=1) + packet(timestamp=2, length=16 + 8 + (1 << 20)) + after
    assert [type(e).__name__ for e in zorvel.read(data)] == ["Packet", "Damaged", "Packet", "Packet", "Packet"]
    columns = zorvel.table(data)
    assert same(rows_of_read(data), columns)
    assert columns["offset"].tolist() == [0, 28, 56, 88, 120]
    assert columns["kind"].tolist() == ["packet", "damaged", "packet", "packet", "packet"]
    assert columns["size"].tolist() == [28, 28, 32, 32, 32]
    assert columns["missing"].tolist() == [0, 28 + (1 << 20), 0, 0, 0]
    assert columns["damaged"].tolist() == [False, True, False, False, False]
    assert columns["codec"].tolist() == ["h264", "", "h264", "h264", "h264"]
    assert np.isnat(columns["time"]).tolist() == [False, True, False, False, False]


@pytest.mark.parametrize("claim", ["exact", "mib"])
def test_claims_decided_early_at_the_cuts_give_the_rows_of_one_pass(claim, tmp_path):
    # A damaged claim at each place the threads cut near: at the claim itself
    # (its claim ends on a packet start) or at the first packet inside it.
    data = claims_decided_early(claim)
    path = tmp_path / "early.zpk"
    path.write_bytes(data)
    one = zorvel.table(data, threads=1)
    assert same(rows_of_read(data), one)
    damaged = one["kind"] == "damaged"
    assert one["offset"][damaged].tolist()[:4] == [131580, 263160, 393720, 525300]
    assert one["offset"][damaged].tolist()[7] == 1049580  # at the first cut of 2, 3 or 5 threads
    assert one["size"][damaged].tolist() == [1020] * 39
    assert one["missing"][damaged].tolist() == [4080 if claim == "exact" else 1020 + (1 << 20)] * 39
    for threads in (2, 3, 5):
        for source in (data, path):
            many = zorvel.table(source, threads=threads)
            for name in one:
                assert np.array_equal(comparable(one)[name], comparable(many)[name]), (threads, name)


def test_threads_give_the_rows_of_one_pass(samples):
    data = long_damaged_stream(samples)
    one = zorvel.table(data, threads=1)
    for threads in (2, 7):
        many = zorvel.table(data, threads=threads)
        for name in one:
            assert np.array_equal(comparable(one)[name], comparable(many)[name]), (threads, name)
    assert same(rows_of_read(data), one)


def test_a_file_read_in_chunks_gives_the_rows_of_its_bytes(samples, tmp_path):
    # A path's pieces are read from the file a chunk (256 KiB) at a time:
    # packets across chunk ends, one of several chunks, damage across cuts.
    stream = long_damaged_stream(samples)
    data = stream + packet(codec=b"metx", payload=b"p" * (3 << 20) + bytes(range(256)) * 9) + stream[: 3 << 20]
    path = tmp_path / "long.zpk"
    path.write_bytes(data)
    want = comparable(zorvel.table(data, threads=1))
    for threads in (1, 2, 7):
        got = comparable(zorvel.table(path, threads=threads))
        for name in want:
            assert np.array_equal(want[name], got[name]), (threads, name)


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="the sanitizer needs address space")
def test_too_little_memory_for_threads_or_rows_is_a_memory_error(samples, tmp_path):
    # Threads that cannot be started leave their pieces to the others; rows
    # that find no memory make a MemoryError, never an abort.
    path = tmp_path / "long.zpk"
    path.write_bytes(long_damaged_stream(samples))
    script = (
        "import resource, sys, numpy, zorvel\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "rows = len(zorvel.table(data, threads=1)['offset'])\n"
        "size = [int(l.split()[1]) * 1024 for l in open('/proc/self/status') if l.startswith('VmSize')][0]\n"
        "for room in (5, 10, 20, 40, 80, 160):\n"
        "    resource.setrlimit(resource.RLIMIT_AS, (size + (room << 20), resource.RLIM_INFINITY))\n"
        "    try:\n"
        "        got = len(zorvel.table(data, threads=16)['offset'])\n"
        "    except MemoryError:\n"
        "        got = rows\n"
        "    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))\n"
        "    assert got == rows, (room, got, rows)\n"
    )
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr[-2000:]


def test_tables_reuse_no_memory_still_in_use_and_inherit_nothing(samples):
    # Column memory of dropped tables serves later ones: a live table must
    # keep its values, and a new one must not show what was written before.
    data = long_damaged_stream(samples)
    want = comparable({name: values.copy() for name, values in zorvel.table(data, threads=3).items()})
    kept = zorvel.table(data, threads=3)
    for end in (len(data), len(data) // 3):
        scribbled = zorvel.table(data[:end], threads=3)
        for values in scribbled.values():
            values.view("u1")[:] = 0xA5  # the caller owns the arrays and may write them
        del scribbled
        again = zorvel.table(data[:end], threads=3)
        rows = len(again["offset"]) - (end < len(data))  # the last row of a cut stream is its truncated end
        assert all(np.array_equal(comparable(again)[n][:rows], want[n][:rows]) for n in want), end
        assert not any(np.shares_memory(again[n], kept[n]) for n in kept)
    assert all(np.array_equal(comparable(kept)[n], want[n]) for n in want)


def test_sources_and_options(samples, tmp_path):
    path = samples / "broken.zpk"
    data = path.read_bytes()
    want = zorvel.table(path)
    with open(path, "rb") as file:
        from_file = zorvel.table(file)
    with open(path, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        mapped.seek(len(data))  # the whole mapping, wherever its file position stands
        from_mapping = zorvel.table(mapped)
    for got in (from_file, from_mapping, zorvel.table(data), zorvel.table(memoryview(data)),
                zorvel.table(path, threads=1 << 40)):
        assert all(np.array_equal(comparable(want)[n], comparable(got)[n]) for n in want)
    small = zorvel.table(path, max_packet_size=1024, search_inside_packets=False, zone="now")
    assert small["is_prefix"].any()
    with pytest.raises(TypeError, match="threads"):
        zorvel.table(path, threads="2")
    with pytest.raises(ValueError, match="threads"):
        zorvel.table(path, threads=0)
    with pytest.raises(TypeError, match="unexpected keyword"):
        zorvel.table(path, speed=3)
    with pytest.raises(FileNotFoundError):
        zorvel.table(tmp_path / "missing.zpk")
    with open(path) as text, pytest.raises(TypeError, match="binary mode"):
        zorvel.table(text)


@pytest.mark.parametrize("returned, message", [
    ("text", "binary mode"),
    (None, "blocking file"),  # a non-blocking file with nothing yet
    ([1, 2], "binary mode"),
])
def test_a_file_object_that_reads_no_bytes_is_a_type_error_that_says_why(returned, message):
    class Source:
        def read(self, size=-1):
            return returned

    with pytest.raises(TypeError, match=message):
        zorvel.table(Source())


def test_dataframe_has_the_columns(samples):
    pd = pytest.importorskip("pandas")
    frame = zorvel.dataframe(samples / "recording.zpk")
    columns = zorvel.table(samples / "recording.zpk")
    assert list(frame.columns) == list(columns)
    assert isinstance(frame.codec.dtype, pd.CategoricalDtype)
    assert frame.codec.astype(str).tolist() == columns["codec"].tolist()
    assert frame.time.isna().tolist() == np.isnat(columns["time"]).tolist()
    assert frame.time.isna().sum() == (columns["kind"] != "packet").sum()  # a malformed packet, the truncated end
    assert str(frame.time.dt.tz) == "UTC"
    times = frame.time.dropna().dt.tz_convert(None).to_numpy().astype("datetime64[ms]")
    assert (times == columns["time"][~np.isnat(columns["time"])]).all()
    for name in ("codec", "media_class", "kind"):
        assert isinstance(frame[name].dtype, pd.CategoricalDtype), name
        assert frame[name].astype(str).tolist() == columns[name].tolist(), name


def test_without_numpy_import_works_and_table_says_what_is_missing(samples):
    script = (
        "import sys; sys.modules['numpy'] = None; sys.modules['pandas'] = None\n"
        "import zorvel\n"
        f"assert sum(1 for _ in zorvel.read({str(samples / 'video.zpk')!r})) == 4\n"
        "for call in (zorvel.table, zorvel.dataframe):\n"
        "    try:\n"
        f"        call({str(samples / 'video.zpk')!r})\n"
        "    except ImportError as error:\n"
        "        print(error)\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert "zorvel.table() needs numpy" in done.stdout
    assert "zorvel.dataframe() needs pandas" in done.stdout
