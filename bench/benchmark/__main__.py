"""bench/run: the figures of cubbetd beside nginx serving the same bytes, on loopback, in one run.

The site is built through the pages (100 doors, 33 in use, cubbet 1 with 50 contents); nginx serves
the plaza saved from cubbetd and the static page www/index.html at cubbetd's paths with cubbetd's
headers. Every rate figure is measured against both servers with the same wrk command, alternating,
for several rounds; a line gives the median with the lowest and highest round, and the ratio of the
medians. The last figures hold many connections, inject a dead resolver, restart the server over a
site of 100 cubbets x 50 contents, and run bench/upload.sh, bench/download.sh and bench/uploads_at_once.sh."""

import argparse
import concurrent.futures
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

from . import dead_resolver, held_connections, loopback, nginx_server, process_stats, site_builder
from . import startup_figure, web_client, wrk_run
from .cubbet_server import CubbetServer
from .figure_lines import figure, median, milliseconds, rate_with_spread, ratio

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CUBBETD = os.path.join(REPOSITORY, "build", "cubbetd")
PLAZA = web_client.MODULE + "/Plaza"
STATIC_PAGE = "/cubbet/index.html"
DOORS_IN_USE = 33
CONTENTS = 50
CUBBETS = 100
# wrk's connections all come from 127.0.0.1, so that address may hold as many as the server takes.
CUBBETD_OPTIONS = ["--connections-per-address", "256"]
# 1,000 idle keep-alive connections, 10 from each of 100 addresses 127.30.0.y; 10,000 idle ones, 10
# from each of 1,000 addresses 127.10.x.y; 1,000 slow ones, 10 from each of 127.0.0.2 to 127.0.0.101.
# The fresh client is 127.0.0.1.
KEPT_SOURCES = [loopback.address(30, n) for n in range(100)]
IDLE_SOURCES = [loopback.address(10, n) for n in range(1000)]
SLOW_SOURCES = [loopback.address(0, n) for n in range(1, 101)]
PER_ADDRESS = 10
SLOW_BYTE_INTERVAL = 10  # seconds
GROWING_AT_ONCE = 8  # visitors storing texts at the same time while the large site is built


class Plan:
    def __init__(self, quick, rounds, seconds):
        self.rounds = rounds or (2 if quick else 5)
        self.seconds = seconds or (1 if quick else 2)
        self.slow_hold = 12 if quick else 40  # the full run outlasts a 30-second limit of a request head
        self.fresh_tries = 3
        self.upload_runs = "1" if quick else "3"
        self.download_runs = "3" if quick else "9"


def say(line=""):
    print(line, flush=True)


def load_average():
    with open("/proc/loadavg") as text:
        return " ".join(text.read().split()[:3])


def describe():
    """The commit of the build measured."""
    return subprocess.run(["git", "-C", REPOSITORY, "describe", "--always", "--dirty"], capture_output=True,
                          text=True).stdout.strip()


def tool_version(command):
    run = subprocess.run(command, capture_output=True, text=True)
    return (run.stdout + run.stderr).strip().splitlines()[0]


# --- The site and the two servers ----------------------------------------------------------------

def build_site(server):
    """Opens the site, claims cubbets 1 to DOORS_IN_USE and stores CONTENTS texts in cubbet 1; the
    owners' sessions by cubbet number."""
    site_builder.open_site(server.port, CUBBETS)
    sessions = {number: site_builder.claim(server.port, number) for number in range(1, DOORS_IN_USE + 1)}
    site_builder.put_texts(server.port, 1, sessions[1], CONTENTS)
    return sessions


def contents_fields(session):
    """The form that the owner of cubbet 1 posts for its contents list."""
    return {"Session": session, "CubbetNo": 1}


def check_contents_list(port, session):
    answer = web_client.post(port, "Contents", contents_fields(session))
    listed = answer.text().count(site_builder.TEXT_TITLE.split()[0])
    if answer.status != 200 or listed != CONTENTS:
        raise RuntimeError("the contents list of cubbet 1 shows %d contents, not %d" % (listed, CONTENTS))
    return answer


