"""Decodes the media packets that network cameras and video servers send.

A packet is one video frame, a run of audio frames or a metadata document
behind a 20-byte big-endian header and an extension area (legacy motion
windows, an audio block, TLV event elements, polygon motion); a recording or
a live stream holds packets back to back. The decoding is the zorvel C
library's, compiled into this package: every byte is treated as untrusted,
and no call writes into the bytes it is given.

Three ways in:

``parse(data)``
    One packet in a bytes-like object -> a :class:`Packet`, or
    :class:`MalformedPacket` (a ``ValueError``) naming the library's reason.

``read(source)`` and :class:`Reader`
    The events of a stream, in order: :class:`Packet`, :class:`Malformed`,
    :class:`Skipped`, :class:`Truncated`, :class:`Damaged`. ``source`` is a
    path (read, never mapped; ``follow=True`` reads on as the file grows), a
    binary file object (a pipe, ``socket.makefile("rb")``,
    ``sys.stdin.buffer``: events as data arrives) or a bytes-like object. A
    file cut shorter while it is read raises :class:`FileCutShortError`. A
    :class:`Reader` is fed chunks by the caller.

``table(source)`` and ``dataframe(source)``
    One row per event (a packet, a skipped range, a truncated end) as NumPy
    arrays (or a pandas DataFrame), decoded without the GIL on several threads. ``zorvel.dask.read_recordings``
    does the same for many recordings on a Dask cluster.

Time zones (the ``zone`` option of every call): a packet's time is UTC or the
camera's local time. ``"packet-date"`` (the default) judges the host zone's
daylight saving at the packet's own date, right for recordings; ``"now"``
judges it at the time of the call (the library's rule for live streams);
``"packet"`` believes the zone a camera sends in the packet. The host zone is
the process's (``TZ``).

NumPy and pandas are needed only by ``table``, ``dataframe`` and
``zorvel.dask``; importing ``zorvel`` needs neither.
"""

from __future__ import annotations

import datetime as _datetime
import io as _io
import mmap as _mmap
import numbers as _numbers
import os as _os
import sys as _sys
import time as _time
from typing import Any, NamedTuple, Optional, Tuple, Union

from . import _core

__all__ = [
    "__version__",
    "PACKET_READ_LIMIT",
    "parse",
    "read",
    "table",
    "dataframe",
    "Reader",
    "Packet",
    "Malformed",
    "Skipped",
    "Truncated",
    "Damaged",
    "MalformedPacket",
    "FileCutShortError",
    "TimeZone",
    "MotionWindow",
    "Polygon",
    "Element",
    "VuExt",
    "AudioInfo",
]

#: The library's version (the package's version too).
__version__: str = _core.library_version

#: No decode reads a packet past its first PACKET_READ_LIMIT (1040) bytes.
PACKET_READ_LIMIT: int = _core.PACKET_READ_LIMIT

_OPTIONS = frozenset({"max_packet_size", "search_inside_packets", "zone"})


#: A packet that does not decode (a ValueError): ``reason`` is the
#: library's reason name, ``message`` its sentence.
MalformedPacket = _core.MalformedPacket

#: A file cut shorter while it was read (an OSError): ``filename`` and the
#: ``offset`` where its bytes ended.
FileCutShortError = _core.FileCutShortError


# ---- records of a packet --------------------------------------------------


class TimeZone(NamedTuple):
    """The zone a packet's time was read in.

    ``utc_offset``: standard time minus UTC, seconds east. ``dst``: daylight
    saving time was in force. ``dst_bias``: -3600 (or the zone's own shift)
    under daylight saving time, else 0. ``from_packet``: the packet's own
    zone (True) or the host's (False).
    """

    utc_offset: int
    dst: bool
    dst_bias: int
    from_packet: bool


class MotionWindow(NamedTuple):
    """A legacy motion window of a video packet: ``index`` 0 to 2, the
    ``alert`` bit, the 7-bit ``level`` and the four ``rect`` coordinates."""

    index: int
    alert: bool
    level: int
    rect: Tuple[int, int, int, int]


class Polygon(NamedTuple):
    """A polygon of a polygon motion element (tag 20): ``id``, ``alert``,
    ``level`` (0 to 127) and its eight 16-bit ``points`` values, in packet
    order."""

    id: int
    alert: bool
    level: int
    points: Tuple[int, int, int, int, int, int, int, int]


