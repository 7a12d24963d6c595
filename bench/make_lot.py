#!/usr/bin/env python3
"""Writes a production lot for timing morbelt-batch: COUNT copies of the
example pair (examples/PT4471.CRF and .CRT), named PT000001, PT000002, ...,
each with its own serial number, plus a few broken units that must fail or be
skipped: a CRF without its CRT, a CRT without its CRF, a CRT whose transducer
type disagrees with its CRF (line 23), and a name holding a second '.'.

With --one-serial every good unit carries the same serial number, as a lot
does whose template was copied into every folder: the shape in which each
unit's duplicate_serial warning names the others. With --folders every good
unit lies in a folder of its own, FOLDER/U000001/PT000001 and so on, the shape
that --recursive walks. With --no-crt the good units have their CRF only, each
of which then fails for want of its CRT.

Usage: make_lot.py [--broken | --no-broken] [--one-serial] [--folders]
                   [--no-crt] COUNT FOLDER

FOLDER is created if missing and must hold no .CRF or .CRT file yet.
Standard library only, so Debian's python3 runs it as it is.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")

# Serial numbers are read as 6 hexadecimal digits; from here the largest lot
# (999,999 units, the most that 6-digit names give) stays below 0xFFFFFF.
FIRST_SERIAL = 0xA00000
MAX_COUNT = 999999

# Line 23 of a CRT file: the transducer type, compared with the CRF's by its
# first word.
CRT_TYPE_LINE = 23

# The broken units and what each one holds: (name, CRF wanted, CRT wanted,
# CRT line to spoil or None).
BROKEN = [
    ("PTNOCRT1", True, False, None),
    ("PTNOCRF1", False, True, None),
    ("PTBADLN1", True, True, CRT_TYPE_LINE),
    ("PT.TWODOT", True, True, None),
]


def read_lines(path):
    with open(path, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    if not lines:
        sys.exit(f"make_lot: {path} is empty")
    return lines


def with_serial(lines, serial):
    """The lines with line 1 (the serial number) replaced, its ending kept."""
    first = lines[0]
    ending = first[len(first.rstrip(b"\r\n")):]
    return [serial.encode("ascii") + ending] + lines[1:]


def spoiled(lines, number):
    """The lines with line number holding a value no CRF agrees with."""
    result = list(lines)
    line = result[number - 1]
    ending = line[len(line.rstrip(b"\r\n")):]
    result[number - 1] = b"XX99Z-Q mismatched" + ending
    return result


def write(path, lines):
    # Exclusive: a lot is written into an empty place, never over another.
    with open(path, "xb") as f:
        f.writelines(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("count", type=int, help="number of good units")
    parser.add_argument("folder", help="folder to write the lot into")
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--broken", dest="broken", action="store_true", default=True,
                       help="add the broken units (the default)")
    group.add_argument("--no-broken", dest="broken", action="store_false",
                       help="good units only")
    parser.add_argument("--one-serial", action="store_true",
                        help="give every good unit the same serial number")
    parser.add_argument("--folders", action="store_true",
                        help="put every good unit into a folder of its own")
    parser.add_argument("--no-crt", action="store_true",
                        help="write no CRT for the good units")
    args = parser.parse_args()
    if not 0 <= args.count <= MAX_COUNT:
        sys.exit(f"make_lot: COUNT must be 0 to {MAX_COUNT}")

    crf = read_lines(os.path.join(EXAMPLES, "PT4471.CRF"))
    crt = read_lines(os.path.join(EXAMPLES, "PT4471.CRT"))
    if len(crt) < CRT_TYPE_LINE:
        sys.exit("make_lot: the example CRT is shorter than expected")

    os.makedirs(args.folder, exist_ok=True)
    for entry in os.listdir(args.folder):
        if entry.upper().endswith((".CRF", ".CRT")):
            sys.exit(f"make_lot: {args.folder} already holds {entry}")

    serial = FIRST_SERIAL
    for i in range(1, args.count + 1):
        folder = args.folder
        if args.folders:
            folder = os.path.join(folder, f"U{i:06d}")
            os.mkdir(folder)
        name = os.path.join(folder, f"PT{i:06d}")
        text = f"{serial:06X}"
        # The CRT repeats the CRF's serial line exactly.
        write(name + ".CRF", with_serial(crf, text))
        if not args.no_crt:
            write(name + ".CRT", with_serial(crt, text))
        if not args.one_serial:
            serial += 1
    if args.one_serial and args.count > 0:
        serial += 1

    if args.broken:
        # Serials after the good ones', so every unit's is distinct.
        for name, want_crf, want_crt, bad_line in BROKEN:
            text = f"{serial:06X}"
            path = os.path.join(args.folder, name)
            if want_crf:
                write(path + ".CRF", with_serial(crf, text))
            if want_crt:
                lines = with_serial(crt, text)
                if bad_line is not None:
                    lines = spoiled(lines, bad_line)
                write(path + ".CRT", lines)
            serial += 1

    broken = len(BROKEN) if args.broken else 0
    serials = "one serial number" if args.one_serial else "each its own serial number"
    shape = ", each in its own folder" if args.folders else ""
    shape += ", without CRT files" if args.no_crt else ""
    print(f"{args.folder}: {args.count} good units ({serials}{shape}), {broken} broken")


if __name__ == "__main__":
    main()
