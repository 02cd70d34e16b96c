#!/usr/bin/env python3
"""gen_nests: writes whole-program fixtures of DO-loop nests over arrays
passed by address and indexed column-major (subscript 1 varies fastest,
through IXA over IDX), in the shape a front end marks them, with the same
procedures in C and a driver that prints every array and result.  Test-only.

    gen_nests.py DIR NAME fixed         the hand-made nests of the interchange tests
    gen_nests.py DIR NAME unroll        the loops of the unrolling tests
    gen_nests.py DIR NAME SEED COUNT    COUNT random nests from SEED

writes DIR/NAME.u, NAME.sym, NAME_ref.c and NAME_driver.c.  A random
procedure is named after its seed and number (r<SEED>_<k>)."""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_doloops import Proc, write_program  # noqa: E402

DIM = 12  # every array is DIM x DIM x DIM ints; subscripts stay in 1..DIM


class NProc(Proc):
    """Adds array elements A(s1, s2, s3) (1 to 3 subscripts) of the array
    parameters, column-major over DIM; with floats, a fifth parameter f, an
    array of single floats F(...) whose values stay small integers, so that
    every sum is exact on both sides."""

    def __init__(self, name, block, params, floats=False):
        super().__init__(name, block, params + (["f"] if floats else []))
        self.floats = floats

    def expr(self, e):
        if e[0] == "A":
            self.addr(e)
            self.emit(" ILOD J 0 32 4 0")
        elif e[0] == "F":
            self.addr(e)
            self.emit(" ILOD R 0 32 4 0")
        elif e[0] == "fc":
            self.emit(f" LDC  R 4 {e[1]}.0")
        elif e[0] in ("f+", "f-", "f*"):
            self.expr(e[1])
            self.expr(e[2])
            self.emit({"f+": " ADD  R", "f-": " SUB  R", "f*": " MPY  R"}[e[0]])
        elif e[0] == "raw":
            self.emit(*e[1])
        else:
            super().expr(e)

    def addr(self, e):
        _, name, subs = e
        mt, off = self.vars[name]
        self.emit(f" LOD  A {mt} {self.block} {off} 4")
        # offset = ((s3 - 1) * DIM + (s2 - 1)) * DIM + (s1 - 1)
        def part(k):
            super(NProc, self).expr(("-", subs[k], ("c", 1)))
        if len(subs) == 1:
            part(0)
        else:
            def idx(k):  # subscripts k.. as IDX(rest, DIM, s_k)
                if k == len(subs) - 1:
                    part(k)
                    return
                idx(k + 1)
                self.emit(f" LDC  J 4 {DIM}")
                part(k)
                self.emit(" IDX  J")
            idx(0)
        self.emit(" IXA  A 4")

    def cexpr(self, e):
        if e[0] == "fc":
            return f"((float){e[1]})"
        if e[0] in ("f+", "f-", "f*"):
            return f"({self.cexpr(e[1])} {e[0][1]} {self.cexpr(e[2])})"
        if e[0] in ("A", "F"):
            _, name, subs = e
            off = f"({self.cexpr(subs[0])} - 1)"
            for k in range(1, len(subs)):
                off = f"{off} + ({self.cexpr(subs[k])} - 1) * {DIM ** k}"
            return f"{name}[{off}]"
        return super().cexpr(e)

    def astore(self, target, e, ind="  "):
        self.addr(target)
        self.expr(e)
        self.emit(" ISTR R 0 32 4 0" if target[0] == "F" else " ISTR J 0 32 4 0")
        self.c.append(f"{ind}{self.cexpr(target)} = {self.cexpr(e)};")

    # Labels count up over the whole file from 1, so that the labels a
    # transformation draws start right after 100 in the first procedures.
    next_label = [0]

    def label(self):
        NProc.next_label[0] += 1
        return NProc.next_label[0]

    def text(self):
        t = super().text()
        return [ln.replace(" PDEF J P", " PDEF A P") if any(f" P {self.block} {4 * k} 4 1" in ln
                                                            for k in (1, 2, 4)) else ln for ln in t]

    def ctext(self):
        t = super().ctext()
        t[0] = f"int {self.name}(int *a, int *b, int *c, int n{', float *f' if self.floats else ''}) {{"
        return t

    def loc(self, line):
        self.emit(f" LOC  1 {line}")


