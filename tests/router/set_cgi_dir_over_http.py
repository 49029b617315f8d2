#!/usr/bin/env python3
"""A server started without --dir, over HTTP: the administrator's entry asks for the local path,
SetCgiDir with the folder that holds the operator's marker opens the store, and a restart finds the
folder again through the probe file; a --server-config file names the folder from the start.

Usage: set_cgi_dir_over_http.py CUBBETD
"""

import http.client
import os
import re
import shutil
import stat
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cubbetd_process import start_cubbetd, stop_cubbetd  # noqa: E402

CUBBETD = None
SERVER_WAIT = 30.0  # seconds a started or stopped server may take before the test gives up
MARKER = "cgi_cubbet.dll"


class Server:
    def __init__(self, cwd, *options):
        self.process, self.port = start_cubbetd(CUBBETD, options, SERVER_WAIT, cwd=cwd)

    def post(self, action, fields=None, alias="cubbet"):
        """The status and the body of the answer."""
        body = urllib.parse.urlencode(fields or {}).encode("ascii")
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=SERVER_WAIT)
        try:
            connection.request("POST", "/%s/cgi_cubbet.dll/%s" % (alias, action), body,
                               {"Content-Type": "application/x-www-form-urlencoded", "Connection": "close"})
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def stop(self):
        """SIGTERM, as a supervisor stops it; the exit status."""
        return stop_cubbetd(self.process, SERVER_WAIT)


def sj(text):
    return text.encode("cp932")


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class WithoutDir(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="cubbet-discovery-")
        self.site = os.path.join(self.work, "site")
        os.mkdir(self.site)
        open(os.path.join(self.site, MARKER), "w").close()
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.stop()
        shutil.rmtree(self.work)

    def start(self, *options):
        self.server = Server(self.work, *options)
        return self.server

    def assert_plaza(self, answer):
        status, body = answer
        self.assertEqual(status, 200)
        self.assertIn(b"<TITLE>Cubbet Plaza</TITLE>", body)

    def test_the_typed_folder_opens_the_store_and_the_probe_file_finds_it_after_a_restart(self):
        server = self.start()  # the state folder by default: ./cubbet-state
        status, page = server.post("Config", {"password": "secret"})
        self.assertEqual(status, 200)
        self.assertIn(b"<TITLE>Configuration</TITLE>", page)
        self.assertIn(b'<FORM METHOD="POST" ACTION="./SetCgiDir">', page)
        self.assertEqual(server.post("Plaza")[1],
                         sj("<H3>カベットプラザ管理者によるシステム構成用入口から入ってください</H3><HR>\r\n"
                            "<A href=\"../CubbLink.html\"><B>CGI Cubbet へのリンクページ</B></A>"))

        unmarked = os.path.join(self.work, "unmarked")
        os.mkdir(unmarked)
        self.assertEqual(server.post("SetCgiDir", {"LocalPath": unmarked})[1],
                         sj("<H3>物理デイレクトリ " + unmarked + " が間違っています</H3><HR>"))
        self.assertEqual(os.listdir(unmarked), [])

        server.post("SetCgiDir", {"LocalPath": self.site})
        self.assertTrue(os.path.isfile(os.path.join(self.site, "Cubbet.ini")))
        self.assertTrue(os.path.isfile(os.path.join(self.site, "_Cubbet.ini")))
        state = os.path.join(self.work, "cubbet-state")
        probe = os.path.join(state, "$$$_cubbet.cgi")
        with open(probe, "rb") as f:
            self.assertEqual(f.read(), self.site.encode() + b"\r\n")
        self.assertEqual(mode(probe), 0o600)
        self.assertEqual(mode(state), 0o700)
        self.assert_plaza(server.post("Plaza"))
        self.assertIn(b"<TITLE>Cannot Access</TITLE>", server.post("SetCgiDir", {"LocalPath": unmarked})[1])
        self.assertEqual(server.stop(), 0)

        server = self.start()
        self.assert_plaza(server.post("Plaza"))
        logs = [name for name in os.listdir(self.site) if re.fullmatch(r"Cubb_\d{4}\.log", name)]
        self.assertEqual(len(logs), 1)
        with open(os.path.join(self.site, logs[0]), "rb") as f:
            log = f.read()
        self.assertEqual(log.count(b"CGI Directory  = " + self.site.encode() + b"\r\n"), 2)

    def test_a_server_configuration_names_the_folder_of_the_alias(self):
        config = os.path.join(self.work, "MetaBase.xml")
        with open(config, "w") as f:
            f.write('<?xml version="1.0"?>\n<configuration><MBProperty>\n'
                    '<IIsWebVirtualDir Location="/LM/W3SVC/1/ROOT/other" Path="/nowhere"/>\n'
                    '<IIsWebVirtualDir Location="/LM/W3SVC/1/ROOT/Box" Path="%s"/>\n'
                    '</MBProperty></configuration>\n' % self.site)
        state = os.path.join(self.work, "state")
        server = self.start("--alias", "box", "--server-config", config, "--state-dir", state)
        self.assert_plaza(server.post("Plaza", alias="box"))
        with open(os.path.join(state, "$$$_box.cgi"), "rb") as f:
            self.assertEqual(f.read(), self.site.encode() + b"\r\n")

    def test_a_deeply_nested_server_configuration_is_searched_without_harm(self):
        depth = 35000
        config = os.path.join(self.work, "MetaBase.xml")
        with open(config, "w") as f:
            f.write("<configuration>" + "<MBProperty>" * depth +
                    '<IIsWebVirtualDir Location="/LM/W3SVC/1/ROOT/cubbet" Path="%s"/>' % self.site +
                    "</MBProperty>" * depth + "</configuration>")
        server = self.start("--server-config", config, "--state-dir", os.path.join(self.work, "state"))
        self.assert_plaza(server.post("Plaza"))
        self.assert_plaza(server.post("Plaza"))
        self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    CUBBETD = os.path.abspath(sys.argv.pop())
    unittest.main()
