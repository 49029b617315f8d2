"""A private nginx on a free loopback port that serves copies of cubbetd's pages at cubbetd's paths,
with cubbetd's headers: its own temporary configuration in its own folder, never the package's
configuration or service. It runs as the caller, or as nobody when the caller is root."""

import os
import shutil
import signal
import subprocess

from . import loopback, process_stats

WORKERS = 2
# Enough for the idle connections of the figures and the connections that the others open meanwhile.
WORKER_CONNECTIONS = 12000
# Headers that nginx writes itself.
OWN_HEADERS = {"date", "content-length", "content-type", "connection", "keep-alive", "server", "transfer-encoding"}

CONFIGURATION = """daemon off;
worker_processes {workers};
pid {folder}/nginx.pid;
error_log {folder}/error.log;
events {{ worker_connections {connections}; }}
http {{
  access_log off;
  sendfile on;
  types {{ }}
  default_type "{content_type}";
  client_body_temp_path {folder}/temp/body;
  proxy_temp_path {folder}/temp/proxy;
  fastcgi_temp_path {folder}/temp/fastcgi;
  uwsgi_temp_path {folder}/temp/uwsgi;
  scgi_temp_path {folder}/temp/scgi;
  server {{
    listen 127.0.0.1:{port} backlog=4096;
    root {folder}/www;
{headers}  }}
}}
"""


def executable():
    return shutil.which("nginx") or "/usr/sbin/nginx"


def version():
    run = subprocess.run([executable(), "-v"], capture_output=True, text=True)
    return run.stderr.strip().replace("nginx version: ", "")


def _quoted(value):
    if "$" in value:
        raise ValueError("a header value with $ would be read as an nginx variable: %r" % value)
    return '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')


class NginxServer:
    def __init__(self, folder, pages, answer_headers):
        """pages: {URL path: bytes}; answer_headers: the headers of cubbetd's answer, by name in small
        letters, whose Content-Type all the pages share."""
        self.folder = folder
        self.pages = pages
        self.headers = answer_headers
        self.process = None
        self.port = None

    def start(self):
        os.makedirs(os.path.join(self.folder, "temp"))
        for path, body in self.pages.items():
            file = os.path.join(self.folder, "www", path.lstrip("/"))
            os.makedirs(os.path.dirname(file), exist_ok=True)
            with open(file, "wb") as page:
                page.write(body)
        as_nobody = {}
        if os.geteuid() == 0:
            for root, folders, files in os.walk(self.folder):
                for name in [root] + [os.path.join(root, entry) for entry in folders + files]:
                    shutil.chown(name, "nobody", "nogroup")
            # nobody passes through the folders above to its own, and reads nothing else there.
            parent = os.path.dirname(self.folder)
            os.chmod(parent, os.stat(parent).st_mode | 0o111)
            as_nobody = {"user": "nobody", "group": "nogroup", "extra_groups": []}
        headers = "".join("    add_header %s %s always;\n" % (name, _quoted(value))
                          for name, value in self.headers.items() if name not in OWN_HEADERS)
        for _ in range(20):
            self.port = loopback.free_port()
            configuration = os.path.join(self.folder, "nginx.conf")
            with open(configuration, "w") as text:
                text.write(CONFIGURATION.format(workers=WORKERS, connections=WORKER_CONNECTIONS, folder=self.folder,
                                                port=self.port, content_type=self.headers["content-type"],
                                                headers=headers))
            self.process = subprocess.Popen([executable(), "-p", self.folder, "-c", configuration, "-e",
                                             os.path.join(self.folder, "error.log")], **as_nobody)
            if loopback.wait_until_accepting(self.port, lambda: self.process.poll() is None, 10):
                return
            self.stop()
        with open(os.path.join(self.folder, "error.log"), errors="replace") as log:
            raise RuntimeError("nginx did not start:\n" + log.read())

    def pids(self):
        return [self.process.pid] + process_stats.children(self.process.pid)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGQUIT)  # a graceful stop
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None