def start_nginx(folder, port):
    plaza = web_client.get(port, PLAZA)
    static = web_client.get(port, STATIC_PAGE)
    if plaza.headers["content-type"] != static.headers["content-type"]:
        raise RuntimeError("the plaza and the static page differ in their Content-Type")
    pages = {PLAZA: plaza.body, STATIC_PAGE: static.body}
    nginx = nginx_server.NginxServer(folder, pages, plaza.headers)
    nginx.start()
    for path, body in pages.items():
        if web_client.get(nginx.port, path).body != body or web_client.get(port, path).body != body:
            raise RuntimeError("cubbetd and nginx do not answer %s with the same bytes" % path)
    return nginx, pages, web_client.kept_alive_connection_header(port, STATIC_PAGE)


# --- The rate figures ----------------------------------------------------------------------------

class RateFigure:
    def __init__(self, name, path, connections, on_nginx=True, script=None):
        self.name = name
        self.path = path
        self.connections = connections
        self.on_nginx = on_nginx
        self.script = script
        self.reports = {"cubbetd": [], "nginx": []}

    def values(self, side, field):
        return [getattr(report, field) for report in self.reports[side]]


def run_rates(figures, ports, plan):
    """Every figure on both servers in every round, the server that goes first alternating."""
    for round_number in range(plan.rounds):
        sides = ["cubbetd", "nginx"] if round_number % 2 == 0 else ["nginx", "cubbetd"]
        for rate_figure in figures:
            for side in sides:
                if side == "nginx" and not rate_figure.on_nginx:
                    continue
                url = "http://127.0.0.1:%d%s" % (ports[side], rate_figure.path)
                rate_figure.reports[side].append(
                    wrk_run.run(url, rate_figure.connections, plan.seconds, rate_figure.script))
        say("  round %d of %d done (load %s)" % (round_number + 1, plan.rounds, load_average()))


def side_text(rate_figure, side, successes_only=False):
    field = "successes_per_second" if successes_only else "requests_per_second"
    return "%s, p99 %s" % (rate_with_spread(rate_figure.values(side, field)),
                           milliseconds(median(rate_figure.values(side, "p99_ms"))))


def peer_ratio(rate_figure, field="requests_per_second"):
    """cubbetd's median beside nginx's."""
    return ratio(median(rate_figure.values("cubbetd", field)), median(rate_figure.values("nginx", field)))


def print_rates(plaza_1, plaza_32, plaza_128, static_32, contents_32, static_connection):
    say(figure(plaza_32.name, side_text(plaza_32, "cubbetd"), "nginx " + side_text(plaza_32, "nginx"),
               peer_ratio(plaza_32)))
    say(figure(plaza_1.name, side_text(plaza_1, "cubbetd"), "nginx " + side_text(plaza_1, "nginx"),
               peer_ratio(plaza_1)))
    answers = sum(plaza_128.values("cubbetd", "requests"))
    failed = sum(plaza_128.values("cubbetd", "not_success"))
    say(figure(plaza_128.name, "2xx answers %s (%.0f %% of all %d answers were not 2xx)" % (
        side_text(plaza_128, "cubbetd", successes_only=True), 100.0 * failed / answers if answers else 0, answers),
        "nginx 2xx answers " + side_text(plaza_128, "nginx", successes_only=True),
        peer_ratio(plaza_128, "successes_per_second") + " (2xx only)"))
    closing = " (every answer says Connection: close)" if static_connection.lower() == "close" else ""
    say(figure(static_32.name, side_text(static_32, "cubbetd") + closing, "nginx " + side_text(static_32, "nginx"),
               peer_ratio(static_32)))
    say(figure(contents_32.name, side_text(contents_32, "cubbetd"),
               "the plaza on the same server " + side_text(plaza_32, "cubbetd"),
               ratio(median(contents_32.values("cubbetd", "requests_per_second")),
                     median(plaza_32.values("cubbetd", "requests_per_second")))))
    latencies = [(side, " / ".join(milliseconds(median(rate_figure.values(side, "p99_ms")))
                                   for rate_figure in (plaza_1, plaza_32, plaza_128))) for side in ("cubbetd", "nginx")]
    say(figure("plaza p99 latency, 1 / 32 / 128 connections", latencies[0][1], "nginx " + latencies[1][1],
               " / ".join(ratio(median(f.values("nginx", "p99_ms")), median(f.values("cubbetd", "p99_ms")))
                          for f in (plaza_1, plaza_32, plaza_128)) + " (nginx's p99 / cubbetd's)"))


