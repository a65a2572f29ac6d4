#!/usr/bin/python3
"""Loopback servers for the download tests: HTTP, HTTPS, FTP and a proxy that
answers every request itself.

    netfixtures.py PORTFILE

Writes "name=port" lines (http, https, ftp, proxy) and "cert=<pem path>" to
PORTFILE once every server listens, and beside it prefix.reg (the proxy and
certificate settings of the test prefix), then serves until killed.
Everything listens on 127.0.0.1 only.

HTTP behaviour is chosen by the query of the request (any path):
  tok=T        log the request under T (GET /_log/T reads the log)
  size=N       body of N bytes, byte i = i % 251 (default 1000)
  announce=N   send N as Content-Length whatever the body is
  nolength=1   send no Content-Length (the connection ends the body)
  range=ignore answer a Range request with 200 and the whole file
  drop=N       end the connection after byte N when the answer starts before it
  throttle=B   about B bytes a second
  status=N     answer status N with a short text page
  auth=1       401 (realm "tw site") unless Authorization is Basic u:p@ss
  proxyauth=1  on the proxy: 407 (realm "tw proxy") unless Proxy-Authorization is Basic u:p@ss
  redirect=U   302 to U
  lastmod=1    Last-Modified 1 Jan 2020; If-Modified-Since at or after it gives 304
  stall=1      send the headers, then end the connection without a body
  hang=S       send the headers, then wait S seconds before the body
  realm=R      the realm of auth=1 (default "tw site")
  authuser=A   the "user:password" auth=1 wants (default "u:p@ss")
  ctype=T      Content-Type of a POST answer (default "text/plain;charset=utf-8")
  file=P       the body is the bytes of the host file P (size=N then keeps its first N)
POST echoes the request body in the answer.
The FTP server serves "ftp100k.bin" (100000 bytes of the same pattern)
anonymously, to u / p@ss and to norest / x (whose REST it refuses); its
commands are logged under "ftp".
"""
import base64
import hashlib
import struct
import email.utils
import http.server
import logging
import os
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

LOGS = {}
LOGS_LOCK = threading.Lock()
GOOD_AUTH = "Basic " + base64.b64encode(b"u:p@ss").decode()
LAST_MODIFIED = 1577836800  # 1 Jan 2020 00:00:00 UTC
LOGGED_HEADERS = ("Range", "Authorization", "Proxy-Authorization", "If-Modified-Since", "Content-Type")


def log(token, text):
    with LOGS_LOCK:
        LOGS.setdefault(token, []).append(text)


CHUNK = 262144
# The pattern repeats every 251 bytes: any piece of up to CHUNK bytes is a
# slice of this.
TILE = bytes(i % 251 for i in range(CHUNK + 251))


