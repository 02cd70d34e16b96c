#!/usr/bin/env python3
"""gen_doloops: writes a whole-program fixture of DO loops in the shape a
front end marks them (LBGN, CTRL, STEP, bounds, zero-trip test, LBDY, top
label, body, LTRM, the index stepped, the jump back, exit label, LEND),
with the same procedures in C and a driver.  Test-only.

    gen_doloops.py DIR NAME

writes DIR/NAME.u, NAME.sym, NAME_ref.c and NAME_driver.c."""
import sys


class Proc:
    def __init__(self, name, block, params, nlocals_hint=0):
        self.name, self.block = name, block
        self.params = params
        self.vars = {}
        self.c_locals = []
        for k, p in enumerate(params):
            self.vars[p] = ("P", 4 * k)
        self.next_local = -4
        self.lines = []
        self.c = []
        self.labels = 0
        self.use_locals = True

    def local(self, name):
        if name not in self.vars:
            self.vars[name] = ("M", self.next_local)
            self.next_local -= 4
            self.c_locals.append(name)
        return name

    def label(self):
        self.labels += 1
        return self.block * 100 + self.labels

    def ref(self, v):
        mt, off = self.vars[v]
        return f"J {mt} {self.block} {off} 4"

    def emit(self, *ls):
        self.lines.extend(ls)

    # expressions: ("c", n) | ("v", name) | (op, a, b) with op in + - *
    def expr(self, e):
        if e[0] == "c":
            self.emit(f" LDC  J 4 {e[1]}")
        elif e[0] == "v":
            self.emit(f" LOD  {self.ref(e[1])}")
        elif e[0] == "a":  # a[e] of the int array parameter
            self.emit(f" LOD  A {self.vars[e[1]][0]} {self.block} {self.vars[e[1]][1]} 4")
            self.expr(e[2])
            self.emit(" IXA  A 4", " ILOD J 0 32 4 0")
        else:
            self.expr(e[1])
            self.expr(e[2])
            self.emit({"+": " ADD  J", "-": " SUB  J", "*": " MPY  J"}[e[0]])

    def cexpr(self, e):
        if e[0] == "c":
            return f"({e[1]})"
        if e[0] == "v":
            return e[1]
        if e[0] == "a":
            return f"{e[1]}[{self.cexpr(e[2])}]"
        # wrapping arithmetic as the target does it
        return f"(int)((unsigned){self.cexpr(e[1])} {e[0]} (unsigned){self.cexpr(e[2])})"

    def store(self, v, e, ind="  "):
        self.expr(e)
        self.emit(f" STR  {self.ref(v)}")
        self.c.append(f"{ind}{v} = {self.cexpr(e)};")

    def do(self, loopno, i, lo, hi, step, body, ind="  "):
        """body(ind) emits the body; lo and hi are ints or expressions."""
        self.local(i)
        top, out = self.label(), self.label()
        self.emit(f" LBGN {loopno}", f" CTRL {self.ref(i)}", f" STEP J {step}")
        c_lo = str(lo) if isinstance(lo, int) else self.cexpr(lo)
        if isinstance(lo, int):
            self.emit(f" CLBD J {lo}", f" LDC  J 4 {lo}")
        else:
            self.expr(lo)
            self.emit(" LBD")
        self.emit(f" STR  {self.ref(i)}")
        if isinstance(hi, int):
            self.emit(f" CUBD J {hi}")
            bound = ("c", hi)
            c_hi = str(hi)
        else:
            v = self.local(f"v{loopno}")
            self.expr(hi)
            self.emit(" UBD", f" STR  {self.ref(v)}")
            bound = ("v", v)
            c_hi = v
        cmp_in, cmp_out = ("LEQ", "GRT") if step > 0 else ("GEQ", "LES")
        if isinstance(lo, int) and isinstance(hi, int):
            if (step > 0 and lo > hi) or (step < 0 and lo < hi):
                self.emit(f" UJP  L{out}")
        else:
            self.emit(f" LOD  {self.ref(i)}")
            self.expr(bound)
            self.emit(f" {cmp_out}  J", f" TJP  L{out} 0")
        self.emit(" LBDY 0", f"L{top} LAB  0 0")
        if not isinstance(hi, int):
            self.c.append(f"{ind}{c_hi} = {self.cexpr(hi)};")
        rel = "<=" if step > 0 else ">="
        self.c.append(f"{ind}for ({i} = {c_lo}; {i} {rel} {c_hi}; {i} += {step}) {{")
        body(ind + "  ")
        self.c.append(f"{ind}}}")
        self.emit(" LTRM", f" LOD  {self.ref(i)}", f" LDC  J 4 {step}", " ADD  J", f" STR  {self.ref(i)}",
                  f" LOD  {self.ref(i)}")
        self.expr(bound)
        self.emit(f" {cmp_in}  J", f" TJP  L{top} 0", f"L{out} LAB  0 0", " LEND")

    def ret(self, e):
        self.expr(e)
        self.emit(" STR  J R 0 8 4", " RET")
        self.c.append(f"  return {self.cexpr(e)};")

    def text(self):
        head = [f"#", f"# {self.name}", f" ENT  J 1 {self.block} {len(self.params)} 1 1", f" LOC  1 {self.block}"]
        for k, p in enumerate(self.params):
            t = "A" if p.startswith("a") else "J"
            head.append(f" PDEF {t} P {self.block} {4 * k} 4 1")
        head.append(f" DEF  P {4 * len(self.params)}")
        if self.c_locals:
            head.append(f" DEF  M {-4 - self.next_local}")
        return head + self.lines + [f" END  {self.block}"]

    def ctext(self):
        ps = ", ".join(("int *" if p.startswith("a") else "int ") + p for p in self.params) or "void"
        body = [f"int {self.name}({ps}) {{"]
        if self.c_locals:
            body.append("  int " + ", ".join(f"{v} = 0" for v in self.c_locals) + ";")
        return body + self.c + ["}", ""]