def V(n):
    return ("v", n)


def C(n):
    return ("c", n)


def A(name, *subs):
    return ("A", name, list(subs))


def F(*subs):
    return ("F", "f", list(subs))


PARAMS = ["a", "b", "c", "n"]


def fixed():
    ps = []
    blk = [40]

    def proc(name):
        p = NProc(name, blk[0], PARAMS)
        blk[0] += 1
        ps.append(p)
        return p

    def nest2(p, hi_i, hi_j, body, lo_i=1, lo_j=1):
        p.do(1, "i", lo_i, hi_i, 1, lambda ind: p.do(2, "j", lo_j, hi_j, 1, lambda ind2: body(ind2), ind))
        p.ret(("+", ("*", V("i"), C(100)), V("j")))

    # The 4 x 3 case: A(I,J) = B(I,J) + 1, I in subscript position 1.
    p = proc("cache43")
    nest2(p, 4, 3, lambda ind: p.astore(A("a", V("i"), V("j")), ("+", A("b", V("i"), V("j")), C(1)), ind))
    # The same with J bounded by N.
    p = proc("cache4n")
    nest2(p, 4, V("n"), lambda ind: p.astore(A("a", V("i"), V("j")), ("+", A("b", V("i"), V("j")), C(1)), ind))
    # A reduction into C(J) over the outer I: moved innermost for registers.
    p = proc("regred")
    nest2(p, 4, 3, lambda ind: p.astore(A("c", V("j")), ("+", A("c", V("j")), A("a", V("i"), V("j"))), ind))
    # A true dependence of distance 2 carried by I: stays.
    p = proc("dist2")
    nest2(p, 4, 3, lambda ind: p.astore(A("a", ("+", V("i"), C(2)), V("j")), ("+", A("a", V("i"), V("j")), C(1)),
                                        ind))
    # Equal scores, no dependence: stays.
    p = proc("equal")
    nest2(p, 4, 3, lambda ind: p.astore(A("a", V("i"), V("j")), ("+", A("b", V("j"), V("i")), C(1)), ind))
    # Triangular: J bounded by I.
    p = proc("tri2")
    nest2(p, 4, V("i"), lambda ind: p.astore(A("a", V("i"), V("j")), ("+", A("b", V("i"), V("j")), C(1)), ind))
    # Three deep, the middle loop bounded by I, I in position 1.
    p = proc("tri3")
    p.do(1, "i", 1, 4, 1, lambda ind: p.do(
        2, "j", 1, V("i"), 1, lambda ind2: p.do(
            3, "k", 1, 2, 1, lambda ind3: p.astore(A("a", V("i"), V("j"), V("k")),
                                                   ("+", A("b", V("i"), V("j"), V("k")), V("j")), ind3), ind2), ind))
    p.ret(("+", ("*", V("i"), C(10000)), ("+", ("*", V("j"), C(100)), V("k"))))
    # Three deep rectangular: I moves innermost past J and K.
    p = proc("deep3")
    p.do(1, "i", 2, 4, 1, lambda ind: p.do(
        2, "j", 1, 3, 1, lambda ind2: p.do(
            3, "k", 1, V("n"), 1, lambda ind3: p.astore(A("a", V("i"), V("j"), V("k")),
                                                        ("+", A("b", V("i"), V("k"), V("j")), V("k")), ind3), ind2),
        ind))
    p.ret(("+", ("*", V("i"), C(10000)), ("+", ("*", V("j"), C(100)), V("k"))))
    # An assignment between the loops: stays.
    p = proc("interv")
    p.store(p.local("t"), C(0))

    def interv_outer(ind):
        p.store("t", ("+", V("t"), V("i")), ind)
        p.do(2, "j", 1, 3, 1, lambda ind2: p.astore(A("a", V("i"), V("j")), ("+", A("b", V("i"), V("j")), V("t")),
                                                     ind2), ind)
    p.do(1, "i", 1, 4, 1, interv_outer)
    p.ret(("+", ("*", V("i"), C(100)), ("+", V("j"), ("*", V("t"), C(10000)))))
    # Labels and line records in the body go with the old loops.
    p = proc("lines")

    def lines_body(ind):
        p.loc(700)
        p.astore(A("a", V("i"), V("j")), ("*", A("b", V("i"), V("j")), C(3)), ind)
        p.emit(f"L{p.label()} LAB  0 0")
        p.loc(701)
    nest2(p, 4, 3, lines_body)
    # An IF around a store: left as normalised.
    p = proc("guarded")

    def guarded_body(ind):
        skip = p.label()
        p.expr(A("b", V("i"), V("j")))
        p.emit(" LDC  J 4 5", " GRT  J", f" FJP  L{skip} 0")
        p.astore(A("a", V("i"), V("j")), C(7), ind + "  ")
        p.emit(f"L{skip} LAB  0 0")
        p.c[-1:] = [f"{ind}if ({p.cexpr(A('b', V('i'), V('j')))} > 5)", p.c[-1]]
    nest2(p, 4, 3, guarded_body)
    # Two loops of equal score that both carry a reduction into C(1).
    p = proc("pingpong")
    nest2(p, 3, 3, lambda ind: p.astore(A("c", C(1)), ("+", A("c", C(1)), ("+", A("a", V("i"), C(2)),
                                                                            A("b", V("j"), C(2)))), ind))
    # Lower bounds other than 1 and a second statement in another pi-block.
    p = proc("two")

    def two_body(ind):
        p.astore(A("a", V("i"), V("j")), ("+", A("b", V("i"), V("j")), V("j")), ind)
        p.astore(A("c", V("i"), V("j")), ("-", A("c", V("i"), V("j")), C(4)), ind)
    nest2(p, 5, V("n"), two_body, lo_i=2, lo_j=3)
    # An outer loop left alone (it jumps out of its body) around two nests:
    # each is worked on by itself, and the loop three deep once more on its
    # own; the edge carried by the outer loop lies below their level.
    p = proc("ignored")
    out = p.label()

    def ignored_outer(ind):
        p.expr(V("n"))
        p.emit(" LDC  J 4 100", " GRT  J", f" TJP  L{out} 0")
        p.c.append(f"{ind}if (n > 100) goto out;")

        def first(ind2):
            p.astore(A("a", ("+", V("i"), C(1)), V("j")), ("+", V("j"), C(1)), ind2)
            p.astore(A("b", V("j")), A("a", V("i"), V("j")), ind2)
        p.do(2, "j", 1, 3, 1, first, ind)
        p.do(3, "k", 1, 2, 1, lambda ind2: p.do(
            4, "l", 1, 2, 1, lambda ind3: p.astore(A("c", V("k"), V("l"), V("i")), ("+", V("k"), V("l")), ind3),
            ind2), ind)
    p.do(1, "i", 1, 3, 1, ignored_outer)
    p.emit(f"L{out} LAB  0 0")
    p.c.append("out:")
    p.ret(("+", ("*", V("i"), C(1000)), ("+", ("*", V("j"), C(100)), ("+", ("*", V("k"), C(10)), V("l")))))
    # Register allocation.  A recurrence in one statement (forward): A(I)
    # from A(I-1).
    p = proc("recur")
    p.do(1, "i", 2, V("n"), 1, lambda ind: p.astore(A("a", V("i")), ("+", A("a", ("-", V("i"), C(1))), V("n")), ind))
    p.ret(V("i"))
    # The stored element read one iteration later by a later statement
    # (backward).
    p = proc("backw")

    def backw_body(ind):
        p.astore(A("b", V("i")), ("+", A("a", V("i")), C(2)), ind)
        p.astore(A("c", V("i")), A("b", ("-", V("i"), C(1))), ind)
    p.do(1, "i", 2, 6, 1, backw_body)
    p.ret(V("i"))
    # A reduction into an element over the inner loop, of constant and of
    # symbolic count: the store leaves the loop.
    for name, hi in (("redc", 5), ("redn", V("n"))):
        p = proc(name)
        p.do(1, "j", 1, 3, 1, lambda ind, p=p, hi=hi: p.do(
            2, "i", 1, hi, 1, lambda ind2: p.astore(A("c", V("j")), ("+", A("c", V("j")), A("b", V("i"), V("j"))),
                                                    ind2), ind))
        p.ret(("+", ("*", V("j"), C(100)), V("i")))
    # The running sum is read from memory in the loop: its store stays.
    p = proc("redread")

    def redread_body(ind):
        p.astore(A("a", V("j")), ("+", A("a", V("j")), A("b", V("i"), V("j"))), ind)
        p.astore(A("c", V("i"), V("j")), A("a", V("j")), ind)
    p.do(1, "j", 1, 2, 1, lambda ind: p.do(2, "i", 1, V("n"), 1, redread_body, ind))
    p.ret(("+", ("*", V("j"), C(100)), V("i")))
    # Recurrences of distance 1 and 2 over several statements of one array.
    p = proc("recur2")

    def recur2_body(ind):
        p.astore(A("a", V("i")), ("+", A("a", ("-", V("i"), C(1))), A("a", ("-", V("i"), C(2)))), ind)
        p.astore(A("b", V("i")), ("+", A("a", V("i")), A("b", ("-", V("i"), C(1)))), ind)
    p.do(1, "i", 3, ("+", V("n"), C(2)), 1, recur2_body)
    p.ret(V("i"))
    # The shape of "ignored" with a reduction and a recurrence in the nest
    # that is worked on inside the outer loop and again on its own.
    p = proc("again")
    out = p.label()

    def again_outer(ind):
        p.expr(V("n"))
        p.emit(" LDC  J 4 100", " GRT  J", f" TJP  L{out} 0")
        p.c.append(f"{ind}if (n > 100) goto out;")
        p.do(2, "j", 1, 3, 1, lambda ind2: p.astore(A("b", V("j"), V("i")), ("+", A("b", V("j"), V("i")), V("j")),
                                                    ind2), ind)

        def inner(ind3):
            p.astore(A("c", V("k"), V("i")), ("+", A("c", V("k"), V("i")), A("b", V("l"), V("k"), V("i"))), ind3)
            p.astore(A("a", ("+", V("l"), C(2)), V("k")), ("+", A("a", ("+", V("l"), C(1)), V("k")),
                                                           A("a", V("l"), V("k"))), ind3)
        p.do(3, "k", 1, 2, 1, lambda ind2: p.do(4, "l", 1, V("n"), 1, inner, ind2), ind)
    p.do(1, "i", 1, 3, 1, again_outer)
    p.emit(f"L{out} LAB  0 0")
    p.c.append("out:")
    p.ret(("+", ("*", V("i"), C(1000)), ("+", ("*", V("j"), C(100)), ("+", ("*", V("k"), C(10)), V("l")))))
    # Registers for input dependences: B(I) read in one statement and
    # B(I-1) in a later one, the two in the other order, both in one
    # statement, and a chain of three loads in one statement.
    def loop1(name, lo, hi, stmts):
        p = proc(name)
        p.do(1, "i", lo, hi, 1, lambda ind: [p.astore(t, v, ind) for t, v in stmts])
        p.ret(V("i"))
        return p
    i = V("i")
    im1 = ("-", i, C(1))
    loop1("inb1", 2, 6, [(A("c", i), ("+", A("b", i), C(1))), (A("a", i), ("*", A("b", im1), C(2)))])
    loop1("inb2", 2, 6, [(A("a", i), ("*", A("b", im1), C(2))), (A("c", i), ("+", A("b", i), C(1)))])
    loop1("inb3", 2, 6, [(A("a", i), ("+", A("b", i), A("b", im1)))])
    loop1("inb4", 1, V("n"), [(A("a", i), ("+", ("+", A("b", i), A("b", ("+", i, C(1)))), A("b", ("+", i, C(2)))))])
    # Loop-independent reuse: a dead store, a store read later in the same
    # iteration, two loads of one element in one statement; a dead store
    # read before it dies, and a load after a store that may hit the same
    # element.
    loop1("indout", 1, 5, [(A("a", i), ("+", A("b", i), C(1))), (A("a", i), ("*", A("c", i), C(2)))])
    loop1("indtrue", 1, 5, [(A("a", i), ("*", A("b", i), C(3))), (A("c", i), ("+", A("a", i), C(1)))])
    loop1("indin", 1, 5, [(A("a", i), ("+", ("*", A("c", i), A("c", i)), C(1)))])
    loop1("deadrd", 1, 5, [(A("a", i), ("+", A("b", i), C(1))), (A("c", i), A("a", i)),
                           (A("a", i), ("*", A("b", i), C(3)))])
    loop1("between", 1, 6, [(A("a", i), ("+", A("b", i), C(1))), (A("a", ("+", V("n"), C(1))), C(5)),
                            (A("c", i), A("a", i))])
    # The register budget: 33 integer scalar stores in the body leave the
    # recurrence in memory, 32 do not.
    for count in (33, 32):
        p = proc(f"budget{count}")
        xs = [p.local(f"x{k}") for k in range(1, count + 1)]

        def budget_body(ind, p=p, xs=xs):
            for k, x in enumerate(xs):
                p.store(x, ("+", V("i"), C(k + 1)), ind)
            p.astore(A("a", i), ("+", A("a", im1), V("x1")), ind)
        p.do(1, "i", 2, 6, 1, budget_body)
        p.ret(("+", V("i"), V(f"x{count}")))
    # Three statements, each reading the element the next one reads an
    # iteration earlier: the later links find the earlier sink a temporary.
    loop1("inb5", 1, 5, [(A("a", i), ("+", A("b", i), C(0))), (A("c", i), A("b", ("+", i, C(1)))),
                         (A("a", ("+", i, C(6))), A("b", ("+", i, C(2))))])
    # The budgets apart: with 33 integer scalar stores the integer
    # recurrence stays in memory while the floating one F(I) = F(I-1) + 1
    # still gets its temporary.
    p = NProc("budgetf", blk[0], PARAMS, floats=True)
    blk[0] += 1
    ps.append(p)
    xs = [p.local(f"x{k}") for k in range(1, 34)]

    def budgetf_body(ind):
        for k, x in enumerate(xs):
            p.store(x, ("+", V("i"), C(k + 1)), ind)
        p.astore(A("a", i), ("+", A("a", im1), V("x1")), ind)
        p.astore(F(i), ("f+", F(im1), ("fc", 1)), ind)
    p.do(1, "i", 2, 6, 1, budgetf_body)
    p.ret(("+", V("i"), V("x33")))
    return ps


