"""The release build of cubbetd over a site folder on a free loopback port, stopped as an operator
stops it (SIGTERM)."""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from cubbetd_process import start_cubbetd  # noqa: E402

START_WAIT = 30.0  # seconds


class CubbetServer:
    def __init__(self, cubbetd, site, options=(), environment=None):
        self.cubbetd = cubbetd
        self.site = site
        self.options = list(options)
        self.environment = environment
        self.process = None
        self.port = None

    def start(self):
        with open(self.site + ".stderr", "ab") as errors:
            self.process, self.port = start_cubbetd(self.cubbetd, ["--dir", self.site, *self.options], START_WAIT,
                                                    env=self.environment, stderr=errors)
        return self

    def pids(self):
        return [self.process.pid]

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process:
            self.process.stdout.close()
        self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()