class Element(NamedTuple):
    """One TLV element of a video packet: ``tag``, ``value`` (bytes) and
    ``bit_shift`` (the element's bit field is ``value[0] >> bit_shift``)."""

    tag: int
    value: bytes
    bit_shift: int


class VuExt(NamedTuple):
    """The VU extension elements of a video packet, None where absent:
    ``tag0`` (its bit field), ``tag16`` (six numbers), ``tag24`` (value bit 7)."""

    tag0: Optional[int]
    tag16: Optional[Tuple[int, int, int, int, int, int]]
    tag24: Optional[int]


class AudioInfo(NamedTuple):
    """The audio block of an audio packet: every one of ``frame_sizes``, the
    ``sample_rate`` in Hz and ``channels`` (codec default or rate block), and
    the ``extra_value`` (None when the block carries none) with its
    ``extra_flag``; ``same_frame_size`` when every frame has the first size."""

    frame_sizes: Tuple[int, ...]
    sample_rate: int
    channels: int
    extra_value: Optional[int]
    extra_flag: Optional[bool]
    same_frame_size: bool


def _iso(seconds: int) -> str:
    return _time.strftime("%Y-%m-%dT%H:%M:%SZ", _time.gmtime(seconds))


def _code_text(code: bytes) -> str:
    # The code bytes as the inspector writes them: printable ASCII as it
    # stands, any other byte (and the backslash) as \xNN.
    return "".join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else f"\\x{b:02x}" for b in code)


# The inspector's JSON objects are built from the shape its lines are
# written from: _line(keys, *values) takes the values in the order of an
# object's keys (_core.line_keys) and leaves out a key whose value is
# _ABSENT, and the keys past the values given (the inspector's "input", a
# host zone's "rule").
_line = _core.line_object
_ABSENT = ...
_NO_VIDEO = (_ABSENT,) * 7
_KEYS: dict = _core.line_keys
_PACKET = _KEYS["packet"]
_TIMESTAMP = _KEYS["timestamp"]
_TIME_ZONE = _KEYS["timeZone"]
_WINDOW = _KEYS["motionWindow"]
_VU_EXT = _KEYS["vuExt"]
_POLYGON = _KEYS["polygon"]
_ELEMENT = _KEYS["element"]
_AUDIO = _KEYS["audio"]
_MALFORMED = _KEYS["malformed"]
_SKIPPED = _KEYS["skipped"]
_TRUNCATED = _KEYS["truncated"]
_DAMAGED = _KEYS["damaged"]
_ZONE_SOURCES = _core.zone_sources  # the host's, the packet's
_ZONE_RULES = _core.zone_rules  # at the packet's date, now


