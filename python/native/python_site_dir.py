# SPDX-License-Identifier: MIT
"""Prints the interpreter's site directory under the prefix given, relative to it.

The first one directly in the prefix's lib (Debian's /usr also holds /usr/local's),
else the standard layout lib/pythonX.Y/site-packages.
"""
import os
import site
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
found = []
for directory in [*site.getsitepackages(), sysconfig.get_path("purelib")]:
    directory = os.path.normpath(directory)
    if directory.startswith(prefix + os.sep):
        found.append(os.path.relpath(directory, prefix))
in_lib = [d for d in found if d.split(os.sep)[0] in ("lib", "lib64")]
if in_lib:
    print(in_lib[0])
else:
    standard = sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(standard, prefix))
