#!/usr/bin/env python3
"""signature: reads what testsupport/ucrun/run_case.sh printed and writes
one line naming each failing mode and how it failed, e.g.
"-O2=wrong plain=palvin:internal_:_reg_mgr_..." or
"yondle=ostrel:far_branch's_...".  Numbers in a tool's
message are kept (they are line numbers of the tool, not of the input) but
blanks become '_' so the signature stays one word per mode."""
import re
import sys


def signature(text):
    lines = text.splitlines()
    out = []
    for k, line in enumerate(lines):
        m = re.match(r"FAIL (\S+): (.*)", line)
        if m:
            mode, what = m.groups()
            if what.startswith("palvin"):
                # The tool's message: up to two lines, without the input's
                # line number (which moves as a program shrinks).
                block = []
                for nxt in lines[k + 1:]:
                    if nxt.startswith("FAIL"):
                        break
                    block.append(nxt.strip())
                first = next((j for j, x in enumerate(block) if x.startswith("palvin:")), None)
                text = " ".join(block[first:first + 2]) if first is not None else ""
                text = re.sub(r"^palvin:\s*", "", text)
                text = re.sub(r":\s*line \d+\s*:", ":", text, count=1)
                text = re.sub(r"\s+", "_", text)[:80]
                out.append(f"{mode}=palvin:{text}" if text else f"{mode}=palvin-status-{what.split()[-1]}")
            elif what.startswith("status") and "output differs" in what:
                st = what.split()[1].rstrip(",")
                out.append(f"{mode}=wrong" if st == "0" else f"{mode}=run-status-{st}")
            else:
                # Another tool (ostrel, telmar, loopopt, yondle): its first
                # message, without the input's file and line.
                tool = what.split()[0]
                msg = ""
                block = []
                for nxt in lines[k + 1:]:
                    if nxt.startswith("FAIL") or nxt.startswith("SWP "):
                        break
                    block.append(nxt.strip())
                for j, nxt in enumerate(block):
                    # "tool: message", or the tool's full name alone on a
                    # line with the message on the next (telmar).
                    head = re.match(r"^(\S*/)?" + re.escape(tool) + r":\s*(.*)$", nxt)
                    if not head:
                        continue
                    text = head.group(2) or (block[j + 1] if j + 1 < len(block) else "")
                    msg = re.sub(r"^(Error|Warning):\s*", "", text)
                    msg = re.sub(r"^\S+, line \d+:\s*", "", msg)
                    # File names of the run (prog.o, prog.G ...) say nothing.
                    msg = re.sub(r"\s*\bin:\s*\S+\.[oGFT]:|\S+\.[oGFT]:\s*", " ", msg).strip()
                    msg = re.sub(r"\s+", "_", msg)[:60]
                    break
                out.append(f"{mode}={tool}:{msg}" if msg else f"{mode}={tool}")
        elif line.startswith("run_case:"):
            out.append("setup=" + re.sub(r"\s+", "_", line[9:].strip())[:60])
    return " ".join(out) if out else "unknown"


if __name__ == "__main__":
    print(signature(sys.stdin.read()))
