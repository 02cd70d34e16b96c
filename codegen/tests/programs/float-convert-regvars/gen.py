#!/usr/bin/env python3
"""Writes this folder's prog.u, prog.sym and prog.c (and expect.stdout, from
prog.c compiled and run on the host): every conversion between words, 64-bit
pairs, singles and doubles, in procedures that keep 0 to 6 single or double
register variables (with and without ten integer ones), each conversion made
twice: once stored, once inside the index of a store whose value, a double
converted to a word, waits in a floating-point register meanwhile.

    gen.py [FOLDER]      (default: the folder of this script)
"""
import os
import subprocess
import sys

# (ucode to, ucode from, attribute, C expression of the input, input value)
# Inputs are exact in their types; values of 2^31 and above exercise the
# unsigned corrections, the pairs' above 2^53 the single rounding.
CONVS = [
    ("R", "J", "", "-1234567891"),
    ("Q", "J", "", "-2147483647"),
    ("R", "L", "", "0xa9f69686u"),
    ("Q", "L", "", "0xfffffffeu"),
    ("R", "I", "", "-0x7fffff7fffffffffll"),
    ("Q", "I", "", "0x0012345678901234ll"),
    ("R", "K", "", "0x8000008000000001ull"),
    ("Q", "K", "", "0xfedcba9876543211ull"),
    ("J", "R", "", "-1234567.75f"),
    ("J", "Q", "", "2147483000.5"),
    ("L", "R", "", "3500000000.0f"),
    ("L", "Q", "", "4000000000.75"),
    ("L", "R", "o", "1024.5f"),
    ("L", "Q", "o", "4294967295.0"),
    ("J", "R", "r", "2.75f"),
    ("J", "Q", "r", "-7.625"),
    ("L", "R", "r", "7.75f"),
    ("L", "Q", "r", "3000000000.625"),
    ("Q", "R", "", "1.3125f"),
    ("R", "Q", "", "16777219.0"),
]
NC = len(CONVS)
COLS = NC + 1  # the last column holds the variables' sums

# (name, floating type of the variables, count, leaf, integer variables)
VARIANTS = [("r%d" % n, "R", n, True, 0) for n in range(6)]
VARIANTS += [("q%d" % n, "Q", n, True, 0) for n in range(1, 5)]
VARIANTS += [("r4i", "R", 4, True, 10), ("q4i", "Q", 4, True, 10)]
VARIANTS += [("r6c", "R", 6, False, 0), ("q6c", "Q", 6, False, 0)]
NV = len(VARIANTS)

C_TYPE = {"J": "S", "L": "U", "I": "SQ", "K": "Q", "R": "float", "Q": "double"}
SIZE = {"J": 4, "L": 4, "I": 8, "K": 8, "R": 4, "Q": 8}
KEPT = 1234.5  # the double converted to a word for each store

# Dense numbers.
RES, UMAIN, HELPER = 10, 2, 3
IN1, IN2, OUTB, FLB, KEEP, VIN = 11, 12, 13, 14, 15, 16
FIRST_PROC = 20


def host_words_source():
    """A C program printing each input's memory image as the target holds it:
    big-endian words, the high word of a 64-bit value first."""
    src = ["#include <stdio.h>", "#include <stdint.h>", "#include <string.h>",
           "typedef int32_t S; typedef uint32_t U; typedef int64_t SQ; typedef uint64_t Q;",
           "static void one(U u) { printf(\"%u\\n\", (unsigned)u); }",
           "static void two(Q u) { printf(\"%u %u\\n\", (unsigned)(u >> 32), (unsigned)u); }",
           "int main(void) {"]
    for to, frm, attr, value in CONVS:
        if frm in "IK":
            src.append("  two((Q)(%s)(%s));" % (C_TYPE[frm], value))
        elif frm == "Q":
            src.append("  { double x = %s; Q u; memcpy(&u, &x, 8); two(u); }" % value)
        elif frm == "R":
            src.append("  { float x = %s; U u; memcpy(&u, &x, 4); one(u); }" % value)
        else:
            src.append("  one((U)(%s)(%s));" % (C_TYPE[frm], value))
    src.append("  return 0;")
    src.append("}")
    return src


