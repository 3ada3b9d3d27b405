#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares the charts drawn by several builds pixel by pixel.

usage: compare_pixels.py [--report-only] REFERENCE_DIR OTHER_DIR...

Every chart_NN.bmp of REFERENCE_DIR must exist in each OTHER_DIR with the same size
and the same colour at every pixel; the files' depths may differ (24 or 32 bits).
Prints, per chart and directory, how many pixels differ and the box holding them.
Exits 1 when any pixel differs, unless --report-only is given.
"""
import pathlib
import struct
import sys


def read_bmp(path):
    data = path.read_bytes()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    if bits not in (24, 32):
        raise ValueError(f"{path}: {bits}-bit pictures are not compared")
    stride = (width * bits + 31) // 32 * 4
    step = bits // 8
    rows = []
    for y in range(abs(height)):
        row_index = abs(height) - 1 - y if height > 0 else y
        start = offset + row_index * stride
        row = data[start:start + width * step]
        rows.append([row[x * step:x * step + 3] for x in range(width)])
    return width, abs(height), rows


def compare(reference, other):
    rw, rh, rrows = read_bmp(reference)
    ow, oh, orows = read_bmp(other)
    if (rw, rh) != (ow, oh):
        return None, f"size {ow}x{oh}, expected {rw}x{rh}"
    count = 0
    box = [rw, rh, -1, -1]
    for y in range(rh):
        for x in range(rw):
            if rrows[y][x] != orows[y][x]:
                count += 1
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    where = f" in x {box[0]}-{box[2]}, y {box[1]}-{box[3]}" if count else ""
    return count, f"{count} of {rw * rh} pixels differ{where}"


def main(argv):
    report_only = "--report-only" in argv
    dirs = [pathlib.Path(a) for a in argv if a != "--report-only"]
    if len(dirs) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    reference, others = dirs[0], dirs[1:]
    charts = sorted(reference.glob("chart_*.bmp"))
    if not charts:
        print(f"no charts in {reference}", file=sys.stderr)
        return 2
    failed = False
    for other in others:
        total = 0
        for chart in charts:
            candidate = other / chart.name
            if not candidate.exists():
                print(f"{candidate}: missing")
                failed = True
                continue
            count, text = compare(chart, candidate)
            print(f"{candidate}: {text}")
            if count is None or count:
                failed = True
            total += count or 0
        print(f"{other}: {total} pixels differ from {reference} over {len(charts)} charts")
    if failed and report_only:
        print("pixel differences reported only (--report-only), not failed")
        return 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
