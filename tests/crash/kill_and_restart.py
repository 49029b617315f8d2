#!/usr/bin/env python3
"""Kills cubbetd with SIGKILL at random moments while clients use it, restarts it, and checks what
the files on disk must say after every kill and after every start.

Usage: kill_and_restart.py CUBBETD

The site starts with what older builds could leave behind after a crash, so that every check has
something to find before the first start. Its settings make the sweep run every TIMER_INTERVAL ms and
end sessions idle for TIME_OUT ms, and give every cubbet at most SYSTEM_MAX_FILES contents, which
owners lower now and then, so that stores rotate. A round starts the server, lets the start-up run,
checks the files, lets a few clients run random operations (claims, entries, settings, texts and
uploads, deletions of contents, cancels of cubbets, pauses that outlast the session time-out), kills
the server after a random number of answers and checks the files as the kill left them. The run is
bounded in rounds and time, listens on 127.0.0.1 only, and removes its server and its folder however
it ends. CUBBET_CRASH_SEED repeats a run's random choices (not the timing of the threads).

Every content the clients send describes itself (see payload()), so a check can tell a content file
whole and in the right place from one that is cut short, mixed up or misnamed.

To cover a new operation, add a function to OPERATIONS (Client.in_cubbet sends in a cubbet and logs
on again when the server has ended the session); to check a new rule, add a function to AFTER_KILL
(true at every moment) or AFTER_START (true once the start-up has run); when a kill in the middle of
the new operation may leave a content file that no record names, add what explains it to
KILL_LEFTOVERS (a start leaves none).
"""

import http.client
import os
import random
import re
import shutil
import stat
import struct
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cubbetd_process import start_cubbetd  # noqa: E402

ROUNDS = 24
TIME_BUDGET = 30.0  # seconds; no round starts after it
CLIENTS = 4
MAX_CUBBET = 6
SYSTEM_MAX_FILES = 6  # the site's MaxFiles; an owner may set 1 to this
TIME_OUT = 250  # ms a session may stay idle before the sweep ends it
TIMER_INTERVAL = 50  # ms between sweeps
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
        # How many content files that no record names each of KILL_LEFTOVERS explained.
        self.explained = {}
        # How many releases the kills stopped, before the folder left its number and after.
        self.releases_cut_short = {"before the rename": 0, "in the deletion": 0}
        # What the last kill left (what_the_kill_left); None before the seed is taken in.
        self.at_kill = None
        # The contents that owners ticked for deletion in the current round.
        self.ticked = Ticked()

    def ini(self):
        return read_ini(self.ini_file)

    def data(self):
        return entries(self.ini(), "_Cubbet_").get("datadirectory", b"").decode("latin-1")

    def listed(self):
        """{number text: name} of [_List_]."""
        return {key: value for key, value in entries(self.ini(), "_List_").items()}

    def orphans(self):
        return os.path.join(self.data(), "Orphans")


class Ticked:
    """The content numbers that owners ticked for deletion, by cubbet number; shared by the clients."""

    def __init__(self):
        self.lock = threading.Lock()
        self.numbers = {}

    def add(self, number, contents):
        with self.lock:
            self.numbers.setdefault(number, set()).update(contents)

    def of(self, number):
        with self.lock:
            return set(self.numbers.get(number, ()))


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


# A content record: the texts as (offset of the length byte, capacity), the rest of its layout, and
# the bytes that are always zero.
TEXTS = {"title": (5, 80), "name": (86, 32), "email": (119, 128), "url": (248, 128), "filename": (392, 80),
         "remoteaddr": (488, 16)}
RESERVED = [(377, 384), (473, 476), (480, 488), (505, 512)]
HEADER_DATE = re.compile(rb"\d{4}/\d{2}/\d{2}")


def text_field(raw, offset, capacity):
    """The text of a length-prefixed field, or None when its length or its padding is wrong."""
    length = raw[offset]
    if length > capacity or any(raw[offset + 1 + length:offset + 1 + capacity]):
        return None
    return raw[offset + 1:offset + 1 + length]


def parse_record(raw):
    """A content record as a dict, and what is wrong with it."""
    record = {"number": struct.unpack_from("<i", raw, 0)[0], "isfile": raw[4],
              "datetime": struct.unpack_from("<d", raw, 384)[0], "size": struct.unpack_from("<i", raw, 476)[0]}
    problems = []
    for field, (offset, capacity) in TEXTS.items():
        record[field] = text_field(raw, offset, capacity)
        if record[field] is None:
            problems.append("its %s field is not a text of at most %d bytes" % (field, capacity))
            record[field] = b""
    if any(any(raw[begin:end]) for begin, end in RESERVED):
        problems.append("a reserved field is not zero")
    if record["number"] < 1:
        problems.append("its number is %d" % record["number"])
    if record["isfile"] not in (0, 1):
        problems.append("its kind is %d" % record["isfile"])
    elif bool(record["isfile"]) != bool(record["filename"]):
        problems.append("it is a %s with the file name %r" % ("file" if record["isfile"] else "text",
                                                              record["filename"]))
    if record["size"] < 1:
        problems.append("its size is %d" % record["size"])
    if not record["datetime"] > 0:
        problems.append("its time is %r" % record["datetime"])
    return record, problems


