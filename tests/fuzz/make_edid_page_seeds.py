#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_edid_page: short scripts of replies, clicks and time that walk the
page's operations. Run from the repository root; the files go to tests/fuzz/corpus/edid_page."""
import os

GROUPS = {0x01: 0, 0x03: 1, 0x88: 2}
OUT = "tests/fuzz/corpus/edid_page"


def frame(group, command=0x88, b4=0, b5=0, b6=0, b7=0):
    out = [1, GROUPS[group]]
    if group != 0x88:
        out.append(command)
    return out + [b4, b5, b6, b7]


def advance(ms):
    return [7, ms // 40]


def select(which, value):
    return [6, which, value + 1]


SET, COPY, DOWNLOAD, STATUS, ENTRY, LABEL, OPEN = [2], [3], [4], [5], [8], [9], [10]
prepare_done = frame(0x03, 0x08)
status = lambda n, code: frame(0x01, 0x0C, n, 0, code)
chain = sum((status(n, n) for n in range(1, 9)), [])

seeds = {
    "set_one": [0] + ENTRY + chain + select(0, 7) + select(1, 2) + SET + prepare_done
    + frame(0x03, 0x02, 0, 0, 3) + status(3, 14),
    "default_all_tcp": [1] + LABEL + ENTRY + chain + select(0, 7) + select(1, 8) + SET + prepare_done
    + frame(0x03, 0x09) + chain,
    "copy_no_display": [0] + select(2, 6) + COPY + frame(0x01, 0x05, 7, 0, 0xFF) + advance(2000),
    "copy_all": [1] + select(3, 8) + COPY + frame(0x01, 0x05, 1, 0, 0) + prepare_done + frame(0x03, 0x03, 0xFF),
    "download_one": [0] + OPEN + [1] + select(4, 3) + DOWNLOAD + prepare_done
    + frame(0x03, 0x07, 0xAA) + advance(200) + frame(0x03, 0x07, 0, 0, 0, 1) + status(4, 0x17),
    "download_all_tcp_close": [1] + OPEN + [2] + select(4, 8) + DOWNLOAD + prepare_done
    + frame(0x03, 0x06, 0xAA) + [11] + advance(200) + [12],
    "refresh_standby": [0] + STATUS + sum((status(n, 0) for n in range(1, 6)), []) + frame(0x88)
    + advance(10000),
    "refresh_timeouts": [1] + STATUS + advance(5000) + advance(5000) + SET + advance(10000),
    "two_in_one_read": [1] + ENTRY + STATUS + [0, 26] + [0xA5, 0x5B, 1, 0x0C, 1, 0, 9, 0, 0, 0, 0, 0, 0xE9]
    + [0xA5, 0x5B, 1, 0x0C, 2, 0, 10, 0, 0, 0, 0, 0, 0xE7],
    "bad_file_then_set": [0] + OPEN + [3, 1] + [0] * 128 + OPEN + [0] + SET + ENTRY + prepare_done,
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes(b & 0xFF for b in data))