def V(n):
    return ("v", n)


def C(n):
    return ("c", n)


def procs():
    ps = []
    # Steps 1, 2, 3, -1, -2 over constant and symbolic bounds, each index
    # read after its loop.
    p = Proc("steps", 30, ["n"])
    p.store(p.local("s"), C(0))
    for no, (lo, hi, st) in enumerate([(1, 10, 1), (1, 10, 2), (2, 11, 3), (10, 1, -1), (9, 0, -2),
                                       (1, V("n"), 1), (1, V("n"), 3), (V("n"), 1, -1), (V("n"), -4, -2),
                                       (("-", V("n"), C(2)), ("+", V("n"), C(5)), 2)]):
        i = f"i{no}"
        p.do(no + 1, i, lo, hi, st, lambda ind, i=i: p.store("s", ("+", ("*", V("s"), C(3)), V(i)), ind))
        p.store("s", ("+", V("s"), ("*", V(i), C(7))))
    p.ret(V("s"))
    ps.append(p)
    # Zero-trip loops: constant bounds that never run, symbolic ones that
    # run zero times for some arguments.
    p = Proc("zero", 31, ["n"])
    p.store(p.local("s"), C(5))
    p.do(1, "i", 5, 1, 1, lambda ind: p.store("s", ("+", V("s"), V("i")), ind))
    p.do(2, "j", 1, 4, -1, lambda ind: p.store("s", ("+", V("s"), V("j")), ind))
    p.do(3, "k", 3, V("n"), 2, lambda ind: p.store("s", ("+", V("s"), V("k")), ind))
    p.ret(("+", ("+", ("*", V("s"), C(1000)), ("*", V("i"), C(100))), ("+", ("*", V("j"), C(10)), V("k"))))
    ps.append(p)
    # A nest whose two inner loops are bounded by the outer index; the
    # outer loop normalised (step 2) or not (step 1).
    for block, st in ((32, 1), (33, 2)):
        p = Proc(f"nest{st}", block, ["n"])
        p.store(p.local("s"), C(0))
        # read after the nest, also when it never ran
        p.store(p.local("j"), C(-1))
        p.store(p.local("k"), C(-2))

        def outer(ind, p=p):
            p.do(2, "j", 1, V("i"), 1, lambda ind2: p.store("s", ("+", ("*", V("s"), C(2)), V("j")), ind2), ind)
            p.do(3, "k", V("i"), ("+", V("i"), C(3)), 2,
                 lambda ind2: p.store("s", ("-", V("s"), ("*", V("k"), V("i"))), ind2), ind)
        p.do(1, "i", 1, V("n"), st, outer)
        p.ret(("+", ("+", V("s"), ("*", V("i"), C(1000))), ("+", ("*", V("j"), C(100)), V("k"))))
        ps.append(p)
    # Every variable a parameter: no local area until normalisation makes one.
    p = Proc("params", 34, ["n", "i", "s"])
    p.do(1, "i", V("n"), 40, 3, lambda ind: p.store("s", ("+", ("*", V("s"), C(5)), V("i")), ind))
    p.ret(("+", ("*", V("s"), C(10)), V("i")))
    ps.append(p)
    # The lower bound changed inside the body.
    p = Proc("movinglo", 35, ["m"])
    p.store(p.local("s"), C(0))
    p.do(1, "i", V("m"), 20, 2, lambda ind: (p.store("s", ("+", V("s"), V("i")), ind),
                                            p.store("m", ("+", V("m"), C(3)), ind)))
    p.ret(("+", ("+", V("s"), ("*", V("i"), C(100))), ("*", V("m"), C(10000))))
    ps.append(p)
    # Forty loops in one procedure.
    p = Proc("forty", 36, ["n"])
    p.store(p.local("s"), C(1))
    for no in range(40):
        i = f"i{no}"
        hi = V("n") if no % 3 == 0 else 2 + no % 5
        st = 1 + no % 3
        p.do(no + 1, i, no % 4, hi, st, lambda ind, i=i, no=no: p.store("s", ("+", ("*", V("s"), C(no + 2)), V(i)), ind))
    p.ret(("+", V("s"), V("i39")))
    ps.append(p)
    return ps