# --- Held connections ----------------------------------------------------------------------------

def fresh_text(seconds):
    answered = [s for s in seconds if s is not None]
    if not answered:
        return "a fresh client: no answer in %d of %d tries (%.0f s each)" % (
            len(seconds), len(seconds), held_connections.FRESH_TIMEOUT)
    return "a fresh client: %d of %d answered, median %s" % (len(answered), len(seconds),
                                                             milliseconds(1000 * median(answered)))


def held_state(pids, before):
    return {"connections": process_stats.sockets(pids) - before["sockets"], "threads": process_stats.threads(pids),
            "resident": process_stats.resident_kib(pids), "idle resident": before["resident"]}


def settle(pids, sockets, seconds=10.0):
    """Waits, at most seconds, until the server has closed its side of the connections that the bench
    closed, and so holds no more sockets than it did before."""
    deadline = time.monotonic() + seconds
    while process_stats.sockets(pids) > sockets and time.monotonic() < deadline:
        time.sleep(0.1)


def idle_state(pids):
    return {"sockets": process_stats.sockets(pids), "resident": process_stats.resident_kib(pids)}


def state_text(state):
    return "%d taken, %d threads, %.1f MiB resident (%.1f idle)" % (
        state["connections"], state["threads"], state["resident"] / 1024, state["idle resident"] / 1024)


def statuses_text(statuses):
    return ", ".join("%d %s" % (count, "unanswered" if status is None else "answered %d" % status)
                     for status, count in sorted(statuses.items(), key=lambda item: (item[0] is None, item[0] or 0)))


def idle_figure(servers, plan, name, sources, first_request=None):
    """Idle connections, PER_ADDRESS from each of sources: with first_request, kept alive after a
    GET of it each."""
    count = len(sources) * PER_ADDRESS
    limit = resource.getrlimit(resource.RLIMIT_NOFILE)[0]
    if limit < count + 1000:
        say("%s: skipped, a process may open only %d files here (ulimit -n), not %d" % (name, limit, count + 1000))
        return
    texts = {}
    for side, (pids, port, path) in servers.items():
        before = idle_state(pids)
        made, statuses, state, fresh = held_connections.hold_idle(
            port, sources, PER_ADDRESS, lambda: held_state(pids, before), path, plan.fresh_tries, first_request)
        answers = " (%s)" % statuses_text(statuses) if first_request else ""
        texts[side] = "%d connected%s, %s; %s" % (made, answers, state_text(state), fresh_text(fresh))
        settle(pids, before["sockets"])
    say(figure(name, texts["cubbetd"], "nginx " + texts["nginx"]))


def slow_figure(servers, plan):
    targets = []
    for side, (pids, port, path) in servers.items():
        before = idle_state(pids)
        targets.append(held_connections.SlowTarget(side, port, path, lambda pids=pids, before=before: held_state(
            pids, before)))
    held_connections.hold_slow(targets, SLOW_SOURCES, PER_ADDRESS, SLOW_BYTE_INTERVAL, plan.slow_hold,
                               plan.slow_hold / (plan.fresh_tries + 1))
    texts = {}
    for target in targets:
        closed = sorted(target.closed_at)
        closing = "closed %d (the first after %.0f s)" % (len(closed), closed[0]) if closed else "closed none"
        texts[target.name] = "%d connected, %s, %s; %s" % (target.made, state_text(target.measured), closing,
                                                           fresh_text(target.fresh))
    say(figure("%d slow clients from %d addresses, %d s" % (len(SLOW_SOURCES) * PER_ADDRESS, len(SLOW_SOURCES),
                                                             plan.slow_hold), texts["cubbetd"],
               "nginx " + texts["nginx"]))


