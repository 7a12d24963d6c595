#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/ from the example calibration.

Seeds are small on purpose: the valid example pair and a few variants that
reach each reader's failure paths and the odd corners of the image fields. The
targets that take a CRF and a CRT (conversion, accuracy, reading notes) share
those seeds, the reading notes with a few more of what technicians type; the
JSON report's target starts from the HEX reader's seeds, which are kept as
files in fuzz/corpus/fuzz_hex_reader/. Run it again after changing the example
or the seed list; the output is the same every time.
"""
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"


def lines(name):
    return (ROOT / "examples" / name).read_bytes().decode("ascii").split("\n")[:-1]


CRF = lines("PT4471.CRF")
CRT = lines("PT4471.CRT")


def text(rows, end="\n"):
    return "".join(row + end for row in rows).encode("latin-1")


def pair(crf_rows, crt_rows, crf_end="\n", crt_end="\n"):
    crf = text(crf_rows, crf_end)
    crt = text(crt_rows, crt_end)
    return struct.pack("<H", len(crf)) + crf + crt


def replaced(rows, changes):
    rows = list(rows)
    for line, value in changes.items():
        rows[line - 1] = value
    return rows


def conversion_seeds():
    zero_crf = replaced(CRF, {n: "0" for n in range(12, 28)})
    zero_crt = replaced(CRT, {n: "0" for n in range(12, 16)})
    # Limits outside 16 bits: the CRT repeats what the CRF stored.
    wide_crf = replaced(CRF, {30: "-40000", 31: "40000", 32: "-1000", 33: "32767",
                              6: "0", 10: "0", 28: "1e308", 34: "1 jul 2016",
                              35: "ABCDEFGHIJ remark"})
    wide_crt = replaced(CRT, {18: "25536", 19: "-25536", 20: "-1000", 21: "32767",
                              6: "0.0", 10: "0e5", 16: "1e999", 22: "1 jul 2016",
                              23: "ABCDEFGHIJ"})
    serial_crf = replaced(CRF, {1: "  ab12 with a remark", 34: "2015-03-15"})
    serial_crt = replaced(CRT, {1: "  ab12 with a remark", 22: "2015-03-15"})
    return {
        "example": pair(CRF, CRT),
        "example-crlf": pair(CRF, CRT, "\r\n", "\r\n"),
        "crlf-crf-lf-crt": pair(CRF, CRT, "\r\n", "\n"),
        "zero-coefficients": pair(zero_crf, zero_crt),
        "wide-values": pair(wide_crf, wide_crt),
        "serial-and-date-forms": pair(serial_crf, serial_crt),
        "no-final-line-end": pair(CRF, CRT)[:-1],
        "crt-serial-differs": pair(CRF, replaced(CRT, {1: CRT[0] + " "})),
        "crf-prescale-differs": pair(replaced(CRF, {10: "3.6e-05"}), CRT),
        "crf-zero-line-not-zero": pair(replaced(CRF, {29: "3"}), CRT),
        "crf-too-few-lines": pair(CRF[:-1], CRT),
        "crt-too-many-lines": pair(CRF, CRT + [""]),
        "long-serial-line": pair(replaced(CRF, {1: "20A517" + "x" * 30}), CRT),
        "ctrl-z-ends-crt": pair(CRF, CRT[:12] + ["\x1a"] + CRT[12:]),
        # What technicians type, for the reading notes.
        "decimal-commas": pair(replaced(CRF, {6: "3,555555555556e-05", 16: "O.98731"}),
                               replaced(CRT, {6: "3,555555555556e-05", 22: "15 Mar 2026 "})),
        "byte-order-mark-crf": struct.pack("<H", len(text(CRF)) + 3) + b"\xef\xbb\xbf"
        + text(CRF) + text(CRT),
        "utf16-crt": pair(CRF, []) + b"\xff\xfe" + text(CRT, "\r\n").decode("latin-1")
        .encode("utf-16-le"),
    }


def reading_notes_seeds():
    seeds = conversion_seeds()
    crt_bom = text(CRT)
    seeds.update({
        "comma-before-first-digit": pair(replaced(CRF, {16: ",98731"}), CRT),
        "letter-o-after-point": pair(replaced(CRF, {17: "0.O0127"}), CRT),
        "letter-o-after-digit": pair(replaced(CRF, {17: "1O.5"}), CRT),
        "empty-serial-in-crt": pair(CRF, replaced(CRT, {1: ""})),
        "empty-serial-in-both": pair(replaced(CRF, {1: ""}), replaced(CRT, {1: ""})),
        "seven-character-serial": pair(replaced(CRF, {1: "20A5170"}), replaced(CRT, {1: "20A5170"})),
        "date-forms": pair(replaced(CRF, {34: "15.03.2026"}), replaced(CRT, {22: "2026-03-15"})),
        "byte-order-mark-crt": pair(CRF, []) + b"\xef\xbb\xbf" + crt_bom,
    })
    return seeds


def hex_reader_seeds():
    directory = CORPUS / "fuzz_hex_reader"
    return {path.name: path.read_bytes() for path in sorted(directory.iterdir())}


def date_serial_seeds():
    texts = ["15 Mar 2015\n", "1 jul 2016\n", "30 JUN 2016\n", "9 Aug 2013\n",
             "15 May 15\n", "15 Xyz 2015\n", "2015-03-15\n", "15 Mxr 2015",
             "7 Jxl 2020", "-5 Dec -12", "15 September 2015\n",
             "123456\n", "12345678\n", "  ab12\n", "-1\n", "0x1F2E\n", "serial"]
    return {f"text-{i:02d}": t.encode("latin-1") for i, t in enumerate(texts)}


def write(target, seeds):
    directory = CORPUS / target
    directory.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (directory / name).write_bytes(data)


write("fuzz_conversion", conversion_seeds())
write("fuzz_accuracy", conversion_seeds())
write("fuzz_reading_notes", reading_notes_seeds())
write("fuzz_verify_json", hex_reader_seeds())
write("fuzz_date_serial", date_serial_seeds())
