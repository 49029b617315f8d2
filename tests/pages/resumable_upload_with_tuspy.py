#!/usr/bin/python3
"""The real cubbetd and Debian's tus client (python3-tuspy, in the system's Python): a cubbet is
claimed through the pages, a file of a few MiB is uploaded in chunks with the metadata of the
send-file form, and the cubbet holds the exact bytes under the name the form would have given them.
Then an upload cut short is left behind by a killed server, and the next start removes its bytes.

Usage: resumable_upload_with_tuspy.py CUBBETD
"""

import http.client
import io
import os
import random
import re
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cubbetd_process import start_cubbetd  # noqa: E402

from tusclient.client import TusClient  # noqa: E402
from tusclient.exceptions import TusCommunicationError  # noqa: E402

MODULE = "/cubbet/cgi_cubbet.dll"
MIB = 1024 * 1024
SERVER_WAIT = 30.0  # seconds a starting server may take


def post(port, action, fields):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request("POST", MODULE + "/" + action, urllib.parse.urlencode(fields).encode("ascii"),
                           {"Content-Type": "application/x-www-form-urlencoded", "Connection": "close"})
        response = connection.getresponse()
        assert response.status == 200, "%s answered %d" % (action, response.status)
        return response.read()
    finally:
        connection.close()


def upload_files(spool):
    return sorted(name for name in os.listdir(spool) if name.endswith(".upload")) if os.path.isdir(spool) else []


def stop(process):
    process.kill()
    process.wait()
    process.stdout.close()


def claim_cubbet(port):
    """Claims cubbet 3 and lets it take files of up to 10 MB; the owner's session."""
    page = post(port, "Logon", {"Mode": 1, "Session": "", "CubbetNo": 3, "CubbetPW": "Secret"})
    session = re.search(rb'NAME="Session" VALUE="(\d+)"', page).group(1).decode()
    post(port, "CubbetCfg", {"Session": session, "CubbetNo": 3, "CubbetName": "Box", "OwnerPW": "\x01",
                             "PublicPW": "", "EMail": "me@example.jp", "PublicF": 0, "ObjectF": 0, "MaxDays": 10,
                             "MaxFiles": 50, "MaxSize": 10})
    return session


def uploader(port, session, data, file_name, chunk_size):
    client = TusClient("http://127.0.0.1:%d%s/Upload?Session=%s&CubbetNo=3" % (port, MODULE, session))
    return client.uploader(file_stream=io.BytesIO(data), chunk_size=chunk_size,
                           metadata={"filename": file_name, "title": "旅行の写真", "name": "花子",
                                     "email": "hanako@example.jp", "session": session, "cubbetno": "3"})


def stored_files(site):
    """The files of the site's cubbet folders, by name: {bytes name: bytes content}."""
    found = {}
    for folder, _, names in os.walk(site.encode()):
        for name in names:
            if re.match(rb"\d+_", name):
                with open(os.path.join(folder, name), "rb") as f:
                    found[name] = f.read()
    return found


def main(cubbetd):
    with tempfile.TemporaryDirectory() as site:
        with open(os.path.join(site, "_Cubbet.ini"), "wb") as f:
            f.write(b"[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=5\r\nMaxSize=10\r\n")
        spool = os.path.join(site, "Cubbet_Spool")
        process, port = start_cubbetd(cubbetd, ["--dir", site], SERVER_WAIT)
        try:
            session = claim_cubbet(port)
            data = random.Random(20).randbytes(5 * MIB + 321)
            whole = uploader(port, session, data, "写真 🙂.bin", 2 * MIB)
            whole.upload()
            assert whole.offset == len(data), "the upload ended at %d of %d" % (whole.offset, len(data))
            expected_name = "1_写真 &#128578;.bin".encode("cp932")
            stored = stored_files(site)
            assert list(stored) == [expected_name], "the cubbet holds %r" % list(stored)
            assert stored[expected_name] == data, "the stored bytes differ from the sent ones"
            listed = post(port, "Contents", {"Session": session, "CubbetNo": 3})
            assert "1 : 旅行の写真</A>".encode("cp932") in listed, "the contents list does not show the title"
            assert "> 写真&nbsp;&amp;#128578;.bin</A>".encode("cp932") in listed, \
                "the contents list does not name the file"
            assert upload_files(spool) == [], "the finished upload left %r" % upload_files(spool)

            cut = uploader(port, session, data, "cut.bin", MIB)
            cut.upload(stop_at=MIB)
            assert cut.offset == MIB
            assert len(upload_files(spool)) == 1, "the unfinished upload has no file: %r" % upload_files(spool)
        finally:
            stop(process)

        process, port = start_cubbetd(cubbetd, ["--dir", site], SERVER_WAIT)
        try:
            assert upload_files(spool) == [], "the start left %r" % upload_files(spool)
            try:
                same_path = "http://127.0.0.1:%d%s" % (port, urllib.parse.urlsplit(cut.url).path)
                TusClient("http://127.0.0.1:%d%s/Upload" % (port, MODULE)).uploader(
                    file_stream=io.BytesIO(data), url=same_path)
                raise AssertionError("the upload of the killed server resumed")
            except TusCommunicationError as error:
                assert error.status_code == 404, "resuming answered %s" % error.status_code
            assert list(stored_files(site)) == [expected_name], "the cut upload was stored"
        finally:
            stop(process)
    print("resumable uploads with python3-tuspy: stored whole, and a killed server's leftover removed")


if __name__ == "__main__":
    main(sys.argv[1])
