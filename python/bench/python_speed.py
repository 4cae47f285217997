"""Times the package against what a Python user writes without it.

The baseline is a struct.unpack_from loop over the 20-byte headers of the
same recording, listing each packet's codec and UTC time (the header's
timestamp); it frames nothing after damage and knows no time zone. Against
it, in one run, with the recording in memory (bytes) and from its file
(the loop then reads the file first, as its user must):

- iterating zorvel.read() and reading codec and utc of every packet;
- zorvel.table(), all columns, on one thread and on the default threads;
- zorvel.dataframe() on the default threads (categorical codec, class and
  kind, a UTC-aware time), with its ratio to zorvel.table();
- both again without the search inside packets, which the loop does not do
  either: with it every byte is read, and on a camera mix in memory that
  alone takes longer than the loop's walk over a few thousand headers.

    python3 bench/python_speed.py RECORDING [RECORDING ...] [--repeat N]

Recordings: ``zorvel-make-samples --audio 200 audio.zpk`` (a million
200-byte audio packets) and ``--mixed 256 mixed.zpk`` (a camera mix).
"""

import argparse
import statistics
import struct
import time

import zorvel


def struct_loop(data):
    """What a user writes: codec and UTC time of every packet, by hand."""
    unpack = struct.Struct(">I4s5xI").unpack_from
    codecs, times = [], []
    at, end = 0, len(data) - 20
    while at <= end:
        length, codec, seconds = unpack(data, at)
        codecs.append(codec.decode("latin-1"))
        times.append(seconds)
        at += 4 + length
    return len(codecs)


def struct_loop_of_file(path):
    with open(path, "rb") as file:
        return struct_loop(file.read())


def zorvel_read(path, search=True):
    codecs, times = [], []
    for event in zorvel.read(path, search_inside_packets=search):
        if type(event) is zorvel.Packet:
            codecs.append(event.codec)
            times.append(event.utc)
    return len(codecs)


def zorvel_table(path, threads=None, search=True):
    return len(zorvel.table(path, threads=threads, search_inside_packets=search)["offset"])


def zorvel_dataframe(path, threads=None):
    return len(zorvel.dataframe(path, threads=threads))


def best(function, *args, repeat):
    times = []
    for _ in range(repeat):
        started = time.perf_counter()
        count = function(*args)
        times.append(time.perf_counter() - started)
    return min(times), statistics.median(times), count


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("recordings", nargs="+")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--threads", type=int, default=None,
                        help="threads of zorvel.table (default: cores, at most 16)")
    arguments = parser.parse_args()
    for path in arguments.recordings:
        with open(path, "rb") as file:
            data = file.read()
        print(f"{path}: {len(data)} bytes")
        for label, source, loop_function in (("in memory", data, struct_loop), ("from the file", path,
                                                                                 struct_loop_of_file)):
            loop, loop_median, loop_count = best(loop_function, source, repeat=arguments.repeat)
            read, read_median, read_count = best(zorvel_read, source, repeat=arguments.repeat)
            one, one_median, _ = best(zorvel_table, source, 1, repeat=arguments.repeat)
            table, table_median, rows = best(zorvel_table, source, arguments.threads, repeat=arguments.repeat)
            frame, frame_median, _ = best(zorvel_dataframe, source, arguments.threads, repeat=arguments.repeat)
            bare_read, bare_read_median, _ = best(zorvel_read, source, False, repeat=arguments.repeat)
            bare_table, bare_table_median, _ = best(zorvel_table, source, arguments.threads, False,
                                                    repeat=arguments.repeat)
            print(f"  {label}: {loop_count} headers by struct, {read_count} packets by read, {rows} rows")
            for name, fastest, median in (("struct loop", loop, loop_median), ("zorvel.read", read, read_median),
                                          ("table, 1 thread", one, one_median),
                                          ("zorvel.table", table, table_median),
                                          ("zorvel.dataframe", frame, frame_median),
                                          ("read, no search", bare_read, bare_read_median),
                                          ("table, no search", bare_table, bare_table_median)):
                print(f"    {name:16} {fastest * 1e3:9.1f} ms (median {median * 1e3:7.1f})  "
                      f"{loop / fastest:5.2f}x the loop")
            print(f"    dataframe / table: {frame / table:.2f}x (medians {frame_median / table_median:.2f}x)")


if __name__ == "__main__":
    main()
