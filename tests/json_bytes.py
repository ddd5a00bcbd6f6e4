#!/usr/bin/env python3
"""The JSON of tesvarn-check --json and tesvarn-sum --json holds every byte.

A file name, and the line that tesvarn prints back, may hold any byte; a
script that reads the JSON must get them back: each byte 0x00-0xFF alone
(0x00 and / only in a line, as no file name holds them), then a few
sequences that are or are not UTF-8, at the edges of each length's range
and of its second byte's. The JSON must parse, and read back with
surrogateescape, the name must be the name's bytes and the output the very
bytes that tesvarn prints on the same files; a name that is printable UTF-8
stands in the JSON as itself, at a string's end too, not escaped byte by
byte (which would read back the same).

  usage: tests/json_bytes.py TESVARN TESVARN-CHECK TESVARN-SUM
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

TOOL, CHECK, SUM = (os.fsencode(os.path.abspath(a)) for a in sys.argv[1:4])

# Alone, each byte; then sequences whose UTF-8 is right, cut short, too long
# (an overlong form, a surrogate) or mixed with a stray byte.
CASES = [bytes([b]) for b in range(256)] + [
    "é".encode(), "€".encode(), "😀".encode(), b"\xc3", b"\xe2\x82", b"\xc0\xaf",
    b"\xed\xa0\x80", b"\xf4\x90\x80\x80", "é".encode() + b"\xff", b"\x1b[1m\x7f",
    # The first and last of two, three and four bytes, and the bytes just
    # outside them: C1 and F5 never lead, E0 and F0 need a second byte of
    # A0 and 90 at least, ED and F4 one of 9F and 8F at most.
    "\u0080".encode(), "\u00bf".encode(), "\u07ff".encode(), "\u0800".encode(),
    "\u0905".encode(), "\u2000".encode(), "\u20bf".encode(), "\u2026".encode(),
    "\ud7ff".encode(), "\ue000".encode(), "\ufffd".encode(), "\uffff".encode(),
    "\U00010000".encode(), "\U000c0000".encode(), "\U0010ffff".encode(),
    b"\xc1\xbf", b"\xe0\x9f\xbf", b"\xf0\x8f\xbf\xbf", b"\xf5\x80\x80\x80",
    b"\xc3\xff", b"\xe2\x82\x41", b"\x80\x80", b"\x80\x80\x80\x80",
    "😀x".encode(), b"\xdcber",
]

failures = []


def fail(case, what):
    failures.append(f"{case!r}: {what}")


def decode(case, tool, stdout):
    try:
        return json.loads(stdout)
    except ValueError as error:
        fail(case, f"{tool} --json is not JSON ({error}): {stdout!r}")
        return None


def back(text):
    try:
        return text.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError:
        # A surrogate that was written raw (json reads it through): no
        # name's bytes.
        return b"(a raw surrogate) " + text.encode("utf-8", "surrogatepass")


def as_itself(case):
    """Whether the JSON holds CASE's bytes unescaped: printable UTF-8."""
    try:
        text = case.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return all(c not in '"\\' and ord(c) >= 0x20 and ord(c) != 0x7F for c in text)


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, check=False).stdout


def check_case(work, case):
    name = b"p" + case + b".s19" if 0 not in case and b"/" not in case else b"patch.s19"
    patch = os.path.join(work, name)
    with open(patch, "wb") as out:
        # A record too short: tesvarn prints the line back.
        out.write(b"S1" + case + b"\n")
    image = os.path.join(work, b"ecm.bin")
    with open(image, "wb") as out:
        out.write(b"\xff" * 16)
    shutil.copy(image, os.path.join(work, b"run.bin"))
    printed = run([TOOL, name, b"0xFFF0", b"run.bin"])

    report = decode(case, "tesvarn-check", run([CHECK, b"--json", name, b"0xFFF0", b"ecm.bin"]))
    if report is not None:
        if back(report["arguments"][0]) != name:
            fail(case, f"arguments[0] reads back as {back(report['arguments'][0])!r}")
        if back(report["output"]) != printed:
            fail(case, f"output reads back as {back(report['output'])!r}, tesvarn prints {printed!r}")
    # tesvarn's message about a file it cannot open names it.
    missing = b"m" + name
    report = decode(case, "tesvarn-check", run([CHECK, b"--json", missing, b"0xFFF0", b"ecm.bin"]))
    if report is not None and missing not in back(report["output"]):
        fail(case, f"output {back(report['output'])!r} lacks the name")
    os.remove(patch)

    # A name that ends in the case, which no file holds: the string's last
    # bytes are the case's.
    if 0 not in case and b"/" not in case and as_itself(case):
        last = b"i" + case
        answer = run([CHECK, b"--json", b"ecm.bin", b"0xFFF0", last])
        if b'"' + last + b'"' not in answer:
            fail(case, f"tesvarn-check --json writes {last!r} otherwise than as itself: {answer[:200]!r}")
        answer = run([SUM, b"--json", b"sum=FFF0-FFFD,at=FFFE", b"0xFFF0", last])
        if last + b":" not in answer:
            fail(case, f"tesvarn-sum --json writes {last!r} otherwise than as itself: {answer!r}")

    layouts = [(b"sum=FFF0-FFFD,at=FFFE", missing)]
    if 0 not in case:
        # A wrong layout is quoted back in the error.
        layouts.append((b"at=" + case, b"ecm.bin"))
    for layout, image_name in layouts:
        answer = decode(case, "tesvarn-sum", run([SUM, b"--json", layout, b"0xFFF0", image_name]))
        if answer is None:
            continue
        if image_name == missing and missing not in back(answer.get("error", "")):
            fail(case, f"tesvarn-sum's error {answer!r} lacks the name")


def check_long_names():
    """A name longer than any fixed line: the JSON parses and holds it whole,
    LF, ESC and 0x9B included, at every length around 4 KiB."""
    for length in (4094, 4095, 4096, 4200, 9000):
        piece = b"a\nb\x1b[2J\x9b/"
        name = (piece * (length // len(piece) + 1))[:length - 4] + b".bin"
        answer = decode(name[:16], "tesvarn-sum", run([SUM, b"--json", b"sum=0-1,at=2", b"0", name]))
        if answer is not None and name not in back(answer.get("error", "")):
            fail(name[:16], f"tesvarn-sum's error of a {length}-byte name lacks it whole")


def main():
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        for case in CASES:
            check_case(os.fsencode(work), case)
        check_long_names()
    for line in failures:
        print(line)
    print(f"json_bytes: {len(CASES)} cases, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
