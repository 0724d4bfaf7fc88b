#!/usr/bin/env python3
"""Signs a PE file like sign-component.sh and timestamps the signature at a chosen moment.

    sign-timestamped.py AUTHORITY TSA_CERT TSA_KEY WHEN IN OUT CERT KEY

AUTHORITY is the timestamp_authority program; WHEN is "now" or a UTC time such as 2020-06-01T12:00:00Z.
osslsigncode (2.5 and later) only asks timestamp authorities over HTTP, so this serves one on
127.0.0.1 for the length of the signing and answers each request through AUTHORITY.
"""
import datetime
import http.server
import os
import subprocess
import sys
import threading
import time


def unix_time(when):
    if when == "now":
        return int(time.time())
    moment = datetime.datetime.strptime(when, "%Y-%m-%dT%H:%M:%SZ")
    return int(moment.replace(tzinfo=datetime.timezone.utc).timestamp())


def main():
    if len(sys.argv) != 9:
        sys.exit(__doc__)
    authority, tsa_cert, tsa_key, when, infile, outfile, cert, key = sys.argv[1:]
    moment = str(unix_time(when))

    class TimestampHandler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            request = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            answer = subprocess.run([authority, tsa_cert, tsa_key, moment], input=request,
                                    capture_output=True)
            if answer.returncode != 0:
                sys.stderr.write(answer.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(answer.stdout)))
            self.end_headers()
            self.wfile.write(answer.stdout)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), TimestampHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        url = "http://127.0.0.1:%d/" % server.server_address[1]
        environment = {name: value for name, value in os.environ.items() if "proxy" not in name.lower()}
        sign = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sign-component.sh")
        result = subprocess.run(["bash", sign, infile, outfile, cert, key, "-ts", url], env=environment)
    finally:
        server.shutdown()
    sys.exit(result.returncode)


if __name__ == "__main__":
    main()
