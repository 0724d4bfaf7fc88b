#!/usr/bin/env python3
"""A local HTTPS update server for tests, measurements and the demo.

Serves the files of a folder over HTTPS on 127.0.0.1 and answers the fault cases the launcher must
survive. A fault is chosen by directives in the request path, so a test picks its faults through the
base URL it gives the launcher, and concurrent tests never disturb each other:

    https://127.0.0.1:PORT/case1/_status/404/versions.json     the manifest answers 404
    https://127.0.0.1:PORT/_redirect@versions.json/5/          five redirects before versions.json

A directive is a path segment "_NAME" or "_NAME@FILE" (then it applies only to requests for FILE),
followed by its argument segment; the other segments name the file below the served folder.

    _status/CODE    answer CODE with a short text body instead of the file
    _type/VALUE     send VALUE (percent-encoded) as the "content-type"; "-" sends none
    _redirect/N     answer 302 to the same path with N-1, until 0 serves the file
    _tohttp/-       answer 302 to the same path on the plain-HTTP listener (needs --http-port)
    _truncate/N     announce the whole length but send only N bytes of the body, then close
    _rate/BPS       send the body at about BPS bytes per second
    _hold/NAME      answer only once a file NAME exists in the served folder (a test's release)
    _stall/N        send N bytes of the body, then nothing more while the client stays connected
    _nolength/-     send no "content-length" and end the body by closing the connection

The option --directives gives directives that apply to every request as if they led its path, for a
client whose base URL is fixed (the demo launcher): --directives _rate@Kelvra.dll/200000 serves the DLL
slowly.

Without _type, ".json" files go out as "application/json" (no charset) and others as
"application/octet-stream". Every request path is appended to the --log file when it arrives, one
per line, so a test can read the order of requests. The listening addresses are printed on standard
output, one per line, once the server accepts connections.
"""

import argparse
import http.server
import os
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse

CHUNK = 1024 * 1024