def pattern(start, end):
    out = bytearray()
    while start < end:
        n = min(CHUNK, end - start)
        offset = start % 251
        out += TILE[offset:offset + n]
        start += n
    return bytes(out)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    is_proxy = False

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(head=True)

    def do_GET(self):
        self.answer()

    def do_POST(self):
        self.answer()

    def send_text(self, status, text, extra=(), head=False):
        body = text.encode()
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def answer(self, head=False):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path.startswith("/_log/"):
            with LOGS_LOCK:
                text = "".join(LOGS.get(url.path[6:], []))
            return self.send_text(200, text)
        body_in = b""
        if self.command == "POST":
            body_in = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        token = query.get("tok")
        if token:
            entry = "%s %s%s\n" % (self.command, "proxy " if self.is_proxy else "", self.path)
            for name in LOGGED_HEADERS:
                if name in self.headers:
                    entry += "%s: %s\n" % (name, self.headers[name])
            if body_in:
                entry += "Body: %s\n" % body_in.decode("utf-8", "replace")
            log(token, entry + "\n")
        if self.is_proxy and query.get("proxyauth") and self.headers.get("Proxy-Authorization") != GOOD_AUTH:
            return self.send_text(407, "proxy credentials", [("Proxy-Authenticate", 'Basic realm="tw proxy"')], head)
        wanted = "Basic " + base64.b64encode(query.get("authuser", "u:p@ss").encode()).decode()
        if query.get("auth") and self.headers.get("Authorization") != wanted:
            realm = query.get("realm", "tw site")
            return self.send_text(401, "credentials", [("WWW-Authenticate", 'Basic realm="%s"' % realm)], head)
        if "redirect" in query:
            return self.send_text(302, "moved", [("Location", query["redirect"])], head)
        if "status" in query:
            return self.send_text(int(query["status"]), "status page %s" % query["status"], (), head)
        if self.command == "POST":
            ctype = query.get("ctype", "text/plain;charset=utf-8")
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body_in)))
            self.end_headers()
            self.wfile.write(body_in)
            return
        extra = []
        if query.get("lastmod"):
            extra.append(("Last-Modified", email.utils.formatdate(LAST_MODIFIED, usegmt=True)))
            since = self.headers.get("If-Modified-Since")
            if since:
                when = email.utils.parsedate_to_datetime(since).timestamp()
                if when >= LAST_MODIFIED:
                    self.send_response(304)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
        self.send_file(query, extra, head)

    def send_file(self, query, extra, head):
        content = None
        if "file" in query:
            try:
                with open(query["file"], "rb") as served:
                    content = served.read()
            except OSError:
                return self.send_text(404, "no such file", (), head)
            if "size" in query:
                content = content[:int(query["size"])]
        size = len(content) if content is not None else int(query.get("size", "1000"))
        start = 0
        status = 200
        ranged = self.headers.get("Range")
        if ranged and query.get("range") != "ignore" and ranged.startswith("bytes="):
            start = int(ranged[6:].split("-")[0])
            if start >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status = 206
            extra.append(("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size)))
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "application/octet-stream")
        if query.get("nolength"):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", query.get("announce", str(size - start)))
        self.end_headers()
        if head:
            return
        if query.get("hang"):
            self.wfile.flush()
            time.sleep(float(query["hang"]))
        drop = int(query.get("drop", "0"))
        end = drop if drop and start < drop else size
        if query.get("stall"):
            end = start
        throttle = int(query.get("throttle", "0"))
        chunk = min(CHUNK, max(1024, throttle // 20)) if throttle else CHUNK
        pos = start
        begun = time.monotonic()
        try:
            while pos < end:
                n = min(chunk, end - pos)
                self.wfile.write(content[pos:pos + n] if content is not None else pattern(pos, pos + n))
                pos += n
                if throttle:
                    due = begun + (pos - start) / throttle
                    delay = due - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
            return
        if end < size or "announce" in query:
            self.wfile.flush()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class ProxyHandler(Handler):
    is_proxy = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def make_certificate(folder):
    key = os.path.join(folder, "localhost.key")
    cert = os.path.join(folder, "localhost.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                    "-addext", "basicConstraints=critical,CA:TRUE"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return key, cert


class FtpLog(logging.Handler):
    def emit(self, record):
        text = record.getMessage()
        if "<-" in text or "->" in text:
            log("ftp", text.split("] ", 1)[-1] + "\n")


def start_ftp(folder):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import ThreadedFTPServer
    with open(os.path.join(folder, "ftp100k.bin"), "wb") as f:
        f.write(pattern(0, 100000))
    authorizer = DummyAuthorizer()
    authorizer.add_user("u", "p@ss", folder, perm="elr")
    authorizer.add_user("norest", "x", folder, perm="elr")
    authorizer.add_anonymous(folder, perm="elr")
    def refuse_rest(self, line):
        if self.username == "norest":
            return self.respond("502 REST not implemented.")
        return FTPHandler.ftp_REST(self, line)

    handler = type("TwFtpHandler", (FTPHandler,), {"ftp_REST": refuse_rest})
    handler.authorizer = authorizer
    handler.passive_ports = None
    handler.masquerade_address = None
    handler.banner = "tw ftp ready"
    handler.auth_failed_timeout = 0
    logger = logging.getLogger("pyftpdlib")
    logger.setLevel(logging.DEBUG)
    logger.addHandler(FtpLog())
    logger.propagate = False
    server = ThreadedFTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.socket.getsockname()[1]


def write_prefix_settings(path, proxy_port, cert):
    """A REGEDIT4 file for the test prefix: the proxy in HKCU "Internet
    Settings" (loopback addresses bypass it) and the certificate in the
    LocalMachine Root store (both registry views: Wine keeps them apart)."""
    lines = ["REGEDIT4", "",
             r"[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings]",
             '"ProxyEnable"=dword:00000001',
             '"ProxyServer"="127.0.0.1:%d"' % proxy_port,
             '"ProxyOverride"="127.0.0.1;localhost"', ""]
    if cert:
        with open(cert) as f:
            der = ssl.PEM_cert_to_DER_cert(f.read())
        thumb = hashlib.sha1(der).hexdigest().upper()
        # A serialized certificate: the property CERT_CERT_PROP_ID (32), a
        # reserved 1, the length, then the encoded certificate.
        blob = struct.pack("<III", 32, 1, len(der)) + der
        data = ",".join("%02x" % b for b in blob)
        for view in ("", "Wow6432Node\\"):
            lines += [r"[HKEY_LOCAL_MACHINE\Software\%sMicrosoft\SystemCertificates\Root\Certificates\%s]"
                      % (view, thumb), '"Blob"=hex:' + data, ""]
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    port_file = sys.argv[1]
    # Beside the port file: whoever removes that folder removes these too.
    folder = tempfile.mkdtemp(prefix="files.", dir=os.path.dirname(os.path.abspath(port_file)))
    ports = {}
    ports["http"] = serve(Server(("127.0.0.1", 0), Handler))
    ports["proxy"] = serve(Server(("127.0.0.1", 0), ProxyHandler))
    try:
        key, cert = make_certificate(folder)
        https = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        https.socket = context.wrap_socket(https.socket, server_side=True)
        ports["https"] = serve(https)
        ports["cert"] = cert
    except (OSError, subprocess.CalledProcessError):
        pass
    try:
        ports["ftp"] = start_ftp(folder)
    except ImportError:
        pass
    write_prefix_settings(os.path.join(os.path.dirname(os.path.abspath(port_file)), "prefix.reg"), ports["proxy"],
                          ports.get("cert"))
    with open(port_file + ".new", "w") as f:
        for name, value in ports.items():
            f.write("%s=%s\n" % (name, value))
    os.rename(port_file + ".new", port_file)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
