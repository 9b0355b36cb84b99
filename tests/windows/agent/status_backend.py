"""A loopback status backend for the agent run under wine: takes status reports (POST), answers command
polls with no command and serves an update manifest. Each report body is appended, one line each, to the
file named on the command line; the chosen port is written to the second file once the server listens.
With a certificate and its key it speaks https.

    python3 status_backend.py <reports file> <port file> [<certificate.pem> <key.pem>]
"""
import http.server
import ssl
import sys

MANIFEST = b'{"products": {"quorvel": {"latest_version": "1.6.0"}, "velisto": {"latest_version": "4.2"}}}'


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, body, content_type="application/json"):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/manifest.json"):
            self.answer(MANIFEST)
        else:
            self.answer(b"null")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(sys.argv[1], "ab") as reports:
            reports.write(body.replace(b"\n", b" ") + b"\n")
        self.answer(b"OK", "text/plain")

    def log_message(self, format, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) == 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(sys.argv[2], "w") as port_file:
    port_file.write(str(server.server_address[1]))
server.serve_forever()
