#!/usr/bin/env python3
"""A small HTTPS server for the update tests: serves the routes of a JSON
file (re-read on each request) on 127.0.0.1 with the given certificate, and
prints its port on the first line of its output.

Route: {"status": 200, "headers": {...}, "body": "text", "file": "path",
        "size": N (N bytes of 'a'), "redirect": "/other", "no_length": true}
A path not in the routes is looked up as a file below the serving folder."""
import http.server
import json
import os
import ssl
import sys

routes_path, cert, key, root = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(routes_path) as f:
            routes = json.load(f)
        path = self.path.split("?")[0]
        route = routes.get(path)
        if route is None:
            local = os.path.join(root, path.lstrip("/"))
            route = {"file": local} if os.path.isfile(local) else {"status": 404, "body": "{\"message\": \"Not Found\"}"}
        if "redirect" in route:
            self.send_response(route.get("status", 302))
            self.send_header("Location", route["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status = route.get("status", 200)
        size = None
        body = None
        if "file" in route:
            size = os.path.getsize(route["file"])
        elif "size" in route:
            size = route["size"]
        else:
            body = route.get("body", "").encode()
            size = len(body)
        self.send_response(status)
        for k, v in route.get("headers", {}).items():
            self.send_header(k, v)
        if route.get("no_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        elif "Content-Length" not in route.get("headers", {}):
            self.send_header("Content-Length", str(size))
        self.end_headers()
        try:
            if body is not None:
                self.wfile.write(body)
            elif "file" in route:
                with open(route["file"], "rb") as f:
                    while True:
                        piece = f.read(1 << 20)
                        if not piece:
                            break
                        self.wfile.write(piece)
            else:
                left = size
                block = b"a" * (1 << 20)
                while left > 0:
                    n = min(left, len(block))
                    self.wfile.write(block[:n])
                    left -= n
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
