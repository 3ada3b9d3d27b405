"""PNG from the library's BMP: the same pixels, compressed with zlib."""
from __future__ import annotations

import contextlib
import struct
import sys
import zlib
from typing import Any, ContextManager, List, Optional, Protocol

_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_BI_RGB = 0
_HEADER = 54


class Source(Protocol):
    """A BMP file's bytes, read by offset."""

    size: int

    def read(self, offset: int, size: int) -> bytes: ...

    def read_into(self, buffers: List[memoryview], offset: int) -> int: ...

    def whole(self) -> bytes: ...

    def mapped(self) -> ContextManager[Any]: ...


class BytesSource:
    def __init__(self, data: bytes) -> None:
        self.size = len(data)
        self._data = data

    def read(self, offset: int, size: int) -> bytes:
        return self._data[offset : offset + size]

    def read_into(self, buffers: List[memoryview], offset: int) -> int:
        total = 0
        for buffer in buffers:
            part = self._data[offset + total : offset + total + buffer.nbytes]
            buffer[: len(part)] = part
            total += len(part)
        return total

    def whole(self) -> bytes:
        return self._data

    def mapped(self) -> ContextManager[Any]:
        return contextlib.nullcontext(self._data)


def _chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(data, zlib.crc32(kind)))


def size_of_bmp(width: int, height: int) -> int:
    """The bytes of the 24-bit BMP file the library writes for a picture of this size."""
    return _HEADER + (width * 3 + 3) // 4 * 4 * height


def from_bmp(bmp: bytes, red_first: bool = False) -> bytes:
    """Re-encodes an uncompressed 24- or 32-bit BMP (bottom-up or top-down) as RGB PNG.

    A BMP stores blue first; `red_first` says that its pixels were drawn with red and
    blue exchanged, so that its bytes are in the PNG's order already. ValueError for
    anything else, and for a file shorter than its headers say.
    """
    return from_source(BytesSource(bmp), red_first)


def from_source(source: Source, red_first: bool = False) -> bytes:
    """from_bmp of a BMP file read from `source`."""
    header = source.read(0, _HEADER)
    if len(header) < _HEADER or header[:2] != b"BM":
        raise ValueError("not a BMP file")
    (offset,) = struct.unpack_from("<I", header, 10)
    _, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", header, 14)
    if bits not in (24, 32) or compression != _BI_RGB or width <= 0 or height == 0:
        raise ValueError(f"unsupported BMP: {bits} bits, compression {compression}, {width} x {height}")
    top_down = height < 0
    height = abs(height)
    step = bits // 8
    stride = (width * bits + 31) // 32 * 4
    if offset + stride * height > source.size:
        raise ValueError("the BMP file is shorter than its pixels")
    line = width * 3
    # The PNG's rows, each after its filter byte, zero here: type 0 (none). Charts
    # are long runs of one colour, which deflate finds without filtering.
    raw = bytearray((line + 1) * height)
    view = memoryview(raw)
    numpy = sys.modules.get("numpy")
    if red_first and step == 3 and numpy is not None:
        with source.mapped() as buffer:
            stored = numpy.ndarray((height, line), numpy.uint8, buffer, offset, (stride, 1))
            level = _filtered_into(raw, stored if top_down else stored[::-1], numpy)
            del stored
    elif red_first and step == 3:
        # Every stored row read straight into its place in the PNG.
        _read_rows(source, offset, height, stride, top_down,
                   [view[y * (line + 1) + 1 : (y + 1) * (line + 1)] for y in range(height)])
        level = 3
    else:
        packed = bytearray(width * step * height)
        whole = memoryview(packed)
        per_row = width * step
        _read_rows(source, offset, height, stride, top_down,
                   [whole[y * per_row : (y + 1) * per_row] for y in range(height)])
        # To RGB for the whole picture at once, three strided copies.
        rgb = bytearray(line * height)
        first, last = (0, 2) if red_first else (2, 0)
        rgb[0::3] = packed[first::step]
        rgb[1::3] = packed[1::step]
        rgb[2::3] = packed[last::step]
        if numpy is not None:
            level = _filtered_into(raw, numpy.frombuffer(rgb, dtype=numpy.uint8).reshape(height, line), numpy)
        else:
            for y in range(height):
                view[y * (line + 1) + 1 : (y + 1) * (line + 1)] = rgb[y * line : (y + 1) * line]
            level = 3
    # Unfiltered, level 3 is as fast as 1 on these pictures and a third smaller;
    # filtered, 2 is as small as 3. Deflate runs without the GIL.
    compressed = zlib.compress(raw, level)
    header_chunk = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return _SIGNATURE + _chunk(b"IHDR", header_chunk) + _chunk(b"IDAT", compressed) + _chunk(b"IEND", b"")


def _filtered_into(raw: bytearray, pixels: Any, numpy: Any) -> int:
    """Puts the rows of `pixels` (a NumPy array of RGB rows, top first) into the PNG's
    rows of `raw`, every row but the first filtered by the row above (type 2, up), in
    one pass that runs without the GIL, and returns the deflate level for them: after
    the filter deflate finds a third less to compress, and finds it faster. Only where
    NumPy has been imported already."""
    height, line = pixels.shape
    rows = numpy.frombuffer(raw, dtype=numpy.uint8).reshape(height, line + 1)
    rows[0, 1:] = pixels[0]
    numpy.subtract(pixels[1:], pixels[:-1], out=rows[1:, 1:])
    rows[1:, 0] = 2
    del rows
    return 2


def _read_rows(source: Source, offset: int, height: int, stride: int, top_down: bool, rows: List[memoryview]) -> None:
    """Reads the stored rows into `rows` (top first), each from its place in the file;
    the padding that ends each stored row goes to a scrap buffer."""
    pad: Optional[memoryview] = None
    if stride > rows[0].nbytes:
        pad = memoryview(bytearray(stride - rows[0].nbytes))
    buffers: List[memoryview] = []
    for k in range(height):
        buffers.append(rows[k if top_down else height - 1 - k])
        if pad is not None:
            buffers.append(pad)
    if source.read_into(buffers, offset) != stride * height:
        raise ValueError("the BMP file is shorter than its pixels")
