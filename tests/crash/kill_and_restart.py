#!/usr/bin/env python3
"""Kills cubbetd with SIGKILL at random moments while clients use it, restarts it, and checks what
the files on disk must say after every kill and after every start.

Usage: kill_and_restart.py CUBBETD

The site starts with what older builds could leave behind after a crash, so that every check has
something to find before the first start. A round starts the server, lets the start-up run, checks
the files, lets a few clients run random operations, kills the server after a random number of
answers and checks the files as the kill left them. The run is bounded in rounds and time, listens on
127.0.0.1 only, and removes its server and its folder however it ends. CUBBET_CRASH_SEED repeats a
run's random choices (not the timing of the threads).

To cover a new operation, add a function to OPERATIONS; to check a new rule, add a function to
AFTER_KILL (true at every moment) or AFTER_START (true once the start-up has run).
"""

import ctypes
import http.client
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ROUNDS = 20
TIME_BUDGET = 40.0  # seconds; no round starts after it
CLIENTS = 4
MAX_CUBBET = 6
MODULE = "/cubbet/cgi_cubbet.dll"
RECORD = 512  # bytes of a Content.dat record
SERVER_WAIT = 30.0  # seconds a started server or a round may take before the run gives up


# --- The files -------------------------------------------------------------------------------------

def read_ini(path):
    """The sections of an INI file as the server reads them: names without regard to case, values
    trimmed, the first of equal keys winning. {lower section name: (name, {lower key: value})}."""
    sections = {}
    current = None
    try:
        with open(path, "rb") as f:
            text = f.read()
    except FileNotFoundError:
        return sections
    for line in text.split(b"\n"):
        line = line.rstrip(b"\r").strip(b" \t")
        if not line or line.startswith(b";"):
            continue
        if line.startswith(b"[") and line.endswith(b"]"):
            name = line[1:-1].strip(b" \t").decode("latin-1")
            current = sections.setdefault(name.lower(), (name, {}))[1]
        elif b"=" in line and current is not None:
            key, value = line.split(b"=", 1)
            current.setdefault(key.strip(b" \t").decode("latin-1").lower(), value.strip(b" \t"))
    return sections


def entries(ini, section):
    return ini.get(section.lower(), ("", {}))[1]


def whole_number(value, default=None):
    try:
        return int(value)
    except (TypeError, ValueError):
        return default


def in_use(section):
    return whole_number(section.get("usedflag"), 0) != 0


class Site:
    def __init__(self, folder):
        self.folder = folder  # the CGI directory, here also the INI directory
        self.ini_file = os.path.join(folder, "_Cubbet.ini")

    def ini(self):
        return read_ini(self.ini_file)

    def data(self):
        return entries(self.ini(), "_Cubbet_").get("datadirectory", b"").decode("latin-1")

    def listed(self):
        """{number text: name} of [_List_]."""
        return {key: value for key, value in entries(self.ini(), "_List_").items()}


