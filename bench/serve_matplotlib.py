#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The chart server a Python user would write, for the server benchmark: matplotlib's
Agg backend behind the standard library's http.server with a thread per connection,
drawing the same chart as plotvane's GET /chart.png?data=...&title=...

    serve_matplotlib.py PORT    (0: any free port; prints the URL it serves on)"""
import io
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure


def chart(rows, title):
    figure = Figure(figsize=(6.4, 4.8), dpi=100)
    FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    x = range(1, len(rows) + 1)
    axes.bar(x, [r[0] for r in rows], width=0.7, color="#4878B0")
    axes.bar(x, [r[1] for r in rows], width=0.35, color="#F0A030")
    axes.plot(x, [r[2] for r in rows], color="#C03030", marker="o", markersize=3, linewidth=1)
    axes.set_title(title)
    axes.grid(axis="y", color="grey")
    out = io.BytesIO()
    figure.savefig(out, format="png")
    return out.getvalue()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, as wrk's connections expect

    def do_GET(self):
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
        try:
            rows = [[float(c) for c in row.split(",")] for row in query.get("data", "").split(";")]
            body, status, kind = chart(rows, query.get("title", "")), 200, "image/png"
        except (ValueError, IndexError) as error:
            body, status, kind = str(error).encode(), 400, "text/plain"
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    server = ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
    server.daemon_threads = True
    print("serving on http://127.0.0.1:%d/" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
