"""The start-up of a site: the store opens in the first entry request after the server starts, so the
start-up is that request's wall time. strace, when the kernel lets it attach, counts the fsyncs and
renames of that request."""

import os
import re
import signal
import subprocess
import time

from . import web_client
from .cubbet_server import CubbetServer

ATTACH_WAIT = 10.0  # seconds
WRITES = {"fsync": ("fsync", "fdatasync"), "rename": ("rename", "renameat", "renameat2")}


def first_request_seconds(cubbetd, site):
    with CubbetServer(cubbetd, site) as server:
        answer = web_client.get(server.port, web_client.MODULE + "/Plaza")
        if answer.status != 200:
            raise RuntimeError("the first plaza answered %d" % answer.status)
        return answer.seconds


def _traced(pid):
    """True once every thread of the process has a tracer."""
    tasks = "/proc/%d/task" % pid
    for task in os.listdir(tasks):
        with open(os.path.join(tasks, task, "status")) as status:
            if re.search(r"^TracerPid:\s+0$", status.read(), re.MULTILINE):
                return False
    return True


def count_writes(cubbetd, site, folder):
    """{"fsync": n, "rename": n} of the first entry request, or the reason why strace cannot tell."""
    trace = os.path.join(folder, "startup.strace")
    with CubbetServer(cubbetd, site) as server:
        calls = ",".join(name for names in WRITES.values() for name in names)
        strace = subprocess.Popen(["strace", "-f", "-qq", "-e", "trace=" + calls, "-o", trace,
                                   "-p", str(server.process.pid)], stderr=subprocess.PIPE)
        deadline = time.monotonic() + ATTACH_WAIT
        while not _traced(server.process.pid):
            if strace.poll() is not None or time.monotonic() > deadline:
                strace.kill()
                refusal = strace.communicate()[1].decode(errors="replace").strip()
                return "strace could not attach (%s)" % (refusal.splitlines() or ["in time"])[-1]
            time.sleep(0.05)
        web_client.get(server.port, web_client.MODULE + "/Plaza")
        strace.send_signal(signal.SIGINT)  # detaches
        strace.communicate()
    with open(trace) as lines:
        text = lines.read()
    return {kind: len(re.findall(r"\b(?:%s)\(" % "|".join(names), text)) for kind, names in WRITES.items()}
