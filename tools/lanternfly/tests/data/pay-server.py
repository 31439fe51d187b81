#!/usr/bin/env python3
# The tests' checkout page on 127.0.0.1: GET / serves pay.html, POST /pay
# writes the payment (the card typed) to the log file given, one line each.
# The first line printed is the page's address.
import http.server
import pathlib
import sys

page = (pathlib.Path(__file__).parent / "pay.html").read_bytes()
log = pathlib.Path(sys.argv[1])


class Checkout(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200 if self.path == "/" else 404)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.end_headers()
        if self.path == "/":
            self.wfile.write(page)

    def do_POST(self):
        length = min(int(self.headers.get("Content-Length", "0")), 4096)
        body = self.rfile.read(length).decode("utf-8", "replace")
        if self.path == "/pay":
            with log.open("a") as out:
                out.write("paid " + body + "\n")
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Checkout)
print("http://127.0.0.1:%d/" % server.server_address[1], flush=True)
server.serve_forever()