def s32(w):
    return w - (1 << 32) if w >= 1 << 31 else w


class Ucode:
    def __init__(self):
        self.lines = []
        self.label = 100

    def __call__(self, text):
        self.lines.append(" " + text)

    def new_label(self):
        self.label += 1
        return self.label

    def define(self, n):
        self.lines.append("L%d LAB  0 0" % n)


def conv_ops(u, to, frm, attr):
    if attr == "r":
        u("RND  %s %s" % (to, frm))
    elif attr == "o":
        u("CVT  %s %s \\o" % (to, frm))
    else:
        u("CVT  %s %s" % (to, frm))


def proc_ucode(u, p, vi, variant):
    name, vt, nv, leaf, nint = variant
    vsize = SIZE[vt]
    u("LOC  1 %d" % (100 + vi))
    u("ENT  P 1 %d 0 0 1" % p)
    offsets = []
    off = 0
    for _ in range(nv):
        off -= 8
        offsets.append(off)
    ioffsets = []
    for _ in range(nint):
        off -= 4
        ioffsets.append(off)
    frame = -off
    if not leaf:
        u("DEF  M %d" % frame)
    for o in offsets:
        u("VREG %s M %d %d %d 0" % (vt, p, o, vsize))
    for o in ioffsets:
        u("VREG J M %d %d 4 0" % (p, o))
    for k, o in enumerate(offsets):
        u("LOD  Q S %d %d 8" % (VIN, 8 * k))
        if vt == "R":
            u("CVT  R Q")
        u("STR  %s M %d %d %d" % (vt, p, o, vsize))
    for k, o in enumerate(ioffsets):
        u("LDC  J 4 %d" % (k + 1))
        u("STR  J M %d %d 4" % (p, o))
    if not leaf:
        u("MST  1")
        u("CUP  P 1 %d 0 0 0" % HELPER)
    for c, (to, frm, attr, _) in enumerate(CONVS):
        slot = 8 * (vi * COLS + c)
        # stored
        u("LOD  %s S %d %d %d" % (frm, IN1, 8 * c, SIZE[frm]))
        conv_ops(u, to, frm, attr)
        u("STR  %s S %d %d %d" % (to, OUTB, slot, SIZE[to]))
        # in the index of a store whose value waits in a register
        u("LDA  S %d %d 8 0" % (FLB, slot))
        u("LOD  %s S %d %d %d" % (frm, IN2, 8 * c, SIZE[frm]))
        conv_ops(u, to, frm, attr)
        u("LOD  %s S %d %d %d" % (to, OUTB, slot, SIZE[to]))
        u("NEQ  %s" % to)
        u("IXA  A 4")
        u("LOD  Q S %d 0 8" % KEEP)
        u("CVT  J Q")
        u("ISTR J 0 0 4 4")
    slot = 8 * (vi * COLS + NC)
    if nv:
        for k, o in enumerate(offsets):
            u("LOD  %s M %d %d %d" % (vt, p, o, vsize))
            if k:
                u("ADD  %s" % vt)
        u("STR  %s S %d %d %d" % (vt, OUTB, slot, vsize))
    if nint:
        for k, o in enumerate(ioffsets):
            u("LOD  J M %d %d 4" % (p, o))
            if k:
                u("ADD  J")
        u("STR  J S %d %d 4" % (FLB, slot))
    u("RET")
    if leaf:
        u("DEF  M %d" % frame)
    u("END  %d" % p)


