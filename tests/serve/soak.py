# SPDX-License-Identifier: MIT
"""A soak of plotvane-serve on loopback: good, bad, slow, non-reading and idle
clients at once for SECONDS, then checks: no 5xx, nothing on the server's stderr
from a sanitizer, no leak in its RSS (judged by rss_faults below), and its
descriptors back to where they began once the clients are gone.

    soak.py PLOTVANE_SERVE SECONDS
    soak.py --check-judgement   (the RSS judgement on made-up series)

Run on a sanitizer build for the long run (scripts/bench-serve's notes); the test
command runs a short one on its own build.
"""
import os
import random
import socket
import statistics
import subprocess
import sys
import threading
import time

GOOD = [
    b"GET /chart.png?data=1,2,3;4,5,6&title=Soak HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET /chart.bmp?data=3,1;4,1;5,9&type=side HTTP/1.1\r\nHost: x\r\n\r\n",
    b"POST /chart.png?type=stacked HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nContent-Length: 13\r\n\r\n"
    b"1;2,5;3\n4;5;6",
    b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET / HTTP/1.1\r\nHost: x\r\n\r\n",
]
BAD = [
    (b"GET /chart.png?data=1,abc HTTP/1.1\r\nHost: x\r\n\r\n", 400),
    (b"GET /chart.png?data=1&tilte=x HTTP/1.1\r\nHost: x\r\n\r\n", 400),
    (b"POST /chart.png HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nContent-Length: 9\r\n\r\n1,2\n", 400),
    (b"POST /chart.png HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411),
    (b"GET /nope HTTP/1.1\r\nHost: x\r\n\r\n", 404),
    (b"GET /chart.png?data=1&size=9000x9000 HTTP/1.1\r\nHost: x\r\n\r\n", 413),
]


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmRSS:")) / 1024


def sanitizer_mib(maps):
    """What AddressSanitizer holds beyond the program's own memory: its quarantine of
    freed blocks (256 MiB by default) and its shadow, an eighth of the rest."""
    return 256 + (BUDGET_MIB + UNACCOUNTED_MIB) // 8 if "libasan" in maps else 0


def status_of(answer):
    try:
        return int(answer.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return 0


def read_answer(s):
    """One answer (headers and a Content-Length body); b"" when the server closed."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        chunk = s.recv(65536)
        if not chunk:
            break
        body += chunk
    return head

# The server's memory budget in the soak: room for every non-reading client's 2000x2000
# BMP (six at once, each counted at some 32 MiB) and the rest, so that none is 503.
BUDGET_MIB = 320
# What the server holds outside its budget's accounting: threads' stacks and malloc
# arenas, the HTTP library's buffers, the code.
UNACCOUNTED_MIB = 64


def rss_faults(baseline, samples, budget=BUDGET_MIB, extra=0):
    """What the RSS samples (MiB, one a second) show of a leak, as a list of faults.

    The RSS under this load is a saw: each non-reading client holds a picture of
    12 MiB until its timeout, and how many do at once depends on the machine's load,
    so a peak late in the run says nothing, nor a dip when few do. A leak is memory
    never given back: it raises the saw's level. So the run past its first sixth (the
    warm-up) is cut into three windows, each window's level is its median (which
    neither the peaks nor the dips move), and a leak is a level that rises through
    all three by more than 16 MiB and a tenth. Whatever the load, the whole of it stays
    within the idle RSS plus the budget plus what the budget does not count (and
    `extra`: what a sanitizer holds).
    """
    faults = []
    peak = max(samples)
    unaccounted = UNACCOUNTED_MIB + extra
    if peak > baseline + budget + unaccounted:
        faults.append("RSS reached %.0f MiB, beyond the %.0f MiB idle plus the %d MiB budget and %d MiB more"
                      % (peak, baseline, budget, unaccounted))
    rest = samples[max(1, len(samples) // 6):]
    third = len(rest) // 3
    if third >= 1:
        levels = [statistics.median(rest[:third]), statistics.median(rest[third:2 * third]),
                  statistics.median(rest[2 * third:])]
        if levels[0] <= levels[1] <= levels[2] and levels[2] > levels[0] * 1.1 + 16:
            faults.append("RSS grew: its median rose through the run, %s MiB" % " -> ".join("%.0f" % v for v in levels))
    return faults


def check_judgement():
    """The judgement on series like those of runs beside a parallel build: a saw with
    a late peak passes; a floor that climbs, or a run past the budget, does not."""
    saw = [115, 118, 118, 120, 110, 121, 122, 110, 110, 110, 133, 163, 127, 110, 128, 122, 133, 110, 123, 121]
    late_warm_up = [40, 60, 80, 100, 110, 121, 122, 110, 110, 110, 133, 163, 127, 110, 128, 122, 133, 110, 123, 121]
    climb = [110 + 4 * i + (12 if i % 3 == 0 else 0) for i in range(20)]  # 4 MiB a second
    one_step = [110] * 10 + [150] * 10  # a step that stays: the later windows' levels 110, 150, 150
    # A dip early (as measured: 89 MiB among 120s): the windows' least RSS 89, 110, 118
    # rise, their medians 122, 123, 124 do not.
    deep_dip_first = [121, 121, 121, 122, 89, 122, 116, 123, 130, 110, 123, 123, 124, 118, 124, 124, 124, 124, 124, 124]
    past_budget = saw[:10] + [10 + BUDGET_MIB + UNACCOUNTED_MIB + 1] + saw[11:]
    cases = [("saw with a late peak", saw, False), ("late warm-up", late_warm_up, False),
             ("climbing floor", climb, True), ("a step that stays", one_step, True), ("a deep early dip", deep_dip_first, False),
             ("past the budget", past_budget, True)]
    ok = True
    for name, series, leaks in cases:
        found = rss_faults(10, series)
        if bool(found) != leaks:
            print("judgement of '%s': %s, not %s" % (name, found or "no fault", "a fault" if leaks else "none"))
            ok = False
    return 0 if ok else 1


def main():
    serve, seconds = sys.argv[1], float(sys.argv[2])
    server = subprocess.Popen([serve, "--listen", "127.0.0.1:0", "-j", "4", "--idle-timeout", "1", "--timeout", "3",
                               "--access-log", "off", "--memory", "%dM" % BUDGET_MIB], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    line = server.stdout.readline().decode()
    port = int(line.rstrip().rstrip("/").rsplit(":", 1)[1])
    fds_before = len(os.listdir("/proc/%d/fd" % server.pid))
    baseline = rss_mib(server.pid)
    with open("/proc/%d/maps" % server.pid) as f:
        server_maps = f.read()
    stop = threading.Event()
    faults = []
    counts = {"good": 0, "bad": 0, "slow": 0, "unread": 0, "idle": 0}
    lock = threading.Lock()

    def fault(text):
        with lock:
            if len(faults) < 50:
                faults.append(text)

    def count(kind):
        with lock:
            counts[kind] += 1

    def good():
        while not stop.is_set():
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
                    for _ in range(random.randint(1, 20)):
                        request = random.choice(GOOD)
                        s.sendall(request)
                        answer = read_answer(s)
                        if status_of(answer) != 200:
                            fault("good %r: %r" % (request[:40], answer[:80]))
                            break
                        count("good")
            except OSError as e:
                fault("good: %s" % e)

    def bad():
        while not stop.is_set():
            request, expected = random.choice(BAD)
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
                    s.sendall(request)
                    answer = read_answer(s)
                    if status_of(answer) != expected:
                        fault("bad %r: %r, not %d" % (request[:40], answer[:80], expected))
                    count("bad")
            except OSError as e:
                fault("bad: %s" % e)

    def slow():
        while not stop.is_set():
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
                    request = b"GET /health HTTP/1.1\r\nHost: x\r\nX-Pad: " + b"p" * 40 + b"\r\n\r\n"
                    for i in range(len(request)):  # a byte every 50 ms: dropped at the idle timeout
                        s.sendall(request[i:i + 1])
                        time.sleep(0.05)
                    answer = read_answer(s)
                    if answer and status_of(answer) >= 500:
                        fault("slow: %r" % answer[:80])
            except OSError:
                pass  # dropped, as it should be
            count("slow")

    def unread():
        while not stop.is_set():
            try:
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.connect(("127.0.0.1", port))
                s.sendall(b"GET /chart.bmp?data=1,2,3&size=2000x2000 HTTP/1.1\r\nHost: x\r\n\r\n")
                time.sleep(random.uniform(0, 4))
                head = s.recv(12)
                if head and status_of(head + b" ") >= 500:
                    fault("unread: %r" % head)
                s.close()
            except OSError:
                pass
            count("unread")

    def idle():
        while not stop.is_set():
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
                    s.recv(1)  # closed by the server after the idle timeout
            except OSError:
                pass
            count("idle")

    workers = [threading.Thread(target=f) for f in [good] * 8 + [bad] * 2 + [slow] * 2 + [unread] * 6 + [idle] * 8]
    for w in workers:
        w.start()
    samples = []
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        time.sleep(1)
        samples.append((time.monotonic() - start, rss_mib(server.pid), len(os.listdir("/proc/%d/fd" % server.pid))))
    stop.set()
    for w in workers:
        w.join()
    time.sleep(2)
    fds_after = len(os.listdir("/proc/%d/fd" % server.pid))
    server.terminate()
    _, err = server.communicate(timeout=30)
    err = err.decode(errors="replace")

    rss = [r for _, r, _ in samples]
    print("%.0f s: %s" % (seconds, ", ".join("%d %s" % (n, k) for k, n in counts.items())))
    print("RSS: %.0f MiB idle, %.0f MiB at most; descriptors %d before, %d at most under load, %d after"
          % (baseline, max(rss), fds_before, max(f for _, _, f in samples), fds_after))
    print("RSS each second (MiB): " + " ".join("%.0f" % r for r in rss))
    ok = True
    for text in faults:
        print("fault:", text)
        ok = False
    if "Sanitizer" in err or "runtime error" in err:
        print(err[-4000:])
        ok = False
    if "libtsan" in server_maps:
        # ThreadSanitizer's shadow and its threads' histories grow and shrink with the
        # accesses it watches, several times the server's own memory: under it the
        # RSS says nothing of the server's; the other builds judge it.
        print("RSS not judged under ThreadSanitizer")
    else:
        for text in rss_faults(baseline, rss, extra=sanitizer_mib(server_maps)):
            print(text)
            ok = False
    if fds_after > fds_before:
        print("descriptors left open")
        ok = False
    if server.returncode != 0:
        print("the server exited %d" % server.returncode)
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(check_judgement() if sys.argv[1:] == ["--check-judgement"] else main())
