#!/usr/bin/env python3
"""Sums the JUnit reports in a folder and prints "N passed, N failed"."""
import pathlib
import sys
import xml.etree.ElementTree as ET


def count(report):
    passed = failed = skipped = 0
    for case in ET.parse(report).getroot().iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.find("skipped") is not None or case.get("status") == "notrun":
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def main():
    folder = pathlib.Path(sys.argv[1])
    broken_steps = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    passed = failed = skipped = 0
    for report in sorted(folder.rglob("*.xml")):
        try:
            p, f, s = count(report)
        except ET.ParseError:
            print(f"unreadable report: {report}", file=sys.stderr)
            p, f, s = 0, 1, 0
        print(f"  {report.relative_to(folder)}: {p} passed, {f} failed, {s} skipped")
        passed, failed, skipped = passed + p, failed + f, skipped + s
    failed += broken_steps
    line = f"{passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 1 if failed or passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