def hash_loop(u, outer_n, inner_n, word_index, res_base):
    """res[res_base + a] = h over b (h = h * 31 + word) of the four words of
    column block (a, b); word_index(a, b) emits the index of its first word
    (in words) on the stack."""
    # locals of umain: a at -4, b at -8, h at -12
    top, done = u.new_label(), u.new_label()
    itop, idone = u.new_label(), u.new_label()
    u("LDC  J 4 0")
    u("STR  J M %d -4 4" % UMAIN)
    u.define(top)
    u("LOD  J M %d -4 4" % UMAIN)
    u("LDC  J 4 %d" % outer_n)
    u("LES  J")
    u("FJP  L%d 0" % done)
    u("LDC  L 4 0")
    u("STR  L M %d -12 4" % UMAIN)
    u("LDC  J 4 0")
    u("STR  J M %d -8 4" % UMAIN)
    u.define(itop)
    u("LOD  J M %d -8 4" % UMAIN)
    u("LDC  J 4 %d" % inner_n)
    u("LES  J")
    u("FJP  L%d 0" % idone)
    for array in (OUTB, FLB):
        for w in range(2):
            u("LOD  L M %d -12 4" % UMAIN)
            u("LDC  L 4 31")
            u("MPY  L")
            u("LDA  S %d 0 %d 0" % (array, 8 * NV * COLS))
            word_index(u)
            if w:
                u("LDC  J 4 1")
                u("ADD  J")
            u("IXA  A 4")
            u("ILOD L 0 0 4 4")
            u("ADD  L")
            u("STR  L M %d -12 4" % UMAIN)
    u("LOD  J M %d -8 4" % UMAIN)
    u("INC  J 1")
    u("STR  J M %d -8 4" % UMAIN)
    u("UJP  L%d" % itop)
    u.define(idone)
    u("LDA  S %d 0 256 0" % RES)
    u("LOD  J M %d -4 4" % UMAIN)
    if res_base:
        u("LDC  J 4 %d" % res_base)
        u("ADD  J")
    u("IXA  A 4")
    u("LOD  L M %d -12 4" % UMAIN)
    u("ISTR L 0 0 4 4")
    u("LOD  J M %d -4 4" % UMAIN)
    u("INC  J 1")
    u("STR  J M %d -4 4" % UMAIN)
    u("UJP  L%d" % top)
    u.define(done)


def index_by_column(u):
    # column a (-4), variant b (-8): 2 * (b * COLS + a)
    u("LOD  J M %d -8 4" % UMAIN)
    u("LDC  J 4 %d" % COLS)
    u("MPY  J")
    u("LOD  J M %d -4 4" % UMAIN)
    u("ADD  J")
    u("LDC  J 4 2")
    u("MPY  J")


def index_by_variant(u):
    # variant a (-4), column b (-8)
    u("LOD  J M %d -4 4" % UMAIN)
    u("LDC  J 4 %d" % COLS)
    u("MPY  J")
    u("LOD  J M %d -8 4" % UMAIN)
    u("ADD  J")
    u("LDC  J 4 2")
    u("MPY  J")


def write_ucode(host):
    u = Ucode()
    u.lines.append("# Generated by gen.py; prog.c says what it computes.")
    u("BGN  0 3 0")
    u("OPTN 0 3")
    u("ESYM %d 2 256" % RES)
    for array in (IN1, IN2):
        u("GSYM %d 1 %d" % (array, 8 * NC))
        for c, (to, frm, attr, value) in enumerate(CONVS):
            words = host[c]
            if frm == "R":
                u("INIT L S %d %d %d 4 0 0 %d" % (array, 8 * c, 8 * c, s32(words[0])))
            else:
                for k, w in enumerate(words):
                    o = 8 * c + 4 * k
                    u("INIT L S %d %d %d 4 0 0 %d" % (array, o, o, s32(w)))
    u("GSYM %d 2 %d" % (OUTB, 8 * NV * COLS))
    u("GSYM %d 2 %d" % (FLB, 8 * NV * COLS))
    u("GSYM %d 1 8" % KEEP)
    u("INIT Q S %d 0 0 8 0 0 %r" % (KEEP, KEPT))
    u("GSYM %d 1 48" % VIN)
    for k in range(6):
        u("INIT Q S %d %d %d 8 0 0 %r" % (VIN, 8 * k, 8 * k, 0.5 + k))
    for vi, variant in enumerate(VARIANTS):
        proc_ucode(u, FIRST_PROC + vi, vi, variant)
    # the procedure the variants that are not leaves call
    u("LOC  1 98")
    u("ENT  P 1 %d 0 0 1" % HELPER)
    u("RET")
    u("DEF  M 0")
    u("END  %d" % HELPER)
    u("LOC  1 99")
    u("ENT  P 1 %d 0 0 1" % UMAIN)
    u("DEF  M 16")
    for vi in range(NV):
        u("MST  1")
        u("CUP  P 1 %d 0 0 0" % (FIRST_PROC + vi))
    hash_loop(u, COLS, NV, index_by_column, 0)
    hash_loop(u, NV, COLS, index_by_variant, COLS)
    u("RET")
    u("END  %d" % UMAIN)
    u("STP  0")
    return "\n".join(u.lines) + "\n"


