#!/usr/bin/env python3
"""Installs a build with `cmake --install` under a prefix of its own, so that the units name a binary
that exists, and has `systemd-analyze verify` check cubbet.service and an instance of cubbet@.service
as installed: it must find nothing to say. Skipped (status 77) where systemd-analyze is missing.

Usage: units_verify.py BUILD_DIR
"""

import os
import shutil
import subprocess
import sys

import build_check

SKIPPED = 77


def verify(unit):
    """What systemd-analyze says of the unit file: it reports most faults (an unknown key, a bad
    value) as warnings and still ends with status 0."""
    result = subprocess.run(["systemd-analyze", "verify", unit], capture_output=True, text=True)
    said = (result.stdout + result.stderr).strip()
    if result.returncode != 0 or said:
        return ["systemd-analyze verify %s (status %d):\n%s" % (os.path.basename(unit), result.returncode, said)]
    return []


def run(build, work):
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    units = os.path.join(prefix, "lib", "systemd", "system")
    # An instance is verified as a copy of the template under the instance's name.
    instance = os.path.join(work, "cubbet@shop.service")
    shutil.copyfile(os.path.join(units, "cubbet@.service"), instance)
    return verify(os.path.join(units, "cubbet.service")) + verify(instance)


def main():
    if shutil.which("systemd-analyze") is None:
        print("units verify: skipped, systemd-analyze is not installed (Debian package systemd)")
        sys.exit(SKIPPED)
    build_check.main("units verify", __doc__, run)


if __name__ == "__main__":
    main()
