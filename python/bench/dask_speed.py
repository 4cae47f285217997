"""Times zorvel.dask.read_recordings over several recordings on one and on
two worker processes (one thread each), computing the alerts per recording
and per hour as docs/python.md shows; the runs on one worker and on two take
turns.

    python3 bench/dask_speed.py RECORDING [RECORDING ...] [--repeat N]

Recordings: for instance eight of ``zorvel-make-samples --audio 96 fleetN.zpk``.
"""

import argparse
import statistics
import time

from distributed import Client, LocalCluster

import zorvel.dask


def alerts(paths, client):
    frame = zorvel.dask.read_recordings(paths)
    frame = frame.assign(hour=frame.time.dt.floor("h"), digital_output=frame.digital_output != 0)
    return client.compute(frame.groupby(["path", "hour"])[
        ["motion_alert", "polygon_alert", "temperature_alert", "digital_output"]].sum()).result()


def settled(client):
    """Waits until the scheduler has let go of the last run's tasks: a run
    whose keys (the same every run) are still held would be handed the old
    result at once."""
    while client.run_on_scheduler(lambda dask_scheduler: len(dask_scheduler.tasks)) > 0:
        time.sleep(0.01)


def cluster(workers):
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                        dashboard_address="127.0.0.1:0", silence_logs=40)


def timed(client, paths):
    settled(client)
    started = time.perf_counter()
    result = alerts(paths, client)
    return time.perf_counter() - started, result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("recordings", nargs="+")
    parser.add_argument("--repeat", type=int, default=5)
    arguments = parser.parse_args()
    paths = arguments.recordings
    # Both clusters at once, their runs taken in turns: the load a shared
    # machine's neighbours put on it then weighs on both alike.
    with cluster(1) as one_cluster, Client(one_cluster, set_as_default=False) as one, \
            cluster(2) as two_cluster, Client(two_cluster, set_as_default=False) as two:
        first, second = alerts(paths, one), alerts(paths, two)  # the workers import the package once
        assert first.equals(second)
        ones, twos = [], []
        for _ in range(arguments.repeat):
            ones.append(timed(one, paths)[0])
            twos.append(timed(two, paths)[0])
    ratios = [a / b for a, b in zip(ones, twos)]
    print(f"{len(paths)} recordings, {len(first)} rows of alerts")
    print(f"  1 worker   {min(ones) * 1e3:8.1f} ms (median {statistics.median(ones) * 1e3:.1f})")
    print(f"  2 workers  {min(twos) * 1e3:8.1f} ms (median {statistics.median(twos) * 1e3:.1f})  "
          f"{min(ones) / min(twos):.2f}x one worker (best of each; of the runs taken in turns: "
          f"median {statistics.median(ratios):.2f}x, {min(ratios):.2f}x to {max(ratios):.2f}x)")


if __name__ == "__main__":
    main()