def index_records(path):
    """(number, size) of every whole content record of a Content.dat; a missing file holds none."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    count = max(len(data) // RECORD - 1, 0)
    return [(struct.unpack_from("<i", data, i * RECORD)[0], struct.unpack_from("<i", data, i * RECORD + 476)[0])
            for i in range(1, count + 1)]


def holds_nothing_of_a_visitor(folder):
    """What a claim leaves: nothing, or only an index and its temporary, neither with a whole record."""
    if os.path.islink(folder) or not os.path.isdir(folder):
        return False
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if name not in ("Content.dat", "Content.new") or os.path.islink(path) or not os.path.isfile(path):
            return False
        if os.path.getsize(path) >= 2 * RECORD:
            return False
    return True


# --- The checks: each returns a list of what is wrong -------------------------------------------

def list_and_sections_in_step(site):
    ini = site.ini()
    listed = site.listed()
    problems = []
    for key, name in listed.items():
        section = entries(ini, "###_%s_###" % key)
        if not in_use(section):
            problems.append("cubbet %s is listed but its section says it is not in use" % key)
        if section.get("name", b"") != name:
            problems.append("cubbet %s is listed as %r, its section names it %r" % (key, name, section.get("name")))
    for lower, (name, section) in ini.items():
        match = re.fullmatch(r"###_(.*)_###", lower)
        if match and in_use(section) and match.group(1) not in listed:
            problems.append("cubbet %s is in use but not listed" % match.group(1))
    return problems


def no_stale_ini_temporaries(site):
    return ["a temporary copy of an INI file is left: " + name for name in sorted(os.listdir(site.folder))
            if re.fullmatch(r"\._?Cubbet\.ini\.[A-Za-z0-9]{6}", name)]


def no_folder_that_holds_nothing(site):
    data = site.data()
    listed = {whole_number(key) for key in site.listed()}
    problems = []
    for name in sorted(os.listdir(data)):
        match = re.fullmatch(r"_(\d+)_", name)
        if match and int(match.group(1)) not in listed and holds_nothing_of_a_visitor(os.path.join(data, name)):
            problems.append("the folder of unlisted cubbet %s holds nothing of a visitor's" % match.group(1))
    orphans = os.path.join(data, "Orphans")
    for name in sorted(os.listdir(orphans)) if os.path.isdir(orphans) else []:
        if holds_nothing_of_a_visitor(os.path.join(orphans, name)):
            problems.append("Orphans/%s holds nothing of a visitor's" % name)
    return problems


def counters_match_the_index(site):
    ini = site.ini()
    problems = []
    for key in site.listed():
        section = entries(ini, "###_%s_###" % key)
        records = index_records(os.path.join(site.data(), "_%s_" % key, "Content.dat"))
        files = whole_number(section.get("currentfiles"))
        size = whole_number(section.get("currentsize"))
        number = whole_number(section.get("filenumber"), 0)
        if files != len(records) or size != sum(s for _, s in records):
            problems.append("cubbet %s counts %s contents of %s bytes, its index holds %d of %d"
                            % (key, files, size, len(records), sum(s for _, s in records)))
        if records and number < max(n for n, _ in records):
            problems.append("cubbet %s hands out number %d next, which its index holds" % (key, number + 1))
    return problems


AFTER_KILL = [list_and_sections_in_step]
AFTER_START = [list_and_sections_in_step, no_stale_ini_temporaries, no_folder_that_holds_nothing,
               counters_match_the_index]


# --- What older builds could leave after a crash ----------------------------------------------------

def seed(site):
    data = os.path.join(site.folder, "Cubbet_Data")
    os.makedirs(os.path.join(data, "_1_"))
    os.makedirs(os.path.join(data, "_6_"))
    with open(site.ini_file, "wb") as f:
        f.write(("[_Cubbet_]\r\nVersion=QZKW304\r\nDataDirectory=%s\r\nStatus=1\r\nMaxCubbet=%d\r\n"
                 % (data, MAX_CUBBET)).encode())
        f.write(b"[_List_]\r\n1=Seeded\r\n5=Torn\r\n")
        # Counters saved ahead of an index that a crash kept from growing.
        f.write(b"[###_1_###]\r\nName=Seeded\r\nEMail=seed@example.test\r\nUsedFlag=1\r\n"
                b"CurrentFiles=7\r\nCurrentSize=999\r\nFileNumber=1\r\n")
        # A first set-up that listed the cubbet and was killed before its section was written.
        f.write(b"[###_5_###]\r\nName=\r\nEMail=\r\nUsedFlag=0\r\n")
    header = bytearray(RECORD)
    header[5:16] = b"\x0a2003/11/20"
    index = bytes(header)
    for number, text in ((2, b"abc"), (4, b"hello")):
        record = bytearray(RECORD)
        struct.pack_into("<i", record, 0, number)
        struct.pack_into("<i", record, 476, len(text))
        index += bytes(record)
        with open(os.path.join(data, "_1_", "%d.txt" % number), "wb") as f:
            f.write(text)
    with open(os.path.join(data, "_1_", "Content.dat"), "wb") as f:
        f.write(index)
    # A claim killed while it wrote the new folder's index.
    with open(os.path.join(data, "_6_", "Content.new"), "wb") as f:
        f.write(index[:100])
    # An INI write killed before its rename.
    with open(os.path.join(site.folder, "._Cubbet.ini.Seed01"), "wb") as f:
        f.write(b"[_Cubbet_]\r\nSysopPassword=0123456789\r\n")


# --- The server ---------------------------------------------------------------------------------

def die_with_parent():
    """Runs in the child: the kernel kills the server should this script die first."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Server:
    def __init__(self, cubbetd, site, log):
        self.process = subprocess.Popen(
            [cubbetd, "--dir", site.folder, "--listen", "127.0.0.1:0", "--sessions-per-address", "50"],
            stdout=subprocess.PIPE, stderr=log, preexec_fn=die_with_parent)
        self.port = self._port()

    def _port(self):
        deadline = time.monotonic() + SERVER_WAIT
        line = b""
        while not line.endswith(b"\n"):
            if not select.select([self.process.stdout], [], [], max(deadline - time.monotonic(), 0))[0]:
                raise RuntimeError("the server did not say where it listens")
            chunk = os.read(self.process.stdout.fileno(), 1)
            if not chunk:
                raise RuntimeError("the server ended before it listened")
            line += chunk
        return int(re.search(rb"http://127\.0\.0\.1:(\d+)/", line).group(1))

    def alive(self):
        return self.process.poll() is None

    def kill(self):
        if self.alive():
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def request(port, method, action, fields=None):
    """The body of the answer, or None when the server did not answer (killed, say)."""
    body = urllib.parse.urlencode(fields or {}).encode("ascii")
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request(method, MODULE + "/" + action, body if method == "POST" else None,
                           {"Content-Type": "application/x-www-form-urlencoded", "Connection": "close"})
        response = connection.getresponse()
        return response.read() if response.status == 200 else None
    except (OSError, http.client.HTTPException):
        return None
    finally:
        connection.close()


# --- The clients --------------------------------------------------------------------------------

def password(number):
    return "pw%d" % number