class Route:
    """A request path split into its directives and the file it names."""

    def __init__(self, raw_path):
        self.raw_segments = urllib.parse.urlsplit(raw_path).path.split("/")[1:]
        self.directives = []  # (name, scope, argument, index of the argument segment)
        self.file_segments = []
        index = 0
        while index < len(self.raw_segments):
            segment = urllib.parse.unquote(self.raw_segments[index])
            if segment.startswith("_"):
                name, _, scope = segment[1:].partition("@")
                if index + 1 >= len(self.raw_segments):
                    raise ValueError("directive _%s has no argument" % name)
                argument = urllib.parse.unquote(self.raw_segments[index + 1])
                self.directives.append((name, scope or None, argument, index + 1))
                index += 2
            else:
                self.file_segments.append(segment)
                index += 1
        if any(part in ("", ".", "..") or "\\" in part for part in self.file_segments):
            raise ValueError("not a file path")
        self.file_name = self.file_segments[-1] if self.file_segments else ""

    def directive(self, name):
        for directive_name, scope, argument, index in self.directives:
            if directive_name == name and scope in (None, self.file_name):
                return argument, index
        return None

    def path_with(self, index, argument):
        """The raw path with the argument segment at index replaced, or removed with its directive."""
        segments = list(self.raw_segments)
        if argument is None:
            del segments[index - 1 : index + 1]
        else:
            segments[index] = urllib.parse.quote(argument, safe="")
        return "/" + "/".join(segments)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KelvraTestUpdateServer/1"

    def setup(self):
        context = self.server.tls_context
        if context is not None:
            self.request = context.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)

    def do_GET(self):
        self.server.record(self.path)
        try:
            route = Route(self.server.directives + self.path)
        except ValueError as error:
            self.send_text(400, str(error))
            return

        held = route.directive("hold")
        if held:
            release = os.path.join(self.server.root, held[0])
            while not os.path.exists(release):
                time.sleep(0.01)

        status = route.directive("status")
        if status:
            self.send_text(int(status[0]), "status %s by request" % status[0])
            return

        redirect = route.directive("redirect")
        if redirect and int(redirect[0]) > 0:
            self.redirect(route.path_with(redirect[1], str(int(redirect[0]) - 1)))
            return

        to_http = route.directive("tohttp")
        if to_http:
            if not self.server.http_port:
                self.send_text(500, "no plain-HTTP listener")
                return
            path = route.path_with(to_http[1], None)
            self.redirect("http://127.0.0.1:%d%s" % (self.server.http_port, path))
            return

        path = os.path.join(self.server.root, *route.file_segments)
        if not route.file_segments or not os.path.isfile(path):
            self.send_text(404, "no such file")
            return

        content_type = route.directive("type")
        if content_type is None:
            content_type = "application/json" if path.endswith(".json") else "application/octet-stream"
        else:
            content_type = content_type[0]
        truncate = route.directive("truncate")
        rate = route.directive("rate")
        stall = route.directive("stall")
        no_length = route.directive("nolength")

        length = os.path.getsize(path)
        self.send_response(200)
        if content_type != "-":
            self.send_header("Content-Type", content_type)
        if no_length:
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        limit = length
        for cut in (truncate, stall):
            if cut:
                limit = min(limit, int(cut[0]))
        self.send_body(path, limit, int(rate[0]) if rate else None)
        if stall:
            self.wfile.flush()
            self.wait_for_client_to_leave()
        if truncate or stall or no_length:
            self.close_connection = True

    def wait_for_client_to_leave(self):
        while True:
            readable, _, _ = select.select([self.connection], [], [], 0.5)
            if not readable:
                continue
            try:
                if not self.connection.recv(1024):
                    return
            except (OSError, ssl.SSLError):
                return

    def send_body(self, path, limit, rate):
        chunk_size = CHUNK if rate is None else max(1, rate // 20)
        sent = 0
        with open(path, "rb") as file:
            while sent < limit:
                chunk = file.read(min(chunk_size, limit - sent))
                if not chunk:
                    break
                self.wfile.write(chunk)
                sent += len(chunk)
                if rate is not None:
                    time.sleep(len(chunk) / rate)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_text(self, status, text):
        body = (text + "\n").encode("ascii")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=us-ascii")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, tls_context, options):
        super().__init__(("127.0.0.1", port), Handler)
        self.tls_context = tls_context
        self.root = os.path.abspath(options.root)
        self.log_path = options.log
        self.verbose = options.verbose
        self.http_port = None
        self.directives = "/" + options.directives.strip("/") if options.directives else ""
        self.log_lock = threading.Lock()

    def record(self, path):
        if not self.log_path:
            return
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(path + "\n")

    def handle_error(self, request, client_address):
        # A client that refuses our certificate ends its handshake: that is a test case, not a fault.
        error = sys.exc_info()[1]
        if self.verbose or not isinstance(error, (ssl.SSLError, ConnectionError, socket.timeout)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="folder whose files are served")
    parser.add_argument("--cert", required=True, help="TLS server certificate (PEM), with its chain")
    parser.add_argument("--key", required=True, help="its private key (PEM)")
    parser.add_argument("--port", type=int, default=0, help="HTTPS port; 0 picks a free one")
    parser.add_argument("--http-port", type=int, help="also listen for plain HTTP (0 picks a port)")
    parser.add_argument("--log", help="file that receives every request path, one per line")
    parser.add_argument("--directives", help="directives applied to every request, e.g. _rate@Kelvra.dll/200000")
    parser.add_argument("--verbose", action="store_true", help="log requests and errors on stderr")
    parser.add_argument("--stop-with-stdin", action="store_true",
                        help="stop when standard input closes, so that a test's server goes with the test")
    options = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)

    servers = [Server(options.port, context, options)]
    if options.http_port is not None:
        plain = Server(options.http_port, None, options)
        servers[0].http_port = plain.server_address[1]
        servers.append(plain)

    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
        scheme = "https" if server.tls_context else "http"
        print("%s://127.0.0.1:%d/" % (scheme, server.server_address[1]), flush=True)
    try:
        if options.stop_with_stdin:
            sys.stdin.buffer.read()
        else:
            threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
