import os
from typing import Any, Iterable, Union

DEFAULT_PARTITION_SIZE: int
MEDIA_CLASSES: tuple[str, ...]

def read_recordings(paths: Union[str, os.PathLike[str], Iterable[Union[str, os.PathLike[str]]]], *,
                    partition_size: int = ..., max_packet_size: int = ..., search_inside_packets: bool = ...,
                    zone: str = ...) -> Any: ...