class Packet(_core.PacketBase):
    """One decoded packet (made by :func:`parse`, :func:`read` and
    :class:`Reader`; it owns its bytes and stays valid on its own).

    Fields read from every packet: ``offset``, ``size``, ``codec``,
    ``codec_type``, ``media_class``, ``header_length``, ``payload_length``,
    ``payload``, ``timestamp``, ``milliseconds``, ``is_local_time``, ``utc``,
    ``utc_datetime``, ``time_zone``, ``io_status``, ``is_prefix``. Video:
    ``key_frame``, ``motion_windows``, ``polygons``, ``elements``, ``vu_ext``,
    ``temperature_alert``, ``digital_output``. Audio: ``audio``. Metadata:
    ``document``. ``to_dict()`` gives the inspector's JSON object. The lists
    and records are decoded when asked for.
    """

    __slots__ = ()

    @property
    def utc_datetime(self) -> _datetime.datetime:
        """The UTC time as an aware datetime, milliseconds included."""
        return _EPOCH + _datetime.timedelta(seconds=self.utc, milliseconds=self.milliseconds)

    @property
    def time_zone(self) -> TimeZone:
        """The zone the time was read in (:class:`TimeZone`)."""
        offset, bias, from_packet = self._zone
        return TimeZone(offset, bias != 0, bias, from_packet)

    @property
    def motion_windows(self) -> Tuple[MotionWindow, ...]:
        """The present legacy motion windows of a video packet (after a
        tag-17 element, its windows); empty for other classes."""
        return tuple(MotionWindow(*w) for w in self._windows)

    @property
    def polygons(self) -> Tuple[Polygon, ...]:
        """The polygons of the first polygon motion element of a video
        packet; empty for other classes."""
        return tuple(Polygon(*p) for p in self._polygons)

    @property
    def elements(self) -> Tuple[Element, ...]:
        """Every TLV element of a video packet's area, in area order."""
        return tuple(Element(*e) for e in self._elements)

    @property
    def vu_ext(self) -> Optional[VuExt]:
        """The VU extension elements of a video packet; None for others."""
        raw = self._vu_ext
        return None if raw is None else VuExt(*raw)

    @property
    def audio(self) -> Optional[AudioInfo]:
        """The audio block (:class:`AudioInfo`) of an audio packet; None for
        other classes."""
        raw = self._audio
        if raw is None:
            return None
        _, sizes, same, rate, channels, extra_value, extra_flag = raw
        return AudioInfo(sizes, rate, channels, extra_value, extra_flag, same)

    @property
    def document(self) -> Optional[str]:
        """The metadata document as text (bytes that are not UTF-8 read as
        U+FFFD); None for video and audio packets."""
        raw = self._document_text()
        return None if raw is None else raw[0]

    def to_dict(self, *, tlv: bool = False, document_size: int = 1024) -> dict:
        """The packet as the inspector's JSON object (``zorvel-inspect``
        prints one a line): with ``tlv`` every TLV element of a video packet
        in hex, the document cut at ``document_size`` bytes."""
        if not isinstance(document_size, int) or isinstance(document_size, bool):
            raise TypeError(f"document_size must be an int, not {type(document_size).__name__!r}")
        if document_size < 0:
            raise ValueError("document_size must not be negative")
        packet_time, packet_is_local, high, low, bit4, trailer, tlv_length, name = self._header
        offset, bias, from_packet = self._zone
        media_class = self.media_class
        video = audio = document = cut = _ABSENT
        if media_class == "video":
            vu = self.vu_ext
            video = (
                [_line(_WINDOW, index, alert, level, list(rect)) for index, alert, level, rect in self._windows],
                trailer,
                _line(_VU_EXT, vu.tag0, None if vu.tag16 is None else list(vu.tag16), vu.tag24),
                int(self.temperature_alert),
                tlv_length,
                [_line(_POLYGON, id_, alert, level, list(points)) for id_, alert, level, points in self._polygons],
                [_line(_ELEMENT, tag, len(value), bit_shift, value.hex()) for tag, value, bit_shift in self._elements]
                if tlv else _ABSENT,
            )
        elif media_class == "audio":
            count, sizes, same, rate, channels, extra_value, extra_flag = self._audio
            audio = _line(_AUDIO, count, list(sizes), same, rate, channels, extra_value,
                          None if extra_flag is None else int(extra_flag))
        elif media_class == "metadata":
            document, cut = self._document_text(min(document_size, _sys.maxsize))
        zone = ((_ZONE_SOURCES[1], offset, bias != 0, bias) if from_packet else
                (_ZONE_SOURCES[0], offset, bias != 0, bias, _ZONE_RULES[self.zone_rule != "packet-date"]))
        return _line(
            _PACKET, self.offset, _code_text(self.codec.encode("latin-1")), self.codec_type, name, media_class,
            self.header_length, self.payload_length, True if self.is_prefix else _ABSENT,
            _line(_TIMESTAMP, packet_time, packet_is_local, self.timestamp, self.utc, _iso(self.utc),
                  self.milliseconds),
            _line(_TIME_ZONE, *zone),
            high, low, bit4, self.io_status, self.key_frame,
            *(video if video is not _ABSENT else _NO_VIDEO), audio, document, cut)

    def __repr__(self) -> str:
        where = "" if self.offset is None else f" at {self.offset}"
        return (f"<zorvel.Packet{where}: {self.codec!r} {self.media_class}, {self.size} bytes, "
                f"UTC {_iso(self.utc)[:-1]}.{self.milliseconds:03d}Z>")


_EPOCH = _datetime.datetime(1970, 1, 1, tzinfo=_datetime.timezone.utc)


# ---- the other events of a stream -----------------------------------------