# --- The dead resolver and the start-up ----------------------------------------------------------

def dead_resolver_figure(work, plan):
    times = dead_resolver.measure(CUBBETD, work, plan.rounds)
    parts = []
    for kind, label in (("first", "first request from an address"), ("repeat", "a repeat from it")):
        walls = [wall for wall, _ in times[kind]]
        cpus = [cpu for _, cpu in times[kind]]
        parts.append("%s %.3f s wall [%.3f..%.3f], %.2f ms CPU [%.2f..%.2f]" % (
            label, median(walls), min(walls), max(walls), 1000 * median(cpus), 1000 * min(cpus), 1000 * max(cpus)))
    say(figure("dead resolver, plaza from %d addresses" % plan.rounds, parts[0], parts[1]))


def grow_site(port, sessions):
    """Claims the other cubbets and stores CONTENTS texts in each of cubbets 2 to CUBBETS; their
    owners log off when done, so that the sessions of the site are enough."""

    def fill(number):
        session = sessions.get(number) or site_builder.claim(port, number)
        site_builder.put_texts(port, number, session, CONTENTS)
        site_builder.log_off(port, number, session)

    with concurrent.futures.ThreadPoolExecutor(GROWING_AT_ONCE) as visitors:
        list(visitors.map(fill, range(2, CUBBETS + 1)))


def startup_figure_lines(site, empty_site, work, plan):
    large, empty = [], []
    for _ in range(plan.rounds):
        large.append(startup_figure.first_request_seconds(CUBBETD, site))
        empty.append(startup_figure.first_request_seconds(CUBBETD, empty_site))

    def writes(of):
        counted = startup_figure.count_writes(CUBBETD, of, work)
        return counted if isinstance(counted, str) else "%d fsyncs, %d renames" % (counted["fsync"],
                                                                                   counted["rename"])

    def spread(values):
        return "%.0f ms [%.0f..%.0f]" % (1000 * median(values), 1000 * min(values), 1000 * max(values))

    say(figure("start-up, %d cubbets x %d contents" % (CUBBETS, CONTENTS), "%s (%s)" % (spread(large), writes(site)),
               "the empty site %s (%s)" % (spread(empty), writes(empty_site)),
               "x%.1f" % (median(large) / median(empty))))


def startup_only(work, plan):
    """The start-up figure alone, over the same two sites as in the whole run."""
    site, empty_site = os.path.join(work, "site"), os.path.join(work, "empty-site")
    with CubbetServer(CUBBETD, empty_site) as server:
        site_builder.open_site(server.port, CUBBETS)
    with CubbetServer(CUBBETD, site, CUBBETD_OPTIONS) as server:
        grow_site(server.port, build_site(server))
    startup_figure_lines(site, empty_site, work, plan)


def run_part(script, runs):
    say("%s (RUNS=%s):" % (script, runs))
    done = subprocess.run([os.path.join(REPOSITORY, script)], env=dict(os.environ, RUNS=runs), capture_output=True,
                          text=True, timeout=600)
    for line in (done.stdout + done.stderr).splitlines():
        say("  " + line)
    if done.returncode != 0:
        raise RuntimeError("%s failed" % script)


# --- The run -------------------------------------------------------------------------------------

