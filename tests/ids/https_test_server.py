#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the download tests.

Usage: https_test_server.py CERT KEY ROOT
Prints the port it listens on, then serves (connections are kept alive
unless the client asks otherwise):
  /files/NAME           200 with the bytes of ROOT/NAME
  /status/CODE          that status code
  /stall                reads the request and never answers
  /truncated/NAME       200 announcing more bytes than ROOT/NAME has, then closes
  /redirect/http/NAME   302 to the http:// address of /files/NAME
  /redirect/https/NAME  302 to the https:// address of /files/NAME
  /hops/N/NAME          N redirects in a row (relative ones), then /files/NAME
  /loop/A               302 to /loop/B, which sends back to /loop/A
  /continue/NAME        an interim 100 Continue, then /files/NAME
  /gzip/NAME            ROOT/NAME gzip-encoded
  /gzip-cut/NAME        the same without the gzip trailer, its length announced
  /chunked/NAME         ROOT/NAME in chunks
  /chunked-cut/NAME     the same without the last chunk, then closes
  /close/NAME           no length: the body, then a proper TLS close
  /drop/NAME            no length: the body, then the connection dropped
                        without the TLS close
  /reset/NAME           no length: half the body, then a connection reset
  /endless-headers      header lines without end
"""
import gzip
import http.server
import os
import socket
import ssl
import struct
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

    def file_body(self, name):
        with open(os.path.join(self.server.root, os.path.basename(name)), "rb") as f:
            return f.read()

    def redirect(self, location):
        self.answer(302, b"", [("Location", location)])

    def without_length(self, body, ending):
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True
        connection = self.connection
        if ending == "close":
            try:
                connection.unwrap()
            except (OSError, ssl.SSLError):
                pass
        elif ending == "reset":
            time.sleep(0.3)  # what was sent arrives before the reset
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.server.drop(connection)

    def do_GET(self):
        parts = self.path.split("/")
        route = parts[1] if len(parts) > 1 else ""
        try:
            self.route(route, parts)
        except OSError:
            self.answer(404, b"not found")

    def route(self, route, parts):
        port = self.server.server_address[1]
        if route == "files":
            self.answer(200, self.file_body(parts[2]))
        elif route == "status":
            self.answer(int(parts[2]), b"status page")
        elif route == "truncated":
            body = self.file_body(parts[2])
            self.send_response(200)
            self.send_header("Content-Length", str(len(body) + 1000))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
        elif route == "stall":
            time.sleep(600)
        elif route == "redirect":
            scheme, name = parts[2], parts[3]
            self.redirect("%s://127.0.0.1:%d/files/%s" % (scheme, port, name))
        elif route == "hops":
            left, name = int(parts[2]), parts[3]
            self.redirect("/hops/%d/%s" % (left - 1, name) if left > 1 else "/files/" + name)
        elif route == "loop":
            self.redirect("https://127.0.0.1:%d/loop/%s" % (port, "B" if parts[2] == "A" else "A"))
        elif route == "continue":
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.answer(200, self.file_body(parts[2]))
        elif route == "gzip":
            self.answer(200, gzip.compress(self.file_body(parts[2])), [("Content-Encoding", "gzip")])
        elif route == "gzip-cut":
            # Without its CRC and length, the stream never reaches its end.
            packed = gzip.compress(self.file_body(parts[2]))[:-8]
            self.answer(200, packed, [("Content-Encoding", "gzip")])
        elif route in ("chunked", "chunked-cut"):
            body = self.file_body(parts[2])
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(body), 700):
                piece = body[start:start + 700]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            if route == "chunked":
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.wfile.flush()
                self.close_connection = True
        elif route in ("close", "drop"):
            self.without_length(self.file_body(parts[2]), route)
        elif route == "reset":
            body = self.file_body(parts[2])
            self.without_length(body[: len(body) // 2], "reset")
        elif route == "endless-headers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            line = b"X-Filler: " + b"f" * 1000 + b"\r\n"
            while True:
                self.wfile.write(line * 64)
        else:
            self.answer(404, b"not found")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that give up early (size cap, untrusted certificate) are expected.
        pass

    def drop(self, connection):
        # Closed here, at once; the handler's own shutdown is skipped.
        try:
            connection.close()
        except OSError:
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