def content_file_name(record):
    return b"%d" % record["number"] + (b"_" + record["filename"] if record["isfile"] else b".txt")


CONTENT_FILE = re.compile(rb"(\d+)(?:\.txt|_.+)", re.S)


def content_number(name):
    return int(CONTENT_FILE.fullmatch(name).group(1))


class CubbetFolder:
    """What the files say of a cubbet folder: its index and its files, and the section of the cubbet
    whose number it is under (empty when there is none). what names it in the problems."""

    def __init__(self, what, path, section=None):
        self.what = what
        self.path = path
        self.section = section or {}
        self.file_number = whole_number(self.section.get("filenumber"), 0)
        self.max_files = whole_number(self.section.get("maxfiles"), 0)
        self.problems = []  # of the folder and its index
        self.records = []
        self.files = {}  # {name: os.stat_result} of the folder's entries, names as bytes
        try:
            for name in os.listdir(os.fsencode(path)):
                self.files[name] = os.lstat(os.path.join(os.fsencode(path), name))
        except FileNotFoundError:
            self.problems.append("%s has no folder" % what)
            return
        try:
            with open(os.path.join(path, "Content.dat"), "rb") as f:
                index = f.read()
        except FileNotFoundError:
            self.problems.append("%s has no Content.dat" % what)
            return
        if len(index) < RECORD or len(index) % RECORD:
            self.problems.append("the Content.dat of %s is %d bytes, not a header and whole records"
                                 % (what, len(index)))
        header = index[:RECORD]
        if len(header) == RECORD and not (header[5] == 10 and HEADER_DATE.fullmatch(header[6:16]) and
                                          not any(header[:5]) and not any(header[16:])):
            self.problems.append("the Content.dat of %s has no header of a date" % what)
        for i in range(1, len(index) // RECORD):
            record, wrong = parse_record(index[i * RECORD:(i + 1) * RECORD])
            self.problems += ["record %d of %s: %s" % (i, what, problem) for problem in wrong]
            if self.records and record["number"] <= self.records[-1]["number"]:
                self.problems.append("record %d of %s is numbered %d after %d"
                                     % (i, what, record["number"], self.records[-1]["number"]))
            self.records.append(record)

    def named(self):
        return {content_file_name(record) for record in self.records}

    def unnamed(self):
        """The entries of the folder that look like content files and that no record names."""
        named = self.named()
        return {name for name in self.files if CONTENT_FILE.fullmatch(name) and name not in named}

    def contents(self):
        """(number, kind, file name, size) of each record."""
        return [(r["number"], r["isfile"], r["filename"], r["size"]) for r in self.records]

    def whole_contents(self):
        """What is wrong with the content files that the records name: each must be a plain file of
        exactly its record's size that holds the content sent with the record."""
        problems = []
        for record in self.records:
            name = content_file_name(record)
            what = "content %d of %s (%r)" % (record["number"], self.what, name)
            status = self.files.get(name)
            if status is None:
                problems.append(what + " has no file")
                continue
            if not stat.S_ISREG(status.st_mode):
                problems.append(what + " is not a plain file")
                continue
            if status.st_size != record["size"]:
                problems.append("%s is %d bytes, its record says %d" % (what, status.st_size, record["size"]))
                continue
            with open(os.path.join(os.fsencode(self.path), name), "rb") as f:
                problems += ["%s %s" % (what, problem) for problem in payload_problems(f.read(), record)]
            if record["remoteaddr"] != b"127.0.0.1":
                problems.append("%s was stored for the client %r" % (what, record["remoteaddr"]))
        return problems


class ListedFolder(CubbetFolder):
    """A listed cubbet's folder, key its number as the list spells it."""

    def __init__(self, ini, data, key):
        super().__init__("cubbet %s" % key, os.path.join(data, "_%s_" % key), entries(ini, "###_%s_###" % key))
        self.key = key


def listed_folders(site):
    ini = site.ini()
    data = entries(ini, "_Cubbet_").get("datadirectory", b"").decode("latin-1")
    return [ListedFolder(ini, data, key) for key in sorted(entries(ini, "_List_"))]


NUMBERED_FOLDER = re.compile(r"_(\d+)_")
# The name that a release gives a folder before it deletes it.
RELEASED_FOLDER = re.compile(r"_(\d+)_\.released(?:-\d+)?")


def unlisted_folders(site):
    """[(number, CubbetFolder)] of the folders under a cubbet's number that the list does not name."""
    ini = site.ini()
    data = site.data()
    listed = {whole_number(key) for key in entries(ini, "_List_")}
    folders = []
    for name in sorted(os.listdir(data)):
        match = NUMBERED_FOLDER.fullmatch(name)
        if match and int(match.group(1)) not in listed:
            number = int(match.group(1))
            folders.append((number, CubbetFolder("the folder of unlisted cubbet %d" % number, os.path.join(data, name),
                                                 entries(ini, "###_%d_###" % number))))
    return folders


def file_sums(path):
    """{name: (size, CRC-32)} of the plain files in a folder, None for any other entry."""
    sums = {}
    for name in os.listdir(path):
        entry = os.path.join(path, name)
        if os.path.islink(entry) or not os.path.isfile(entry):
            sums[name] = None
        else:
            with open(entry, "rb") as f:
                data = f.read()
            sums[name] = (len(data), zlib.crc32(data))
    return sums


# --- The contents the clients send ----------------------------------------------------------------

MAGIC = b"CUBB"


def payload(kind, title, file_name, body):
    """A content that describes itself: the magic, the CRC-32 of the rest in hex, and the rest: the
    kind (T for a text, F for a file), the title and the stored file name it goes with (both in hex)
    and any body."""
    rest = b":".join([kind, title.hex().encode(), file_name.hex().encode(), body])
    return MAGIC + b"%08x:" % zlib.crc32(rest) + rest


def payload_problems(data, record):
    """What is wrong with data as the content of record; nothing when it is the content that the
    client sent together with the record's texts."""
    if not data.startswith(MAGIC) or data[12:13] != b":":
        return ["holds no content that a client sent"]
    rest = data[13:]
    if data[4:12] != b"%08x" % zlib.crc32(rest):
        return ["holds a content that is cut short or changed"]
    kind, title, file_name, _ = rest.split(b":", 3)
    problems = []
    if kind != (b"F" if record["isfile"] else b"T"):
        problems.append("was sent as the other kind of content")
    if bytes.fromhex(title.decode()) != record["title"]:
        problems.append("was sent with the title %r, the record has %r" % (bytes.fromhex(title.decode()),
                                                                           record["title"]))
    if bytes.fromhex(file_name.decode()) != record["filename"]:
        problems.append("was sent to be stored as %r" % bytes.fromhex(file_name.decode()))
    return problems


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


def listed_cubbets_have_a_whole_index(site):
    """A listed cubbet has its folder and a Content.dat of a header and whole, well-formed records in
    rising numbers: a claim makes both before the cubbet can be listed, an append writes a whole
    record, and a rotation replaces the whole index at once."""
    return [problem for folder in listed_folders(site) for problem in folder.problems]


def records_name_whole_contents(site):
    """Every record of a listed cubbet names a plain file of exactly its size that holds the content
    sent with the record: a content file is flushed before the record that names it is appended, and
    a rotation or a removal deletes a content's file only once the index no longer names it."""
    return [problem for folder in listed_folders(site) for problem in folder.whole_contents()]


def no_temporary_index(site):
    """The temporary index of a rotation is renamed over Content.dat or removed; a kill may leave it,
    the start-up takes it away."""
    return ["the temporary index of %s is left" % folder.what for folder in listed_folders(site)
            if b"Content.new" in folder.files]


def no_stranger_in_a_folder(site):
    """A listed cubbet's folder holds its index, the index's temporary and content files, nothing else."""
    return ["the folder of %s holds %r, which is no content's name" % (folder.what, name)
            for folder in listed_folders(site) for name in sorted(folder.files)
            if name not in (b"Content.dat", b"Content.new") and not CONTENT_FILE.fullmatch(name)]


# What a kill can leave in a listed cubbet's folder: content files that no record names. Each takes
# the site, the folder and the names of its unnamed content files that no other explained, and returns
# those that it explains.

def store_cut_short(site, folder, names):
    """A store killed after the new content's file was written (or while it was written) and before
    its record was appended: one file of the next number, FileNumber + 1, above every record. FileNumber
    is saved together with the counters, after the append; everything else that saves the record holds
    the cubbet's lock, which the store holds throughout."""
    numbers = [record["number"] for record in folder.records]
    above = [name for name in names
             if content_number(name) == folder.file_number + 1 and all(content_number(name) > n for n in numbers)]
    return above if len(above) == 1 else []


def rotation_cut_short(site, folder, names):
    """A store killed in a rotation after the shortened index replaced Content.dat and before the files
    of the dropped contents were all deleted: files of numbers below every record, and the index holding
    MaxFiles - 1 records, as the rotation leaves it until the new record is appended."""
    numbers = [record["number"] for record in folder.records]
    if folder.max_files < 1 or len(numbers) != folder.max_files - 1:
        return []
    return [name for name in names
            if content_number(name) <= folder.file_number and all(content_number(name) < n for n in numbers)]


def removal_cut_short(site, folder, names):
    """A deletion killed after the index closed the gap of a content and before that content's file
    was deleted: the file of one content that an owner ticked this round. The deletion removes one
    content at a time under the cubbet's lock."""
    ticked = site.ticked.of(int(folder.key))
    these = [name for name in names if content_number(name) in ticked and content_number(name) <= folder.file_number]
    return these if len(these) == 1 else []


KILL_LEFTOVERS = [store_cut_short, rotation_cut_short, removal_cut_short]


def unnamed_contents_after_a_kill(site):
    """Content files that no record names, each as a kill in the middle of a store, a rotation or a
    deletion leaves it (KILL_LEFTOVERS): the start before removed all that there were."""
    problems = []
    for folder in listed_folders(site):
        unnamed = sorted(folder.unnamed())
        explained = set()
        for explain in KILL_LEFTOVERS:
            these = set(explain(site, folder, [name for name in unnamed if name not in explained]))
            site.explained[explain.__name__] = site.explained.get(explain.__name__, 0) + len(these)
            explained |= these
        problems += ["%s holds %r, which no record names" % (folder.what, name)
                     for name in unnamed if name not in explained]
    return problems


def unnamed_contents_after_a_start(site):
    """The start-up deletes every content file of a listed cubbet that no record names."""
    return ["%s holds %r, which no record names" % (folder.what, name)
            for folder in listed_folders(site) for name in sorted(folder.unnamed())]


def unlisted_folders_are_whole(site):
    """A folder under the number of a cubbet that the list does not name is a claim's, which holds
    nothing of a visitor's yet, that of a cubbet whose owner took its address away, or that of a
    release that the kill stopped after the list and the section were written and before the folder
    left its number: whole in every case, index and contents. A release takes the folder from its
    number in one step before it deletes anything of it."""
    return [problem for _, folder in unlisted_folders(site) if not holds_nothing_of_a_visitor(folder.path)
            for problem in folder.problems + folder.whole_contents()]


def no_section_of_an_unlisted_cubbet(site):
    """The start-up erases the section of every cubbet that the list does not name."""
    listed = {whole_number(key) for key in site.listed()}
    return ["the section of unlisted cubbet %s is left" % match.group(1)
            for match in (re.fullmatch(r"###_(.*)_###", lower) for lower in site.ini()) if match
            and whole_number(match.group(1)) not in listed]


def no_folder_of_an_unlisted_cubbet(site):
    """After the start-up every folder under a cubbet's number is a listed cubbet's: it deletes the
    folder of a cubbet whose section it erases, and a folder that no section names it deletes when it
    holds nothing of a visitor's and moves whole into Orphans/ otherwise."""
    return ["%s is left after the start" % folder.what for _, folder in unlisted_folders(site)]


def no_released_folder(site):
    """A release renames the folder before it deletes it; the start-up finishes a deletion that a kill
    cut short."""
    return ["the released folder %s is left" % name for name in sorted(os.listdir(site.data()))
            if RELEASED_FOLDER.fullmatch(name)]


def listed_contents(site):
    """{number text: (name, [(number, kind, file name, size) of each record])} of the listed cubbets
    whose sections say they are in use."""
    listed = site.listed()
    return {folder.key: (listed[folder.key], folder.contents())
            for folder in listed_folders(site) if in_use(folder.section)}


def what_the_kill_left(site):
    """What the comparing rules compare a start with: the listed cubbets and their contents, the files
    of each folder that held a visitor's contents under a number that neither the list nor a section
    named, and the names in Orphans/."""
    orphans = site.orphans()
    return {"listed": listed_contents(site),
            "unnamed by any section": {number: file_sums(folder.path) for number, folder in unlisted_folders(site)
                                       if not folder.section and not holds_nothing_of_a_visitor(folder.path)},
            "orphans": set(os.listdir(orphans)) if os.path.isdir(orphans) else set()}


def the_start_keeps_what_the_kill_left(site):
    """The start-up takes a cubbet out of the list only when its section says it is not in use, and
    changes no index; between the kill and the start no client ran, and no cubbet was due for a
    release. So every cubbet listed and in use at the kill is listed after the start, with the same
    contents."""
    if site.at_kill is None:
        return []
    now = listed_contents(site)
    problems = []
    for key, (name, records) in sorted(site.at_kill["listed"].items()):
        if key not in now:
            problems.append("cubbet %s (%r) with %d contents was listed at the kill and is gone after the start"
                            % (key, name, len(records)))
        elif now[key][1] != records:
            problems.append("the start-up changed the contents of cubbet %s from %r to %r" % (key, records, now[key][1]))
    return problems


def the_start_sets_aside_what_no_section_names(site):
    """A folder with a visitor's contents under a number that neither the list nor a section names is
    left by a release that a kill stopped before the folder left its number, or by hands outside the
    system: the start-up keeps it, moved unchanged into Orphans/ under its number and the time."""
    if site.at_kill is None:
        return []
    orphans = site.orphans()
    new = sorted(set(os.listdir(orphans)) - site.at_kill["orphans"]) if os.path.isdir(orphans) else []
    problems = []
    for number, sums in sorted(site.at_kill["unnamed by any section"].items()):
        if not any(name.startswith("_%d_-" % number) and file_sums(os.path.join(orphans, name)) == sums
                   for name in new):
            problems.append("the folder of cubbet %d, which no section named, is not in Orphans/ as the kill left it"
                            % number)
    return problems


AFTER_KILL = [list_and_sections_in_step, listed_cubbets_have_a_whole_index, records_name_whole_contents,
              no_stranger_in_a_folder, unnamed_contents_after_a_kill, unlisted_folders_are_whole]
AFTER_START = [list_and_sections_in_step, no_stale_ini_temporaries, no_folder_that_holds_nothing,
               counters_match_the_index, listed_cubbets_have_a_whole_index, records_name_whole_contents,
               no_stranger_in_a_folder, no_temporary_index, unnamed_contents_after_a_start,
               no_section_of_an_unlisted_cubbet, no_folder_of_an_unlisted_cubbet, no_released_folder,
               the_start_keeps_what_the_kill_left, the_start_sets_aside_what_no_section_names]
# Rules that compare a start with what the kill before it left; before the first start, with the seed.
COMPARING = [the_start_keeps_what_the_kill_left, the_start_sets_aside_what_no_section_names]


# --- What older builds could leave after a crash ----------------------------------------------------

def index_header():
    header = bytearray(RECORD)
    header[5:16] = b"\x0a2003/11/20"
    return bytes(header)


def content_record(number, size, title=b"", file_name=b""):
    record = bytearray(RECORD)
    struct.pack_into("<ib", record, 0, number, 1 if file_name else 0)
    for field, text in (("title", title), ("filename", file_name), ("remoteaddr", b"127.0.0.1")):
        offset = TEXTS[field][0]
        record[offset:offset + 1 + len(text)] = bytes([len(text)]) + text
    struct.pack_into("<d", record, 384, 37945.5)
    struct.pack_into("<i", record, 476, size)
    return bytes(record)


def seed(site):
    data = os.path.join(site.folder, "Cubbet_Data")
    for name in ("_1_", "_2_", "_3_", "_5_", "_6_", "_4_.released"):
        os.makedirs(os.path.join(data, name))
    with open(site.ini_file, "wb") as f:
        f.write(("[_Cubbet_]\r\nVersion=QZKW304\r\nDataDirectory=%s\r\nStatus=1\r\nMaxCubbet=%d\r\nMaxFiles=%d\r\n"
                 "TimeOut=%d\r\nTimerInterval=%d\r\nSleepInterval=1\r\n"
                 % (data, MAX_CUBBET, SYSTEM_MAX_FILES, TIME_OUT, TIMER_INTERVAL)).encode())
        f.write(b"[_List_]\r\n1=Seeded\r\n5=Torn\r\n")
        # Counters saved ahead of an index that a crash kept from growing.
        f.write(b"[###_1_###]\r\nName=Seeded\r\nEMail=seed@example.test\r\nUsedFlag=1\r\n"
                b"CurrentFiles=7\r\nCurrentSize=999\r\nFileNumber=1\r\n")
        # A first set-up that listed the cubbet and was killed before its section was written.
        f.write(b"[###_5_###]\r\nName=\r\nEMail=\r\nUsedFlag=0\r\n")
        # A cubbet whose owner took its address away, which took it out of the list.
        f.write(b"[###_2_###]\r\nName=Addressless\r\nEMail=\r\nUsedFlag=0\r\n")
    index = index_header()
    for number, text in ((2, b"abc"), (4, "こんにちは\r\n".encode("cp932"))):
        title = b"seed %d" % number
        content = payload(b"T", title, b"", text)
        index += content_record(number, len(content), title)
        with open(os.path.join(data, "_1_", "%d.txt" % number), "wb") as f:
            f.write(content)
    with open(os.path.join(data, "_1_", "Content.dat"), "wb") as f:
        f.write(index)
    # A deletion killed after it closed the gap of content 3 and before it deleted the file.
    with open(os.path.join(data, "_1_", "3.txt"), "wb") as f:
        f.write(payload(b"T", b"", b"", b"removed"))
    # The whole folder of the cubbet without an address; and the folder as a release of an older build
    # leaves it when killed while it deleted the folder in place, its section erased: content 4 has lost
    # its file.
    for folder, names in (("_2_", ("2.txt", "4.txt")), ("_3_", ("2.txt",))):
        shutil.copy(os.path.join(data, "_1_", "Content.dat"), os.path.join(data, folder))
        for name in names:
            shutil.copy(os.path.join(data, "_1_", name), os.path.join(data, folder))
    # A release killed while it deleted the folder that it had renamed.
    with open(os.path.join(data, "_4_.released", "7.txt"), "wb") as f:
        f.write(b"left")
    # A rotation killed before it renamed its new index.
    with open(os.path.join(data, "_1_", "Content.new"), "wb") as f:
        f.write(index[:RECORD * 2])
    # A claim killed while it wrote the new folder's index.
    with open(os.path.join(data, "_6_", "Content.new"), "wb") as f:
        f.write(index[:100])
    # What a broken store could leave: a file shorter than its record says, a record without its file,
    # a file that no record names, a stranger and a record cut short.
    with open(os.path.join(data, "_5_", "Content.dat"), "wb") as f:
        f.write(index_header() + content_record(1, 5) + content_record(3, 10, b"", b"a.bin") + b"\x07" * 100)
    for name, content in (("1.txt", b"abc"), ("9_stray.bin", b"stray"), ("notes", b"")):
        with open(os.path.join(data, "_5_", name), "wb") as f:
            f.write(content)
    # An INI write killed before its rename.
    with open(os.path.join(site.folder, "._Cubbet.ini.Seed01"), "wb") as f:
        f.write(b"[_Cubbet_]\r\nSysopPassword=0123456789\r\n")


# --- The server ---------------------------------------------------------------------------------

class Server:
    def __init__(self, cubbetd, site, log):
        self.process, self.port = start_cubbetd(
            cubbetd, ["--dir", site.folder, "--sessions-per-address", "50"], SERVER_WAIT, stderr=log)

    def alive(self):
        return self.process.poll() is None

    def kill(self):
        if self.alive():
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def request(port, method, action, fields=None, body=None, content_type="application/x-www-form-urlencoded"):
    """The body of the answer, or None when the server did not answer (killed, say). The fields are
    sent URL-encoded, or body as it is."""
    if body is None:
        body = urllib.parse.urlencode(fields or {}).encode("ascii")
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request(method, MODULE + "/" + action, body if method == "POST" else None,
                           {"Content-Type": content_type, "Connection": "close"})
        response = connection.getresponse()
        return response.read() if response.status == 200 else None
    except (OSError, http.client.HTTPException):
        return None
    finally:
        connection.close()


# --- The clients --------------------------------------------------------------------------------

def password(number):
    return "pw%d" % number


REFUSED = b"<TITLE>Cannot Access</TITLE>"
NOTES = {"テキストが送信されました".encode("cp932"): "stored", "ファイルが送信されました".encode("cp932"): "stored",
         "なにも送信されず".encode("cp932"): "nothing sent"}


class Client:
    """A visitor who remembers the owner sessions it got, by cubbet number. Every client knows every
    cubbet's owner password, so several may work in one cubbet at once."""

    def __init__(self, port, rng, answers, stop, ticked):
        self.port = port
        self.rng = rng
        self.answers = answers
        self.stop = stop
        self.ticked = ticked
        self.sessions = {}

    def post(self, action, fields=None, body=None, content_type="application/x-www-form-urlencoded"):
        page = request(self.port, "POST", action, fields, body, content_type)
        if page is not None:
            self.answers.add(action)
        return page

    def number(self):
        return self.rng.randint(1, MAX_CUBBET)

    def own_number(self):
        """Mostly a cubbet that the client holds a session of."""
        return self.rng.choice(sorted(self.sessions)) if self.sessions and self.rng.random() < 0.8 else self.number()

    def logon(self, mode, number=None):
        number = number or self.number()
        page = self.post("Logon", {"Mode": mode, "Session": "", "CubbetNo": number, "CubbetPW": password(number)})
        session = re.search(rb'NAME="Session" VALUE="(\d+)"', page or b"")
        if session:
            self.sessions[number] = session.group(1).decode()
        return self.sessions.get(number)

    def in_cubbet(self, number, send):
        """Sends send(session) with an owner session of cubbet number, entering or claiming it first
        when there is none. When the server has ended the session (idle for too long, say), the Cannot
        Access page comes back: the client logs on again and sends once more. The answer, or None."""
        for _ in range(2):
            session = self.sessions.get(number) or self.logon(2, number) or self.logon(1, number)
            if session is None:
                return None
            page = send(session)
            if page is None or REFUSED not in page:
                return page
            del self.sessions[number]
            self.answers.note("session ended, logged on again")
        return page

    def note_outcome(self, action, page):
        for note, outcome in NOTES.items():
            if page and note in page:
                self.answers.note("%s %s" % (action, outcome))


def claim(client):
    client.logon(1)


def enter(client):
    client.logon(2)


def save_settings(client):
    number = client.own_number()
    name = ("箱%d-%d" % (number, client.rng.randint(0, 99))).encode("cp932")
    # Now and then without an address, which takes the cubbet out of the list again.
    mail = b"" if client.rng.random() < 0.25 else b"owner%d@example.test" % number
    fields = {"CubbetNo": number, "CubbetName": name, "OwnerPW": b"\x01\x01\x01", "PublicPW": b"", "EMail": mail,
              "PublicF": 0, "ObjectF": 0}
    # Now and then fewer contents, down to one, so that the next stores rotate.
    if client.rng.random() < 0.3:
        fields["MaxFiles"] = client.rng.randint(1, SYSTEM_MAX_FILES)
    client.in_cubbet(number, lambda session: client.post("CubbetCfg", dict(fields, Session=session)))


WORDS = ["カベット", "お知らせ", "予定表", "ソフト", "能力", "十字路", "ｶﾅ", "Re:", "memo", "＼円", "①", "髙橋",
         "~!?", "a+b=c", "100%", "<b>", "&amp;"]


def some_text(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words)).encode("cp932")


