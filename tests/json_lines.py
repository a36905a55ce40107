#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Strict reader of tcmd's JSON Lines, apart from the C++ code.

    json_lines.py ACTUAL [EXPECTED]

ACTUAL is what tcmd wrote on standard output. Each line must be one JSON
object (RFC 8259) in strict UTF-8, ended by a line feed, beginning with a
string "type" member, with no duplicate member, no NaN or Infinity, no
number but an integer, no raw control, line break or bidirectional
control, and every text a string or, when its bytes are not UTF-8, an
array of byte values. EXPECTED, when given, holds the objects wanted, one
a line as JSON text; the two are compared as data: the same members, the
same values of the same types, in the same order of lines. In EXPECTED a
member's value {"bytes": HEX} stands for the text of those bytes: the
string they make when they are UTF-8 (Python's strict decoder is the
judge), else the array of their values.

Prints what is wrong and exits 1; prints nothing and exits 0 when all
holds."""

import json
import sys

# What no line may hold raw: C0, DEL, C1, the two line breaks beyond C0
# and the bidirectional controls.
NEVER_RAW = set(range(0x20)) | set(range(0x7F, 0xA0)) | {0x2028, 0x2029} | {
    0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E,
    0x2066, 0x2067, 0x2068, 0x2069}

# The members whose value is a number or a boolean; every other member
# but "type" is a text.
NOT_TEXT = {"status", "entries", "complete", "included", "remove", "flag_bits"}


class Refused(Exception):
    pass


def refuse_constant(name):
    raise Refused("not JSON: " + name)


def refuse_float(text):
    raise Refused("a number that is not an integer: " + text)


def unique_members(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise Refused("member %r twice" % key)
        seen[key] = value
    return seen


def parse(line):
    return json.loads(line, parse_constant=refuse_constant, parse_float=refuse_float,
                      object_pairs_hook=unique_members)


def text_of(value):
    """The value an expected member stands for."""
    if isinstance(value, dict) and list(value) == ["bytes"]:
        raw = bytes.fromhex(value["bytes"])
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            return list(raw)
    return value


def check_text(name, value):
    if isinstance(value, str):
        # json.loads takes an escaped lone surrogate, which no UTF-8 holds.
        if any(0xD800 <= ord(c) <= 0xDFFF for c in value):
            raise Refused("%s holds a surrogate" % name)
        return
    if not isinstance(value, list) or not all(
            type(b) is int and 0 <= b <= 255 for b in value):
        raise Refused("%s is neither a string nor an array of bytes" % name)
    try:
        bytes(value).decode("utf-8")
    except UnicodeDecodeError:
        return
    raise Refused("%s is an array of bytes that are UTF-8" % name)


def read_lines(data, strict):
    """The objects of data, one a line; each line checked as tcmd must
    write it when strict."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise Refused("not UTF-8: %s" % e)
    if text == "":
        return []
    if not text.endswith("\n"):
        raise Refused("the last line has no line end")
    objects = []
    for number, line in enumerate(text[:-1].split("\n"), 1):
        where = "line %d: " % number
        try:
            if strict:
                raw = [c for c in line if ord(c) in NEVER_RAW]
                if raw:
                    raise Refused("raw U+%04X" % ord(raw[0]))
            obj = parse(line)
            if not isinstance(obj, dict):
                raise Refused("not an object")
            first = next(iter(obj), None)
            if first != "type" or not isinstance(obj[first], str):
                raise Refused("the first member is not a string \"type\"")
            if strict:
                for name, value in obj.items():
                    if name in NOT_TEXT:
                        if type(value) not in (int, bool):
                            raise Refused("%s is neither a number nor a boolean" % name)
                    elif name != "type":
                        check_text(name, value)
        except (Refused, ValueError) as e:
            raise Refused(where + str(e) + ": " + line)
        objects.append(obj)
    return objects


def same(a, b):
    """Equal as data: Python's == takes True for 1 and 1 for 1.0."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def main(argv):
    with open(argv[1], "rb") as f:
        actual = f.read()
    try:
        got = read_lines(actual, True)
        if len(argv) < 3:
            return 0
        with open(argv[2], "rb") as f:
            want = [{k: text_of(v) for k, v in w.items()}
                    for w in read_lines(f.read(), False)]
    except Refused as e:
        print(e)
        return 1
    ok = len(got) == len(want) and all(same(g, w) for g, w in zip(got, want))
    if not ok:
        print("got:")
        for g in got:
            print("  " + json.dumps(g, ensure_ascii=True))
        print("want:")
        for w in want:
            print("  " + json.dumps(w, ensure_ascii=True))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