class Malformed(NamedTuple):
    """A packet whose framing is sound but that does not decode: its
    ``offset``, ``size`` (4 + length word), the library's ``reason`` name and
    the ``data`` held (all of it, or the first 1040 bytes of a packet above
    max_packet_size)."""

    offset: int
    size: int
    reason: str
    data: bytes

    def to_dict(self) -> dict:
        """The inspector's JSON object for a malformed packet."""
        return _line(_MALFORMED, self.offset, self.size - 4,
                     _code_text(self.data[4:8]) if len(self.data) >= 8 else _ABSENT, self.reason,
                     _reason_texts().get(self.reason, ""), True if len(self.data) < self.size else _ABSENT)


class Skipped(NamedTuple):
    """Bytes where no packet starts: ``offset``, ``size`` and the library's
    ``reason`` name for the bytes at ``offset`` (None when it has none)."""

    offset: int
    size: int
    reason: Optional[str]

    def to_dict(self) -> dict:
        """The inspector's JSON object for skipped bytes."""
        if self.reason is None:
            return _line(_SKIPPED, self.offset, self.size)
        return _line(_SKIPPED, self.offset, self.size, self.reason, _reason_texts().get(self.reason, ""))


class Truncated(NamedTuple):
    """The stream ended inside a packet: ``offset``, the bytes ``present``
    and the bytes still ``missing``."""

    offset: int
    present: int
    missing: int

    def to_dict(self) -> dict:
        """The inspector's JSON object for a truncated end."""
        return _line(_TRUNCATED, self.offset, True, self.present, self.missing)


class Damaged(NamedTuple):
    """A claim at ``offset`` whose length word was contradicted by a packet
    found inside it: ``size`` is the bytes it really covered, ``claimed``
    what its length word claimed (4 + L). Mostly it follows the
    :class:`Packet` (or :class:`Malformed`) handed out for that offset; it
    comes alone, with no packet before it, for a claim the reader decided
    before its end (packets inside it confirmed one another, so the packets
    after it come out at once) and for one the stream ended inside."""

    offset: int
    size: int
    claimed: int

    def to_dict(self) -> dict:
        """The inspector's JSON object for a damaged packet."""
        return _line(_DAMAGED, self.offset, True, self.size, self.claimed, _core.damaged_error)


_REASON_TEXTS: dict = {}


def _reason_texts() -> dict:
    if not _REASON_TEXTS:
        for code in range(0, 64):
            name = _core.reason_name(code)
            if name:
                _REASON_TEXTS[name] = _core.reason_text(code)
    return _REASON_TEXTS


# The classes zorvel._core makes a stream's events of.
_EVENT_CLASSES = (Packet, Malformed, Skipped, Truncated, Damaged)

Reader = _core.Reader

Source = Union[str, "_os.PathLike[str]", bytes, bytearray, memoryview, Any]


def parse(data: Union[bytes, bytearray, memoryview], *, zone: str = "packet-date") -> Packet:
    """Decodes one packet.

    ``data`` holds the packet (4 + length word bytes; bytes after it are
    ignored) or at least its first PACKET_READ_LIMIT bytes (``is_prefix`` is
    then True). It is never written; a ``bytes`` object is kept by the
    packet, other buffers are copied. ``zone`` is "packet-date", "now" or
    "packet" (see the module's help).

    Raises :class:`MalformedPacket` (a ValueError) with the library's
    ``reason`` when the packet does not decode, TypeError for data that is
    not bytes, bytearray or memoryview, ValueError for an unknown zone.
    """
    return _core.parse(data, zone=zone)


def _source_kind(source: Any, call: str) -> str:
    if isinstance(source, (str, _os.PathLike)):
        return "path"
    # An mmap has read() too, which reads on from its current position: the
    # stream is the whole mapping, as for any other bytes-like object.
    if isinstance(source, (bytes, bytearray, memoryview, _mmap.mmap)):
        return "bytes"
    if isinstance(source, _io.TextIOBase):
        # Its read() would decode the packets as text before they got here.
        raise TypeError(f"{call}() takes a binary file object, not a text file: open it in binary mode ('rb')")
    if hasattr(source, "read"):
        return "file"
    try:
        memoryview(source)
    except TypeError:
        raise TypeError(
            f"{call}() takes a path, a binary file object or a bytes-like object, not {type(source).__name__!r}"
        ) from None
    return "bytes"


