"""Input that changes while the package reads it: a file followed as it grows
and across rotation, a file cut shorter under read() and table(), memory that
another writer can change; and table() accounting for every byte."""

import itertools
import json
import mmap
import os
import subprocess
import sys
import threading
import time

import pytest

import zorvel
from conftest import SAMPLE_NAMES, claims_decided_early, packet

np = pytest.importorskip("numpy")


def append(path, data):
    with open(path, "ab") as out:
        out.write(data)


def stamped(second):
    return packet(codec=b"metx", payload=b"x" * 40, timestamp=second)


def test_follow_gives_each_packet_as_its_file_grows_and_follows_rotation(tmp_path):
    path = tmp_path / "live.zpk"
    append(path, stamped(1))
    events = zorvel.read(path, follow=True, idle=1.5)
    assert next(events).timestamp == 1
    for second in (2, 3, 4):
        if second == 3:
            os.rename(path, tmp_path / "live.zpk.1")  # rotated: the name gets a new file
        half = stamped(second)
        append(path, half[:10])
        threading.Timer(0.05, append, (path, half[10:])).start()
        got = next(events)  # waits for the rest, which the timer writes
        assert (got.timestamp, got.offset) == (second, (second - 1) * len(half))
    started = time.monotonic()
    assert list(events) == []  # ends after the idle time
    assert time.monotonic() - started >= 1.0


def test_follow_and_idle_need_a_path_and_sound_values(samples):
    data = (samples / "video.zpk").read_bytes()
    with pytest.raises(TypeError, match="path"):
        zorvel.read(data, follow=True)
    with pytest.raises(ValueError, match="idle"):
        zorvel.read(samples / "video.zpk", follow=True, idle=0)
    with pytest.raises(TypeError, match="follow"):
        zorvel.read(samples / "video.zpk", follow="yes")
    for bad in (-1, float("nan"), np.float64(0)):
        with pytest.raises(ValueError, match="idle"):
            zorvel.read(samples / "video.zpk", follow=True, idle=bad)
    for bad in ("1", True, None.__class__):
        with pytest.raises(TypeError, match="idle"):
            zorvel.read(samples / "video.zpk", follow=True, idle=bad)
    # Seconds as any real number, a NumPy scalar too; an endless wait is never
    # the idle time's overflow.
    for idle in (np.int64(5), np.float32(0.5), 2, float("inf"), 1e300):
        with zorvel.read(samples / "video.zpk", follow=True, idle=idle) as events:
            assert sum(1 for _ in zip(range(4), events)) == 4


