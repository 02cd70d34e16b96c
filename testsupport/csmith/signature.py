#!/usr/bin/env python3
"""signature: the class of a failure of a csmith cell, from telmar's message
or a convcheck finding, with what changes from program to program stripped:
paths and object names, the program's own names (func_N, g_N, csmith_main,
names in quotes), addresses, offsets and counts.  Two cells that fail the
same way in different programs get the same signature.

    signature.py MESSAGE            telmar's message
    signature.py -                  the message on standard input
    signature.py --convcheck LINE   a convcheck finding: its description only
"""
import re
import sys

# The tool's words that a message starts with, dropped so that the same
# fault reads the same from any program.
PREFIX = re.compile(r"^(?:\S*telmar:\s*)?(?:(?:error|fatal|ERROR|Error):\s*)?")


def strip(text):
    t = text.strip()
    t = re.sub(r"\S*/", "", t)  # folders of paths
    t = PREFIX.sub("", t)
    t = re.sub(r"\b[\w.+-]+\.(?:o|so|a|c|s)(?:\.\d+)*\b(?!pp)", "F", t)  # objects and sources, not our .cpp
    t = re.sub(r"\"[^\"]*\"|'[^']*'|`[^`']*'", "X", t)  # quoted names and words
    t = re.sub(r"\b(?:func|g|l|p|si|ui|csmith|crc32)_\w*|\bmain\b", "X", t)
    t = re.sub(r"0x[0-9a-fA-F]+", "N", t)
    t = re.sub(r"(?<![A-Za-z_])-?\d+", "N", t)
    # gcc's clones of a procedure (func_4.constprop.0.isra.0) are the procedure.
    t = re.sub(r"\bX(?:\.(?:constprop|isra|part|cold|lto_priv)(?:\.N)?)+", "X", t)
    t = re.sub(r"\s+", " ", t).strip(" :;,")
    return t[:120] if t else "no message"


def convcheck(line):
    # "OBJ: procedure at ADDR (word N): WHAT; original word ...; converted ..."
    m = re.match(r"[^:]*: procedure at \S+ \(word \d+\): (.*)", line)
    what = m.group(1) if m else line
    what = what.split(";")[0]
    what = re.sub(r"\s*\((?:original|converted)\b.*", "", what)
    # The argument register a class names is no part of it.
    return re.sub(r"\bregister a[0-3]\b", "register aN", strip(what))


def main():
    a = sys.argv[1:]
    if a and a[0] == "--convcheck":
        print(convcheck(" ".join(a[1:])))
    elif a == ["-"]:
        lines = sys.stdin.read().splitlines()
        print(strip(lines[0] if lines else ""))
    else:
        print(strip(" ".join(a)))


if __name__ == "__main__":
    main()
