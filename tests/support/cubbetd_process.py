"""What the scripted tests share to run the real cubbetd: a server on a free loopback port that the
kernel kills should the test script die first."""

import ctypes
import os
import re
import select
import signal
import subprocess
import time


def die_with_parent():
    """Runs in the child: the kernel kills the server should the test script die first."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def stop_cubbetd(process, wait):
    """SIGTERM, as a supervisor stops it, and SIGKILL should it not have ended within wait seconds;
    the exit status (negative for a signal). Its standard output, when piped, is closed."""
    try:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            return process.wait(wait)
        except subprocess.TimeoutExpired:
            process.kill()
            return process.wait()
    finally:
        if process.stdout:
            process.stdout.close()


def start_cubbetd(cubbetd, options, wait, **popen):
    """Starts cubbetd on 127.0.0.1 port 0 with options; the process and the port that its first line
    names, read within wait seconds."""
    process = subprocess.Popen([cubbetd, "--listen", "127.0.0.1:0", *options], stdout=subprocess.PIPE,
                               preexec_fn=die_with_parent, **popen)
    deadline = time.monotonic() + wait
    line = b""
    while not line.endswith(b"\n"):
        if not select.select([process.stdout], [], [], max(deadline - time.monotonic(), 0))[0]:
            raise RuntimeError("the server did not say where it listens")
        chunk = os.read(process.stdout.fileno(), 1)
        if not chunk:
            raise RuntimeError("the server ended before it listened")
        line += chunk
    return process, int(re.search(rb"http://127\.0\.0\.1:(\d+)/", line).group(1))
