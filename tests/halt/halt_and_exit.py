#!/usr/bin/env python3
"""Starts cubbetd over a prepared site, signs in as the administrator, logs off and posts the Halt
with the ticket of the logoff page, reads the halt page whole, and checks that the process then ends
by itself with status 0 and the close banner as the last entry of its system log.

Usage: halt_and_exit.py CUBBETD

The site's _Cubbet.ini holds the administrator password in its stored form; the administrator's
session is the one of a logon to a claimed cubbet with that password. The server listens on
127.0.0.1 only and is killed, and its folder removed, however the run ends.
"""

import glob
import http.client
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cubbetd_process import start_cubbetd  # noqa: E402

MODULE = "/cubbet/cgi_cubbet.dll"
MASK_KEY = 0xA7
ADMIN_PASSWORD = "Admin1"
SERVER_WAIT = 30.0  # seconds that a start or the end may take before the run gives up


def in_memory(password):
    """The in-memory form: the password upper-cased, then masked byte by byte."""
    upper = password.upper().encode("ascii")
    return bytes(byte ^ ((MASK_KEY - position) & 0xFF) for position, byte in enumerate(upper, 1))


def stored(password):
    """The stored form of a password field, its random digits all 0 (selector 1: odd)."""
    text = in_memory(password).hex().upper()
    scrambled = "1%X00" % (len(text) - 1) + "".join("0" + c for c in text)
    return scrambled.ljust(40, "0")


def start(cubbetd, folder):
    environment = dict(os.environ, CUBBET_MASK_KEY=str(MASK_KEY))
    return start_cubbetd(cubbetd, ["--dir", folder], SERVER_WAIT, env=environment)


def send(connection, method, action, fields):
    """Status and the whole body of one request on the connection, which stays open."""
    body = urllib.parse.urlencode(fields)
    if method == "GET":
        connection.request("GET", MODULE + "/" + action + "?" + body)
    else:
        connection.request("POST", MODULE + "/" + action, body,
                           {"Content-Type": "application/x-www-form-urlencoded"})
    response = connection.getresponse()
    page = response.read()
    if int(response.getheader("Content-Length", "-1")) != len(page):
        raise RuntimeError("%s: the page did not arrive whole" % action)
    return response.status, page


def field(pattern, page, what):
    found = re.search(pattern, page)
    if not found:
        raise RuntimeError("no %s in the page:\n%r" % (what, page))
    return found.group(1).decode("ascii")


def run(cubbetd, folder):
    problems = []
    with open(os.path.join(folder, "_Cubbet.ini"), "wb") as f:
        f.write(("[_Cubbet_]\r\nVersion=QZKW304\r\nStatus=1\r\nMaxCubbet=3\r\nSysopPassword=%s\r\n"
                 % stored(ADMIN_PASSWORD)).encode("ascii"))
    process, port = start(cubbetd, folder)
    try:
        # Kept alive as a browser keeps it: an idle connection must not hold the stop.
        browser = http.client.HTTPConnection("127.0.0.1", port, timeout=SERVER_WAIT)
        send(browser, "POST", "Logon", {"Mode": 1, "Session": "", "CubbetNo": 1, "CubbetPW": "owner1"})
        _, page = send(browser, "POST", "Logon",
                       {"Mode": 2, "Session": "", "CubbetNo": 1, "CubbetPW": ADMIN_PASSWORD})
        session = field(rb'NAME="Session" VALUE="(\d+)"', page, "session")
        _, page = send(browser, "GET", "Logoff", {"Session": session})
        ticket = field(rb'ACTION="\./Halt" TARGET="_parent">\r\n<INPUT TYPE="hidden" NAME="Session" VALUE="([0-9A-F]{32})"',
                       page, "halt ticket")

        for wrong in (session, "0" * 32):
            status, page = send(browser, "POST", "Halt", {"Session": wrong})
            if status != 200 or "<TITLE>Cannot Access</TITLE>".encode() not in page:
                problems.append("a Halt with %s was not refused: %r" % (wrong, page))
        if process.poll() is not None:
            problems.append("a refused Halt ended the server")

        status, page = send(browser, "POST", "Halt", {"Session": ticket})
        if status != 200 or "<H1>CGI 停止</H1>".encode("cp932") not in page \
                or not page.endswith(b"</B></BODY>\r\n</HTML>\r\n"):
            problems.append("not the halt page: %r" % page)
        try:
            code = process.wait(timeout=SERVER_WAIT)
        except subprocess.TimeoutExpired:
            problems.append("the server did not end after the halt")
        else:
            if code != 0:
                problems.append("the server ended with status %d" % code)
        browser.close()
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        process.stdout.close()

    log = b"".join(open(name, "rb").read() for name in sorted(glob.glob(os.path.join(folder, "Cubb_*.log"))))
    # The request line of the Halt that was granted.
    halt = log.rfind(b"/Halt?Session=" + ticket.encode("ascii"))
    if halt < 0:
        problems.append("the Halt is not in the log")
    entries = log.rstrip(b"\r\n").split(b"\r\n")
    if not entries[-1].endswith(b" : <<<---  CGI Cubbet Close  --->>>") or log.rfind(b"Close  --->>>") < halt:
        problems.append("the close banner is not the log's last entry after the Halt:\n%s"
                        % log[halt:].decode("cp932", "replace"))
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    work = tempfile.mkdtemp(prefix="cubbet-halt-")
    try:
        folder = os.path.join(work, "site")
        os.mkdir(folder, 0o700)
        problems = run(os.path.abspath(sys.argv[1]), folder)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print(problem)
    print("halt and exit: %s" % ("failed" if problems else "passed"))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