def unroll_procs():
    """Loops for the unroller: constant counts of 10, 8 and 9, a count of N,
    bodies of 40 and 50 statement numbers, a true dependence of distance 2
    and a loop of step 2."""
    ps = []
    blk = [80]

    def proc(name):
        p = NProc(name, blk[0], PARAMS)
        blk[0] += 1
        ps.append(p)
        return p
    i = V("i")
    for name, hi in (("u10", 10), ("u8", 8), ("u9", 9), ("un", V("n"))):
        p = proc(name)
        p.do(1, "i", 1, hi, 1, lambda ind, p=p: p.astore(A("a", i), ("+", A("b", i), ("*", i, C(3))), ind))
        p.ret(i)
    for count in (39, 49):  # the body label and the statements
        p = proc(f"u{count + 1}")
        xs = [p.local(f"x{k}") for k in range(1, count + 1)]

        def body(ind, p=p, xs=xs):
            for k, x in enumerate(xs):
                p.store(x, ("+", i, C(k + 1)), ind)
        p.do(1, "i", 1, V("n"), 1, body)
        p.ret(("+", i, V(xs[-1])))
    p = proc("udist")
    p.do(1, "i", 1, V("n"), 1, lambda ind, p=p: p.astore(A("a", ("+", i, C(2))), ("+", A("a", i), C(1)), ind))
    p.ret(i)
    p = proc("ustep")
    p.do(1, "i", 1, 10, 2, lambda ind, p=p: p.astore(A("a", i), ("+", A("b", i), i), ind))
    p.ret(i)
    return ps


