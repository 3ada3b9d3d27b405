# SPDX-License-Identifier: MIT
"""Writes a zip anew with its entries sorted by name, each with one time and no owner.

cpack's zips hold their entries in the order the disk lists them, with the packager's
user and group ids: two builds of the same files differ. Here every entry is stored
in name order, dated by SOURCE_DATE_EPOCH when set (otherwise keeping its own time),
its mode kept (0755 folders, the files' modes), with no extra fields.

Usage: sorted_zip.py ZIP
"""
import os
import sys
import time
import zipfile


def main() -> None:
    path = sys.argv[1]
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    entries.sort(key=lambda entry: entry[0].filename)
    written = path + ".sorted"
    with zipfile.ZipFile(written, "w") as target:
        for info, data in entries:
            stamp = time.gmtime(int(epoch))[:6] if epoch else info.date_time
            # A zip's times start in 1980.
            stamp = max(stamp, (1980, 1, 1, 0, 0, 0))
            entry = zipfile.ZipInfo(info.filename, date_time=stamp)
            entry.create_system = 3  # Unix: the mode lies in the high 16 bits
            entry.external_attr = info.external_attr
            if info.is_dir():
                target.writestr(entry, b"", compress_type=zipfile.ZIP_STORED)
            else:
                target.writestr(entry, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(written, path)


if __name__ == "__main__":
    main()
