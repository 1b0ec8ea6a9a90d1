#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_firmware, fuzz_merge and the firmware seed of fuzz_sim.

Run from the repository root; the files it writes are committed, so replays need no Python.
"""
import os

MARKERS = {1: b"\xa5\x5a", 2: b"\xa4\x5b", 3: b"\xa3\x5c", 4: b"\xa2\x5d"}


def data(n, seed=1):
    return bytes((i * 7 + seed * 31) % 0xA0 for i in range(n))


def part(p, payload):
    return MARKERS[p] + payload


def frame(*payload):
    body = bytes([0xA5, 0x5B, *payload]).ljust(12, b"\0")
    return body + bytes([(0x100 - sum(body) % 0x100) % 0x100])


def write(folder, name, content):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


d = data(40)
firmware = {
    "part1_whole": part(1, data(100) + MARKERS[2] + data(20)),
    "part2_part3": part(2, data(300)) + part(3, data(50, 2)),
    "boundary_a45c": part(2, d) + b"\xa4\x5c" + d,
    "boundary_a35b_in_part3": part(2, d) + part(3, d) + b"\xa3\x5b" + d,
    "repeat_part2": part(2, d) + part(2, d),
    "part3_then_part2": part(3, d) + part(2, d),
    "part4": part(4, d),
    "no_marker": b"\x00\x00" + part(2, d),
    "exact_blocks": part(2, data(512)) + part(3, data(256)),
}
for name, content in firmware.items():
    write("tests/fuzz/corpus/firmware", name, content)


def merge_input(mode, lengths, fill):
    head = bytes([mode]) + b"".join(n.to_bytes(2, "big") for n in lengths)
    return head + fill


merge = {
    "main_only": merge_input(0x01, [100, 0, 0, 0], data(64)),
    "main_and_panel": merge_input(0x09, [300, 0, 0, 20], data(64)),
    "slave_and_ir": merge_input(0x06, [0, 200, 700, 0], data(64)),
    "empty_main": merge_input(0x03, [0, 50, 0, 0], data(64)),
    "panel_without_main": merge_input(0x0A, [0, 10, 0, 10], data(64)),
    "wrong_names": merge_input(0x1F, [10, 10, 10, 10], data(64)),
    "other_key": merge_input(0x25, [10, 0, 30, 0], data(64)),
    "pair_in_slave": merge_input(0x02, [0, 100, 0, 0], data(30) + b"\xa4\x5c" + data(30)),
    "four_full_slots": merge_input(0x4F, [12500, 12500, 12500, 12500], data(64)),
    "past_one_part": merge_input(0x43, [12500, 3884, 0, 0], data(64)),
    "oversized_slot": merge_input(0x41, [12501, 0, 0, 0], data(64)),
}
for name, content in merge.items():
    write("tests/fuzz/corpus/merge", name, content)

image = part(2, data(300))
header = frame(0x20, 0x02, 0xAA, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00)
block = image[2:258]
check = bytes([(0x100 - sum(block) % 0x100) % 0x100])
write("tests/fuzz/corpus/sim", "firmware_part2_block",
      b"\x00\x00" + frame(0x20, 0x02, 0x01) + header + check + block + frame(0x01, 0x01))