def run(work, plan):
    say("cubbetd %s beside %s, %s; %d cores, load %s" % (
        describe(), nginx_server.version(), tool_version(["wrk", "-v"]).split(" [")[0], os.cpu_count(),
        load_average()))
    say("%d rounds of %d s for each rate figure, alternating between the servers; nginx: %d workers, "
        "access_log off, sendfile on" % (plan.rounds, plan.seconds, nginx_server.WORKERS))
    site, empty_site = os.path.join(work, "site"), os.path.join(work, "empty-site")
    with CubbetServer(CUBBETD, empty_site) as server:
        site_builder.open_site(server.port, CUBBETS)
    server = CubbetServer(CUBBETD, site, CUBBETD_OPTIONS).start()
    nginx = None
    try:
        sessions = build_site(server)
        check_contents_list(server.port, sessions[1])
        nginx, pages, static_connection = start_nginx(os.path.join(work, "nginx"), server.port)
        plaza_bytes, static_bytes = len(pages[PLAZA]), len(pages[STATIC_PAGE])
        say("the site: %d doors, %d in use, cubbet 1 with %d contents; the plaza %d bytes, www/index.html %d bytes, "
            "the same from both servers" % (CUBBETS, DOORS_IN_USE, CONTENTS, plaza_bytes, static_bytes))
        script = wrk_run.post_script(urllib.parse.urlencode(contents_fields(sessions[1])))
        try:
            plaza = "plaza GET (%.0f KB), %%d connection%%s" % (plaza_bytes / 1000)
            plaza_1 = RateFigure(plaza % (1, ""), PLAZA, 1)
            plaza_32 = RateFigure(plaza % (32, "s"), PLAZA, 32)
            plaza_128 = RateFigure(plaza % (128, "s"), PLAZA, 128)
            static_32 = RateFigure("static www/index.html, 32 connections", STATIC_PAGE, 32)
            contents_32 = RateFigure("contents list of %d contents, 32 connections" % CONTENTS,
                                     web_client.MODULE + "/Contents", 32, on_nginx=False, script=script)
            run_rates([plaza_1, plaza_32, plaza_128, static_32, contents_32],
                      {"cubbetd": server.port, "nginx": nginx.port}, plan)
        finally:
            os.remove(script)
        check_contents_list(server.port, sessions[1])  # the session lived through every round
        print_rates(plaza_1, plaza_32, plaza_128, static_32, contents_32, static_connection)

        servers = {"cubbetd": (server.pids(), server.port, PLAZA), "nginx": (nginx.pids(), nginx.port, PLAZA)}
        idle_figure(servers, plan, "%d idle keep-alive connections from %d addresses" % (
            len(KEPT_SOURCES) * PER_ADDRESS, len(KEPT_SOURCES)), KEPT_SOURCES, PLAZA)
        idle_figure(servers, plan, "%d idle connections from %d addresses" % (
            len(IDLE_SOURCES) * PER_ADDRESS, len(IDLE_SOURCES)), IDLE_SOURCES)
        slow_figure(servers, plan)
        nginx.stop()
        dead_resolver_figure(work, plan)
        growing = time.monotonic()
        grow_site(server.port, sessions)
        server.stop()
        say("the site grown to %d cubbets x %d contents through the pages in %.0f s" % (
            CUBBETS, CONTENTS, time.monotonic() - growing))
        startup_figure_lines(site, empty_site, work, plan)
    finally:
        server.stop()
        if nginx:
            nginx.stop()
    run_part("bench/upload.sh", plan.upload_runs)
    run_part("bench/download.sh", plan.download_runs)
    run_part("bench/uploads_at_once.sh", plan.upload_runs)


def main():
    parser = argparse.ArgumentParser(prog="bench/run", description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="2 rounds of 1 s, a 12 s hold of the slow clients")
    parser.add_argument("--rounds", type=int, help="rounds of each figure (default 5, quick 2)")
    parser.add_argument("--seconds", type=int, help="seconds of each wrk run (default 2, quick 1)")
    parser.add_argument("--startup-only", action="store_true", help="only the start-up figure")
    parser.add_argument("--dead-resolver-only", action="store_true", help="only the figure of the dead resolver")
    arguments = parser.parse_args()
    plan = Plan(arguments.quick, arguments.rounds, arguments.seconds)
    start = time.monotonic()
    work = tempfile.mkdtemp(prefix="cubbet-bench-", dir=os.environ.get("BENCH_DIR"))
    try:
        if arguments.startup_only:
            say("cubbetd %s; %d cores, load %s" % (describe(), os.cpu_count(), load_average()))
            startup_only(work, plan)
        elif arguments.dead_resolver_only:
            say("cubbetd %s; %d cores, load %s" % (describe(), os.cpu_count(), load_average()))
            dead_resolver_figure(work, plan)
        else:
            run(work, plan)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    say("done in %.0f s, load %s" % (time.monotonic() - start, load_average()))


if __name__ == "__main__":
    sys.exit(main())
