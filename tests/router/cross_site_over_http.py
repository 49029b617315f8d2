#!/usr/bin/env python3
"""The real cubbetd reached with curl: a POST that changes the site from a page of another origin
gets the Cannot Access page byte for byte and a log line, and changes nothing, while the site's own
page and an old client that names no page are served; every answer carries the frame and referrer
policies, with the frame ancestors that --frame-ancestors names.

Usage: cross_site_over_http.py CUBBETD
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cubbetd_process import start_cubbetd, stop_cubbetd  # noqa: E402
from curl_reply import Reply  # noqa: E402

CUBBETD = None
SERVER_WAIT = 30.0  # seconds a started or stopped server, or one request, may take
MODULE = "/cubbet/cgi_cubbet.dll/"
OPEN_SITE = b"[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\n"
CANNOT_ACCESS = ("<HTML><HEAD><TITLE>Cannot Access</TITLE></HEAD>\r\n"
                 "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"
                 "<H3>アクセス権がありません</H3><HR>\r\n</BODY></HTML>\r\n").encode("cp932")
OTHER_SITE = "http://127.0.0.1:1"


class Site(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="cubbet-crosssite-")
        self.dir = os.path.join(self.work, "site")
        os.mkdir(self.dir)
        self.process = None

    def tearDown(self):
        if self.process:
            stop_cubbetd(self.process, SERVER_WAIT)
        shutil.rmtree(self.work)

    def start(self, *options, ini=OPEN_SITE):
        if ini is not None:
            with open(os.path.join(self.dir, "_Cubbet.ini"), "wb") as f:
                f.write(ini)
        self.process, self.port = start_cubbetd(CUBBETD, ["--dir", self.dir, *options], SERVER_WAIT)
        self.own = "http://127.0.0.1:%d" % self.port

    def curl(self, target, form=None, *headers):
        """The answer to a GET of target, or a POST of the urlencoded form, with the header lines."""
        command = ["curl", "-sS", "-i", "--max-time", str(int(SERVER_WAIT)), "http://127.0.0.1:%d%s" % (self.port, target)]
        if form is not None:
            command += ["--data-raw", form]
        for header in headers:
            command += ["-H", header]
        return Reply(subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout)

    def log(self):
        log = b""
        for name in sorted(glob.glob(os.path.join(self.dir, "Cubb_*.log"))):
            with open(name, "rb") as f:
                log += f.read()
        return log

    def refusal_line(self, action, header, value):
        return ("*** Cross-Site POST Refused : /%s ; %s = %s ; Host = 127.0.0.1:%d ; (127.0.0.1)\r\n"
                % (action, header, value, self.port)).encode("ascii")

    def assert_refused(self, reply, action, header, value):
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.body, CANNOT_ACCESS)
        line = self.refusal_line(action, header, value)
        at = self.log().rfind(line)
        self.assertGreater(at, 0, "no refusal line for %s" % action)
        self.assertTrue(re.match(rb"\d\d/\d\d \d\d:\d\d:\d\d : === Cannot Access ===\r\n$",
                                 self.log()[at + len(line):]))

    def claimed(self, number):
        """Whether cubbet number has its section in _Cubbet.ini and its folder."""
        with open(os.path.join(self.dir, "_Cubbet.ini"), "rb") as f:
            section = b"\r\n[###_%d_###]\r\n" % number in f.read()
        return section and os.path.isdir(os.path.join(self.dir, "Cubbet_Data", "_%d_" % number))

    def test_a_claim_from_another_origin_is_refused_and_the_sites_own_and_an_old_clients_are_served(self):
        self.start()
        self.curl(MODULE + "Plaza")  # opens the store
        claim = "Mode=1&Session=&CubbetNo=%d&CubbetPW=secret"
        self.assert_refused(self.curl(MODULE + "Logon", claim % 1, "Origin: " + OTHER_SITE),
                            "Logon", "Origin", OTHER_SITE)
        self.assert_refused(self.curl(MODULE + "Logon", claim % 1, "Origin: null"), "Logon", "Origin", "null")
        self.assert_refused(self.curl(MODULE + "Logon", claim % 1, "Referer: %s/form.html" % OTHER_SITE),
                            "Logon", "Referer", OTHER_SITE + "/form.html")
        self.assertFalse(self.claimed(1))
        self.assertEqual(os.listdir(os.path.join(self.dir, "Cubbet_Data")), [])

        own = self.curl(MODULE + "Logon", claim % 1, "Origin: " + self.own, "Referer: " + OTHER_SITE)
        self.assertIn(b'<FORM METHOD="POST" ACTION="./CubbetCfg">', own.body)
        self.assertTrue(self.claimed(1))
        old = self.curl(MODULE + "Logon", claim % 2)
        self.assertIn(b'<FORM METHOD="POST" ACTION="./CubbetCfg">', old.body)
        self.assertTrue(self.claimed(2))

        # A page that only shows is served to a link or a form of any site.
        plaza = self.curl(MODULE + "Plaza", "", "Origin: " + OTHER_SITE)
        self.assertIn(b"<TITLE>Cubbet Plaza</TITLE>", plaza.body)

    def test_a_halt_from_another_origin_leaves_the_server_running(self):
        self.start(ini=None)
        admin = self.curl(MODULE + "Config", "password=Admin1")
        session = re.search(rb'NAME="Session" VALUE="(\d+)"', admin.body).group(1).decode()
        logoff = self.curl(MODULE + "Logoff?Session=" + session)
        ticket = re.search(rb'ACTION="\./Halt" TARGET="_parent">\r\n<INPUT TYPE="hidden" NAME="Session" '
                           rb'VALUE="([0-9A-F]{32})"', logoff.body).group(1).decode()

        self.assert_refused(self.curl(MODULE + "Halt", "Session=" + ticket, "Referer: %s/" % OTHER_SITE),
                            "Halt", "Referer", OTHER_SITE + "/")
        self.assertIsNone(self.process.poll())
        self.assertEqual(self.curl("/cubbet/").status, 200)

        halt = self.curl(MODULE + "Halt", "Session=" + ticket, "Origin: " + self.own)
        self.assertIn("<H1>CGI 停止</H1>".encode("cp932"), halt.body)
        self.assertEqual(self.process.wait(SERVER_WAIT), 0)

    def test_every_answer_carries_the_frame_and_referrer_policies(self):
        self.start()
        for target in (MODULE + "Plaza", "/cubbet/", "/cubbet/missing.html", "/"):
            reply = self.curl(target)
            self.assertEqual(reply.header("Content-Security-Policy"), ["frame-ancestors 'self'"], target)
            self.assertEqual(reply.header("X-Frame-Options"), ["SAMEORIGIN"], target)
            self.assertEqual(reply.header("Referrer-Policy"), ["same-origin"], target)
            self.assertEqual(reply.header("X-Content-Type-Options"), ["nosniff"], target)

    def test_the_operator_names_the_sites_that_may_frame_the_pages(self):
        self.start("--frame-ancestors", "'self' https://portal.example.org")
        for target in (MODULE + "Plaza", "/cubbet/"):
            reply = self.curl(target)
            self.assertEqual(reply.header("Content-Security-Policy"),
                             ["frame-ancestors 'self' https://portal.example.org"], target)
            self.assertEqual(reply.header("X-Frame-Options"), ["SAMEORIGIN"], target)

    def test_a_frame_ancestor_that_is_no_source_is_a_usage_error(self):
        refused = subprocess.run([CUBBETD, "--dir", self.dir, "--listen", "127.0.0.1:0",
                                  "--frame-ancestors", "'self'; script-src *"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=SERVER_WAIT)
        self.assertEqual(refused.returncode, 2)
        self.assertIn(b"--frame-ancestors: neither 'self', 'none' nor an origin such as https://portal.example.org: "
                      b"'self';", refused.stderr)
        self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    CUBBETD = os.path.abspath(sys.argv.pop())
    unittest.main()
