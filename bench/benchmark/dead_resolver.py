"""The entry request from an address whose reverse lookup never comes back: cubbetd runs with a
resolver preloaded that holds every lookup of a host name (never_answering_resolver.c), built here
with the C compiler, so that the server itself runs as it always does. Measured: the wall time of the
plaza from a new address and of a repeat from the same address, and the server's CPU time for each."""

import http.client
import os
import subprocess
import time

from . import loopback, process_stats, web_client
from .cubbet_server import CubbetServer

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "never_answering_resolver.c")
ADDRESS_GROUP = 40
HANG_SECONDS = 60  # longer than the whole measurement, so that no lookup comes back during it
NOT_FOUND_MARKER = "*** DNS 未登録 ***"


def build_resolver(folder):
    library = os.path.join(folder, "never_answering_resolver.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-Wall", "-Wextra", "-Werror", "-o", library, SOURCE, "-ldl"],
                   check=True)
    return library


def measure(cubbetd, folder, rounds):
    """{"first": [(wall s, cpu s)], "repeat": [...]}, one pair per round, each round from a new address."""
    environment = dict(os.environ, LD_PRELOAD=build_resolver(folder), BENCH_RESOLVER_HANG=str(HANG_SECONDS))
    site = os.path.join(folder, "dead-resolver-site")
    times = {"first": [], "repeat": []}
    with CubbetServer(cubbetd, site, environment=environment) as server:
        web_client.get(server.port, web_client.MODULE + "/Plaza")  # opens the store
        for n in range(rounds):
            source = loopback.address(ADDRESS_GROUP, n)
            for kind in ("first", "repeat"):
                times[kind].append(_timed_plaza(server, source))
    _check_the_lookups_failed(site, rounds)
    return times


def _timed_plaza(server, source):
    """The wall time and the server's CPU time of a plaza from source on a new connection, read while
    the connection is still open, so that a thread that served it is counted."""
    before = process_stats.thread_cpu(server.pids())
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30, source_address=(source, 0))
    try:
        start = time.monotonic()
        connection.request("GET", web_client.MODULE + "/Plaza")
        answer = connection.getresponse()
        answer.read()
        wall = time.monotonic() - start
        cpu = process_stats.cpu_seconds_since(before, server.pids())
    finally:
        connection.close()
    if answer.status != 200:
        raise RuntimeError("the plaza answered %d to %s" % (answer.status, source))
    return wall, cpu


def _check_the_lookups_failed(site, rounds):
    """The request lines name the marker of a name not found as the host of each address."""
    log = ""
    for name in os.listdir(site):
        if name.lower().startswith("cubb_") and name.lower().endswith(".log"):
            with open(os.path.join(site, name), "rb") as file:
                log += file.read().decode("cp932", errors="replace")
    for n in range(rounds):
        line = "(%s : %s)" % (loopback.address(ADDRESS_GROUP, n), NOT_FOUND_MARKER)
        if log.count(line) != 2:
            raise RuntimeError("the system log does not name the lookups of %s as failed: %r twice" % (
                loopback.address(ADDRESS_GROUP, n), line))
