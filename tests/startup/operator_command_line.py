#!/usr/bin/env python3
"""The real cubbetd as an operator runs it: --help and --version, one line and status 2 for a line
it cannot serve, one line and a failure for a start that cannot serve, the administrator password
set beforehand with --set-admin-password, the first sign-in refused to a forwarded request, and the
health check.

Usage: operator_command_line.py CUBBETD VERSION
"""

import glob
import http.client
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cubbetd_process import die_with_parent, start_cubbetd, stop_cubbetd  # noqa: E402

CUBBETD = None
VERSION = None
SERVER_WAIT = 30.0  # seconds a started or stopped server may take before the test gives up
NOBODY = 65534


def sj(text):
    return text.encode("cp932")


POINTER_PAGE = sj("<H3>カベットプラザ管理者によるシステム構成用入口から入ってください</H3><HR>\r\n"
                  "<A href=\"../CubbLink.html\"><B>CGI Cubbet へのリンクページ</B></A>")
SETTINGS_TITLE = sj("カベット管理者の設定")
REGISTERED = sj("システム管理者パスワードを登録しました")
WRONG_PASSWORD = sj("システム管理者パスワードが間違っています")


def run(arguments, stdin=b"", **options):
    """cubbetd with arguments to its end: the status, standard output and standard error."""
    done = subprocess.run([CUBBETD, *arguments], input=stdin, capture_output=True, timeout=SERVER_WAIT,
                          preexec_fn=options.pop("preexec_fn", die_with_parent), **options)
    return done.returncode, done.stdout, done.stderr


def system_log(site):
    return b"".join(open(path, "rb").read() for path in sorted(glob.glob(os.path.join(site, "Cubb_*.log"))))


class Server:
    def __init__(self, site, *options):
        self.process, self.port = start_cubbetd(CUBBETD, ["--dir", site, *options], SERVER_WAIT)

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=SERVER_WAIT)

    def request(self, method, path, body=None, headers=None):
        """The status, the headers and the body of one answer on a connection of its own."""
        connection = self.connection()
        try:
            connection.request(method, path, body, {"Connection": "close", **(headers or {})})
            response = connection.getresponse()
            return response.status, response.headers, response.read()
        finally:
            connection.close()

    def config(self, password, headers=None):
        body = urllib.parse.urlencode({"password": password}).encode("ascii")
        return self.request("POST", "/cubbet/cgi_cubbet.dll/Config", body,
                            {"Content-Type": "application/x-www-form-urlencoded", **(headers or {})})[2]

    def stop(self):
        """SIGTERM, as a supervisor stops it; the exit status."""
        return stop_cubbetd(self.process, SERVER_WAIT)


class Case(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        os.chmod(self.temp.name, 0o755)  # so that the unprivileged user of a case may reach into it
        self.site = os.path.join(self.temp.name, "site")

    def tearDown(self):
        self.temp.cleanup()

    def serve(self, *options):
        server = Server(self.site, *options)
        self.addCleanup(server.stop)
        return server


class CommandLine(Case):
    def test_help_and_version_go_to_standard_output_and_succeed(self):
        status, out, err = run(["--help"])
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.startswith(b"usage: cubbetd [OPTION]...\n"), out)
        for option in (b"  --dir SITE ", b"  --listen ADDR:PORT ", b"  --set-admin-password ", b"  --version "):
            self.assertIn(option, out)
        self.assertEqual(run(["--version"]), (0, b"cubbetd %s\n" % VERSION.encode(), b""))
        # Asked for, they come before the checks that relate the options.
        self.assertEqual(run(["--dir", self.site, "--state-dir", self.site, "--version"])[0], 0)
        self.assertFalse(os.path.exists(self.site))

    def test_a_line_that_cannot_be_served_is_one_line_and_status_2(self):
        cases = [
            (["--bogus"], b"unknown option: --bogus"),
            (["--help=yes"], b"--help takes no value"),
            (["--listen"], b"--listen: a value is missing"),
            (["--max-body=12k"], b"--max-body: not a number from 1 to 9223372036854775807: 12k"),
            (["--dir", self.site, "more"], b"not an option: more"),
        ]
        for arguments, reason in cases:
            self.assertEqual(run(arguments), (2, b"", b"cubbetd: " + reason + b" (cubbetd --help lists the options)\n"))

    def test_a_value_may_follow_an_equals_sign(self):
        server = self.serve("--listen=127.0.0.1:0", "--alias=box")
        self.assertEqual(server.request("GET", "/box/healthz")[0], 503)


