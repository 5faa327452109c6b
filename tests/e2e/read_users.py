#!/usr/bin/env python3
# Reads KOVA.DAT by its documented layout and holds kova's CSV and JSON Lines output to it, field
# for field: python3 read_users.py KOVA.DAT USERS.CSV USERS.JSONL. Prints "N users" when every user
# matches, else what differs, and exits 1.
import csv
import json
import struct
import sys

RECORD = 545
STRINGS = [("completed", 2, 12), ("name", 15, 40), ("alias", 56, 40), ("address", 97, 40),
           ("suburb", 138, 25), ("phone", 164, 20), ("computer", 185, 40), ("modem", 226, 40),
           ("comms", 267, 30), ("languages", 298, 80)]
BBS = [("name", 380, 80), ("hours", 461, 40), ("min_speed", 502, 10), ("max_speed", 513, 10),
       ("phone", 524, 20)]
COLUMNS = ["index", "completed", "name", "alias", "address", "suburb", "phone", "computer", "modem",
           "comms", "languages", "kestro", "bbs_name", "bbs_hours", "bbs_min_speed", "bbs_max_speed",
           "bbs_phone"]


def text(rec, off, n):
    return rec[off + 1:off + 1 + min(rec[off], n)].decode("cp437")


def users(path):
    data = open(path, "rb").read()
    for k in range(len(data) // RECORD):
        rec = data[k * RECORD:(k + 1) * RECORD]
        u = {"index": struct.unpack_from("<h", rec, 0)[0], "kestro": rec[379] != 0}
        for key, off, n in STRINGS:
            u[key] = text(rec, off, n)
        bbs = {key: text(rec, off, n) for key, off, n in BBS}
        u["bbs"] = None if bbs["name"] == "none" else bbs
        yield u


def main():
    expected = list(users(sys.argv[1]))
    problems = []
    with open(sys.argv[2], newline="", encoding="utf-8") as f:
        reader = csv.reader(f, strict=True)
        header = next(reader)
        if header != COLUMNS:
            problems.append("header %r" % header)
        rows = list(reader)
    with open(sys.argv[3], encoding="utf-8") as f:
        lines = [json.loads(line) for line in f]
    if len(rows) != len(expected) or len(lines) != len(expected):
        problems.append("%d users, %d rows, %d lines" % (len(expected), len(rows), len(lines)))
    for k, (u, row, obj) in enumerate(zip(expected, rows, lines)):
        want_row = [str(u["index"])] + [u[key] for key, _, _ in STRINGS] + ["yes" if u["kestro"] else "no"]
        want_row += [u["bbs"][key] for key, _, _ in BBS] if u["bbs"] else [""] * 5
        if row != want_row:
            problems.append("user %d CSV %r, expected %r" % (k + 1, row, want_row))
        want_obj = {key: u[key] for key in ["index"] + [s[0] for s in STRINGS] + ["kestro", "bbs"]}
        if obj != want_obj or list(obj) != list(want_obj):
            problems.append("user %d JSON %r, expected %r" % (k + 1, obj, want_obj))
    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print("%d users" % len(expected))


main()
