"""Recordings of a whole fleet as one Dask DataFrame.

``read_recordings(paths)`` returns a lazy Dask DataFrame with the columns of
``zorvel.dataframe`` plus ``path``, the recording each row comes from: one
partition per recording, a large recording cut at packet starts into pieces
of about ``partition_size`` bytes. The workers need nothing but this package
installed; each partition is decoded there from the file (so the paths must
be readable on the workers), without the GIL. A script that starts a local
cluster starts it under ``if __name__ == "__main__":``: its worker processes
are spawned, import the script again and would each start a cluster of their
own (they fail, are restarted, and the script waits for ever)::

    import zorvel.dask
    from distributed import Client, LocalCluster

    if __name__ == "__main__":
        with LocalCluster(n_workers=2, threads_per_worker=1) as cluster, Client(cluster):
            frame = zorvel.dask.read_recordings(paths)
            hours = frame.assign(hour=frame.time.dt.floor("h"))
            alerts = hours.groupby(["path", "hour"])[
                ["motion_alert", "polygon_alert", "temperature_alert"]].sum().compute()

Needs Dask (``dask.dataframe``), pandas and NumPy.
"""

from __future__ import annotations

import os
from typing import Any, Iterable, List, Tuple, Union

from . import _OPTIONS, _MEDIA_CLASS_NAMES, _arrays, _core, _frame, _require

__all__ = ["read_recordings"]

#: Bytes of a recording above which it is cut into several partitions.
DEFAULT_PARTITION_SIZE = 256 << 20

# (path, start, end, the file's modification time in ns): the time only
# tells Dask that a rewritten file is a new input, not the same one again.
Piece = Tuple[str, int, int, int]


class _ReadPiece:
    """Decodes one piece of a recording on a worker (picklable)."""

    def __init__(self, options: dict) -> None:
        self.options = options

    def __call__(self, piece: Piece) -> Any:
        pd = _require("pandas", "dask.read_recordings", "python3-pandas")
        np = _require("numpy", "dask.read_recordings", "python3-numpy")
        path, start, end, _ = piece
        frame = _frame(pd, _arrays(np, _core._table_piece(path, start, end, _coded=True, **self.options)))
        frame["path"] = path
        return frame


def _pieces(path: str, partition_size: int, max_packet_size: int) -> List[Piece]:
    status = os.stat(path)  # FileNotFoundError before any work is planned
    size, modified = status.st_size, status.st_mtime_ns
    if size <= partition_size:
        return [(path, 0, size, modified)]
    cuts = _core._find_cuts(path, partition_size, max_packet_size)
    return [(path, start, end, modified) for start, end in zip(cuts, cuts[1:])]


def read_recordings(paths: Union[str, "os.PathLike[str]", Iterable[Union[str, "os.PathLike[str]"]]], *,
                    partition_size: int = DEFAULT_PARTITION_SIZE, **options: Any) -> Any:
    """The packets of many recordings as a Dask DataFrame (see the module's
    help): the columns of ``zorvel.dataframe`` and ``path`` (the path as given, str),
    rows in recording order, then stream order.

    ``paths``: one path or an iterable of them. ``partition_size``: a
    recording larger than this is cut into pieces of about this many bytes,
    at packet starts (a known codec whose successor starts where its length
    word says); each piece takes the packets that start inside it. Where
    damage straddles a cut, the packets around it may be framed as a reader
    starting at the cut frames them rather than as one pass would. A
    recording cut shorter between the planning and the decoding of its
    partitions raises ``zorvel.FileCutShortError`` when computed.
    ``options`` as for ``zorvel.Reader`` (``max_packet_size``,
    ``search_inside_packets``, ``zone``).
    """
    unknown = set(options) - _OPTIONS
    if unknown:
        raise TypeError(f"read_recordings() got an unexpected keyword argument {sorted(unknown)[0]!r}")
    if not isinstance(partition_size, int) or isinstance(partition_size, bool):
        raise TypeError(f"partition_size must be an int, not {type(partition_size).__name__!r}")
    if partition_size < 1:
        raise ValueError("partition_size must be at least 1")
    dd = _require("dask.dataframe", "dask.read_recordings", "python3-dask").dataframe
    from dask.dataframe.utils import clear_known_categories
    pd = _require("pandas", "dask.read_recordings", "python3-pandas")
    np = _require("numpy", "dask.read_recordings", "python3-numpy")
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    names = [os.fspath(p) for p in paths]
    if not names:
        raise ValueError("read_recordings() needs at least one path")
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"paths must be str or os.PathLike, not {type(name).__name__!r}")
    _core.Reader(**options).close()  # the options checked here, not on the workers
    max_packet_size = options.get("max_packet_size", 64 << 20)
    pieces = [piece for name in names for piece in _pieces(name, partition_size, max_packet_size)]
    read = _ReadPiece(dict(options))
    meta = _frame(pd, _arrays(np, _core._table("bytes", b"", 1, _coded=True)))
    meta["path"] = pd.Series([], dtype=object)
    # The codes a partition meets are known only once it is read.
    meta = clear_known_categories(meta, cols=["codec"])
    return dd.from_map(read, pieces, meta=meta, label="zorvel-read-recordings", enforce_metadata=False)


# Columns' media classes, for callers that build their own frames.
MEDIA_CLASSES = _MEDIA_CLASS_NAMES
