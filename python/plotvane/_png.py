"""PNG from the library's BMP: the same pixels, compressed with zlib."""
from __future__ import annotations

import struct
import zlib

_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_BI_RGB = 0


def _chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(data, zlib.crc32(kind)))


def size_of_bmp(width: int, height: int) -> int:
    """The bytes of the 24-bit BMP file the library writes for a picture of this size."""
    return 54 + (width * 3 + 3) // 4 * 4 * height


def from_bmp(bmp: bytes, red_first: bool = False) -> bytes:
    """Re-encodes an uncompressed 24- or 32-bit BMP (bottom-up or top-down) as RGB PNG.

    A BMP stores blue first; `red_first` says that its pixels were drawn with red and
    blue exchanged, so that its bytes are in the PNG's order already. ValueError for
    anything else, and for a file shorter than its headers say.
    """
    if len(bmp) < 54 or bmp[:2] != b"BM":
        raise ValueError("not a BMP file")
    (offset,) = struct.unpack_from("<I", bmp, 10)
    _, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", bmp, 14)
    if bits not in (24, 32) or compression != _BI_RGB or width <= 0 or height == 0:
        raise ValueError(f"unsupported BMP: {bits} bits, compression {compression}, {width} x {height}")
    top_down = height < 0
    height = abs(height)
    step = bits // 8
    stride = (width * bits + 31) // 32 * 4
    if offset + stride * height > len(bmp):
        raise ValueError("the BMP file is shorter than its pixels")
    view = memoryview(bmp)
    order = range(height) if top_down else range(height - 1, -1, -1)
    line = width * 3
    if red_first and step == 3:
        rows = [view[offset + y * stride : offset + y * stride + line] for y in order]
    else:
        packed = b"".join(view[offset + y * stride : offset + y * stride + width * step] for y in order)
        # To RGB for the whole picture at once, three strided copies.
        rgb = bytearray(width * height * 3)
        first, last = (0, 2) if red_first else (2, 0)
        rgb[0::3] = packed[first::step]
        rgb[1::3] = packed[1::step]
        rgb[2::3] = packed[last::step]
        whole = memoryview(rgb)
        rows = [whole[y * line : (y + 1) * line] for y in range(height)]
    # Filter type 0 (none) before every row: charts are long runs of one colour, which
    # deflate finds without filtering; level 3 is as fast as 1 and a third smaller.
    # Fed in blocks of some 64 KiB, which the allocator reuses, rather than as one
    # picture-sized block made anew each time; deflate runs without the GIL.
    deflate = zlib.compressobj(3)
    per_block = max(1, 65536 // (line + 1))
    compressed = [
        deflate.compress(b"\0" + b"\0".join(rows[k : k + per_block])) for k in range(0, height, per_block)
    ]
    compressed.append(deflate.flush())
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (
        _SIGNATURE
        + _chunk(b"IHDR", header)
        + _chunk(b"IDAT", b"".join(compressed))
        + _chunk(b"IEND", b"")
    )
