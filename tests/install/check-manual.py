#!/usr/bin/env python3
"""The manual page of plinket-render says what its --help says: the same
options with the same argument names, and man renders it without a warning.

usage: check-manual.py PLINKET_RENDER MANUAL_PAGE"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"^\s{0,8}((?:-\w, )?--[\w-]+)(?: ([A-Z][A-Z/]*)(?=\s|$))?(?=\s|$)")


def options(text, start, stop):
    """(flags, argument) for every option line between two headings."""
    found = []
    inside = False
    for line in text.splitlines():
        if re.match(start, line):
            inside = True
            continue
        if inside and re.match(stop, line):
            break
        if inside:
            m = OPTION.match(line)
            if m:
                found.append((m.group(1), m.group(2) or ""))
    return found


def main():
    tool, page = sys.argv[1], sys.argv[2]
    help_text = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True).stdout

    env = dict(os.environ, MANWIDTH="200", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8")
    rendered = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True, env=env)
    failures = []
    if rendered.returncode != 0:
        failures.append(f"man failed with status {rendered.returncode}")
    if rendered.stderr.strip():
        failures.append("man warns:\n" + rendered.stderr)
    manual = re.sub(r".\x08", "", rendered.stdout).replace("\u2010", "-").replace("\u2212", "-")

    from_help = options(help_text, r"^Options:", r"^\S")
    from_manual = options(manual, r"^OPTIONS", r"^\S")
    if not from_help:
        failures.append("no options found in --help")
    if from_help != from_manual:
        only_help = [o for o in from_help if o not in from_manual]
        only_manual = [o for o in from_manual if o not in from_help]
        failures.append(f"options differ\n  only in --help: {only_help}\n  only in the manual: {only_manual}"
                        + ("\n  (same options, other order)" if not only_help and not only_manual else ""))

    for f in failures:
        print(f, file=sys.stderr)
    print(f"{len(from_help)} options in --help, {len(from_manual)} in the manual page")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
