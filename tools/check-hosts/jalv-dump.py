"""Reads jalv's dump (-d) of the messages between a plug-in and its UI: exits
0 if the plug-in told the host that PARAMETER is now VALUE (a patch:Set on
its output, which jalv passes on to the UI), 1 otherwise.
Usage: jalv-dump.py LOG PARAMETER VALUE"""

import re
import sys


def plugin_messages(text):
    """Each message the plug-in sent out, as the Turtle jalv prints for it."""
    parts = re.split(r"^## (UI => Plugin|Plugin => UI)[^\n]*##\s*$", text, flags=re.M)
    # re.split keeps the direction between the bodies.
    for direction, body in zip(parts[1::2], parts[2::2]):
        if direction == "Plugin => UI":
            yield body


def sets(body):
    """(parameter, value) for a patch:Set message."""
    if "patch:Set" not in body:
        return None
    prop = re.search(r"patch:property\s+<([^>]*)>", body)
    value = re.search(r"patch:value\s+\"?([-+0-9.eE]+)", body)
    if not prop or not value:
        return None
    name = re.split(r"[#:/]", prop.group(1))[-1]
    return name, float(value.group(1))


def main():
    log, parameter, wanted = sys.argv[1], sys.argv[2], float(sys.argv[3])
    with open(log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for body in plugin_messages(text):
        found = sets(body)
        if found and found[0] == parameter and abs(found[1] - wanted) < 1e-3:
            return 0
    return 1


sys.exit(main())