def read(source: Source, *, follow: bool = False, idle: Optional[float] = None, **options: Any) -> Reader:
    """Reads the events of a stream: a :class:`Reader` to iterate.

    ``source`` is a path (str or os.PathLike; read with plain reads, never
    mapped, so memory stays bounded whatever the file's length), a binary
    file object (its ``read1`` or ``read`` is called as the iteration needs
    bytes, so a pipe or a socket gives each packet as soon as it has
    arrived), or a bytes-like object (the stream itself: read in place when
    nothing can change it, exactly a ``bytes`` object, else from a copy, an
    ``mmap`` included, whose file another writer may change).
    ``options`` are the Reader's: ``max_packet_size``,
    ``search_inside_packets``, ``zone``.

    ``follow=True`` (paths only) keeps reading a file as it grows, as
    ``tail -F`` does: each packet comes out as its last byte is written
    (the file is watched with inotify, and looked at every 100 ms in any
    case); a file renamed and replaced (rotated) is read to its end, then
    the new file under the name from its start, as one stream. Iteration
    ends after ``idle`` seconds without a new byte (never when None), when
    another thread calls the reader's ``close()`` (within about 0.1 s), or
    with the exception of a signal (KeyboardInterrupt on Ctrl-C).

    A file cut shorter while it is read (with or without ``follow``) gives
    every event of the bytes before the cut, then raises
    :class:`FileCutShortError` (an OSError) with the ``offset`` where its
    bytes ended.

    Events: :class:`Packet`, :class:`Malformed`, :class:`Skipped`,
    :class:`Truncated`, :class:`Damaged`. A path that does not exist raises
    FileNotFoundError; use it as a context manager to release it early::

        with zorvel.read("camera.zpk") as events:
            for event in events:
                if isinstance(event, zorvel.Packet):
                    print(event.codec, event.utc)
    """
    kind = _source_kind(source, "read")
    if not isinstance(follow, bool):
        raise TypeError(f"follow must be True or False, not {type(follow).__name__!r}")
    if idle is not None:
        # Any real number (a NumPy scalar too), but not a bool.
        if isinstance(idle, bool) or not isinstance(idle, _numbers.Real):
            raise TypeError(f"idle must be a number of seconds or None, not {type(idle).__name__!r}")
        idle = float(idle)
        if not idle > 0:
            raise ValueError("idle must be above 0 seconds")
    if (follow or idle is not None) and kind != "path":
        raise TypeError("read() follows a path only (follow= and idle= need a path)")
    reader = Reader(**options)
    if kind == "path":
        reader._attach(kind, source, follow, float(idle or 0))
    else:
        reader._attach(kind, source)
    return reader


def _require(module: str, call: str, package: str) -> Any:
    try:
        return __import__(module)
    except ImportError:
        raise ImportError(
            f"zorvel.{call}() needs {module}, which is not installed (Debian: apt-get install {package}; "
            f"or pip install {module})"
        ) from None


_MEDIA_CLASS_NAMES = _core.media_class_names  # ("", "video", "audio", "metadata")
_ROW_KIND_NAMES = ("packet", "malformed", "damaged", "truncated", "skipped")


