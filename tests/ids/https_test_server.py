#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the download tests.

Usage: https_test_server.py CERT KEY ROOT
Prints the port it listens on, then serves:
  /files/NAME           200 with the bytes of ROOT/NAME
  /status/CODE          that status code
  /stall                reads the request and never answers
  /truncated/NAME       200 announcing more bytes than ROOT/NAME has, then closes
  /redirect/http/NAME   302 to the http:// address of /files/NAME
  /redirect/https/NAME  302 to the https:// address of /files/NAME
"""
import http.server
import os
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if code != 304:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if code != 304:
            self.wfile.write(body)

    def do_GET(self):
        parts = self.path.split("/")
        if self.path.startswith("/files/"):
            name = os.path.basename(self.path)
            try:
                with open(os.path.join(self.server.root, name), "rb") as f:
                    self.answer(200, f.read())
            except OSError:
                self.answer(404, b"not found")
        elif self.path.startswith("/status/"):
            self.answer(int(parts[2]), b"status page")
        elif self.path.startswith("/truncated/"):
            with open(os.path.join(self.server.root, os.path.basename(self.path)), "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body) + 1000))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
        elif self.path == "/stall":
            time.sleep(600)
        elif self.path.startswith("/redirect/"):
            scheme, name = parts[2], parts[3]
            port = self.server.server_address[1]
            location = "%s://127.0.0.1:%d/files/%s" % (scheme, port, name)
            self.answer(302, b"", [("Location", location)])
        else:
            self.answer(404, b"not found")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that give up early (size cap, untrusted certificate) are expected.
        pass


def main():
    cert, key, root = sys.argv[1:4]
    server = Server(("127.0.0.1", 0), Handler)
    server.root = root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