def search():
    # A search loop leaving by a conditional jump: written by hand.
    p = Proc("search", 37, ["a", "n", "x"])
    i, r = p.local("i"), p.local("r")
    v = p.local("v1")
    found, done = 3701, 3702
    top, out = 3703, 3704
    p.emit(" LBGN 1", f" CTRL {p.ref(i)}", " STEP J 1", " CLBD J 0", " LDC  J 4 0", f" STR  {p.ref(i)}",
           f" LOD  {p.ref('n')}", " LDC  J 4 1", " SUB  J", " UBD", f" STR  {p.ref(v)}",
           f" LOD  {p.ref(i)}", f" LOD  {p.ref(v)}", " GRT  J", f" TJP  L{out} 0", " LBDY 0", f"L{top} LAB  0 0")
    p.expr(("a", "a", V("i")))
    p.emit(f" LOD  {p.ref('x')}", " EQU  J", f" TJP  L{found} 0")
    p.emit(" LTRM", f" LOD  {p.ref(i)}", " LDC  J 4 1", " ADD  J", f" STR  {p.ref(i)}", f" LOD  {p.ref(i)}",
           f" LOD  {p.ref(v)}", " LEQ  J", f" TJP  L{top} 0", f"L{out} LAB  0 0", " LEND")
    p.emit(" LDC  J 4 -1", f" STR  {p.ref(r)}", f" UJP  L{done}", f"L{found} LAB  0 0", f" LOD  {p.ref(i)}",
           f" STR  {p.ref(r)}", f"L{done} LAB  0 0")
    p.c += ["  v1 = n - 1;", "  for (i = 0; i <= v1; i++)", "    if (a[i] == x) goto found;", "  r = -1;",
            "  goto done;", "found:", "  r = i;", "done:;"]
    p.ret(("+", ("*", V("r"), C(100)), V("i")))
    return p


def write_program(out, name, ps, heading):
    """Writes the ucode, its dense-number table and the C reference of the procedures."""
    lines = [f"# Generated by {heading}", " BGN  0 3 0", " OPTN 0 3"]
    for p in ps:
        lines += p.text()
    lines.append(" STP  0")
    open(f"{out}/{name}.u", "w").write("\n".join(lines) + "\n")
    sym = [f"# Dense numbers of {name}.u.", f'file 1 "{name}.c"']
    for p in ps:
        sym += [f"proc {p.block} {p.name}", "endproc"]
    sym.append("endfile")
    open(f"{out}/{name}.sym", "w").write("\n".join(sym) + "\n")
    ref = [f"/* The procedures of {name}.u in C (generated with it). */"]
    for p in ps:
        ref += p.ctext()
    open(f"{out}/{name}_ref.c", "w").write("\n".join(ref))


def main():
    out, name = sys.argv[1], sys.argv[2]
    ps = procs() + [search()]
    write_program(out, name, ps, "testsupport/doloop/gen_doloops.py: DO loops of many shapes.")
    drv = [f"/* Whole program: the DO loops of {name}.u (generated with it). */", "#include <stdio.h>", "",
           '#include "guard.h"', ""]
    for p in ps:
        ps_ = ", ".join("int *" if q.startswith("a") else "int" for q in p.params) or "void"
        drv += [f"int {p.name}({ps_});", f"GUARDED({p.name})"]
    drv += ["", "#ifndef __mips__", f'#include "{name}_ref.c"', "#endif", "", "int main(void) {",
            "  int a[8] = {4, 8, 15, 16, 23, 42, 8, 1};"]
    args = {"steps": ["10", "1", "0", "-3", "7"], "zero": ["0", "3", "9"], "nest1": ["4", "0", "1"],
            "nest2": ["5", "0", "2"], "movinglo": ["1", "17", "30"], "forty": ["3", "0", "6"]}
    for p in ps:
        if p.name == "params":
            drv.append('  printf("params %d %d %d\\n", g_params(20, 0, 1), g_params(1, 0, 1), g_params(2, 9, 9));')
        elif p.name == "search":
            drv.append('  printf("search %d %d %d %d\\n", g_search(a, 8, 8), g_search(a, 8, 1), '
                       'g_search(a, 8, 99), g_search(a, 0, 4));')
        else:
            for x in args[p.name]:
                drv.append(f'  printf("{p.name}({x}) %d\\n", g_{p.name}({x}));')
    drv += ["  guard_report();", "  return 0;", "}", ""]
    open(f"{out}/{name}_driver.c", "w").write("\n".join(drv))


if __name__ == "__main__":
    main()
