"""One run of wrk against a URL: the rate, the answers that were not 2xx or 3xx and the p99 latency,
read from wrk's report."""

import re
import subprocess
import tempfile
from typing import NamedTuple

MAX_THREADS = 4
# Longer than any answer takes here, so that a slow answer counts in the latency, not as lost.
ANSWER_TIMEOUT = "10s"
UNITS = {"us": 1e-3, "ms": 1.0, "s": 1e3, "m": 60e3, "h": 3600e3}


class WrkReport(NamedTuple):
    requests_per_second: float
    requests: int
    not_success: int  # answers that were not 2xx or 3xx
    p99_ms: float
    socket_errors: int  # connect, read, write and timeout errors

    @property
    def successes_per_second(self):
        return self.requests_per_second * (self.requests - self.not_success) / self.requests if self.requests else 0.0


def _number(pattern, report, default=None):
    found = re.search(pattern, report, re.MULTILINE)
    if not found:
        if default is None:
            raise ValueError("wrk's report lacks %r:\n%s" % (pattern, report))
        return default
    return found.group(1)


def parse(report):
    latency = re.search(r"^\s*99%\s+([\d.]+)(us|ms|s|m|h)\s*$", report, re.MULTILINE)
    if not latency:
        raise ValueError("wrk's report lacks the 99%% latency:\n%s" % report)
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", report)
    return WrkReport(requests_per_second=float(_number(r"^Requests/sec:\s+([\d.]+)", report)),
                     requests=int(_number(r"^\s*(\d+) requests in ", report)),
                     not_success=int(_number(r"Non-2xx or 3xx responses: (\d+)", report, "0")),
                     p99_ms=float(latency.group(1)) * UNITS[latency.group(2)],
                     socket_errors=sum(int(n) for n in errors.groups()) if errors else 0)


def post_script(body, content_type="application/x-www-form-urlencoded"):
    """A wrk script that posts body; the caller removes the file."""
    lua = 'wrk.method = "POST"\nwrk.body = "%s"\nwrk.headers["Content-Type"] = "%s"\n' % (body, content_type)
    file = tempfile.NamedTemporaryFile("w", suffix=".lua", delete=False)
    with file:
        file.write(lua)
    return file.name


def run(url, connections, seconds, script=None):
    command = ["wrk", "--latency", "--timeout", ANSWER_TIMEOUT, "-t", str(min(connections, MAX_THREADS)),
               "-c", str(connections), "-d", "%ds" % seconds]
    if script:
        command += ["-s", script]
    done = subprocess.run(command + [url], capture_output=True, text=True, timeout=seconds + 60)
    if done.returncode != 0:
        raise RuntimeError("wrk failed:\n" + done.stdout + done.stderr)
    return parse(done.stdout)