def random_procs(seed, count):
    rnd = random.Random(seed)
    ps = []
    for k in range(count):
        floats = rnd.random() < 0.35
        p = NProc(f"r{seed}_{k}", 100 + k, PARAMS, floats)
        depth = rnd.choice([1, 2, 2, 3, 3])
        names = ["i", "j", "k"][:depth]
        loops = []
        for lv, name in enumerate(names):
            lo = rnd.randint(1, 3)
            step = rnd.randint(1, 3)
            hi = V("n") if rnd.random() < 0.3 else rnd.randint(lo - 1, 6)
            if lv > 0 and rnd.random() < 0.15:
                hi = V(names[rnd.randrange(lv)])  # triangular
            loops.append((name, lo, hi, step))
        arrays = ["a", "b", "c"][:rnd.randint(1, 3)]

        def sub():
            r = rnd.random()
            if r < 0.2:
                return C(rnd.randint(1, 4))
            v = V(rnd.choice(names))
            c = rnd.randint(0, 3)
            return ("+", v, C(c)) if c else v

        # Most nests index outer loops first, the order that interchange
        # for cache turns round; the others at random.
        outer_first = rnd.random() < 0.6

        def ref():
            if outer_first and rnd.random() < 0.8:
                subs = []
                for name in names:
                    c = rnd.randint(0, 2) if rnd.random() < 0.3 else 0
                    subs.append(("+", V(name), C(c)) if c else V(name))
                return A(rnd.choice(arrays), *subs)
            return A(rnd.choice(arrays), *[sub() for _ in range(rnd.randint(1, 3))])

        def fref():
            return F(*ref()[2])

        def along(arr, c):  # an element of arr stepping along the innermost loop
            inner = V(names[-1])
            subs = [("+", inner, C(c)) if c else inner, *[V(nm) for nm in names[:-1]]]
            return F(*subs) if arr == "f" else A(arr, *subs)

        stmts = []
        for _ in range(rnd.randint(1, 4)):
            r = rnd.random()
            if floats and r < 0.35:
                # Floating statements: recurrences, reductions, input chains,
                # small sums; every value stays a small integer.
                kind = rnd.random()
                if kind < 0.25:
                    stmts.append((along("f", 2), ("f+", along("f", 1), along("f", 0))))
                elif kind < 0.45:
                    t = fref()
                    stmts.append((t, ("f+", t, fref())))
                elif kind < 0.65:
                    stmts.append((fref(), ("f+", ("f+", along("f", 0), along("f", 1)), along("f", 2))))
                else:
                    stmts.append((fref(), ("f-", ("f+", fref(), ("fc", rnd.randint(0, 5))), ("f*", fref(), ("fc", 2)))))
                continue
            r = rnd.random()
            if r < 0.12:
                # An input chain along the innermost loop.
                arr = rnd.choice(arrays)
                stmts.append((ref(), ("+", ("+", along(arr, 0), along(arr, 1)), along(arr, 2))))
                continue
            if r < 0.2:
                # Several loads of one element in one statement.
                e = ref()
                stmts.append((ref(), ("+", ("*", e, C(3)), e)))
                continue
            if r < 0.3:
                # Reuse within one iteration: a store read or stored again.
                t = ref()
                stmts.append((t, ("+", ref(), C(rnd.randint(0, 5)))))
                stmts.append((ref() if rnd.random() < 0.6 else t, ("+", t, C(1)) if rnd.random() < 0.6 else ref()))
                continue
            if rnd.random() < 0.2:
                # A recurrence along the innermost loop: X(I+2) from X(I+1)
                # and X(I) (distances 1 and 2), the outer indices after it.
                arr, inner = rnd.choice(arrays), V(names[-1])

                def rref(c):
                    return A(arr, ("+", inner, C(c)) if c else inner, *[V(nm) for nm in names[:-1]])
                stmts.append((rref(2), ("+", rref(1), rref(0))))
                continue
            target = ref()
            if rnd.random() < 0.3:
                value = ("+", target, ref())  # reduction into an element
            else:
                value = ("+", ref(), C(rnd.randint(0, 5)))
                if rnd.random() < 0.4:
                    value = ("-", value, ("*", ref(), C(2)))
            stmts.append((target, value))

        def body(ind):
            for t, v in stmts:
                p.astore(t, v, ind)

        def build(lv, ind):
            name, lo, hi, step = loops[lv]
            if lv == len(loops) - 1:
                p.do(lv + 1, name, lo, hi, step, body, ind)
            else:
                p.do(lv + 1, name, lo, hi, step, lambda ind2: build(lv + 1, ind2), ind)
        for name in names:  # read after the nest, also when it never ran
            p.store(p.local(name), C(0))
        build(0, "  ")
        ret = C(0)
        for name in names:
            ret = ("+", ("*", ret, C(100)), V(name))
        p.ret(ret)
        ps.append(p)
    return ps


