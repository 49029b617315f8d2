#!/usr/bin/env python3
"""The real cubbetd behind Debian's nginx with the example configuration deploy/nginx.conf, TLS and
all (a certificate made by openssl for the test), on loopback: visitors reach nginx from addresses of
their own, and each of them is the client that cubbetd logs and limits; an upload of 50 MiB and a
download with a Range pass through byte for byte; the site's own https pages may post, an http page
may not; a forwarded address that a client makes up, through nginx or straight to cubbetd, changes
nothing; a resumable upload passes in pieces, each method and header of the protocol as it was sent;
the second site of the example serves on the same host.

Usage: behind_nginx.py CUBBETD
"""

import base64
import glob
import hashlib
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cubbetd_process import start_cubbetd, stop_cubbetd  # noqa: E402
from curl_reply import Reply  # noqa: E402

CUBBETD = None
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "deploy", "nginx.conf")
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
SERVER_WAIT = 30.0  # seconds a server may take to start or stop, and a small request to be answered
TRANSFER_WAIT = 300  # seconds for 50 MiB through TLS to a debug build
HOST = "cubbet.example.org"
MODULE = "/cubbet/cgi_cubbet.dll/"
OPEN_SITE = b"[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\nMaxFiles=5\r\nMaxSize=60\r\n"
CANNOT_ACCESS = ("<HTML><HEAD><TITLE>Cannot Access</TITLE></HEAD>\r\n"
                 "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"
                 "<H3>アクセス権がありません</H3><HR>\r\n</BODY></HTML>\r\n").encode("cp932")
CONFIGURED = "の設定を更新しました".encode("cp932")
STORED = "ファイルが送信されました".encode("cp932")
# The visitors, each from an address of its own; nginx itself reaches cubbetd from 127.0.0.1.
VISITOR, OTHER_VISITOR, SPOOFER = "127.0.0.2", "127.0.0.3", "127.0.0.4"
MADE_UP = "203.0.113.9"
BOUNDARY = "---------------------------7e81a2f3c4d5b6"
MIB = 1024 * 1024


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


def replaced(text, old, new):
    """text with the one occurrence of old replaced: the example must keep the lines the test adapts."""
    if text.count(old) != 1:
        raise AssertionError("deploy/nginx.conf should hold %r once" % old)
    return text.replace(old, new)


