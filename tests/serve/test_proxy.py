# SPDX-License-Identifier: MIT
"""nginx with the packaged configuration in front of three plotvane-serve instances,
all on loopback: 10,000 mixed requests (or REQUESTS) through nginx, one instance stopped (SIGTERM)
part way, and every answer is the command's bytes or the expected error, never a 5xx;
then ambiguous framing, refused by nginx itself.

    test_proxy.py PLOTVANE_SERVE PLOTVANE NGINX_CONF [REQUESTS]

Exits 77 (skipped) where nginx is missing.
"""
import concurrent.futures
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

REQUESTS = 10_000
CLIENTS = 16


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_instance(serve, tmp, number):
    log = open(os.path.join(tmp, "instance%d.log" % number), "wb")
    process = subprocess.Popen([serve, "--listen", "127.0.0.1:0", "-j", "2", "--access-log", "off"],
                               stdout=subprocess.PIPE, stderr=log)
    line = process.stdout.readline().decode()
    if ":" not in line:
        raise SystemExit("instance %d did not start: %r" % (number, line))
    return process, int(line.rstrip().rstrip("/").rsplit(":", 1)[1])


def command_bytes(command, tmp, csv, args, extension):
    source = os.path.join(tmp, "table.csv")
    target = os.path.join(tmp, "chart." + extension)
    with open(source, "w") as f:
        f.write(csv)
    subprocess.run([command, "-q", "-o", target, *args, source], check=True, stderr=subprocess.DEVNULL)
    with open(target, "rb") as f:
        return f.read()


