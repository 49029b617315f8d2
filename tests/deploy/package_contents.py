#!/usr/bin/env python3
"""Builds the Debian package of a build with `cpack -G DEB` and checks it with dpkg-deb: its files
are exactly the binary, the pages of www/ and the two units, owned by root with their modes; the
pages are packed with their bytes and the units name the packaged binary; the control names the package and its dependencies; and the
maintainer scripts are executable shell scripts that the shell can parse.

Usage: package_contents.py BUILD_DIR
"""

import glob
import os
import subprocess

import build_check

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_WWW = os.path.join(HERE, "..", "..", "www")
UNITS = "./usr/lib/systemd/system/"
BINARY = "./usr/bin/cubbetd"


def expected_files():
    """Each packaged regular file and its mode as dpkg-deb -c lists it."""
    files = {BINARY: "-rwxr-xr-x", UNITS + "cubbet.service": "-rw-r--r--", UNITS + "cubbet@.service": "-rw-r--r--"}
    for name in os.listdir(SOURCE_WWW):
        files["./usr/share/cubbet/www/" + name] = "-rw-r--r--"
    return files


def listed_files(package):
    """path -> (mode, owner) of every entry that dpkg-deb -c lists, folders too."""
    listing = subprocess.run(["dpkg-deb", "-c", package], check=True, capture_output=True, text=True).stdout
    entries = {}
    for line in listing.splitlines():
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        entries[path] = (mode, owner)
    return entries


def check_files(package):
    problems = []
    entries = listed_files(package)
    files = {path: mode for path, (mode, _) in entries.items() if not mode.startswith("d")}
    for path, mode in sorted(expected_files().items()):
        if path not in files:
            problems.append("%s is not in the package" % path)
        elif files[path] != mode:
            problems.append("%s has the mode %s, not %s" % (path, files[path], mode))
    for path in sorted(set(files) - set(expected_files())):
        problems.append("%s should not be in the package" % path)
    for path, (mode, owner) in sorted(entries.items()):
        if owner != "root/root":
            problems.append("%s belongs to %s" % (path, owner))
        if mode.startswith("d") and mode != "drwxr-xr-x":
            problems.append("the folder %s has the mode %s" % (path, mode))
    return problems


def check_unpacked(package, work):
    problems = []
    root = os.path.join(work, "root")
    subprocess.run(["dpkg-deb", "-x", package, root], check=True)
    for name in sorted(os.listdir(SOURCE_WWW)):
        packed = os.path.join(root, "usr", "share", "cubbet", "www", name)
        if os.path.isfile(packed) and open(packed, "rb").read() != open(os.path.join(SOURCE_WWW, name), "rb").read():
            problems.append("the page %s is packed with other bytes" % name)
    for unit in ("cubbet.service", "cubbet@.service"):
        lines = open(os.path.join(root, UNITS, unit), encoding="utf-8").read().splitlines()
        commands = [line for line in lines if line.startswith("ExecStart=")]
        if len(commands) != 1 or not commands[0].startswith("ExecStart=/usr/bin/cubbetd "):
            problems.append("%s does not start the packaged binary: %r" % (unit, commands))
    return problems


def check_control(package, work):
    problems = []

    def field(name):
        return subprocess.run(["dpkg-deb", "-f", package, name], check=True, capture_output=True,
                              text=True).stdout.strip()

    if field("Package") != "cubbet":
        problems.append("the package is named %r" % field("Package"))
    depends = [item.split()[0] for item in field("Depends").split(", ")]
    for needed in ("adduser", "libmicrohttpd12", "libpugixml1v5"):
        if needed not in depends:
            problems.append("the package does not depend on %s: %s" % (needed, field("Depends")))
    control = os.path.join(work, "control")
    subprocess.run(["dpkg-deb", "-e", package, control], check=True)
    for script in ("postinst", "prerm", "postrm"):
        path = os.path.join(control, script)
        if not os.path.isfile(path) or not os.access(path, os.X_OK):
            problems.append("the package has no executable %s" % script)
        elif subprocess.run(["sh", "-n", path]).returncode != 0:
            problems.append("the shell cannot parse the %s" % script)
    if os.path.isfile(os.path.join(control, "postinst")) and \
            "adduser --system" not in open(os.path.join(control, "postinst"), encoding="utf-8").read():
        problems.append("the postinst does not create the system user")
    return problems


def run(build, work):
    subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work],
                   check=True, stdout=subprocess.DEVNULL)
    packages = glob.glob(os.path.join(work, "cubbet_*.deb"))
    if len(packages) != 1:
        return ["cpack made %r" % packages]
    return check_files(packages[0]) + check_unpacked(packages[0], work) + check_control(packages[0], work)


def main():
    build_check.main("package contents", __doc__, run)


if __name__ == "__main__":
    main()