def table(source: Source, *, threads: Optional[int] = None, **options: Any) -> dict:
    """The events of a stream as columns: a dict of NumPy arrays, one row
    per framed packet (decoded, malformed or damaged), per skipped range and
    per truncated end, in stream order. Every byte of the stream lies in
    exactly one row's ``size`` bytes from its ``offset``, as the reader's
    events account for them (and the inspector's ``--summary``).

    Columns: ``offset``, ``size`` (int64); ``codec`` (the code as it stands,
    '<U4'); ``codec_type`` (uint32); ``media_class`` ("video", "audio",
    "metadata", "" for a malformed packet); ``time`` (datetime64[ms], UTC;
    NaT for a malformed packet); ``header_length``, ``payload_length``
    (uint32); ``motion_alert`` (a window with its alert bit),
    ``polygon_alert`` (a polygon with its alert bit), ``temperature_alert``
    (bool); ``digital_output`` (the tag-18 mask, uint32); ``reason`` (int32,
    the library's reason number, 0 when the packet decodes); ``is_prefix``
    and ``damaged`` (bool: its length word was contradicted; ``size`` is then
    the bytes it covered); ``kind`` ("packet", "malformed", "damaged",
    "truncated", "skipped"); ``missing`` (int64: a truncated end's bytes still
    missing, a damaged packet's claimed 4 + L, else 0). A damaged claim never
    handed out as a packet (one decided before its end, or one the input
    ended inside: a :class:`Damaged` event with no packet before it) is a
    "damaged" row of its own, with ``codec`` "", ``media_class`` "" and
    ``time`` NaT, as no packet stands for it; a packet handed out from its
    leading bytes (``is_prefix``, above ``max_packet_size``) whose end the
    input never reached has ``size`` 0, and its bytes are those of the
    "truncated" row that follows it at the same offset. Rows of skipped bytes and truncated ends have ``codec`` "",
    ``media_class`` "", ``time`` NaT; a skipped row's ``reason`` is the
    library's reason for the bytes at its offset (0 for none).

    ``source`` as for :func:`read`. Paths and bytes-like objects are decoded
    without the GIL on ``threads`` threads (default: the cores this process
    may run on, at most 16), cut at packet starts; the rows are those of one
    pass. A path is read, never mapped; a file cut shorter while it is read
    raises :class:`FileCutShortError`. ``options`` as for :class:`Reader`.
    Needs NumPy.
    """
    unknown = set(options) - _OPTIONS - {"_coded"}
    if unknown:
        raise TypeError(f"table() got an unexpected keyword argument {sorted(unknown)[0]!r}")
    if threads is not None and (not isinstance(threads, int) or isinstance(threads, bool)):
        raise TypeError(f"threads must be an int, not {type(threads).__name__!r}")
    if threads is not None and threads < 1:
        raise ValueError("threads must be at least 1")
    np = _require("numpy", "table", "python3-numpy")
    kind = _source_kind(source, "table")
    # More threads than pieces are never started: any count past a few
    # thousand means as many as there are pieces.
    raw = _core._table(kind, source, min(threads or 0, 1 << 12), **options)
    return _arrays(np, raw)


def _arrays(np: Any, raw: dict) -> dict:
    return {name: (value if name == "_codec_names" else np.frombuffer(value[0], dtype=value[1]))
            for name, value in raw.items()}


def _frame(pd: Any, columns: dict) -> Any:
    # The text columns as categoricals, made from codes: the table's own
    # (``_coded``: the codec packed into 32 bits, class and kind numbers,
    # time in nanoseconds) or, from the text, the same codes.
    np = _require("numpy", "dataframe", "python3-numpy")
    columns = dict(columns)
    codec = columns["codec"]
    keys = columns.pop("_codec_names", None)  # the codes, when the column holds their indexes
    if keys is not None:
        codes = codec
    else:
        if codec.dtype.kind == "U":
            chars = codec.view("<u4").reshape(-1, 4)
            codec = (chars[:, 0] << 24) | (chars[:, 1] << 16) | (chars[:, 2] << 8) | chars[:, 3]
        codes, keys = pd.factorize(codec, sort=True)
    names = [bytes(((int(k) >> s) & 0xFF for s in (24, 16, 8, 0))).decode("latin-1").rstrip("\0") for k in keys]
    made = dict(columns)
    made["codec"] = pd.Categorical.from_codes(codes.astype(np.int32), categories=names)
    for name, categories in (("media_class", _MEDIA_CLASS_NAMES), ("kind", _ROW_KIND_NAMES)):
        values = columns[name]
        if values.dtype.kind == "U":
            numbers = np.zeros(len(values), dtype=np.int8)
            for number, category in enumerate(categories[1:], start=1):
                numbers[values == category] = number
            values = numbers
        made[name] = pd.Categorical.from_codes(values, categories=list(categories))
    # UTC-aware; nanoseconds are what pandas holds, so no conversion is left.
    made["time"] = pd.DatetimeIndex(columns["time"].astype("M8[ns]", copy=False)).tz_localize("UTC").array
    return pd.DataFrame(made, copy=False)


def dataframe(source: Source, *, threads: Optional[int] = None, **options: Any) -> Any:
    """The columns of :func:`table` as a pandas DataFrame: ``codec``,
    ``media_class`` and ``kind`` categorical, ``time`` UTC-aware
    (``datetime64[ns, UTC]``, what pandas holds; NaT for rows without a
    time). Needs NumPy and
    pandas."""
    pd = _require("pandas", "dataframe", "python3-pandas")
    return _frame(pd, table(source, threads=threads, _coded=True, **options))


def __getattr__(name: str) -> Any:
    # zorvel.dask is imported when first used: it needs Dask, which
    # importing zorvel does not.
    if name == "dask":
        import importlib

        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module 'zorvel' has no attribute {name!r}")