def write_sym():
    lines = ["# Dense numbers, procedures and storage classes of the program's symbol table.",
             'file 1 "prog.c" merge=0']
    for vi, (name, vt, nv, leaf, nint) in enumerate(VARIANTS):
        lines.append("proc %d f_%s line=%d" % (FIRST_PROC + vi, name, 100 + vi))
        off = 0
        for k in range(nv):
            off -= 8
            lines.append("local - v%d value=%d" % (k, off))
        for k in range(nint):
            off -= 4
            lines.append("local - i%d value=%d" % (k, off))
        lines.append("endproc")
    lines += ["proc %d helper line=98" % HELPER, "endproc",
              "proc %d umain line=99" % UMAIN,
              "local - a value=-4", "local - b value=-8", "local - h value=-12", "endproc"]
    for n, s, cls in ((IN1, "in1", "Data"), (IN2, "in2", "Data"), (OUTB, "outb", "Bss"),
                      (FLB, "flb", "Bss"), (KEEP, "kept", "Data"), (VIN, "vin", "Data")):
        lines.append("global %d %s class=%s" % (n, s, cls))
    lines += ["extern %d res" % RES, "endfile"]
    return "\n".join(lines) + "\n"


def c_conv(to, frm, attr, x):
    t = C_TYPE[to]
    if attr == "r":
        # round to nearest, ties to even, as the rounding instructions do
        return "(%s)%s(%s)" % (t, "llrintf" if frm == "R" else "llrint", x)
    return "(%s)%s" % (t, x)