class StartUpFaults(Case):
    def assertFailsWithOneLine(self, arguments, line, **options):
        status, out, err = run(arguments, **options)
        self.assertNotEqual(status, 0, err)
        self.assertEqual((out, err), (b"", b"cubbetd: " + line + b"\n"))

    def test_a_port_in_use(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            self.assertFailsWithOneLine(["--dir", self.site, "--listen", "127.0.0.1:%d" % port],
                                        b"cannot listen on 127.0.0.1 port %d" % port)

    def test_a_site_folder_that_cannot_be_made_or_written(self):
        blocker = os.path.join(self.temp.name, "a-file")
        open(blocker, "w").close()
        status, out, err = run(["--dir", os.path.join(blocker, "site")])
        self.assertNotEqual(status, 0)
        self.assertTrue(err.startswith(b"cubbetd: cannot create " + blocker.encode() + b"/site: "), err)
        self.assertEqual((out, err.count(b"\n")), (b"", 1))

        os.mkdir(self.site, 0o555)
        # The superuser writes everywhere: the server runs as an unprivileged user then.
        if os.geteuid() == 0:
            def as_nobody():
                die_with_parent()
                os.setgroups([])
                os.setgid(NOBODY)
                os.setuid(NOBODY)
            self.assertFailsWithOneLine(["--dir", self.site], b"cannot write in " + self.site.encode(),
                                        preexec_fn=as_nobody)
        else:
            self.assertFailsWithOneLine(["--dir", self.site], b"cannot write in " + self.site.encode())
        self.assertEqual(os.listdir(self.site), [])

    def test_a_missing_folder_of_static_pages(self):
        missing = os.path.join(self.temp.name, "www")
        self.assertFailsWithOneLine(["--dir", self.site, "--www", missing],
                                    b"the folder of the static pages " + missing.encode() + b" is missing (--www names it)")


class FirstSignIn(Case):
    def set_password(self, typed):
        return run(["--dir", self.site, "--set-admin-password"], stdin=typed)

    def test_the_password_set_beforehand_is_the_administrators(self):
        done = b"cubbetd: the administrator password of " + self.site.encode() + b" is set\n"
        self.assertEqual(self.set_password(b"Secret12\n"), (0, done, b""))
        settings = open(os.path.join(self.site, "_Cubbet.ini"), "rb").read()
        self.assertIn(b"SysopPassword=", settings.replace(b" ", b""))
        self.assertNotIn(b"Secret12", settings)
        self.assertNotIn(b"SECRET12", settings)
        self.assertEqual(system_log(self.site).count(b"### " + REGISTERED), 1)

        server = self.serve()
        self.assertIn(WRONG_PASSWORD, server.config("nobody"))
        page = server.config("secret12")  # in any letter case, as every administrator password
        self.assertIn(SETTINGS_TITLE, page)
        self.assertNotIn(REGISTERED, page)
        self.assertEqual(server.stop(), 0)

        # Set again, with the line end of a file written on Windows, it replaces the first.
        self.assertEqual(self.set_password(b"other\r\n"), (0, done, b""))
        server = self.serve()
        self.assertIn(WRONG_PASSWORD, server.config("secret12"))
        self.assertIn(SETTINGS_TITLE, server.config("OTHER"))

    def test_an_empty_password_is_refused_and_nothing_is_written(self):
        for typed in (b"", b"\n", b"\r\n"):
            self.assertEqual(self.set_password(typed),
                             (2, b"", b"cubbetd: --set-admin-password: the password is empty\n"))
        self.assertEqual(self.set_password(b"a\tb\n")[::2],
                         (2, b"cubbetd: --set-admin-password: the password holds a control character\n"))
        self.assertEqual(os.listdir(self.site), [])

    def test_a_forwarded_request_gets_the_pointer_page_and_loopback_registers(self):
        server = self.serve()
        for header in ({"X-Forwarded-For": "192.0.2.9"}, {"Forwarded": "for=192.0.2.9"}, {"X-Real-IP": "192.0.2.9"}):
            self.assertEqual(server.config("stranger", header), POINTER_PAGE)
        self.assertIn(b"*** First Sign-in Refused : 127.0.0.1", system_log(self.site))
        self.assertIn(REGISTERED, server.config("operator"))
        self.assertIn(WRONG_PASSWORD, server.config("stranger"))


class HealthCheck(Case):
    def test_up_once_the_store_is_open_and_never_logged(self):
        server = self.serve()
        status, headers, body = server.request("GET", "/cubbet/healthz")
        self.assertEqual((status, body, headers["Content-Type"]), (503, b"starting", "text/plain; charset=us-ascii"))
        self.assertEqual(headers["Cache-Control"], "no-store")
        # It opened nothing: the store opens on the first entry request.
        self.assertFalse(os.path.exists(os.path.join(self.site, "_Cubbet.ini")))
        self.assertEqual(server.request("GET", "/cubbet/cgi_cubbet.dll/Plaza")[0], 200)
        self.assertEqual(server.request("GET", "/cubbet/healthz")[::2], (200, b"ok"))
        self.assertEqual(server.request("GET", "/CUBBET/HEALTHZ")[::2], (200, b"ok"))
        self.assertEqual(server.request("HEAD", "/cubbet/healthz")[::2], (200, b""))
        self.assertEqual(server.request("POST", "/cubbet/healthz", b"x")[0], 405)
        self.assertEqual(server.request("GET", "/cubbet/healthz/more")[0], 404)
        self.assertEqual(server.stop(), 0)
        log = system_log(self.site)
        self.assertIn(b"/Plaza", log)
        self.assertNotIn(b"healthz", log.lower())

    def test_down_while_the_server_stops(self):
        server = self.serve()
        server.request("GET", "/cubbet/cgi_cubbet.dll/Plaza")
        monitor = server.connection()  # kept alive across the stop
        monitor.request("GET", "/cubbet/healthz")
        response = monitor.getresponse()
        self.assertEqual((response.status, response.read()), (200, b"ok"))
        # A body that never ends keeps the stop in its grace.
        upload = socket.create_connection(("127.0.0.1", server.port), timeout=SERVER_WAIT)
        self.addCleanup(upload.close)
        upload.sendall(b"POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\nab")
        time.sleep(0.2)
        server.process.send_signal(signal.SIGTERM)
        time.sleep(0.5)
        monitor.request("GET", "/cubbet/healthz")
        response = monitor.getresponse()
        self.assertEqual((response.status, response.read()), (503, b"stopping"))
        monitor.close()
        self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    CUBBETD = os.path.abspath(sys.argv.pop(1))
    VERSION = sys.argv.pop(1)
    unittest.main()