class Client:
    """A visitor who remembers the owner sessions it got, by cubbet number."""

    def __init__(self, port, rng, answered):
        self.port = port
        self.rng = rng
        self.answered = answered
        self.sessions = {}

    def post(self, action, fields):
        page = request(self.port, "POST", action, fields)
        if page is not None:
            self.answered(action)
        return page

    def logon(self, mode):
        number = self.rng.randint(1, MAX_CUBBET)
        page = self.post("Logon", {"Mode": mode, "Session": "", "CubbetNo": number, "CubbetPW": password(number)})
        session = re.search(rb'NAME="Session" VALUE="(\d+)"', page or b"")
        if session:
            self.sessions[number] = session.group(1).decode()


def claim(client):
    client.logon(1)


def enter(client):
    client.logon(2)


def save_settings(client):
    if not client.sessions:
        return claim(client)
    number, session = client.rng.choice(sorted(client.sessions.items()))
    name = ("箱%d-%d" % (number, client.rng.randint(0, 99))).encode("cp932")
    # Now and then without an address, which takes the cubbet out of the list again.
    mail = b"" if client.rng.random() < 0.25 else b"owner%d@example.test" % number
    client.post("CubbetCfg", {"Session": session, "CubbetNo": number, "CubbetName": name, "OwnerPW": b"\x01\x01\x01",
                              "PublicPW": b"", "EMail": mail, "PublicF": 0, "ObjectF": 0})


OPERATIONS = [(claim, 2), (enter, 1), (save_settings, 5)]


def run_client(port, rng, answered, stop):
    client = Client(port, rng, answered)
    operations = [operation for operation, weight in OPERATIONS for _ in range(weight)]
    while not stop.is_set():
        rng.choice(operations)(client)


class Answers:
    """Counts the answers, so that the kill can wait for the one it picked, and the actions answered."""

    def __init__(self):
        self.count = 0
        self.actions = {}
        self.changed = threading.Condition()

    def add(self, action):
        with self.changed:
            self.count += 1
            self.actions[action] = self.actions.get(action, 0) + 1
            self.changed.notify_all()

    def wait_for(self, count):
        with self.changed:
            return self.changed.wait_for(lambda: self.count >= count, SERVER_WAIT)


# --- The run ------------------------------------------------------------------------------------

def check(site, checks, moment):
    problems = [problem for rule in checks for problem in rule(site)]
    for problem in problems:
        print("%s: %s" % (moment, problem))
    return not problems


def start(cubbetd, site, log):
    server = Server(cubbetd, site, log)
    # The store opens on the first entry request.
    if request(server.port, "GET", "Plaza") is None:
        server.kill()
        raise RuntimeError("the plaza did not answer after a start")
    return server


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    cubbetd = os.path.abspath(sys.argv[1])
    seed_value = int(os.environ.get("CUBBET_CRASH_SEED", random.randrange(1 << 30)))
    rng = random.Random(seed_value)
    print("seed %d (CUBBET_CRASH_SEED repeats the choices)" % seed_value)
    work = tempfile.mkdtemp(prefix="cubbet-crash-")
    server = None
    log = None
    ok = True
    try:
        site = Site(os.path.join(work, "site"))
        os.mkdir(site.folder, 0o700)
        seed(site)
        # Each check must have something to find in the seeded site, or it proves nothing.
        for rule in AFTER_START:
            if not rule(site):
                print("the seed gives %s nothing to find" % rule.__name__)
                ok = False
        log = open(os.path.join(work, "server.log"), "ab")
        answers = Answers()
        began = time.monotonic()
        rounds = 0
        while ok and rounds < ROUNDS and time.monotonic() - began < TIME_BUDGET:
            rounds += 1
            server = start(cubbetd, site, log)
            ok = check(site, AFTER_START, "round %d, after the start" % rounds)
            stop = threading.Event()
            # Daemons, so that a failure of this script never waits for them.
            clients = [threading.Thread(target=run_client, daemon=True,
                                        args=(server.port, random.Random(rng.random()), answers.add, stop))
                       for _ in range(CLIENTS)]
            for client in clients:
                client.start()
            answered = answers.wait_for(answers.count + rng.randint(1, 80))
            time.sleep(rng.uniform(0, 0.02))
            alive = server.alive()
            server.kill()
            stop.set()
            for client in clients:
                client.join()
            if not alive:
                print("round %d: the server ended by itself" % rounds)
                ok = False
            if not answered:
                print("round %d: the clients got no answers" % rounds)
                ok = False
            ok = check(site, AFTER_KILL, "round %d, after the kill" % rounds) and ok
            server = None
        if ok:
            server = start(cubbetd, site, log)
            ok = check(site, AFTER_START, "after the last start")
        print("%d rounds, each killed at a random moment, answers %s: %s"
              % (rounds, sorted(answers.actions.items()), "in step" if ok else "FAILED"))
        if not ok:
            log.flush()
            with open(os.path.join(work, "server.log"), "rb") as f:
                sys.stdout.write(f.read()[-4000:].decode("utf-8", "replace"))
    finally:
        if server is not None:
            server.kill()
        if log is not None:
            log.close()
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
