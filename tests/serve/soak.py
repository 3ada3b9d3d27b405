# SPDX-License-Identifier: MIT
"""A soak of plotvane-serve on loopback: good, bad, slow, non-reading and idle
clients at once for SECONDS, then checks: no 5xx, nothing on the server's stderr
from a sanitizer, RSS flat after the first part (its largest in the last half at
most 10% and 16 MiB above its largest in the part before), and its descriptors back
to where they began once the clients are gone.

    soak.py PLOTVANE_SERVE SECONDS

Run on a sanitizer build for the long run (scripts/bench-serve's notes); the test
command runs a short one on its own build.
"""
import os
import random
import socket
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


def main():
    serve, seconds = sys.argv[1], float(sys.argv[2])
    server = subprocess.Popen([serve, "--listen", "127.0.0.1:0", "-j", "4", "--idle-timeout", "1", "--timeout", "3",
                               "--access-log", "off"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    line = server.stdout.readline().decode()
    port = int(line.rstrip().rstrip("/").rsplit(":", 1)[1])
    fds_before = len(os.listdir("/proc/%d/fd" % server.pid))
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
        with open("/proc/%d/status" % server.pid) as f:
            rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:")) / 1024
        samples.append((time.monotonic() - start, rss, len(os.listdir("/proc/%d/fd" % server.pid))))
    stop.set()
    for w in workers:
        w.join()
    time.sleep(2)
    fds_after = len(os.listdir("/proc/%d/fd" % server.pid))
    server.terminate()
    _, err = server.communicate(timeout=30)
    err = err.decode(errors="replace")

    warm = max(1, len(samples) // 6)  # the first minute of ten
    early = max(r for _, r, _ in samples[:warm])
    late = max(r for _, r, _ in samples[len(samples) // 2:])
    print("%.0f s: %s" % (seconds, ", ".join("%d %s" % (n, k) for k, n in counts.items())))
    print("RSS: %.0f MiB at most in the first %d s, %.0f MiB at most in the last half; descriptors %d before, "
          "%d at most under load, %d after" % (early, warm, late, fds_before, max(f for _, _, f in samples), fds_after))
    ok = True
    for text in faults:
        print("fault:", text)
        ok = False
    if "Sanitizer" in err or "runtime error" in err:
        print(err[-4000:])
        ok = False
    if late > early * 1.1 + 16:
        print("RSS grew after the first part")
        ok = False
    if fds_after > fds_before:
        print("descriptors left open")
        ok = False
    if server.returncode != 0:
        print("the server exited %d" % server.returncode)
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