def main():
    global REQUESTS
    serve, command, conf = sys.argv[1:4]
    if len(sys.argv) > 4:
        REQUESTS = int(sys.argv[4])
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
    if nginx is None:
        print("nginx is missing (Debian's nginx-light, scripts/install-deps): skipped")
        return 77
    tmp = tempfile.mkdtemp(prefix="plotvane-proxy-")
    processes = []
    try:
        instances = [start_instance(serve, tmp, n) for n in range(3)]
        processes = [p for p, _ in instances]
        front = free_port()
        with open(conf) as f:
            site = f.read()
        for n, (_, port) in enumerate(instances):
            site = site.replace("127.0.0.1:%d" % (8081 + n), "127.0.0.1:%d" % port)
        site = site.replace("listen 127.0.0.1:8080;", "listen 127.0.0.1:%d;" % front)
        for directory in ("body", "proxy", "logs"):
            os.mkdir(os.path.join(tmp, directory))
        with open(os.path.join(tmp, "plotvane.conf"), "w") as f:
            f.write(site)
        # One process as this user, its files in the temporary folder only.
        with open(os.path.join(tmp, "nginx.conf"), "w") as f:
            f.write("""daemon off;
master_process off;
pid %(tmp)s/nginx.pid;
error_log %(tmp)s/logs/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path %(tmp)s/body;
    proxy_temp_path %(tmp)s/proxy;
    fastcgi_temp_path %(tmp)s/proxy;
    uwsgi_temp_path %(tmp)s/proxy;
    scgi_temp_path %(tmp)s/proxy;
    include %(tmp)s/plotvane.conf;
}
""" % {"tmp": tmp})
        proxy = subprocess.Popen([nginx, "-p", tmp, "-c", os.path.join(tmp, "nginx.conf")],
                                 stdout=subprocess.DEVNULL, stderr=open(os.path.join(tmp, "logs", "stderr"), "wb"))
        processes.append(proxy)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", front), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline or proxy.poll() is not None:
                    sys.stderr.write(open(os.path.join(tmp, "logs", "stderr")).read())
                    raise SystemExit("nginx did not start")
                time.sleep(0.05)

        # The mix: charts by GET and POST (CSV and JSON), the page, /health, errors.
        cases = []
        for i in range(6):
            rows = "%d,%d,3;4,%d,6;7,8,%d" % (i, i + 2, i * 3, i + 1)
            csv = rows.replace(";", "\n") + "\n"
            title = "Chart %d" % i
            for extension in ("png", "bmp"):
                query = urllib.parse.urlencode({"data": rows, "title": title, "type": "side" if i % 2 else "stacked"})
                expected = command_bytes(command, tmp, csv, ["--title", title, "--type", "side" if i % 2 else "stacked"],
                                         extension)
                cases.append(("GET", "/chart.%s?%s" % (extension, query), None, None, 200, expected))
            post = command_bytes(command, tmp, csv, ["--title", title], "png")
            cases.append(("POST", "/chart.png?" + urllib.parse.urlencode({"title": title}), "text/csv",
                          csv.encode(), 200, post))
            json_body = '{"table": [%s], "options": {"title": "%s"}}' % (
                ", ".join("[%s]" % r for r in rows.split(";")), title)
            cases.append(("POST", "/chart.png", "application/json", json_body.encode(), 200, post))
        cases.append(("GET", "/health", None, None, 200, b"ok\n"))
        cases.append(("GET", "/chart.png?data=1,abc", None, None, 400, None))
        cases.append(("GET", "/nope", None, None, 404, None))

        local = threading.local()
        stopped = threading.Event()
        done = [0]
        lock = threading.Lock()

        def send(index):
            method, target, kind, body, status, expected = cases[index % len(cases)]
            # Each client's own keep-alive connection: fewer requests on it than
            # nginx's keepalive_requests (1000), so nginx never closes it first.
            connection = getattr(local, "connection", None)
            if connection is None:
                connection = local.connection = http.client.HTTPConnection("127.0.0.1", front, timeout=30)
            connection.request(method, target, body=body, headers={"Content-Type": kind} if kind else {})
            answer = connection.getresponse()
            data = answer.read()
            with lock:
                done[0] += 1
            if answer.status != status:
                return "%s %s: %d, not %d: %r" % (method, target, answer.status, status, data[:200])
            if expected is not None and data != expected:
                return "%s %s: other bytes (%d, not %d)" % (method, target, len(data), len(expected))
            return None

        def stop_one():
            while done[0] < REQUESTS // 3:
                time.sleep(0.01)
            instances[1][0].send_signal(signal.SIGTERM)
            stopped.set()

        stopper = threading.Thread(target=stop_one)
        stopper.start()
        start = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(CLIENTS) as pool:
            faults = [f for f in pool.map(send, range(REQUESTS)) if f is not None]
        took = time.monotonic() - start
        stopper.join()
        exited = instances[1][0].wait(timeout=15)
        # Framing the instances refuse, or cannot see (a folded line), is refused by
        # nginx itself; a chunked body reaches them with its length.
        framing = [
            (b"GET /health HTTP/1.1\r\nHost: x\r\nAccept: a\r\n b\r\n\r\n", 400),
            (b"POST /chart.bmp HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nContent-Length: 4\r\n"
             b"Content-Length: 47\r\n\r\n1,2\n", 400),
            (b"POST /chart.bmp HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nContent-Length: 4\r\n"
             b"Transfer-Encoding: chunked\r\n\r\n4\r\n1,2\n\r\n0\r\n\r\n", 400),
            (b"GET /health HTTP/1.1\r\nHost: x\r\nAccept : y\r\n\r\n", 400),
            (b"POST /chart.bmp HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\nTransfer-Encoding: chunked\r\n\r\n"
             b"4\r\n1,2\n\r\n0\r\n\r\n", 200),
        ]
        for raw, status in framing:
            with socket.create_connection(("127.0.0.1", front), timeout=10) as s:
                s.sendall(raw)
                answer = s.recv(64)
            got = int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/") else 0
            if got != status:
                faults.append("framing %r: %d, not %d" % (raw[:60], got, status))
        for fault in faults[:20]:
            print(fault)
        print("%d requests through nginx in %.1f s, %d wrong; the stopped instance exited %d" % (
            REQUESTS, took, len(faults), exited))
        if not stopped.is_set() or exited != 0:
            sys.stderr.write(open(os.path.join(tmp, "instance1.log"), errors="replace").read()[-2000:])
            return 1
        return 1 if faults else 0
    finally:
        for process in processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in processes:
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
