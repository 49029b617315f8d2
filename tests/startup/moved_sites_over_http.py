#!/usr/bin/env python3
"""Site folders copied, moved and brought over from the Windows server, against the real cubbetd.

A live site with contents is copied to another path while it runs; both copies then serve side by
side, and each serves and changes only its own files. A site moved away from its old path opens in
its new place. A site as the Windows server leaves it (Windows paths in Cubbet.ini's key and in
_Cubbet.ini, in other letter cases; CP932 bytes in the names of the content files) shows every cubbet,
content and download as it was.

Usage: moved_sites_over_http.py CUBBETD
"""

import hashlib
import http.client
import os
import re
import shutil
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cubbetd_process import start_cubbetd, stop_cubbetd  # noqa: E402

CUBBETD = None
SERVER_WAIT = 30.0  # seconds a started or stopped server may take before the test gives up
MASK_KEY = 0x5A  # not the default: the Windows server's key is given as it was
MODULE = "/cubbet/cgi_cubbet.dll/"
SESSION = re.compile(rb'NAME="Session" VALUE="(\d+)"')
STORED_TEXT = "テキストが送信されました".encode("cp932")
STORED_FILE = "ファイルが送信されました".encode("cp932")
# Three cubbets, each with a name, a text and files; ソ and 表 end in the byte of a backslash.
CUBBETS = {
    1: ("書類箱", "お知らせ", [("予定表.txt", b"2003/11/20 \x82\xa0\r\n" * 40), ("表示ソフト.bin", bytes(range(256)) * 9)]),
    2: ("写真", "十字路", [("十字路 の 地図.png", b"\x89PNG\r\n\x1a\n" + bytes(range(200)) * 31)]),
    3: ("ｶﾍﾞｯﾄ", "memo", [("memo.txt", b"plain\r\n"), ("能力.dat", os.urandom(70000))]),
}


def tree(folder):
    """Every file below folder with the digest of its bytes, by relative path (bytes of the name)."""
    files = {}
    for parent, _, names in os.walk(os.fsencode(folder)):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, os.fsencode(folder))] = hashlib.sha256(f.read()).hexdigest()
    return files


def in_memory_hex(text, key):
    """HexEncode(MaskText(text)) of the codecs, as Cubbet.ini keeps its folder."""
    return "".join("%02X" % (byte ^ ((key - (i + 1)) & 0xFF)) for i, byte in enumerate(text))


class Server:
    """cubbetd over one site folder, on a free loopback port."""

    def __init__(self, site):
        self.site = site
        self.process, self.port = start_cubbetd(CUBBETD, ["--dir", site, "--mask-key", str(MASK_KEY)], SERVER_WAIT)

    def stop(self):
        stop_cubbetd(self.process, SERVER_WAIT)

    def send(self, method, target, body=None, content_type="application/x-www-form-urlencoded"):
        """The status and the body of the answer."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=SERVER_WAIT)
        try:
            headers = {"Connection": "close"}
            if body is not None:
                headers["Content-Type"] = content_type
            connection.request(method, target, body, headers)
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def post(self, action, fields):
        status, page = self.send("POST", MODULE + action, urllib.parse.urlencode(fields, encoding="cp932"))
        assert status == 200, (action, status)
        return page

    def owner(self, number):
        """An owner session of cubbet number, claimed when it is free."""
        for mode in (2, 1):
            page = self.post("Logon", {"Mode": mode, "Session": "", "CubbetNo": number, "CubbetPW": "pw%d" % number})
            session = SESSION.search(page)
            if session:
                return session.group(1).decode()
        raise AssertionError("no session of cubbet %d" % number)

    def put_text(self, session, number, title, message):
        page = self.post("PutText", {"Session": session, "CubbetNo": number, "Title": title, "Name": "visitor",
                                     "EMail": "", "URL": "http://", "Message": message})
        assert STORED_TEXT in page

    def put_file(self, session, number, name, data):
        mark = b"----CubbetMovedSiteBoundary"
        body = b"".join(b"--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n" % (mark, key, value)
                        for key, value in [(b"Session", session.encode()), (b"CubbetNo", b"%d" % number),
                                           (b"Title", name.encode("cp932")), (b"Name", b"visitor"), (b"EMail", b"")])
        body += b"--%s\r\nContent-Disposition: form-data; name=\"FName\"; filename=\"C:\\My Documents\\%s\"\r\n" % (
            mark, name.encode("cp932"))
        body += b"Content-Type: application/octet-stream\r\n\r\n" + data + b"\r\n--" + mark + b"--\r\n"
        status, page = self.send("POST", MODULE + "PutFile", body, "multipart/form-data; boundary=" + mark.decode())
        assert status == 200 and STORED_FILE in page, status

    def downloads(self, number):
        """The bytes of every file download that cubbet number's list links, by the name it shows."""
        page = self.post("Contents", {"Session": self.owner(number), "CubbetNo": number})
        files = {}
        for link, shown in re.findall(rb'<TD><A HREF="\./([^"]+)"> ([^<]+)</A></TD>', page):
            status, data = self.send("GET", MODULE + link.decode("ascii"))
            assert status == 200, (link, status)
            files[shown.replace(b"&nbsp;", b" ")] = data
        return files