def write(out, name, ps, calls):
    write_program(out, name, ps, "testsupport/doloop/gen_nests.py: DO-loop nests over arrays.")
    n3 = DIM ** 3
    drv = [f"/* Whole program: the loop nests of {name}.u (generated with it). */", "#include <stdio.h>", "",
           '#include "guard.h"', ""]
    for p in ps:
        drv += [f"int {p.name}(int *, int *, int *, int{', float *' if p.floats else ''});", f"GUARDED({p.name})"]
    drv += ["", "#ifndef __mips__", f'#include "{name}_ref.c"', "#endif", "",
            f"static int a[{n3}], b[{n3}], c[{n3}];", f"static float f[{n3}];", "",
            "static void fill(void) {", "  int i;",
            f"  for (i = 0; i < {n3}; i++) {{ a[i] = i % 7; b[i] = (i * 5) % 11 - 3; c[i] = i % 4; f[i] = (float)(i % 5); }}",
            "}", "",
            "static void show(const char *name, int n, int r) {",
            "  int i, *arrays[3] = {a, b, c};", "  const char *names = \"abc\";", "  int k;",
            "  printf(\"%s(%d) = %d\", name, n, r);",
            "  for (k = 0; k < 3; k++) {", "    int any = 0;",
            f"    for (i = 0; i < {n3}; i++)",
            "      if (arrays[k][i] != (k == 0 ? i % 7 : k == 1 ? (i * 5) % 11 - 3 : i % 4)) {",
            "        if (!any) printf(\" %c:\", names[k]);", "        any = 1;",
            "        printf(\" %d=%d\", i, arrays[k][i]);", "      }", "  }",
            "  k = 0;", f"  for (i = 0; i < {n3}; i++)",
            "    if (f[i] != (float)(i % 5)) {", "      if (!k) printf(\" f:\");", "      k = 1;",
            "      printf(\" %d=%d\", i, (int)f[i]);", "    }", "  printf(\"\\n\");", "}", "",
            "int main(void) {"]
    for p in ps:
        for n in calls:
            drv += ["  fill();", f'  show("{p.name}", {n}, g_{p.name}(a, b, c, {n}{", f" if p.floats else ""}));']
    drv += ["  guard_report();", "  return 0;", "}", ""]
    open(f"{out}/{name}_driver.c", "w").write("\n".join(drv))


def main():
    out, name = sys.argv[1], sys.argv[2]
    if sys.argv[3] == "fixed":
        write(out, name, fixed(), [0, 3, 8])
    elif sys.argv[3] == "unroll":
        write(out, name, unroll_procs(), list(range(10)))
    else:
        seed, count = int(sys.argv[3]), int(sys.argv[4])
        write(out, name, random_procs(seed, count), [0, 4])


if __name__ == "__main__":
    main()