class BehindNginx(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="cubbet-nginx-")
        self.addCleanup(shutil.rmtree, self.work)
        self.site = self.start_site("site", "cubbet", "--sessions-per-address", "1")
        self.second = self.start_site("shop", "shop")
        self.start_nginx()

    def start_site(self, name, alias, *options):
        folder = os.path.join(self.work, name)
        os.mkdir(folder)
        with open(os.path.join(folder, "_Cubbet.ini"), "wb") as f:
            f.write(OPEN_SITE)
        process, port = start_cubbetd(CUBBETD, ["--dir", folder, "--alias", alias, "--trusted-proxy", "127.0.0.1",
                                                "--max-body", str(100 * MIB), *options], SERVER_WAIT)
        self.addCleanup(self.stop, process)
        return {"dir": folder, "port": port}

    def stop(self, process):
        stop_cubbetd(process, SERVER_WAIT)

    def start_nginx(self):
        ngx = os.path.join(self.work, "nginx")
        os.makedirs(os.path.join(ngx, "temp"))
        self.certificate = os.path.join(ngx, "cert.pem")
        key = os.path.join(ngx, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + HOST,
                        "-addext", "subjectAltName=DNS:" + HOST, "-keyout", key, "-out", self.certificate],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=SERVER_WAIT)
        self.http_port, self.tls_port = free_port(), free_port()
        with open(EXAMPLE) as f:
            example = f.read()
        # The test's copy listens on loopback only, with the test's certificate and cubbetd's ports.
        for old, new in (("listen 80;", "listen 127.0.0.1:%d;" % self.http_port), ("listen [::]:80;\n", ""),
                         ("listen 443 ssl;", "listen 127.0.0.1:%d ssl;" % self.tls_port), ("listen [::]:443 ssl;\n", ""),
                         ("/etc/letsencrypt/live/%s/fullchain.pem" % HOST, self.certificate),
                         ("/etc/letsencrypt/live/%s/privkey.pem" % HOST, key),
                         ("server 127.0.0.1:8080;", "server 127.0.0.1:%d;" % self.site["port"]),
                         ("server 127.0.0.1:8081;", "server 127.0.0.1:%d;" % self.second["port"])):
            example = replaced(example, old, new)
        with open(os.path.join(ngx, "cubbet.conf"), "w") as f:
            f.write(example)
        temp = os.path.join(ngx, "temp")
        with open(os.path.join(ngx, "nginx.conf"), "w") as f:
            f.write("daemon off;\nworker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                    "events { worker_connections 64; }\n"
                    "http {\n  access_log off;\n  client_body_temp_path %s/body;\n  proxy_temp_path %s/proxy;\n"
                    "  fastcgi_temp_path %s/fastcgi;\n  uwsgi_temp_path %s/uwsgi;\n  scgi_temp_path %s/scgi;\n"
                    "  include %s/cubbet.conf;\n}\n" % (ngx, ngx, temp, temp, temp, temp, temp, ngx))
        # nginx runs as the caller, or as nobody when the caller is root, and reads only its own folder.
        unprivileged = []
        if os.getuid() == 0:
            os.chmod(self.work, 0o711)
            shutil.chown(ngx, "nobody", "nogroup")
            for root, folders, files in os.walk(ngx):
                for name in folders + files:
                    shutil.chown(os.path.join(root, name), "nobody", "nogroup")
            unprivileged = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        process = subprocess.Popen([*unprivileged, NGINX, "-p", ngx, "-c", os.path.join(ngx, "nginx.conf"),
                                    "-e", os.path.join(ngx, "error.log")], stdin=subprocess.DEVNULL)
        self.addCleanup(self.stop, process)
        deadline = time.monotonic() + SERVER_WAIT
        while not (accepts(self.tls_port) and accepts(self.http_port)):
            if process.poll() is not None or time.monotonic() > deadline:
                with open(os.path.join(ngx, "error.log")) as f:
                    self.fail("nginx did not start: " + f.read())
            time.sleep(0.05)

    def curl(self, target, *options, source=VISITOR, direct=False, wait=SERVER_WAIT):
        """The answer to a request from the source address, through nginx's TLS or straight to cubbetd."""
        if direct:
            url = "http://127.0.0.1:%d%s" % (self.site["port"], target)
        else:
            url = "https://%s:%d%s" % (HOST, self.tls_port, target)
        command = ["curl", "-sS", "-i", "--max-time", str(int(wait)), "--interface", source, "--cacert", self.certificate,
                   "--resolve", "%s:%d:127.0.0.1" % (HOST, self.tls_port), *options, url]
        return Reply(subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout)

    def post(self, action, form, *headers, **where):
        options = ["--data-raw", form]
        for header in headers:
            options += ["-H", header]
        return self.curl(MODULE + action, *options, **where)

    def claim(self, number, *headers, **where):
        """The session of the new owner of cubbet number."""
        page = self.post("Logon", "Mode=1&Session=&CubbetNo=%d&CubbetPW=secret" % number, *headers, **where).body
        settings = page.partition(b'ACTION="./CubbetCfg"')[2]
        self.assertTrue(settings, page.decode("cp932", "replace"))
        return re.search(rb'NAME="Session" VALUE="(\d+)"', settings).group(1).decode()

    def configure(self, number, session, *headers, **where):
        return self.post("CubbetCfg", "Session=%s&CubbetNo=%d&CubbetName=Box&OwnerPW=%%01%%01%%01%%01%%01&PublicPW="
                         "&EMail=box%%40example.jp&PublicF=0&ObjectF=0&MaxDays=10&MaxFiles=5&MaxSize=60"
                         % (session, number), *headers, **where).body

    def log(self, site):
        log = b""
        for name in sorted(glob.glob(os.path.join(site["dir"], "Cubb_*.log"))):
            with open(name, "rb") as f:
                log += f.read()
        return log

    def test_visitors_behind_the_proxy_are_logged_and_limited_each_by_its_own_address(self):
        first = self.claim(1)
        other = self.claim(2, source=OTHER_VISITOR)
        # One session an address: the other visitor's logon did not end the first visitor's session.
        self.assertIn(CONFIGURED, self.configure(1, first))
        log = self.log(self.site)
        for number, address in ((1, VISITOR), (2, OTHER_VISITOR)):
            self.assertRegex(log, rb"\*\*\* Logon ; Session\[\d+\]; Cubbet\[%d\]; \(%s\); "
                             % (number, re.escape(address.encode())))
        self.assertNotIn(b"ended for a new one", log)
        # A second logon of the same visitor ends that visitor's first session, and only that one.
        self.claim(3)
        self.assertRegex(self.log(self.site), rb"\*\*\* Session\[\d+\] ended for a new one; \(127\.0\.0\.2")
        self.assertEqual(self.configure(1, first), CANNOT_ACCESS)
        self.assertIn(CONFIGURED, self.configure(2, other, source=OTHER_VISITOR))
        # No line of the log names the proxy.
        self.assertNotIn(b"(127.0.0.1", self.log(self.site))

    def test_the_sites_own_https_pages_may_post_and_an_http_page_may_not(self):
        own = "https://%s:%d" % (HOST, self.tls_port)
        session = self.claim(1, "Origin: " + own)
        self.assertIn(CONFIGURED, self.configure(1, session, "Referer: %s/cubbet/cgi_cubbet.dll/Logon" % own))
        plain = "http://%s:%d" % (HOST, self.tls_port)
        self.assertEqual(self.configure(1, session, "Origin: " + plain), CANNOT_ACCESS)
        self.assertIn(("*** Cross-Site POST Refused : /CubbetCfg ; Origin = %s ; Host = %s:%d ; (%s)"
                       % (plain, HOST, self.tls_port, VISITOR)).encode(), self.log(self.site))

    def test_a_forwarded_address_that_a_client_makes_up_changes_nothing(self):
        first = self.claim(1)
        made_up = ("X-Forwarded-For: %s, %s" % (MADE_UP, VISITOR), "X-Real-IP: " + VISITOR)
        # Through nginx, which appends the address it was reached from, and straight to cubbetd from a
        # peer that it does not trust: neither ends the first visitor's session as if it were theirs.
        self.claim(2, *made_up, source=SPOOFER)
        self.claim(3, *made_up, source="127.0.0.5", direct=True)
        self.assertIn(CONFIGURED, self.configure(1, first))
        log = self.log(self.site)
        self.assertRegex(log, rb"Cubbet\[2\]; \(127\.0\.0\.4\); ")
        self.assertRegex(log, rb"Cubbet\[3\]; \(127\.0\.0\.5\); ")
        self.assertNotIn(b"ended for a new one", log)
        self.assertNotIn(MADE_UP.encode(), log)

    def test_an_upload_of_50_mib_and_a_download_with_a_range_pass_through_byte_for_byte(self):
        session = self.claim(1)
        self.assertIn(CONFIGURED, self.configure(1, session))
        data = os.urandom(50 * MIB)
        body = os.path.join(self.work, "body")
        with open(body, "wb") as f:
            for name, value in (("Session", session), ("CubbetNo", "1"), ("Title", "big"), ("Name", "visitor"),
                                ("EMail", "visitor@example.jp")):
                f.write(('--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n%s\r\n'
                         % (BOUNDARY, name, value)).encode())
            f.write(('--%s\r\nContent-Disposition: form-data; name="FName"; filename="big.bin"\r\n'
                     'Content-Type: application/octet-stream\r\n\r\n' % BOUNDARY).encode())
            f.write(data)
            f.write(("\r\n--%s--\r\n" % BOUNDARY).encode())
        stored = self.curl(MODULE + "PutFile", "-H", "Content-Type: multipart/form-data; boundary=" + BOUNDARY,
                           "--data-binary", "@" + body, wait=TRANSFER_WAIT)
        self.assertEqual(stored.status, 200)
        self.assertIn(STORED, stored.body)
        folder = os.path.join(self.site["dir"], "Cubbet_Data", "_1_")
        kept = [name for name in os.listdir(folder) if name != "Content.dat"]
        self.assertEqual(len(kept), 1, kept)
        with open(os.path.join(folder, kept[0]), "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).digest(), hashlib.sha256(data).digest())

        link = "/cubbet/cgi_cubbet.dll/big.bin?Session=%s&CubbetNo=1&Content=1" % session
        whole = self.curl(link, wait=TRANSFER_WAIT)
        self.assertEqual(whole.status, 200)
        self.assertEqual(hashlib.sha256(whole.body).digest(), hashlib.sha256(data).digest())
        for asked, first, last in (("bytes=1000000-1999999", 1000000, 1999999),
                                   ("bytes=-65536", len(data) - 65536, len(data) - 1),
                                   ("bytes=%d-" % (len(data) - 10), len(data) - 10, len(data) - 1)):
            part = self.curl(link, "-H", "Range: " + asked)
            self.assertEqual(part.status, 206, asked)
            self.assertEqual(part.header("Content-Range"), ["bytes %d-%d/%d" % (first, last, len(data))], asked)
            self.assertEqual(part.body, data[first:last + 1], asked)

    def test_a_resumable_upload_passes_in_pieces_with_its_methods_and_headers(self):
        session = self.claim(1)
        self.assertIn(CONFIGURED, self.configure(1, session))
        tus = ("-H", "Tus-Resumable: 1.0.0")
        options = self.curl(MODULE + "Upload?Session=%s&CubbetNo=1" % session, "-X", "OPTIONS")
        self.assertEqual(options.status, 204)
        self.assertEqual(options.header("Tus-Max-Size"), [str(60 * MIB)])
        data = os.urandom(6 * MIB + 7)
        metadata = ",".join("%s %s" % (key, base64.b64encode(value.encode()).decode())
                            for key, value in (("filename", "pieces.bin"), ("title", "pieces"), ("name", "visitor"),
                                               ("email", ""), ("session", session), ("cubbetno", "1")))
        created = self.curl(MODULE + "Upload", "-X", "POST", *tus, "-H", "Upload-Length: %d" % len(data),
                            "-H", "Upload-Metadata: " + metadata)
        self.assertEqual(created.status, 201)
        (location,) = created.header("Location")
        self.assertRegex(location, r"^/cubbet/cgi_cubbet\.dll/Upload/[0-9a-f]{32}$")
        piece = os.path.join(self.work, "piece")
        for start in (0, 4 * MIB):
            with open(piece, "wb") as f:
                f.write(data[start:start + 4 * MIB])
            sent = self.curl(location, "-X", "PATCH", *tus, "-H", "Upload-Offset: %d" % start,
                             "-H", "Content-Type: application/offset+octet-stream", "--data-binary", "@" + piece,
                             wait=TRANSFER_WAIT)
            self.assertEqual(sent.status, 204, sent.body)
            self.assertEqual(sent.header("Upload-Offset"), [str(min(start + 4 * MIB, len(data)))])
            if start == 0:
                head = self.curl(location, "-I", *tus)
                self.assertEqual((head.status, head.header("Upload-Offset")), (200, [str(4 * MIB)]))
        page = self.post("Uploaded", "Session=%s&CubbetNo=1&Upload=%s" % (session, location.rpartition("/")[2]))
        self.assertIn(STORED, page.body)
        folder = os.path.join(self.site["dir"], "Cubbet_Data", "_1_")
        with open(os.path.join(folder, "1_pieces.bin"), "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).digest(), hashlib.sha256(data).digest())
        self.assertRegex(self.log(self.site), rb"\[PATCH\] /Upload/[0-9a-f]{32} ; \(127\.0\.0\.2\)")

    def test_the_second_site_serves_beside_the_first_and_plain_http_leads_to_https(self):
        plaza = self.curl("/shop/cgi_cubbet.dll/Plaza", source=OTHER_VISITOR)
        self.assertEqual(plaza.status, 200)
        self.assertIn(b"<TITLE>Cubbet Plaza</TITLE>", plaza.body)
        self.assertIn(b"/Plaza? ; (127.0.0.3 : ", self.log(self.second))
        self.assertNotIn(b"(127.0.0.3", self.log(self.site))
        self.assertEqual(self.curl("/shop/").status, 200)
        redirect = Reply(subprocess.run(["curl", "-sS", "-i", "--max-time", str(int(SERVER_WAIT)),
                                         "http://127.0.0.1:%d/cubbet/" % self.http_port, "-H", "Host: " + HOST],
                                        check=True, stdout=subprocess.PIPE).stdout)
        self.assertEqual(redirect.status, 301)
        self.assertEqual(redirect.header("Location"), ["https://%s/cubbet/" % HOST])


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    CUBBETD = os.path.abspath(sys.argv.pop())
    unittest.main()
