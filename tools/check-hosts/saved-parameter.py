"""Prints the values a host saved for one of the plug-in's parameters, one
line per saved instance, in the order the files hold them. Hosts keep the
plug-in's state in their own way (XML text, escaped XML, base64 inside a
session or a state file): every form is read.
Usage: saved-parameter.py PARAMETER FILE_OR_FOLDER..."""

import base64
import binascii
import html
import os
import re
import sys
import zlib


def files(paths):
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in sorted(os.walk(path)):
                for name in sorted(names):
                    yield os.path.join(root, name)
        elif os.path.isfile(path):
            yield path


JUCE_ALPHABET = b".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(size, chars):
    """JUCE's own base64 ("SIZE.CHARS", its alphabet, bits least significant
    first), as its LV2 wrapper saves the state."""
    out = bytearray(size)
    bit = 0
    for c in chars:
        value = JUCE_ALPHABET.find(bytes([c]))
        if value < 0:
            return None
        for i in range(6):
            if bit >= size * 8:
                return bytes(out)
            if value & (1 << i):
                out[bit >> 3] |= 1 << (bit & 7)
            bit += 1
    return bytes(out)


def decoded(data):
    """Every payload written as text inside DATA: base64 runs (a host may
    wrap them over lines), inflated where the host compressed them (zlib,
    with or without Qt's 4-byte length before it), and JUCE's own base64."""
    for run in re.finditer(rb"[A-Za-z0-9+/][A-Za-z0-9+/\s]{62,}[A-Za-z0-9+/]={0,2}", data):
        text = re.sub(rb"\s+", b"", run.group(0))
        try:
            payload = base64.b64decode(text + b"=" * (-len(text) % 4))
        except (binascii.Error, ValueError):
            continue
        yield payload
        for start in (0, 4):
            try:
                yield zlib.decompress(payload[start:])
            except zlib.error:
                pass
    for run in re.finditer(rb"(\d{1,9})\.([.A-Za-z0-9+]{16,})", data):
        payload = juce_base64(int(run.group(1)), run.group(2))
        if payload:
            yield payload


def texts(data, depth=3):
    """DATA and what it holds, a few wrappings deep."""
    yield data
    if depth > 0:
        for payload in decoded(data):
            yield from texts(payload, depth - 1)


def values(data, parameter):
    pattern = re.compile(rb'<PARAM\s+id="' + re.escape(parameter.encode()) + rb'"\s+value="([^"]*)"')
    for text in texts(data):
        text = html.unescape(text.decode("latin-1")).encode("latin-1")
        for found in pattern.finditer(text):
            yield found.group(1).decode()


def main():
    parameter = sys.argv[1]
    for path in files(sys.argv[2:]):
        with open(path, "rb") as f:
            data = f.read()
        for value in values(data, parameter):
            print(value)


main()
