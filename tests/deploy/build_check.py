"""The frame of the checks of an install made from a build tree: each takes the build folder, works
in a temporary folder of its own, prints what it found wrong and ends with status 1 when it found
anything."""

import os
import shutil
import sys
import tempfile


def main(name, usage, run):
    """Runs run(build, work) -> a list of problems, with the build folder of the command line."""
    if len(sys.argv) != 2:
        sys.exit(usage)
    work = tempfile.mkdtemp(prefix="cubbet-%s-" % name.replace(" ", "-"))
    try:
        problems = run(os.path.abspath(sys.argv[1]), work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print(problem)
    print("%s: %s" % (name, "failed" if problems else "passed"))
    sys.exit(1 if problems else 0)
