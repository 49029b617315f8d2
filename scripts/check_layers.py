#!/usr/bin/env python3
"""Fails on an include of src/ that the layers of docs/ARCHITECTURE.md do not allow.

The block fenced as ```layers names, for each folder below src/, the folders it may include besides
itself; "." is the folder of main.cpp. A folder missing from the block is an error too, so that a new
folder takes its place in the layers before its first include.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def allowed_directions():
    text = (ROOT / "docs" / "ARCHITECTURE.md").read_text(encoding="utf-8")
    block = re.search(r"```layers\n(.*?)```", text, re.DOTALL)
    if not block:
        sys.exit("docs/ARCHITECTURE.md has no ```layers block")
    layers = {}
    for line in block.group(1).splitlines():
        folder, _, below = line.partition(":")
        layers[folder.strip()] = set(below.split())
    return layers


def main():
    layers = allowed_directions()
    faults = []
    for path in sorted((ROOT / "src").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        source = path.relative_to(ROOT / "src")
        folder = source.parent.as_posix()
        if folder not in layers:
            faults.append(f"src/{source}: its folder {folder} has no line in the layers")
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = pathlib.PurePosixPath(included).parent.as_posix()
            if target != folder and target not in layers[folder]:
                faults.append(f"src/{source}: includes {included}, but {folder} may not include {target}")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) against the layers" if faults else "every include follows the layers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