def put_text(client):
    number = client.number()
    title = some_text(client.rng, client.rng.randint(0, 3))
    lines = [some_text(client.rng, client.rng.randint(1, 12)) for _ in range(client.rng.randint(1, 40))]
    # Now and then an empty message, which stores nothing.
    message = b"" if client.rng.random() < 0.05 else payload(b"T", title, b"", b"\r\n".join(lines))

    def send(session):
        return client.post("PutText", {"Session": session, "CubbetNo": number, "Title": title, "Name": b"visitor",
                                       "EMail": b"", "URL": b"http://example.test/", "Message": message})
    client.note_outcome("PutText", client.in_cubbet(number, send))


# (client path, the name stored): folders of several kinds, double-byte characters whose second byte
# is the backslash, names without a folder.
FILE_NAMES = [("C:\\Documents and Settings\\箱\\写真.jpg", "写真.jpg"), ("D:\\予定表.txt", "予定表.txt"),
              ("表示ソフト.bin", "表示ソフト.bin"), ("/home/visitor/data.bin", "data.bin"),
              ("memo.txt", "memo.txt"), ("C:\\能力\\十字路 の 地図.png", "十字路 の 地図.png"),
              ("ｶﾍﾞｯﾄ.dat", "ｶﾍﾞｯﾄ.dat")]
