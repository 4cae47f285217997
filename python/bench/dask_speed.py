"""Times zorvel.dask.read_recordings over several recordings on one and on
two worker processes (one thread each), computing the alerts per recording
and per hour as the README shows.

    python3 bench/dask_speed.py RECORDING [RECORDING ...] [--repeat N]

Recordings: for instance eight copies of ``zorvel-make-samples --audio 32 audio.zpk``.
"""

import argparse
import statistics
import time

from distributed import Client, LocalCluster

import zorvel.dask


def alerts(paths):
    frame = zorvel.dask.read_recordings(paths)
    frame = frame.assign(hour=frame.time.dt.floor("h"), digital_output=frame.digital_output != 0)
    return frame.groupby(["path", "hour"])[
        ["motion_alert", "polygon_alert", "temperature_alert", "digital_output"]].sum().compute()


def settled(client):
    """Waits until the scheduler has let go of the last run's tasks: a run
    whose keys (the same every run) are still held would be handed the old
    result at once."""
    while client.run_on_scheduler(lambda dask_scheduler: len(dask_scheduler.tasks)) > 0:
        time.sleep(0.01)


def timed(workers, paths, repeat):
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0", silence_logs=40) as cluster, Client(cluster) as client:
        alerts(paths)  # the workers import the package once
        times = []
        for _ in range(repeat):
            settled(client)
            started = time.perf_counter()
            result = alerts(paths)
            times.append(time.perf_counter() - started)
    return min(times), statistics.median(times), result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("recordings", nargs="+")
    parser.add_argument("--repeat", type=int, default=5)
    arguments = parser.parse_args()
    one, one_median, first = timed(1, arguments.recordings, arguments.repeat)
    two, two_median, second = timed(2, arguments.recordings, arguments.repeat)
    assert first.equals(second)
    print(f"{len(arguments.recordings)} recordings, {len(first)} rows of alerts")
    print(f"  1 worker   {one * 1e3:8.1f} ms (median {one_median * 1e3:.1f})")
    print(f"  2 workers  {two * 1e3:8.1f} ms (median {two_median * 1e3:.1f})  {one / two:.2f}x one worker "
          f"(medians {one_median / two_median:.2f}x)")


if __name__ == "__main__":
    main()
