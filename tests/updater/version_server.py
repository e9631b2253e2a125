#!/usr/bin/python3
"""HTTPS server of version records for the update checker's tests, on 127.0.0.1 only.

Usage: version_server.py CERT KEY LOG PORTFILE LIFETIME_SECONDS
Writes its port to PORTFILE, appends one JSON line per request (path and headers in order)
to LOG, and ends after LIFETIME_SECONDS at the latest (the test ends it sooner).
"""
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

cert, key, log_path, port_file, lifetime = sys.argv[1:6]
stop = threading.Event()
log_lock = threading.Lock()

RECORDS = {
    "/newer": {"ver": "1.4.8.0", "whatisnew": "修复了导出的问题\n新增：汇总表合并", "url": "https://www.brevanto.com/download"},
    "/equal": {"ver": "1.4.7.0", "whatisnew": "同一版本", "url": "https://www.brevanto.com/download"},
    "/older": {"ver": "1.4.6.99", "whatisnew": "旧版本", "url": "https://www.brevanto.com/download"},
    "/newer-http-page": {"ver": "2.0", "whatisnew": "新版本", "url": "http://www.brevanto.com/download"},
    # An address that would put arguments on the browser's command line.
    "/newer-quoted-page": {"ver": "2.0", "whatisnew": "新版本", "url": 'https://localhost/a" /c calc "'},
    "/missing-url": {"ver": "2.0", "whatisnew": "新版本"},
    "/number-ver": {"ver": 2, "whatisnew": "新版本", "url": "https://www.brevanto.com/download"},
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="application/json; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with log_lock, open(log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"path": self.path, "headers": list(self.headers.items())}, ensure_ascii=False) + "\n")
        path = self.path.split("?")[0]
        if path in RECORDS:
            self.send_body(200, json.dumps(RECORDS[path], ensure_ascii=False).encode("utf-8"))
        elif path == "/bom":
            self.send_body(200, b"\xef\xbb\xbf" + json.dumps(RECORDS["/newer"], ensure_ascii=False).encode("utf-8"))
        elif path == "/notjson":
            self.send_body(200, "<html><body>维护中</body></html>".encode("utf-8"), "text/html; charset=utf-8")
        elif path == "/array":
            self.send_body(200, b'["1.4.8.0"]')
        elif path == "/big":
            self.send_body(200, json.dumps(dict(RECORDS["/newer"], whatisnew="x" * 200000)).encode("utf-8"))
        elif path == "/hang":
            # Accepted and read, never answered, until the test ends.
            stop.wait(float(lifetime))
        else:
            self.send_body(404, b"not found", "text/plain")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.replace(port_file + ".tmp", port_file)

threading.Thread(target=server.serve_forever, daemon=True).start()
deadline = time.monotonic() + float(lifetime)
while time.monotonic() < deadline and not stop.is_set():
    time.sleep(0.2)
stop.set()
server.shutdown()
