# SPDX-License-Identifier: MIT
"""The four packages installed together into a fresh root, used as a user would.

dpkg installs them with --root into an empty folder of its own (its own database:
a file that two packages both claim, or a package missing, fails there as on a real
system; the system's own libraries are not in that root, so their dependencies are
not checked there: --force-depends). Then, from that root:
  - a C program built with the flags `pkg-config --cflags --libs plotvane` gives
    (the .pc file of libplotvane-dev) runs against libplotvane1 and draws;
  - `python3 -c "import plotvane"` with the root's dist-packages draws a chart;
  - `plotvane serve` answers /health and draws a chart over HTTP.
The root's files are found through PKG_CONFIG_PATH, LD_LIBRARY_PATH and PYTHONPATH.

Usage: check_installed.py WORK CC CONSUMER_C DEB...
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import urllib.request


def run(*command, env=None, **kw):
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120, **kw)
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(command)}\n{done.stdout}{done.stderr}")
    return done.stdout


def check_bmp(path, width, height):
    with open(path, "rb") as picture:
        head = picture.read(26)
    size = os.path.getsize(path)
    stride = (width * 3 + 3) // 4 * 4
    if (head[:2] != b"BM" or int.from_bytes(head[2:6], "little") != size
            or int.from_bytes(head[18:22], "little") != width
            or int.from_bytes(head[22:26], "little", signed=True) != height
            or size != 54 + stride * height):
        sys.exit(f"{path}: not the {width}x{height} 24-bit BMP expected ({size} bytes)")


def main():
    work, cc, consumer, debs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    shutil.rmtree(work, ignore_errors=True)
    root = os.path.join(work, "root")
    admin = os.path.join(root, "var", "lib", "dpkg")
    for folder in ("updates", "info", "triggers"):
        os.makedirs(os.path.join(admin, folder))
    open(os.path.join(admin, "status"), "w").close()
    run("dpkg", f"--root={root}", f"--admindir={admin}", f"--log={work}/dpkg.log",
        "--force-not-root", "--force-depends", "--force-script-chrootless", "--no-triggers",
        "--install", *debs)
    status = run("dpkg-query", f"--admindir={admin}", "-W", "-f=${Package} ${Status}\n")
    for package in ("libplotvane1", "libplotvane-dev", "plotvane", "python3-plotvane"):
        if f"{package} install ok installed" not in status:
            sys.exit(f"{package} is not installed in the root:\n{status}")

    # The library's folder, multiarch or not: where libplotvane-dev put plotvane.pc.
    (pc,) = glob.glob(os.path.join(root, "usr", "lib*", "pkgconfig", "plotvane.pc")) or \
        glob.glob(os.path.join(root, "usr", "lib*", "*", "pkgconfig", "plotvane.pc"))
    libdir = os.path.dirname(os.path.dirname(pc))
    env = dict(os.environ, LD_LIBRARY_PATH=libdir, PKG_CONFIG_PATH=os.path.join(libdir, "pkgconfig"),
               PKG_CONFIG_LIBDIR="/nonexistent")
    for name in ("PLOTVANE_LIBRARY", "PLOTVANE_FRONT_LIBRARY", "PYTHONPATH"):
        env.pop(name, None)

    flags = run("pkg-config", "--cflags", "--libs", "plotvane", env=env).split()
    program = os.path.join(work, "consumer")
    run(cc, "-std=c99", "-Wall", "-Werror", consumer, *flags, "-o", program, env=env)
    linked = run("ldd", program, env=env)
    if not re.search(r"libPlotvane\.so\.1 => " + re.escape(os.path.realpath(libdir)), linked) and \
            not re.search(r"libPlotvane\.so\.1 => " + re.escape(libdir), linked):
        sys.exit(f"the consumer does not load the root's library:\n{linked}")
    run(program, os.path.join(work, "c.bmp"), env=env)
    check_bmp(os.path.join(work, "c.bmp"), 320, 240)

    python_env = dict(env, PYTHONPATH=os.path.join(root, "usr", "lib", "python3", "dist-packages"),
                      PYTHONDONTWRITEBYTECODE="1")
    drawn = os.path.join(work, "python.bmp")
    where = run(sys.executable, "-c",
                "import sys, plotvane; plotvane.draw(sys.argv[1], [[12, 9.5], [15, 11], [9, 10.5]], "
                "size=(320, 240)); print(plotvane.__file__)", drawn, env=python_env)
    if not os.path.realpath(where.strip()).startswith(os.path.realpath(root)):
        sys.exit(f"python3 imported plotvane from {where.strip()}, not from the root")
    check_bmp(drawn, 320, 240)

    server = subprocess.Popen([os.path.join(root, "usr", "bin", "plotvane"), "serve", "--listen", "127.0.0.1:0",
                               "-j", "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        line = server.stdout.readline()
        found = re.search(r"serving charts on (http://\S+?)/?$", line.strip())
        if not found:
            server.kill()
            sys.exit(f"plotvane serve did not start: {line}{server.stderr.read()}")
        base = found.group(1)
        with urllib.request.urlopen(base + "/health", timeout=30) as answer:
            if answer.status != 200:
                sys.exit(f"/health answered {answer.status}")
        with urllib.request.urlopen(base + "/chart.bmp?data=12,9.5;15,11;9,10.5&size=320x240", timeout=30) as answer:
            picture = answer.read()
        if picture[:2] != b"BM" or len(picture) != 54 + 960 * 240:
            sys.exit(f"plotvane serve answered {len(picture)} bytes, not a 320x240 BMP")
    finally:
        server.terminate()
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    if server.returncode != 0:
        sys.exit(f"plotvane serve ended with {server.returncode} on SIGTERM")
    print("the four packages installed together: the C consumer, the Python package and the server work")


if __name__ == "__main__":
    main()
