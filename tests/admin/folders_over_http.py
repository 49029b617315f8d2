#!/usr/bin/env python3
"""The administrator's folder fields over HTTP, against the real cubbetd: the static pages of --www,
the spool and a folder of others (shaped like /etc, which is not touched even when this test fails)
are refused as the INI or the data folder and stay as they were; a new folder elsewhere becomes the
data folder, made for the owner only.

Usage: folders_over_http.py CUBBETD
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
INI_FAILED = "<H4><FONT color=blue>INI ファイルフォルダの変更はできませんでした</FONT></H4>\r\n".encode("cp932")
DATA_FAILED = "<H4><FONT color=blue>データフォルダの変更はできませんでした</FONT></H4>\r\n".encode("cp932")
UPDATED = "<H3>基本設定を更新しました</H3>\r\n".encode("cp932")


def tree(folder):
    """The paths below folder, relative to it, sorted."""
    paths = []
    for parent, folders, files in os.walk(folder):
        paths += [os.path.relpath(os.path.join(parent, name), folder) for name in folders + files]
    return sorted(paths)


class FolderFields(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="cubbet-folders-")
        self.site = os.path.join(self.work, "site")
        self.www = os.path.join(self.work, "www")
        os.mkdir(self.www)
        with open(os.path.join(self.www, "index.html"), "w") as f:
            f.write("<HTML></HTML>")
        self.process, self.port = start_cubbetd(CUBBETD, ["--dir", self.site, "--www", self.www], SERVER_WAIT)
        # The first password, typed on loopback, registers the administrator.
        status, page = self.post("Config", {"password": "secret"})
        self.assertEqual(status, 200)
        self.session = re.search(rb'NAME="Session" VALUE="(\d+)"', page).group(1).decode("ascii")

    def tearDown(self):
        try:
            self.assertEqual(stop_cubbetd(self.process, SERVER_WAIT), 0)
        finally:
            shutil.rmtree(self.work)

    def post(self, action, fields):
        """The status and the body of the answer."""
        body = urllib.parse.urlencode(fields).encode("ascii")
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=SERVER_WAIT)
        try:
            connection.request("POST", "/cubbet/cgi_cubbet.dll/" + action, body,
                               {"Content-Type": "application/x-www-form-urlencoded", "Connection": "close"})
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def update(self, ini, data):
        status, page = self.post("UpdateCfg", {"Session": self.session, "Status": "1",
                                               "IniDirectory": ini, "DataDirectory": data})
        self.assertEqual(status, 200)
        return page

    def saved_folders(self):
        with open(os.path.join(self.site, "_Cubbet.ini"), "rb") as f:
            return re.search(rb"\r\nDataDirectory=([^\r]*)\r\n", f.read()).group(1).decode()

    def test_the_servers_folders_and_the_systems_are_refused(self):
        data = os.path.join(self.site, "Cubbet_Data")
        self.assertEqual(self.saved_folders(), data)
        spool = os.path.join(self.site, "Cubbet_Spool")
        others = os.path.join(self.work, "etc")
        os.makedirs(os.path.join(others, "ssh"))
        with open(os.path.join(others, "passwd"), "w") as f:
            f.write("root:x:0:0::/root:/bin/sh\n")
        for folder in (self.www, os.path.join(self.www, "new"), spool, others):
            with self.subTest(folder=folder):
                page = self.update(folder, folder)
                self.assertIn(UPDATED + INI_FAILED + DATA_FAILED, page)
                self.assertEqual(self.saved_folders(), data)
        self.assertEqual(tree(self.www), ["index.html"])
        self.assertEqual(os.listdir(spool), [])
        self.assertEqual(tree(others), ["passwd", "ssh"])

        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=SERVER_WAIT)
        connection.request("GET", "/cubbet/index.html")
        self.assertEqual(connection.getresponse().read(), b"<HTML></HTML>")
        connection.close()

    def test_a_new_folder_elsewhere_becomes_the_data_folder(self):
        data = os.path.join(self.work, "data")
        page = self.update("", data)
        self.assertIn(UPDATED + "<P>".encode(), page)
        self.assertNotIn(DATA_FAILED, page)
        self.assertEqual(self.saved_folders(), data)
        self.assertEqual(stat.S_IMODE(os.stat(data).st_mode), 0o700)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    CUBBETD = os.path.abspath(sys.argv.pop())
    unittest.main()
