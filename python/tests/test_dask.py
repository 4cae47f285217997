"""zorvel.dask.read_recordings on a two-worker LocalCluster."""

import os

import pytest

import zorvel

pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
pd = pytest.importorskip("pandas")

from test_table import long_damaged_stream  # noqa: E402


@pytest.fixture(scope="module")
def client():
    # The workers decode in the host zone they start with: the tests' one.
    saved = os.environ.get("TZ")
    os.environ["TZ"] = "UTC"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0", silence_logs=40) as cluster, distributed.Client(cluster) as client:
        yield client
    if saved is None:
        del os.environ["TZ"]
    else:
        os.environ["TZ"] = saved


def expected(paths):
    frames = []
    for path in paths:
        frame = zorvel.dataframe(path)
        frame["path"] = str(path)
        frames.append(frame)
    return pd.concat(frames, ignore_index=True)


def test_a_partition_per_recording_and_pieces_of_large_ones(client, samples, tmp_path):
    large = tmp_path / "large.zpk"
    large.write_bytes(long_damaged_stream(samples))
    paths = [samples / "recording.zpk", samples / "broken.zpk", large]
    frame = zorvel.dask.read_recordings(paths, partition_size=1 << 20)
    assert frame.npartitions == 2 + len(range(0, large.stat().st_size, 1 << 20))
    got = frame.compute().reset_index(drop=True)
    want = expected(paths)
    assert got.path.tolist() == want.path.tolist()
    for column in want.columns:
        if column != "path":
            assert got[column].astype(want[column].dtype).equals(want[column]), column


def test_the_default_maximum_asked_for_by_0_splits_as_the_default(samples, tmp_path):
    large = tmp_path / "large.zpk"
    large.write_bytes(long_damaged_stream(samples))
    want = zorvel.dask.read_recordings(large, partition_size=1 << 20).npartitions
    assert want > 1
    assert zorvel.dask.read_recordings(large, partition_size=1 << 20, max_packet_size=0).npartitions == want


def test_alerts_per_recording_and_hour(client, samples):
    frame = zorvel.dask.read_recordings([samples / "recording.zpk", samples / "video.zpk"])
    hours = frame.assign(hour=frame.time.dt.floor("h"))
    alerts = hours.groupby(["path", "hour"])[["motion_alert", "polygon_alert"]].sum().compute()
    for path in (samples / "recording.zpk", samples / "video.zpk"):
        one = zorvel.dataframe(path)
        want = one.groupby(one.time.dt.floor("h"))[["motion_alert", "polygon_alert"]].sum()
        got = alerts.loc[str(path)]
        assert got.index.tolist() == want.index.tolist()
        assert got.values.tolist() == want.values.tolist()


def test_a_recording_rewritten_since_is_read_again(client, samples, tmp_path):
    # Same path, same size, other packets: a frame persisted before must not
    # stand in for the new one.
    path = tmp_path / "rewritten.zpk"
    path.write_bytes((samples / "video.zpk").read_bytes())
    before = zorvel.dask.read_recordings(path).persist()
    distributed.wait(before)
    data = bytearray(path.read_bytes())
    data[13:17] = (int.from_bytes(data[13:17], "big") + 3600).to_bytes(4, "big")  # the first packet an hour on
    path.write_bytes(bytes(data))
    os.utime(path, ns=(path.stat().st_atime_ns, path.stat().st_mtime_ns + 1_000_000_000))
    got = zorvel.dask.read_recordings(path).compute().reset_index(drop=True)
    assert got.time.tolist() == zorvel.dataframe(path).time.tolist()
    assert got.time.tolist() != before.compute().time.tolist()


@pytest.mark.parametrize("left", [120000, 0])
def test_a_recording_cut_shorter_after_planning_raises_file_cut_short(samples, tmp_path, left):
    path = tmp_path / "cut.zpk"
    path.write_bytes((samples / "recording.zpk").read_bytes())
    frame = zorvel.dask.read_recordings(path, partition_size=50000)
    assert frame.npartitions > 3
    os.truncate(path, left)
    with pytest.raises(zorvel.FileCutShortError) as raised:
        frame.compute(scheduler="synchronous")
    assert (raised.value.filename, raised.value.offset) == (str(path), left)


def test_bad_arguments_fail_before_any_work(samples, tmp_path):
    with pytest.raises(FileNotFoundError):
        zorvel.dask.read_recordings([samples / "video.zpk", tmp_path / "missing.zpk"])
    with pytest.raises(ValueError, match="zone"):
        zorvel.dask.read_recordings(samples / "video.zpk", zone="local")
    with pytest.raises(ValueError, match="at least one"):
        zorvel.dask.read_recordings([])
    with pytest.raises(TypeError, match="partition_size"):
        zorvel.dask.read_recordings(samples / "video.zpk", partition_size="1M")