def write_c():
    out = []
    w = out.append
    w("/* Generated by gen.py.  Every conversion between words, 64-bit pairs,")
    w("   singles and doubles, in procedures that keep 0 to 6 single or double")
    w("   register variables (r4i and q4i also ten integer ones; r6c and q6c")
    w("   call, so theirs are callee-saved).  Each conversion is stored, then")
    w("   made again as the index of a store whose value, (int)kept, waits in a")
    w("   floating-point register: the index is 0 when the two agree.  res[j]")
    w("   hashes column j (conversion j, then the variables' sums) over the")
    w("   procedures, res[COLS + v] procedure v over the columns. */")
    w("#include <math.h>")
    w("#include <stdint.h>")
    w("#include <string.h>")
    w("typedef int32_t S; typedef uint32_t U; typedef int64_t SQ; typedef uint64_t Q;")
    w("#ifdef HOST")
    w("#include <stdio.h>")
    w("U res[64];")
    w("#else")
    w("extern U res[64];")
    w("#endif")
    w("#define NV %d" % NV)
    w("#define COLS %d" % COLS)
    w("/* Each result in an 8-byte slot as the big-endian target lays it out. */")
    w("U outb[NV * COLS][2], flb[NV * COLS][2];")
    w("static void put_j(U *w, S x) { w[0] = (U)x; }")
    w("static void put_l(U *w, U x) { w[0] = x; }")
    w("static void put_r(U *w, float x) { memcpy(&w[0], &x, 4); }")
    w("static void put_q(U *w, double x) { Q u; memcpy(&u, &x, 8); w[0] = (U)(u >> 32); w[1] = (U)u; }")
    w("double kept = %r;" % KEPT)
    w("double vin[6] = {%s};" % ", ".join(repr(0.5 + k) for k in range(6)))
    for array in ("in1", "in2"):
        for c, (to, frm, attr, value) in enumerate(CONVS):
            w("%s %s_%d = %s;" % (C_TYPE[frm], array, c, value))
    w("static void helper(void) {}")
    field = {"J": "j", "L": "l", "R": "r", "Q": "q"}
    for vi, (name, vt, nv, leaf, nint) in enumerate(VARIANTS):
        t = C_TYPE[vt]
        w("void f_%s(void)" % name)
        w("{")
        for k in range(nv):
            w("  %s v%d = (%s)vin[%d];" % (t, k, t, k))
        for k in range(nint):
            w("  S i%d = %d;" % (k, k + 1))
        if not leaf:
            w("  helper();")
        for c, (to, frm, attr, value) in enumerate(CONVS):
            s = vi * COLS + c
            w("  { %s x = %s; put_%s(outb[%d], x); flb[%d][%s != x] = (U)(S)kept; }" % (
                C_TYPE[to], c_conv(to, frm, attr, "in1_%d" % c), field[to], s, s,
                c_conv(to, frm, attr, "in2_%d" % c)))
        s = vi * COLS + NC
        if nv:
            w("  put_%s(outb[%d], %s);" % (field[vt], s, " + ".join("v%d" % k for k in range(nv))))
        if nint:
            w("  put_j(flb[%d], %s);" % (s, " + ".join("i%d" % k for k in range(nint))))
        w("}")
    w("void umain(void)")
    w("{")
    w("  int a, b; U h;")
    for vi, variant in enumerate(VARIANTS):
        w("  f_%s();" % variant[0])
    w("  for (a = 0; a < COLS; a++) {")
    w("    for (h = 0, b = 0; b < NV; b++) {")
    w("      U *o = outb[b * COLS + a], *f = flb[b * COLS + a];")
    w("      h = h * 31 + o[0]; h = h * 31 + o[1]; h = h * 31 + f[0]; h = h * 31 + f[1];")
    w("    }")
    w("    res[a] = h;")
    w("  }")
    w("  for (a = 0; a < NV; a++) {")
    w("    for (h = 0, b = 0; b < COLS; b++) {")
    w("      U *o = outb[a * COLS + b], *f = flb[a * COLS + b];")
    w("      h = h * 31 + o[0]; h = h * 31 + o[1]; h = h * 31 + f[0]; h = h * 31 + f[1];")
    w("    }")
    w("    res[COLS + a] = h;")
    w("  }")
    w("}")
    w("#ifdef HOST")
    w("int main(void) { int i; umain(); for (i = 0; i < 64; i++) printf(\"%08x\\n\", (unsigned)res[i]); return 0; }")
    w("#endif")
    return "\n".join(out) + "\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    tmp = os.path.join(folder, ".gen")
    os.makedirs(tmp, exist_ok=True)
    try:
        src = os.path.join(tmp, "words.c")
        with open(src, "w") as f:
            f.write("\n".join(host_words_source()) + "\n")
        subprocess.run(["gcc", "-o", os.path.join(tmp, "words"), src], check=True)
        text = subprocess.run([os.path.join(tmp, "words")], check=True, capture_output=True,
                              text=True).stdout
        host = [[int(x) for x in line.split()] for line in text.splitlines()]
        with open(os.path.join(folder, "prog.u"), "w") as f:
            f.write(write_ucode(host))
        with open(os.path.join(folder, "prog.sym"), "w") as f:
            f.write(write_sym())
        with open(os.path.join(folder, "prog.c"), "w") as f:
            f.write(write_c())
        subprocess.run(["gcc", "-DHOST", "-O0", "-ffp-contract=off", "-fexcess-precision=standard",
                        "-o", os.path.join(tmp, "host"), os.path.join(folder, "prog.c"), "-lm"],
                       check=True)
        with open(os.path.join(folder, "expect.stdout"), "w") as f:
            subprocess.run([os.path.join(tmp, "host")], check=True, stdout=f)
    finally:
        for name in os.listdir(tmp):
            os.remove(os.path.join(tmp, name))
        os.rmdir(tmp)


if __name__ == "__main__":
    main()
