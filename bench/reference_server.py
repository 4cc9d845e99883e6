"""Reference for bench/http.sh: Python's standard threading HTTP server
(HTTP/1.0) giving the same health answer and the same static files, with the
same five headers. Usage: reference_server.py PORT DOWNLOAD_DIR WEB_FOLDER"""
import json
import sys
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

BODY = json.dumps({"status": "ok", "downloadDirectory": sys.argv[2]}, ensure_ascii=False).encode()
CSP = ("default-src 'self'; img-src 'self' https://*.ytimg.com https://*.ggpht.com data:; "
       "script-src 'self'; style-src 'self'; connect-src 'self'; frame-ancestors 'none'; "
       "base-uri 'none'")


class Handler(SimpleHTTPRequestHandler):
    server_version = "Reference/1.0"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=sys.argv[3], **kwargs)

    def log_message(self, *args):
        pass

    def end_headers(self):
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "no-referrer")
        self.send_header("Permissions-Policy", "camera=(), microphone=(), geolocation=()")
        self.send_header("Content-Security-Policy", CSP)
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        if self.path != "/api/health":
            return super().do_GET()
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()
        self.wfile.write(BODY)


ThreadingHTTPServer.daemon_threads = True
ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
