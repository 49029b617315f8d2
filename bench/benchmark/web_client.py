"""Requests to a server on loopback as a browser sends them, each on a connection of its own from a
loopback source address of the caller's choice (the server tells its clients apart by address)."""

import http.client
import time
import urllib.parse
from typing import NamedTuple

MODULE = "/cubbet/cgi_cubbet.dll"


class Answer(NamedTuple):
    status: int
    headers: dict  # names in small letters
    body: bytes
    seconds: float  # from the connection's start to the answer's last byte

    def text(self):
        """The page as the browser reads it: in code page 932."""
        return self.body.decode("cp932", errors="replace")


def request(port, method, path, body=None, content_type=None, source="127.0.0.1", timeout=30.0):
    headers = {"Connection": "close"}
    if content_type:
        headers["Content-Type"] = content_type
    start = time.monotonic()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        connection.request(method, path, body, headers)
        response = connection.getresponse()
        body = response.read()
        return Answer(response.status, {name.lower(): value for name, value in response.getheaders()}, body,
                      time.monotonic() - start)
    finally:
        connection.close()


def kept_alive_connection_header(port, path):
    """The Connection header of the answer to a GET that asks to keep its connection, as wrk's do."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30.0)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        response.read()
        return response.getheader("Connection", "")
    finally:
        connection.close()


def get(port, path, source="127.0.0.1", timeout=30.0):
    return request(port, "GET", path, source=source, timeout=timeout)


def post(port, action, fields, source="127.0.0.1"):
    """Posts fields (pairs, or a dict) to the module's action, urlencoded in code page 932 as a
    Shift_JIS form sends them."""
    body = urllib.parse.urlencode(fields, encoding="cp932").encode("ascii")
    return request(port, "POST", MODULE + "/" + action, body, "application/x-www-form-urlencoded", source)