def build_site(server):
    """The cubbets of CUBBETS with their names, texts and files, through the pages."""
    for number, (name, title, files) in CUBBETS.items():
        session = server.owner(number)
        page = server.post("CubbetCfg", {"Session": session, "CubbetNo": number, "CubbetName": name,
                                         "OwnerPW": "\x01\x01\x01", "PublicPW": "", "EMail": "o@example.test",
                                         "PublicF": 0, "ObjectF": 0})
        assert name.encode("cp932") in page
        server.put_text(session, number, title, "本文 %d" % number)
        for file_name, data in files:
            server.put_file(session, number, file_name, data)


def expected_downloads(number):
    """What cubbet number's list links: its files, and its text under the name the list gives it."""
    return {name.encode("cp932"): data for name, data in CUBBETS[number][2]}


def file_downloads(server, number):
    """The downloads of the files of cubbet number, without those of its texts ("1.txt")."""
    return {shown: data for shown, data in server.downloads(number).items() if not re.fullmatch(rb"\d+\.txt", shown)}


def log_of(site):
    logs = [name for name in os.listdir(site) if name.startswith("Cubb_") and name.endswith(".log")]
    with open(os.path.join(site, logs[0]), "rb") as f:
        return f.read()


def open_site(site):
    """A new site folder whose settings open the service to five cubbets."""
    os.makedirs(site)
    with open(os.path.join(site, "_Cubbet.ini"), "wb") as f:
        f.write(b"[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=5\r\n")


