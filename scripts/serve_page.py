#!/usr/bin/env python3
"""Serves the web page's folder on this machine only: scripts/web.sh and the browser tests.

    scripts/serve_page.py [--port PORT] DIRECTORY

It listens on 127.0.0.1 (PORT 0: a free port) and prints the page's address once it does.
Only requests addressed to this machine are answered: a Host header that is not a loopback
name (localhost, 127.x.x.x or [::1], with or without a port) gets 421, so that a page elsewhere
cannot reach this server through a name of its own that resolves to 127.0.0.1 (DNS
rebinding). A malformed request gets 400: no Host header or more than one, a Host that is not a
host name, or a path that is not absolute, has a NUL or another control character, an escape
that is not UTF-8, or a '..' component. Everything else is served as files from DIRECTORY, as
Python's http.server serves them, every answer with the headers Cross-Origin-Opener-Policy:
same-origin and Cross-Origin-Embedder-Policy: require-corp, which isolate the page so that the
browser lets it share memory with its machine (a Web Worker). Only Python's standard library is
used.
"""

import argparse
import functools
import http.server
import ipaddress
import os
import re
import sys
import urllib.parse

# A port in a Host header: digits only.
PORT_PATTERN = re.compile(r"[0-9]{1,5}")
# A host name's labels: letters, digits and '-', separated by dots.
NAME_PATTERN = re.compile(r"[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.?")


def split_host(value):
    """Splits a Host header's value into the host and the port; None when it is malformed."""
    if value.startswith("["):
        end = value.find("]")
        if end < 0:
            return None
        host, rest = value[1:end], value[end + 1:]
        if rest and not rest.startswith(":"):
            return None
        port = rest[1:] if rest else None
        try:
            ipaddress.IPv6Address(host)
        except ValueError:
            return None
    else:
        host, colon, port = value.partition(":")
        if not colon:
            port = None
        if not NAME_PATTERN.fullmatch(host):
            return None
    if port is not None and not PORT_PATTERN.fullmatch(port):
        return None
    return host, port


def is_loopback_name(host):
    if host.lower() in ("localhost", "localhost."):
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def path_is_malformed(target):
    """Whether a request's target is not a plain absolute path this server can look up."""
    path = target.split("?", 1)[0].split("#", 1)[0]
    if not path.startswith("/"):
        return True
    try:
        decoded = urllib.parse.unquote(path, errors="strict")
    except UnicodeDecodeError:
        return True
    if any(ord(c) < 0x20 or ord(c) == 0x7F for c in decoded):
        return True
    return ".." in decoded.split("/")


def printable(text):
    """The text with every control character escaped, for the log on a terminal."""
    return "".join(c if c.isprintable() else f"\\x{ord(c):02x}" for c in text)


class PageHandler(http.server.SimpleHTTPRequestHandler):
    # A request line without a version (HTTP/0.9) is answered as HTTP/1.0, so that every
    # refusal has its status line.
    default_request_version = "HTTP/1.0"
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def parse_request(self):
        if not super().parse_request():
            return False
        hosts = self.headers.get_all("Host") or []
        if len(hosts) != 1:
            self.send_error(400, "Exactly one Host header is needed")
            return False
        parts = split_host(hosts[0].strip())
        if parts is None:
            self.send_error(400, "Malformed Host header")
            return False
        if not is_loopback_name(parts[0]):
            self.send_error(421, "This server answers only to localhost")
            return False
        if path_is_malformed(self.path):
            self.send_error(400, "Malformed path")
            return False
        return True

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def log_message(self, format, *args):
        sys.stderr.write(
            f"{self.address_string()} - [{self.log_date_time_string()}] "
            f"{printable(format % args)}\n")


def port_number(text):
    if not PORT_PATTERN.fullmatch(text) or int(text) > 65535:
        raise argparse.ArgumentTypeError(f"not a port number: {printable(text)}")
    return int(text)


def main():
    parser = argparse.ArgumentParser(description="Serves the web page on 127.0.0.1.")
    parser.add_argument("--port", type=port_number, default=8000, help="the port (0: a free one)")
    parser.add_argument("directory", help="the page's folder")
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.directory, "index.html")):
        parser.error(f"no index.html in {printable(options.directory)}")
    handler = functools.partial(PageHandler, directory=options.directory)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), handler)
    except OSError as error:
        sys.exit(f"serve_page: cannot listen on 127.0.0.1:{options.port}: {error.strerror}")
    server.daemon_threads = True
    port = server.server_address[1]
    print(f"serving the page at http://localhost:{port}/ (Ctrl+C stops the server)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
