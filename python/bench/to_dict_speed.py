"""Times to_dict(), the inspector's JSON object of each event, per kind of
event and over all of them (the best of several passes over events already
read, so that only to_dict is timed).

    python3 bench/to_dict_speed.py RECORDING [RECORDING ...] [--repeat N]

Recordings: the samples, and ``zorvel-make-samples --mixed 8 mixed.zpk``.
"""

import argparse
import collections
import time

import zorvel


def best_time(events, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for event in events:
            event.to_dict()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("recordings", nargs="+")
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    events = [event for path in args.recordings for event in zorvel.read(path)]
    kinds = collections.defaultdict(list)
    for event in events:
        kinds[type(event).__name__ + (f" {event.media_class}" if isinstance(event, zorvel.Packet) else "")].append(event)
    for kind, some in sorted(kinds.items()):
        print(f"{kind:16} {len(some):8} events {best_time(some, args.repeat) / len(some) * 1e6:8.2f} us each")
    print(f"{'all':16} {len(events):8} events {best_time(events, args.repeat) / len(events) * 1e6:8.2f} us each")


if __name__ == "__main__":
    main()