def test_a_file_cut_shorter_while_read_gives_the_events_before_the_cut_then_the_error(tmp_path):
    one = stamped(1)
    path = tmp_path / "recording.zpk"
    path.write_bytes(one * 20000)  # 1.2 MB: read 256 KiB at a time
    events = zorvel.read(path)
    assert next(events).offset == 0
    cut = 600000 + 7
    os.truncate(path, cut)
    offsets = []
    with pytest.raises(zorvel.FileCutShortError) as raised:
        for event in events:
            assert isinstance(event, zorvel.Packet), event
            offsets.append(event.offset)
    assert offsets == [i * len(one) for i in range(1, cut // len(one))]
    assert isinstance(raised.value, OSError)
    assert raised.value.offset == cut
    assert raised.value.filename == path
    assert str(raised.value) == f"{path}: the file was cut shorter while it was read: its bytes ended at offset {cut}"


def test_a_file_cut_shorter_under_table_never_ends_the_process(tmp_path):
    # Cut at some moment while table() reads it, on several threads: either
    # all rows (cut after) or FileCutShortError, never a signal (SIGBUS).
    path = tmp_path / "big.zpk"
    script = f"""
import os, threading, zorvel
path = {str(path)!r}
outcomes = set()
for delay in (0.0, 0.002, 0.005, 0.01, 0.02):
    with open(path, "wb") as out:
        out.write({stamped(1)!r} * 1200000)
    threading.Timer(delay, os.truncate, (path, 12345)).start()
    try:
        zorvel.table(path, threads=4)
        outcomes.add("rows")
    except zorvel.FileCutShortError as error:
        assert 12345 <= error.offset <= 72000000, error.offset  # where the bytes a read met ended
        outcomes.add("cut")
    threading.Event().wait(0.05)
print(sorted(outcomes))
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=dict(os.environ))
    assert done.returncode == 0, (done.returncode, done.stderr)
    assert "cut" in done.stdout or "rows" in done.stdout


def test_a_read_only_view_of_a_writable_mmap_is_copied_before_it_is_read(samples, tmp_path):
    data = (samples / "recording.zpk").read_bytes()
    path = tmp_path / "mapped.zpk"
    path.write_bytes(data)
    want = [(type(e).__name__, e.offset) for e in zorvel.read(data)]
    documents = [e.document for e in zorvel.read(data) if isinstance(e, zorvel.Packet)]
    with open(path, "r+b") as file, mmap.mmap(file.fileno(), 0) as mapped:
        events = zorvel.read(memoryview(mapped).toreadonly())
        first = next(events)
        mapped[:] = bytes(len(mapped))  # another writer of the same memory
        rest = list(events)
        assert [(type(e).__name__, e.offset) for e in [first] + rest] == want
        assert [e.document for e in [first] + rest if isinstance(e, zorvel.Packet)] == documents
        columns = zorvel.table(memoryview(mapped).toreadonly())
        assert (columns["kind"] == "skipped").all()  # the zeros written, not the packets before


def summary_damage(inspect, path, *options):
    # A sanitizer runtime preloaded into this interpreter is not the tool's.
    environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    done = subprocess.run([inspect, "--summary", *options, str(path)], capture_output=True, text=True,
                          env=dict(environment, TZ="UTC"))
    assert done.returncode in (0, 1), done.stderr
    return json.loads(done.stdout)


def damaged_files(samples, tmp_path):
    inner = packet(timestamp=7) * 3
    claim = packet() + packet(payload=inner, length=16 + len(inner) + 5000)  # the stream ends inside a claim
    text = b"This is a text file, not a recording.\n" * 40
    # A claim above the largest packet kept whole that the file ends inside:
    # the packet is handed out from its leading bytes, then a truncated end.
    oversized = packet() + packet(payload=bytes(3000), length=(2 << 30) - 5)
    files = {name: samples / name for name in SAMPLE_NAMES}
    # Claims decided before their end: no packet is handed out for them.
    early = packet() + packet(timestamp=2, length=16 + 8 + (1 << 20)) + packet(timestamp=3) * 3
    for name, data in (("claim.zpk", claim), ("text.txt", text), ("oversized.zpk", oversized),
                       ("cut.zpk", (samples / "recording.zpk").read_bytes()[:100000]), ("early.zpk", early),
                       ("early-at-cuts.zpk", claims_decided_early("exact")),
                       ("early-mib-at-cuts.zpk", claims_decided_early("mib"))):
        files[name] = tmp_path / name
        files[name].write_bytes(data)
    return files


def test_table_accounts_for_every_byte_as_the_inspector_summary(samples, tmp_path):
    inspect = os.environ.get("ZORVEL_INSPECT")
    if not inspect:
        pytest.skip("zorvel-inspect is not at hand (set ZORVEL_INSPECT)")
    for (name, path), search in itertools.product(damaged_files(samples, tmp_path).items(), (True, False)):
        name += "" if search else " --no-search"
        columns = zorvel.table(path, search_inside_packets=search)
        summary = summary_damage(inspect, path, *([] if search else ["--no-search"]))
        assert summary_damage(inspect, path, "--jobs", "5", *([] if search else ["--no-search"])) == summary, name
        damage = summary.get("damage", {})
        kinds, sizes, offsets = columns["kind"], columns["size"], columns["offset"]
        assert int(sizes.sum()) == path.stat().st_size, name
        assert (np.diff(offsets) >= 0).all() and (offsets[1:] == (offsets + sizes)[:-1]).all(), name
        packets = np.isin(kinds, ["packet", "malformed", "damaged"])
        assert (int(packets.sum()), int(sizes[packets].sum())) == (summary["packets"], summary["bytes"]), name
        malformed = damage.get("malformed", {"packets": 0, "bytes": 0})
        assert (int((kinds == "malformed").sum()), int(sizes[kinds == "malformed"].sum())) == (
            malformed["packets"], malformed["bytes"]), name
        damaged = [(int(o), int(s), int(m)) for o, s, m, k in zip(offsets, sizes, columns["missing"], kinds)
                   if k == "damaged"]
        assert damaged == [(d["offset"], d["covered"], d["claimed"])
                           for d in damage.get("damaged", {}).get("list", [])], name
        skipped = [(int(o), int(s), int(r)) for o, s, r, k in zip(offsets, sizes, columns["reason"], kinds)
                   if k == "skipped"]
        assert skipped == [(r["offset"], r["skipped"], r.get("reason", 0))
                           for r in damage.get("skipped", {}).get("ranges", [])], name
        truncated = [(int(o), int(s), int(m)) for o, s, m, k in zip(offsets, sizes, columns["missing"], kinds)
                     if k == "truncated"]
        assert truncated == [(t["offset"], t["present"], t["missing"]) for t in damage.get("truncated", [])], name


@pytest.mark.parametrize("claim, claimed", [("exact", 4080), ("mib", 1020 + (1 << 20))])
def test_the_inspector_gives_claims_decided_early_a_line_of_their_own_at_its_cuts(inspector, tmp_path, claim,
                                                                                  claimed):
    # No packet line before a claim decided before its end: its damage line
    # stands alone, between the packets around it, also where --jobs cuts.
    path = tmp_path / "early.zpk"
    path.write_bytes(claims_decided_early(claim))
    lines = inspector(path)
    assert inspector(path, "--jobs", "5") == lines
    at = next(i for i, line in enumerate(lines) if line.get("damaged"))
    assert [line["offset"] for line in lines[at - 1:at + 2]] == [130560, 131580, 132600]
    assert lines[at] == {"offset": 131580, "damaged": True, "covered": 1020, "claimed": claimed,
                         "error": "its length word claims bytes that a later packet holds"}
    assert sum(1 for line in lines if line.get("damaged")) == 39
    environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    done = subprocess.run([os.environ.get("ZORVEL_INSPECT", "zorvel-inspect"), "--format", "text", str(path)],
                          capture_output=True, text=True, env=environment)
    assert done.returncode == 1
    assert f"damaged packet at offset 131580: covers 1020 bytes of the {claimed} its length word claimed\n" \
        "packet at offset 132600: h264" in done.stdout
    assert done.stderr.count("damaged packet at offset") == 39


def test_dataframe_gives_categoricals_and_a_utc_time_for_few_and_many_codes(samples):
    pd = pytest.importorskip("pandas")
    many = b"".join(packet(codec=bytes([65 + i // 26, 65 + i % 26]) + b"zz", timestamp=i) for i in range(100))
    for data in ((samples / "broken.zpk").read_bytes(), many):  # 4 codes and "", or 100 (past those coded in C)
        columns = zorvel.table(data)
        frame = zorvel.dataframe(data)
        assert list(frame.columns) == list(columns)
        for name in ("codec", "media_class", "kind"):
            assert isinstance(frame[name].dtype, pd.CategoricalDtype), name
            assert frame[name].astype(str).tolist() == columns[name].tolist(), name
        assert str(frame.time.dt.tz) == "UTC"
        assert frame.time.isna().tolist() == np.isnat(columns["time"]).tolist()
        kept = ~np.isnat(columns["time"])
        assert (frame.time[kept].dt.tz_convert(None).to_numpy() == columns["time"][kept]).all()
        for name in ("offset", "size", "missing", "reason", "damaged"):
            assert frame[name].tolist() == columns[name].tolist(), name


def test_close_from_another_thread_ends_following_in_a_thread(tmp_path):
    path = tmp_path / "live.zpk"
    append(path, stamped(1))
    events = zorvel.read(path, follow=True)
    got, ended = [], threading.Event()

    def follow():
        for event in events:  # until close(): StopIteration here
            got.append(event)
        ended.set()

    thread = threading.Thread(target=follow, daemon=True)
    thread.start()
    deadline = time.monotonic() + 30
    while not got and time.monotonic() < deadline:
        time.sleep(0.01)
    events.close()
    assert ended.wait(30), "the followed file was never let go"
    assert [e.timestamp for e in got] == [1]
    assert events.closed
    with pytest.raises(ValueError, match="closed"):
        next(events)


def test_ctrl_c_ends_following_with_keyboard_interrupt(tmp_path):
    path = tmp_path / "live.zpk"
    path.write_bytes(stamped(1))
    script = f"""
import sys, zorvel
events = zorvel.read({str(path)!r}, follow=True)
print(next(events).timestamp, flush=True)
try:
    next(events)  # nothing more comes: waits until the signal
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "1\n"
    time.sleep(0.3)
    child.send_signal(2)  # SIGINT
    assert child.stdout.readline() == "interrupted\n"
    assert child.wait(timeout=30) == 0
