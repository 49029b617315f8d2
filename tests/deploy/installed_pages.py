#!/usr/bin/env python3
"""Installs a build with `cmake --install` into a DESTDIR under the prefix /usr, and checks that the
installed cubbetd, started without --www, serves the pages installed beside it in share/cubbet/www,
not those of the source tree: each page of www/ is installed with its bytes, and the installed index
page, marked after the install, is served with the mark.

Usage: installed_pages.py BUILD_DIR

The server listens on 127.0.0.1 only and is killed, and the folder of the install removed, however
the run ends.
"""

import http.client
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from cubbetd_process import start_cubbetd  # noqa: E402

import build_check  # noqa: E402

SOURCE_WWW = os.path.join(HERE, "..", "..", "www")
SERVER_WAIT = 30.0  # seconds that a start may take before the run gives up
MARK = b"<!-- the installed copy -->\r\n"


def get(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=SERVER_WAIT)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def run(build, work):
    problems = []
    destdir = os.path.join(work, "root")
    subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, DESTDIR=destdir))
    installed_www = os.path.join(destdir, "usr", "share", "cubbet", "www")
    pages = sorted(os.listdir(SOURCE_WWW))
    for name in pages:
        installed = os.path.join(installed_www, name)
        if not os.path.isfile(installed):
            problems.append("%s is not installed" % name)
        elif open(installed, "rb").read() != open(os.path.join(SOURCE_WWW, name), "rb").read():
            problems.append("%s is installed with other bytes" % name)
    if problems:
        return problems
    with open(os.path.join(installed_www, "index.html"), "ab") as index:
        index.write(MARK)

    site = os.path.join(work, "site")
    process, port = start_cubbetd(os.path.join(destdir, "usr", "bin", "cubbetd"), ["--dir", site], SERVER_WAIT)
    try:
        for name in pages:
            expected = open(os.path.join(installed_www, name), "rb").read()
            status, page = get(port, "/cubbet/" + name)
            if status != 200 or page != expected:
                problems.append("/cubbet/%s is not the installed page: %d %r" % (name, status, page[-80:]))
    finally:
        process.kill()
        process.wait()
        process.stdout.close()
    return problems


def main():
    build_check.main("installed pages", __doc__, run)


if __name__ == "__main__":
    main()