SIZES = [1, 100, 511, 512, 513, 4096, 20000, 70000, 1200000]  # the last goes through the spool file


def boundary(rng):
    """A boundary as a browser makes one: the old fixed shape of 27 hyphens and hex digits, or WebKit's."""
    if rng.random() < 0.5:
        return b"---------------------------7d" + b"%012x" % rng.randrange(1 << 48)
    return b"----WebKitFormBoundary" + bytes(rng.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                                             for _ in range(16))


def multipart(mark, fields, path, data, content_type):
    """The body a browser sends for the send-file form: the text fields, then the file part."""
    body = b""
    for name, value in fields:
        body += b"--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n" % (mark, name, value)
    body += b"--%s\r\nContent-Disposition: form-data; name=\"FName\"; filename=\"%s\"\r\n" % (mark, path)
    if content_type:
        body += b"Content-Type: %s\r\n" % content_type
    return body + b"\r\n" + data + b"\r\n--" + mark + b"--\r\n"


def put_file(client):
    rng = client.rng
    number = client.number()
    title = some_text(rng, rng.randint(0, 3))
    mark = boundary(rng)
    if rng.random() < 0.05:
        # No file chosen: the browser sends an empty name and no data, and nothing is stored.
        path, data = b"", b""
    else:
        path, stored = (text.encode("cp932") for text in rng.choice(FILE_NAMES))
        size = rng.choice(SIZES) if rng.random() < 0.9 else rng.choice(SIZES[:-1])
        body = rng.randbytes(size)
        # Lines that look like delimiters, inside the data.
        body = body[:size // 2] + b"\r\n-----------------------------7d1234--\r\n--" + body[size // 2:]
        data = payload(b"F", title, stored, body)
        assert b"\r\n--" + mark not in data
    content_type = rng.choice([b"application/octet-stream", b"image/jpeg", b"text/plain", None])

    def send(session):
        fields = [(b"Session", session.encode()), (b"CubbetNo", b"%d" % number), (b"Title", title),
                  (b"Name", b"visitor"), (b"EMail", b"visitor@example.test")]
        return client.post("PutFile", body=multipart(mark, fields, path, data, content_type),
                           content_type="multipart/form-data; boundary=" + mark.decode())
    client.note_outcome("PutFile", client.in_cubbet(number, send))


def delete_contents(client):
    """The owner ticks some of the contents that the list shows, now and then all of them."""
    number = client.own_number()
    listed = client.in_cubbet(number, lambda session: client.post("Contents", {"Session": session, "CubbetNo": number}))
    boxes = [int(box) for box in re.findall(rb'type="checkbox" name="(\d+)" value="ON"', listed or b"")]
    if not boxes:
        return
    chosen = boxes if client.rng.random() < 0.2 else client.rng.sample(boxes, client.rng.randint(1, len(boxes)))
    client.ticked.add(number, chosen)
    fields = {"%d" % content: "ON" for content in chosen}
    page = client.in_cubbet(number, lambda session: client.post("DeleteCont", dict(fields, Session=session,
                                                                                     CubbetNo=number)))
    if page and "ヶのコンテンツを削除しました".encode("cp932") in page:
        client.answers.note("DeleteCont removed")


def cancel(client):
    """The owner gives the cubbet up; the session stays open, bound to none."""
    number = client.own_number()
    page = client.in_cubbet(number, lambda session: client.post("Cancel", {"Session": session, "CubbetNo": number}))
    if page and "の使用をやめました".encode("cp932") in page:
        client.sessions.pop(number, None)
        client.answers.note("Cancel released")


def pause(client):
    """A visitor who stays away longer than the sessions may stay idle; the sweep ends them meanwhile."""
    client.stop.wait(client.rng.uniform(1.2, 2.0) * (TIME_OUT + TIMER_INTERVAL) / 1000)


OPERATIONS = [(claim, 2), (enter, 1), (save_settings, 3), (put_text, 4), (put_file, 4), (delete_contents, 2),
              (cancel, 1), (pause, 1)]


def run_client(port, rng, answers, stop, ticked):
    client = Client(port, rng, answers, stop, ticked)
    operations = [operation for operation, weight in OPERATIONS for _ in range(weight)]
    while not stop.is_set():
        rng.choice(operations)(client)


class Answers:
    """Counts the answers, so that the kill can wait for the one it picked, the actions answered and
    the outcomes noted."""

    def __init__(self):
        self.count = 0
        self.actions = {}
        self.outcomes = {}
        self.changed = threading.Condition()

    def add(self, action):
        with self.changed:
            self.count += 1
            self.actions[action] = self.actions.get(action, 0) + 1
            self.changed.notify_all()

    def note(self, outcome):
        with self.changed:
            self.outcomes[outcome] = self.outcomes.get(outcome, 0) + 1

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


def system_log_tail(site, size):
    names = sorted(name for name in os.listdir(site.folder) if re.fullmatch(r"Cubb_\d{4}\.log", name))
    if not names:
        return ""
    with open(os.path.join(site.folder, names[-1]), "rb") as f:
        return f.read()[-size:].decode("cp932", "replace")


def summary(site):
    """What the run left: the contents of each listed cubbet, the sessions ended, the folders set aside
    and the unnamed content files that kills left."""
    lines = []
    for folder in listed_folders(site):
        numbers = [record["number"] for record in folder.records]
        lines.append("cubbet %s: %d contents%s, MaxFiles %d, FileNumber %d"
                     % (folder.key, len(numbers), " (%d to %d)" % (numbers[0], numbers[-1]) if numbers else "",
                        folder.max_files, folder.file_number))
    timeouts = 0
    for name in os.listdir(site.folder):
        if re.fullmatch(r"Cubb_\d{4}\.log", name):
            with open(os.path.join(site.folder, name), "rb") as f:
                timeouts += f.read().count(b"*** TimeOut Logoff")
    lines.append("sessions ended by the sweep: %d" % timeouts)
    orphans = site.orphans()
    lines.append("folders in Orphans/: %d" % (len(os.listdir(orphans)) if os.path.isdir(orphans) else 0))
    lines.append("releases that kills cut short: %s" % sorted(site.releases_cut_short.items()))
    lines.append("unnamed content files that kills left: %s" % sorted(site.explained.items()))
    return lines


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
        for rule in AFTER_START + AFTER_KILL:
            if rule not in COMPARING and not rule(site):
                print("the seed gives %s nothing to find" % rule.__name__)
                ok = False
        site.explained = {}
        site.at_kill = what_the_kill_left(site)
        log = open(os.path.join(work, "server.log"), "ab")
        answers = Answers()
        began = time.monotonic()
        rounds = 0
        while ok and rounds < ROUNDS and time.monotonic() - began < TIME_BUDGET:
            rounds += 1
            try:
                server = start(cubbetd, site, log)
            except RuntimeError as error:
                print("round %d: %s" % (rounds, error))
                ok = False
                break
            ok = check(site, AFTER_START, "round %d, after the start" % rounds)
            stop = threading.Event()
            site.ticked = Ticked()
            # Daemons, so that a failure of this script never waits for them.
            clients = [threading.Thread(target=run_client, daemon=True,
                                        args=(server.port, random.Random(rng.random()), answers, stop, site.ticked))
                       for _ in range(CLIENTS)]
            for client in clients:
                client.start()
            answered = answers.wait_for(answers.count + rng.randint(1, 100))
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
            site.at_kill = what_the_kill_left(site)
            site.releases_cut_short["before the rename"] += len(site.at_kill["unnamed by any section"])
            site.releases_cut_short["in the deletion"] += len(no_released_folder(site))
            server = None
        if ok:
            try:
                server = start(cubbetd, site, log)
                ok = check(site, AFTER_START, "after the last start")
            except RuntimeError as error:
                print("the last start: %s" % error)
                ok = False
            if server is not None:
                server.kill()
                server = None
            for line in summary(site) if ok else []:
                print(line)
        print("%d rounds, each killed at a random moment, answers %s, outcomes %s: %s"
              % (rounds, sorted(answers.actions.items()), sorted(answers.outcomes.items()),
                 "in step" if ok else "FAILED"))
        if not ok:
            log.flush()
            with open(os.path.join(work, "server.log"), "rb") as f:
                sys.stdout.write(f.read()[-4000:].decode("utf-8", "replace"))
            print("--- the end of the system log:")
            sys.stdout.write(system_log_tail(site, 4000))
    finally:
        if server is not None:
            server.kill()
        if log is not None:
            log.close()
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
