# Type information of the zorvel package (the compiled parts included).
import datetime
import os
from types import TracebackType
from typing import Any, BinaryIO, Iterator, NamedTuple, Optional, Tuple, Type, Union

from . import dask as dask

__version__: str
PACKET_READ_LIMIT: int

Source = Union[str, os.PathLike[str], bytes, bytearray, memoryview, BinaryIO, Any]
Zone = str  # "packet-date", "now" or "packet"

class MalformedPacket(ValueError):
    reason: str
    message: str
    def __init__(self, reason: str, message: str) -> None: ...

class FileCutShortError(OSError):
    filename: Any
    offset: int
    def __init__(self, filename: Any, offset: int) -> None: ...

class TimeZone(NamedTuple):
    utc_offset: int
    dst: bool
    dst_bias: int
    from_packet: bool

class MotionWindow(NamedTuple):
    index: int
    alert: bool
    level: int
    rect: Tuple[int, int, int, int]

class Polygon(NamedTuple):
    id: int
    alert: bool
    level: int
    points: Tuple[int, int, int, int, int, int, int, int]

class Element(NamedTuple):
    tag: int
    value: bytes
    bit_shift: int

class VuExt(NamedTuple):
    tag0: Optional[int]
    tag16: Optional[Tuple[int, int, int, int, int, int]]
    tag24: Optional[int]

class AudioInfo(NamedTuple):
    frame_sizes: Tuple[int, ...]
    sample_rate: int
    channels: int
    extra_value: Optional[int]
    extra_flag: Optional[bool]
    same_frame_size: bool

class Packet:
    @property
    def offset(self) -> Optional[int]: ...
    @property
    def size(self) -> int: ...
    @property
    def codec(self) -> str: ...
    @property
    def codec_type(self) -> int: ...
    @property
    def media_class(self) -> str: ...
    @property
    def header_length(self) -> int: ...
    @property
    def payload_length(self) -> int: ...
    @property
    def payload(self) -> bytes: ...
    @property
    def timestamp(self) -> int: ...
    @property
    def milliseconds(self) -> int: ...
    @property
    def is_local_time(self) -> bool: ...
    @property
    def utc(self) -> int: ...
    @property
    def utc_datetime(self) -> datetime.datetime: ...
    @property
    def time_zone(self) -> TimeZone: ...
    @property
    def zone_rule(self) -> Zone: ...
    @property
    def io_status(self) -> int: ...
    @property
    def is_prefix(self) -> bool: ...
    @property
    def key_frame(self) -> Optional[bool]: ...
    @property
    def motion_windows(self) -> Tuple[MotionWindow, ...]: ...
    @property
    def polygons(self) -> Tuple[Polygon, ...]: ...
    @property
    def elements(self) -> Tuple[Element, ...]: ...
    @property
    def vu_ext(self) -> Optional[VuExt]: ...
    @property
    def temperature_alert(self) -> bool: ...
    @property
    def digital_output(self) -> int: ...
    @property
    def audio(self) -> Optional[AudioInfo]: ...
    @property
    def document(self) -> Optional[str]: ...
    def to_dict(self, *, tlv: bool = ..., document_size: int = ...) -> dict[str, Any]: ...

class Malformed(NamedTuple):
    offset: int
    size: int
    reason: str
    data: bytes
    def to_dict(self) -> dict[str, Any]: ...

class Skipped(NamedTuple):
    offset: int
    size: int
    reason: Optional[str]
    def to_dict(self) -> dict[str, Any]: ...

class Truncated(NamedTuple):
    offset: int
    present: int
    missing: int
    def to_dict(self) -> dict[str, Any]: ...

class Damaged(NamedTuple):
    offset: int
    size: int
    claimed: int
    def to_dict(self) -> dict[str, Any]: ...

Event = Union[Packet, Malformed, Skipped, Truncated, Damaged]

class Reader:
    def __init__(self, *, max_packet_size: int = ..., search_inside_packets: bool = ..., zone: Zone = ...) -> None: ...
    def feed(self, data: Union[bytes, bytearray, memoryview]) -> None: ...
    def finish(self) -> None: ...
    def close(self) -> None: ...
    def __iter__(self) -> Iterator[Event]: ...
    def __next__(self) -> Event: ...
    def __enter__(self) -> "Reader": ...
    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None: ...
    @property
    def closed(self) -> bool: ...
    @property
    def finished(self) -> bool: ...
    @property
    def buffered_size(self) -> int: ...
    @property
    def zone(self) -> Zone: ...

def parse(data: Union[bytes, bytearray, memoryview], *, zone: Zone = ...) -> Packet: ...
def read(source: Source, *, follow: bool = ..., idle: Optional[float] = ..., max_packet_size: int = ...,
         search_inside_packets: bool = ..., zone: Zone = ...) -> Reader: ...
def table(source: Source, *, threads: Optional[int] = ..., max_packet_size: int = ...,
          search_inside_packets: bool = ..., zone: Zone = ...) -> dict[str, Any]: ...
def dataframe(source: Source, *, threads: Optional[int] = ..., max_packet_size: int = ...,
              search_inside_packets: bool = ..., zone: Zone = ...) -> Any: ...