class MovedSites(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="cubbet-moved-")
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        shutil.rmtree(self.work)

    def start(self, site):
        server = Server(site)
        self.servers.append(server)
        return server

    def build_stopped_site(self, site):
        """A new site folder filled through its pages by a server that is then stopped."""
        open_site(site)
        server = self.start(site)
        build_site(server)
        server.stop()
        self.servers.remove(server)

    def test_a_copy_of_a_live_site_serves_and_changes_only_its_own_files(self):
        original = os.path.join(self.work, "original")
        open_site(original)
        a = self.start(original)
        build_site(a)
        copy = os.path.join(self.work, "copy")
        shutil.copytree(original, copy, symlinks=True)
        b = self.start(copy)
        self.assertEqual(b.downloads(1), a.downloads(1))
        for number in CUBBETS:
            self.assertEqual(file_downloads(b, number), expected_downloads(number))

        # Each changes its own site only: a claim, a text and a file in the copy, then in the original.
        for changed, other, number in ((b, a, 4), (a, b, 5)):
            before_other, before_changed = tree(other.site), tree(changed.site)
            session = changed.owner(number)
            changed.put_text(changed.owner(1), 1, "only here", "in %s" % os.path.basename(changed.site))
            changed.put_file(session, number, "新しい.bin", b"new in one site only")
            self.assertEqual(tree(other.site), before_other)
            self.assertNotEqual(tree(changed.site), before_changed)
            self.assertIn("新しい.bin".encode("cp932"), changed.downloads(number))
            self.assertNotIn("新しい.bin".encode("cp932"), other.downloads(number))

        self.assertIn(("<Maintenance> Relocate INI Directory = %s -> %s" % (original, copy)).encode(), log_of(copy))
        self.assertIn(("<Maintenance> Relocate Data Directory = %s/Cubbet_Data -> %s/Cubbet_Data"
                       % (original, copy)).encode(), log_of(copy))
        self.assertNotIn(b"Relocate", log_of(original))
        with open(os.path.join(copy, "_Cubbet.ini"), "rb") as f:
            settings = f.read()
        self.assertIn(("\r\nCGIdir=%s\r\n" % copy).encode(), settings)
        self.assertIn(("\r\nDataDirectory=%s/Cubbet_Data\r\n" % copy).encode(), settings)

    def test_a_site_moved_away_from_its_old_path_opens_in_its_new_place(self):
        old = os.path.join(self.work, "old")
        self.build_stopped_site(old)
        moved = os.path.join(self.work, "restored", "site")
        os.makedirs(os.path.dirname(moved))
        os.rename(old, moved)
        b = self.start(moved)
        for number in CUBBETS:
            self.assertEqual(file_downloads(b, number), expected_downloads(number))
        self.assertFalse(os.path.exists(old))

    def test_a_site_of_the_windows_server_keeps_every_cubbet_content_and_download(self):
        made = os.path.join(self.work, "made")
        self.build_stopped_site(made)
        # The files as the Windows server left them: its paths in Cubbet.ini's key and in _Cubbet.ini,
        # in letter cases of their own (ソ ends in the byte of a backslash).
        windows_site = "C:\\Inetpub\\wwwroot\\ソフト\\cubbet".encode("cp932")
        key_folder = "c:\\INETPUB\\wwwroot\\ソフト\\Cubbet".encode("cp932")
        data_folder = "C:\\inetpub\\WWWROOT\\ソフト\\CUBBET\\cubbet_data".encode("cp932")
        with open(os.path.join(made, "Cubbet.ini"), "wb") as f:
            f.write(b"[Pre_CubbetPlaza]\r\nKey=%s\r\n" % in_memory_hex(key_folder, MASK_KEY).encode())
        with open(os.path.join(made, "_Cubbet.ini"), "rb") as f:
            settings = f.read()
        settings = re.sub(rb"\r\nCGIdir=[^\r]*", lambda _: b"\r\nCGIdir=" + windows_site, settings)
        settings = re.sub(rb"\r\nDataDirectory=[^\r]*",
                          lambda _: b"\r\nDataDirectory=" + data_folder, settings)
        settings = re.sub(rb"\r\nHostName=[^\r]*", b"\r\nHostName=WINSERVER", settings)
        with open(os.path.join(made, "_Cubbet.ini"), "wb") as f:
            f.write(settings)
        for log in [name for name in os.listdir(made) if name.startswith("Cubb_")]:
            os.remove(os.path.join(made, log))
        site = os.path.join(self.work, "linux", "cubbet")
        shutil.copytree(made, site)
        shutil.rmtree(made)

        b = self.start(site)
        status, plaza = b.send("GET", MODULE + "Plaza")
        self.assertEqual(status, 200)
        for number, (name, title, _) in CUBBETS.items():
            self.assertIn(name.encode("cp932"), plaza)
            self.assertEqual(file_downloads(b, number), expected_downloads(number))
            session = b.owner(number)
            listed = b.post("Contents", {"Session": session, "CubbetNo": number})
            self.assertIn(b" : " + title.encode("cp932") + b"</A>", listed)
        log = log_of(site)
        self.assertIn(b"<Maintenance> Relocate INI Directory = " + key_folder + b" -> "
                      + site.encode(), log)
        self.assertIn(b"<Maintenance> Relocate Data Directory = " + data_folder + b" -> "
                      + site.encode() + b"/Cubbet_Data", log)
        with open(os.path.join(site, "Cubbet.ini"), "rb") as f:
            self.assertEqual(f.read(), b"[Pre_CubbetPlaza]\r\nKey=%s\r\n" % in_memory_hex(site.encode(), MASK_KEY).encode())


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    CUBBETD = os.path.abspath(sys.argv.pop())
    unittest.main()
