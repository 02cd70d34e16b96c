#!/usr/bin/env python3
"""randprog: writes a random, well-defined program as a ucode case folder
(prog.u for ucasm, prog.sym for mksymt, prog.c with the same program in C)
for testsupport/ucrun/run_case.sh.  The program is deterministic per seed.

    randprog.py --seed N --out DIR [--drop IDS] [--zap IDS] [--lift IDS] [--list]

The whole program is drawn from the seed first; --drop leaves out the
statements with the given ids (a compound statement with all it holds) and
--zap replaces the expressions with the given ids by the constant 0 and
--lift replaces them by their first operand (converted to their type), so a
reducer can shrink a program without changing what remains.  Divisors,
shift counts and array indices are wrapped so that no choice of drops, zaps
and lifts makes the program undefined.  --list prints the ids of the
program's statements and expressions (one "s ID" or "e ID" a line, and "l
ID" for each expression that has operands) instead.

prog.c prints res[0..63] as "%08x\\n" lines when compiled with -DHOST; the
tester compiles it on the host (gcc -fwrapv) for the expected output.  All
integer arithmetic in C is on fixed-width unsigned types, so the host's own
widths do not matter; signed operations convert explicitly.  Floating-point
values are printed as their bit patterns; the host build must not contract
or widen floating expressions (gcc -ffp-contract=off
-fexcess-precision=standard), so that each operation rounds once, in its
own precision, as on the target.

Floating-point values are kept where both sides are defined the same way:
every stored, passed or clamped value goes through fit() (clamped to
[-4096, 4096] with MAX and MIN, then x + 8192 - 8192, which rounds tiny
magnitudes and -0 to +0), products and quotients take fitted operands and a
divisor of at least 1, square roots take an absolute value, and a
conversion to an integer converts a fitted value (its absolute value for an
unsigned result).  So no program makes an infinity, a NaN, a subnormal, a
-0 under MAX or MIN, or an integer conversion out of range, whatever is
dropped or zapped.

Options that aim a campaign: --float off|on|heavy (single and double
values), --pair-muldiv off|on|heavy (multiply, divide, remainder, modulo,
maximum and minimum of 64-bit pairs); both default to on.  --cover prints
the operators the program's ucode holds, each with its type(s), one a line.

Shapes that are off by default (a seed's program without them is what it
always was): --tails off|on|heavy ends two or more arms of ifs and
switches with the same statements (stores, calls, calls that differ only in
their first argument): what cross jumping merges; --swp off|on|heavy adds
counted single-block loops with floating-point bodies, the index and the
limit in register variables and nothing relocated in the body: what the
assembler software-pipelines (see Gen.swp_stmt for how their values stay
defined); --pow2 off|on|heavy makes constant divisors powers of two or
their negatives more often and has branches test remainders and quotients
directly."""
import argparse
import os
import random
import sys
from decimal import Decimal

M32 = 0xffffffff
M64 = 0xffffffffffffffff


def s32(v):
    v &= M32
    return v - (1 << 32) if v & 0x80000000 else v


WIDE = ("I", "K")            # 64-bit pairs: I signed, K unsigned
SIGNED = ("J", "I")
FLOATS = ("R", "Q")          # single, double


def is64(t):
    return t in WIDE


def isflt(t):
    return t in FLOATS


# Every fitted floating value lies in [-FIT_BOUND, FIT_BOUND]; adding and
# subtracting FIT_SNAP then rounds it to a multiple of 2^-11 (single) or
# 2^-40 (double) and turns -0 into +0.
FIT_BOUND = "4096.0"
FIT_SNAP = "8192.0"
# Scales a fitted value may take before it converts to a word, to reach
# past 2^16: at most 2^30 signed, 2^31 unsigned.
CVT_SCALE = {"J": "262144.0", "L": "524288.0"}


# ---------------------------------------------------------------- program model

class Var:
    """A scalar or array in memory.  kind: 'g' global (S, GSYM), 's' file
    static (S, LSYM), 'l' local (M), 'p' parameter (P).  ctype is one of
    i8 u8 i16 u16 i32 u32 i64 u64 f32 f64."""

    def __init__(self, name, kind, ctype, count=0):
        self.name, self.kind, self.ctype, self.count = name, kind, ctype, count
        self.block = 0
        self.offset = 0
        self.init = []
        self.vreg = False
        self.ctrl = False
        # Only its own statement uses it (the variables of a pipelinable
        # loop); other statements neither read nor write it.
        self.private = False
        # A divisor that its loop's statement sets to |x| + 1 before the
        # loop, never to anything else.
        self.divisor = False
        # For a pointer ("ptr"): the array it points into.
        self.elem = None

    @property
    def size(self):
        return {"i8": 1, "u8": 1, "i16": 2, "u16": 2, "i32": 4, "u32": 4, "i64": 8, "u64": 8,
                "f32": 4, "f64": 8, "ptr": 4}[self.ctype]

    @property
    def signed(self):
        return self.ctype[0] == "i"

    @property
    def wide(self):
        """A 64-bit integer (a register pair)."""
        return self.ctype in ("i64", "u64")

    @property
    def flt(self):
        return self.ctype[0] == "f"

    @property
    def words(self):
        """Result words it dumps as: 2 for a 64-bit integer or a double."""
        return 2 if self.size == 8 else 1

    @property
    def total(self):
        return self.size * (self.count or 1)

    @property
    def mtype(self):
        return {"g": "S", "s": "S", "l": "M", "p": "P"}[self.kind]

    def dtype(self):
        """The type a load of it gives (and a store of it takes)."""
        if self.flt:
            return "R" if self.ctype == "f32" else "Q"
        if self.ctype == "ptr":
            return "A"
        if self.wide:
            return "I" if self.signed else "K"
        return "J" if self.signed else "L"


class Expr:
    __slots__ = ("id", "op", "t", "kids", "val", "var", "call")

    def __init__(self, eid, op, t, kids=(), val=None, var=None):
        self.id, self.op, self.t, self.kids, self.val, self.var = eid, op, t, list(kids), val, var


class Stmt:
    def __init__(self, sid, kind, **kw):
        self.id, self.kind = sid, kind
        self.__dict__.update(kw)


class Proc:
    def __init__(self, name, index):
        self.name, self.index = name, index
        self.params = []
        self.locals = []
        self.body = []
        self.rtype = "J"
        self.argsize = 0
        self.result = None
        self.cost = 1
        self.block = 0


# ---------------------------------------------------------------- generation

BIN32 = ["ADD", "SUB", "MPY", "AND", "IOR", "XOR", "DIV", "REM", "MOD", "SHL", "SHR", "MAX", "MIN"]
BIN64 = ["ADD", "SUB", "AND", "IOR", "XOR", "SHL", "SHR"]
MULDIV64 = ["MPY", "DIV", "REM", "MOD", "MAX", "MIN"]
BINF = ["ADD", "SUB", "MPY", "DIV", "MAX", "MIN"]
UNF = ["NEG", "ABS", "SQRT"]
UN32 = ["NOT", "NEG", "ABS", "LNOT", "INC", "DEC"]
UN64 = ["NOT", "NEG"]
CMP = ["EQU", "NEQ", "LES", "LEQ", "GRT", "GEQ"]
CTYPES32 = ["i8", "u8", "i16", "u16", "i32", "u32"]
CTYPES = CTYPES32 + ["i64", "u64"]
FTYPES = ["f32", "f64"]
LEVELS = {"off": 0, "on": 1, "heavy": 2}


def exact_text(x):
    """A decimal text with a point that names the dyadic rational x exactly."""
    t = format(x, "f")
    if "." not in t:
        t += ".0"
    return t


class Gen:
    def __init__(self, seed, floats="on", pairs="on", tails="off", swp="off", pow2="off"):
        self.r = random.Random(seed)
        self.fw = LEVELS[floats]
        self.pw = LEVELS[pairs]
        # Shapes that are off by default, so that a seed's program stays
        # what it was: equal statement tails in the arms of ifs and
        # switches, and counted single-block floating-point loops.  Each
        # draws from the generator only when it is on.
        self.tw = LEVELS[tails]
        self.sw = LEVELS[swp]
        # Divisors that are powers of two or their negatives, and
        # remainders tested directly by branches.
        self.p2w = LEVELS[pow2]
        self.next_eid = 0
        self.next_sid = 0
        self.globals = []
        self.procs = []
        self.umain = []
        self.seed = seed

    # ids
    def eid(self):
        self.next_eid += 1
        return self.next_eid

    def sid(self):
        self.next_sid += 1
        return self.next_sid

    def chance(self, p):
        return self.r.random() < p

    def fchance(self, on, heavy):
        """True with probability on (or heavy) when floating point is on."""
        return self.fw > 0 and self.chance((0, on, heavy)[self.fw])

    def tpick(self, base):
        """An expression type: one of base, a floating type, or (with heavy
        pair arithmetic) more often a pair."""
        r = self.r
        if self.fchance(0.25, 0.5):
            return r.choice(FLOATS)
        if self.pw == 2 and self.chance(0.35):
            return r.choice(WIDE)
        return r.choice(base)

    def ftext(self):
        """A floating constant's text, the same in ucode and in C: exact
        dyadic values, and short decimals that both sides round from text."""
        r = self.r
        x = r.random()
        if x < 0.12:
            return r.choice(["0.0", "1.0", "-1.0", "2.0", "0.5", "-0.5", "4096.0", "-4096.0", "0.25", "3.0"])
        if x < 0.6:
            n = r.randrange(-5000, 5001)
            return exact_text(Decimal(n) / (Decimal(2) ** r.choice([0, 0, 1, 2, 3, 5, 8, 11])))
        if x < 0.85:
            # A short decimal that is not a dyadic number (0.1, -37.25e-1 ...).
            m = r.randrange(1, 100000)
            k = r.randrange(0, 6)
            t = str(m).rjust(k + 1, "0")
            t = t[:len(t) - k] + "." + (t[len(t) - k:] or "0")
            return ("-" if self.chance(0.4) else "") + t
        # Large values: conversions and sums reach past the fitted range.
        return exact_text(Decimal(r.randrange(-(1 << 24), 1 << 24)) * r.choice([1, 16, 1024]))

    def const(self, t):
        r = self.r
        if isflt(t):
            return Expr(self.eid(), "LDC", t, val=self.ftext())
        pick = r.random()
        if t == "K":
            # Constants of the unsigned pair stay non-negative 32-bit values.
            v = r.choice([0, 1, 2, 7, 255, 0x7fffffff, r.randrange(0, 1 << 31), r.randrange(0, 100)])
        elif pick < 0.35:
            v = r.randrange(-8, 9)
        elif pick < 0.55:
            v = r.choice([0x7fffffff, -0x80000000, -1, 0xffff, 0x8000, 0x80, 255, 65535, -32768, -129, 31, 32])
        elif pick < 0.75:
            v = r.randrange(-40000, 40000)
        else:
            v = r.randrange(-(1 << 31), 1 << 31)
        return Expr(self.eid(), "LDC", t, val=s32(v))

    def program(self):
        r = self.r
        # Globals and file statics, scalars and arrays of every width.
        for k in range(r.randrange(3, 9)):
            ct = r.choice(FTYPES) if self.fchance(0.25, 0.55) else r.choice(CTYPES)
            count = r.choice([0, 0, 0, 4, 8, 16])
            v = Var(f"g{k}", r.choice("ggs"), ct, count)
            for j in range(count or 1):
                if self.chance(0.6):
                    v.init.append((j, self.init_value(v)))
            self.globals.append(v)
        nprocs = r.randrange(1, 6)
        for k in range(nprocs):
            self.procs.append(self.proc(k))
        # umain: call every procedure with constant arguments, then dump
        # the globals into res.  A double or a pair takes two words of res,
        # the first even.
        slot = 0
        for p in self.procs:
            args = [self.const(a.dtype() if a.flt else r.choice("JL")) for a in p.params]
            two = p.rtype == "Q"
            slot += slot & two
            self.umain.append(Stmt(self.sid(), "res_call", slot=slot, proc=p, args=args))
            slot += 1 + two
        slot = max(slot, 8)
        for g in self.globals:
            n = g.words
            slot += slot & (n == 2)
            if slot + n > 64:
                break
            self.umain.append(Stmt(self.sid(), "res_dump", slot=slot, var=g))
            slot += n

    def init_value(self, v):
        r = self.r
        if v.flt:
            return self.ftext()
        bits = v.size * 8
        x = r.choice([r.randrange(0, 1 << bits), (1 << bits) - 1, 1 << (bits - 1), r.randrange(0, 16)])
        return x & ((1 << bits) - 1)

    def proc(self, index):
        r = self.r
        p = Proc(f"f{index}", index)
        p.id = self.sid()
        self.cur = p
        # Parameters in the o32 order: each at the next offset of its own
        # alignment; leading floating ones travel in $f12 and $f14, the rest
        # in $4-$7 by offset, or on the stack.
        off = 0
        for k in range(r.choice([0, 1, 2, 3, 4, 4, 5, 6])):
            ct = r.choice(FTYPES) if self.fchance(0.35, 0.6) else r.choice(["i32", "u32"])
            v = Var(f"p{k}", "p", ct)
            off = (off + v.size - 1) // v.size * v.size
            v.offset = off
            off += v.size
            p.params.append(v)
        p.argsize = off
        p.rtype = r.choice(FLOATS) if self.fchance(0.3, 0.5) else r.choice("JL")
        for k in range(r.randrange(2, 9)):
            if self.fchance(0.3, 0.55):
                ct = r.choice(FTYPES)
            else:
                ct = r.choice(["i32", "u32", "i32", "u32", "i64", "u64"])
            v = Var(f"l{k}", "l", ct)
            v.vreg = self.chance(0.4) and not v.wide or self.chance(0.1)
            p.locals.append(v)
        if self.chance(0.4):
            arr = ["i32", "u32", "u8", "i16"] + (FTYPES if self.fw else [])
            p.locals.append(Var("la0", "l", r.choice(arr), r.choice([4, 8])))
        self.ctrl_free = []
        self.ctrl_count = 0
        self.swp_count = 0
        self.cse = []
        self.mult = 1
        p.result = p.locals[0]
        self.depth = 0
        self.loops = 0
        body = self.block(r.randrange(3, 12))
        # Every local (loop counters too) starts with a value; these stores
        # are never dropped.
        for v in p.locals:
            if v.ctype == "ptr" or v.divisor:
                continue
            if v.count:
                for j in range(v.count):
                    p.body.append(Stmt(self.sid(), "store_elem", var=v,
                                       index=Expr(self.eid(), "LDC", "J", val=j),
                                       value=self.const(v.dtype() if v.flt else "J" if v.signed else "L"),
                                       init=True))
            else:
                p.body.append(Stmt(self.sid(), "assign", var=v, value=self.const(v.dtype()), init=True))
        p.body += body
        p.cost = self.cost(p.body)
        p.tailcall = None
        if self.tw and self.chance((0, 0.3, 0.6)[self.tw]):
            # The procedure returns what a call returns: a tail call when
            # the callee's arguments fit in registers and its result type
            # is the procedure's.
            callees = [q for q in self.callees() if q.rtype == p.rtype and q.argsize <= 16]
            if callees:
                q = r.choice(callees)
                args = [self.expr(a.dtype(), 3, call_arg=True) for a in q.params]
                p.tailcall = Stmt(self.sid(), "tailcall", proc=q, args=args)
                p.cost += q.cost
        return p

    def cost(self, stmts):
        c = 0
        for s in stmts:
            c += 1
            if s.kind == "if":
                c += self.cost(s.then) + self.cost(s.els)
            elif s.kind == "switch":
                c += sum(self.cost(b) for b in s.bodies) + self.cost(s.default)
            elif s.kind in ("do", "while"):
                c += max(1, s.trips) * self.cost(s.body)
            elif s.kind == "call":
                c += s.proc.cost
            elif s.kind == "swp":
                c += len(s.before) + len(s.after) + max(1, s.trips) * len(s.lines)
        return c

    # variables a statement may write / an expression may read
    def readable(self, p):
        return [v for v in p.params + p.locals + self.globals if not v.private]

    def writable(self, p):
        return [v for v in p.params + p.locals + self.globals if not v.ctrl and not v.private]

    def block(self, n):
        out = []
        for _ in range(n):
            out.append(self.stmt())
        return out

    def stmt(self):
        r = self.r
        p = self.cur
        if self.sw and self.swp_count < 2 * self.sw and self.chance((0, 0.07, 0.2)[self.sw]):
            return self.swp_stmt()
        x = r.random()
        nest_ok = self.depth < 3
        if x < 0.10 and nest_ok:
            return self.if_stmt()
        if x < 0.16 and nest_ok:
            return self.switch_stmt()
        if x < 0.26 and nest_ok and self.loops < 2:
            return self.loop_stmt("do")
        if x < 0.30 and nest_ok and self.loops < 2:
            return self.loop_stmt("while")
        return self.simple_stmt(x)

    def simple_stmt(self, x):
        """A call, a wide expression or a store, by x in [0.30, 1)."""
        r = self.r
        p = self.cur
        if x < 0.38:
            callees = self.callees()
            if callees:
                q = r.choice(callees)
                target = r.choice([v for v in self.writable(p) if not v.count])
                args = [self.expr(a.dtype(), 3, call_arg=True) for a in q.params]
                return Stmt(self.sid(), "call", proc=q, args=args, var=target)
        if x < 0.44:
            # Many live values: load several things into locals, then use them together.
            return self.pressure_stmt()
        v = r.choice(self.writable(p))
        if v.count:
            return Stmt(self.sid(), "store_elem", var=v, index=self.expr("J", 2),
                        value=self.expr(v.dtype(), r.randrange(1, 6)))
        return Stmt(self.sid(), "assign", var=v, value=self.expr(v.dtype(), r.randrange(1, 6)))

    def callees(self):
        return [q for q in self.procs if q.cost * self.mult <= 3000]

    # ---- equal tails (material for cross jumping)
    def tail(self):
        """Statements to end two or more arms with, the same objects in each
        (so dropping one drops it everywhere): stores and calls."""
        r = self.r
        return [self.simple_stmt(r.choice([0.32, 0.32, 0.5, 0.7, 0.9])) for _ in range(r.randrange(1, 4))]

    def twin_calls(self, n):
        """n calls of one procedure that differ only in their first
        argument: their common tail starts inside the argument lists."""
        r = self.r
        p = self.cur
        callees = [q for q in self.callees() if len(q.params) >= 2]
        if not callees:
            return None
        q = r.choice(callees)
        target = r.choice([v for v in self.writable(p) if not v.count])
        rest = [self.expr(a.dtype(), 3, call_arg=True) for a in q.params[1:]]
        return [Stmt(self.sid(), "call", proc=q, args=[self.expr(q.params[0].dtype(), 2, call_arg=True)] + rest,
                     var=target) for _ in range(n)]

    def add_tails(self, arms):
        """Ends some of the arms (at least two) with one equal tail, and
        sometimes with calls that differ only in their first argument."""
        r = self.r
        if not self.chance((0, 0.5, 0.9)[self.tw]):
            return
        pick = [a for a in arms if self.chance(0.75)]
        if len(pick) < 2:
            pick = arms[:2]
        if self.chance(0.6):
            common = self.tail()
            for a in pick:
                a += common
        if self.chance(0.4):
            twins = self.twin_calls(len(pick))
            if twins:
                for a, s in zip(pick, twins):
                    a.append(s)
                if self.chance(0.5):
                    common = self.tail()
                    for a in pick:
                        a += common

    def pressure_stmt(self):
        r = self.r
        p = self.cur
        t = self.tpick("JLJLIK")
        # A balanced tree of many distinct leaves.
        leaves = [self.leaf(t) for _ in range(r.randrange(8, 20))]
        if isflt(t):
            ops = ["ADD", "SUB", "MPY"]
        elif is64(t):
            ops = BIN64 + (["MPY"] if self.pw else [])
        else:
            ops = ["ADD", "SUB", "XOR", "IOR", "AND", "MPY"]
        while len(leaves) > 1:
            nxt = []
            for k in range(0, len(leaves) - 1, 2):
                op = r.choice([o for o in ops if o not in ("SHL", "SHR")])
                nxt.append(Expr(self.eid(), op, t, [leaves[k], leaves[k + 1]]))
            if len(leaves) % 2:
                nxt.append(leaves[-1])
            leaves = nxt
        cands = [v for v in self.writable(p) if not v.count and v.wide == is64(t) and v.flt == isflt(t)] or \
                [v for v in self.writable(p) if not v.count]
        v = r.choice(cands)
        return Stmt(self.sid(), "assign", var=v, value=self.convert(leaves[0], v.dtype()))

    def if_stmt(self):
        r = self.r
        self.depth += 1
        cond = self.cond()
        then = self.block(r.randrange(1, 4))
        els = self.block(r.randrange(0, 3))
        sense = r.choice(["FJP", "FJP", "TJP"])
        if self.p2w and cond.op in ("REM", "MOD", "DIV") and self.chance(0.5):
            # The tested value again, first thing in the arm.
            v = r.choice([v for v in self.writable(self.cur) if not v.count])
            then.insert(0, Stmt(self.sid(), "assign", var=v, value=self.convert(cond, v.dtype())))
        if self.tw:
            self.add_tails([then, els])
        self.depth -= 1
        return Stmt(self.sid(), "if", cond=cond, then=then, els=els, sense=sense)

    def cond(self):
        r = self.r
        if self.p2w and self.chance((0, 0.2, 0.4)[self.p2w]):
            # A remainder tested as it is, as in "if (x % -8)".
            t = r.choice("JJL")
            op = r.choice(["REM", "MOD", "MOD", "DIV"])
            params = [v for v in self.cur.params if not v.flt]
            if params and self.chance(0.5):
                # A parameter, which a leaf procedure keeps in its register.
                v = r.choice(params)
                a = self.convert(Expr(self.eid(), "LOD", v.dtype(), var=v), t)
            else:
                a = self.leaf(t) if self.chance(0.5) else self.expr(t, 2)
            return Expr(self.eid(), op, t, [a, self.expr(t, 1)], val=self.divisor_form(t))
        if self.chance(0.7):
            t = self.tpick("JLJLIK")
            return Expr(self.eid(), r.choice(CMP), "L", [self.expr(t, 3), self.expr(t, 2)])
        return self.expr(r.choice("JL"), 3)

    def switch_stmt(self):
        r = self.r
        self.depth += 1
        lo = r.randrange(-3, 6)
        hi = lo + r.randrange(0, 8)
        nb = r.randrange(1, 4)
        table = [r.randrange(-1, nb) for _ in range(lo, hi + 1)]   # -1: default
        bodies = [self.block(r.randrange(0, 3)) for _ in range(nb)]
        default = self.block(r.randrange(0, 2))
        # The selector runs a little past both ends of the table.
        sel = self.expr("J", 3)
        bias = lo - r.randrange(0, 3)
        mask = r.choice([7, 15])
        if self.tw:
            self.add_tails(bodies + [default])
        self.depth -= 1
        return Stmt(self.sid(), "switch", sel=sel, bias=bias, lo=lo, hi=hi, table=table, bodies=bodies,
                    default=default, mask=mask)

    def loop_stmt(self, kind):
        r = self.r
        p = self.cur
        self.ctrl_count += 1
        ctrl = Var(f"i{self.ctrl_count - 1}", "l", "i32")
        ctrl.ctrl = True
        ctrl.vreg = self.chance(0.5)
        p.locals.append(ctrl)
        lb = r.randrange(0, 3)
        ub = lb + r.randrange(-1, 5)
        step = 1 if kind == "while" or self.chance(0.8) else 2
        trips = max(0, (ub - lb) // step + 1)
        self.depth += 1
        self.loops += 1
        old = self.mult
        self.mult *= max(1, trips)
        body = self.block(r.randrange(1, 5))
        self.mult = old
        self.loops -= 1
        self.depth -= 1
        return Stmt(self.sid(), kind, ctrl=ctrl, lb=lb, ub=ub, step=step, trips=trips, body=body)

    # ---- counted single-block floating-point loops
    def swp_stmt(self):
        """A loop the assembler can software-pipeline: one block, closed by
        a branch on an index and a limit held in register variables, the
        index stepped by a constant, a floating-point body of raw products
        and sums that reaches memory only through registers (local arrays,
        and global arrays through pointers set before the loop), with no
        constant and nothing relocated inside.

        Its values stay defined without fitting inside the loop (fitting
        branches): factors are fitted values, global initial values (below
        2^35) or the index, a term multiplies at most two of them in single
        precision and three in double, a quotient divides by a divisor in
        [1, 4096], and the destination array and the accumulator are only
        ever added to.  So no value overflows and none gets near the
        subnormal range.  The destination and the accumulator are private
        to the loop; statements after it fold them, fitted, into ordinary
        variables."""
        r = self.r
        p = self.cur
        k = self.swp_count
        self.swp_count += 1
        t = r.choice(FLOATS)
        et = "f32" if t == "R" else "f64"

        def private(name, ctype, count=0, vreg=False):
            v = Var(f"s{k}{name}", "l", ctype, count)
            v.private = True
            v.vreg = vreg
            p.locals.append(v)
            return v

        count = r.choice([8, 16])
        step = r.choice([1, 1, 1, 2])
        trips = r.choice([1, 2, r.randrange(1, count // step + 1), count // step])
        lb = r.randrange(0, count - step * (trips - 1))
        ctrl = private("i", "i32", vreg=True)
        ctrl.ctrl = True
        lim = private("n", "i32", vreg=True)
        lim.ctrl = True
        dst = private("d", et, count)
        before = []
        # Sources: float arrays of the procedure, global ones through a
        # pointer, or an array of the loop's own.
        srcs = []
        for j in range(r.randrange(1, 4)):
            locs = [v for v in p.locals if v.count and v.flt and not v.private and (v.ctype == et or t == "Q")]
            glbs = [v for v in self.globals if v.count and v.flt and (v.ctype == et or t == "Q")]
            x = r.random()
            if x < 0.35 and glbs:
                g = r.choice(glbs)
                ptr = private(f"p{j}", "ptr", vreg=self.chance(0.85))
                ptr.elem = g
                before.append(Stmt(self.sid(), "setptr", var=ptr, init=True))
                srcs.append(ptr)
            elif x < 0.7 and locs:
                srcs.append(r.choice(locs))
            else:
                srcs.append(private(f"a{j}", r.choice([et, "f32"]) if t == "Q" else et, r.choice([8, 16])))
        invs = []
        for j in range(r.randrange(0, 3)):
            v = private(f"c{j}", et, vreg=self.chance(0.8))
            before.append(Stmt(self.sid(), "assign", var=v, value=self.expr(t, 2)))
            invs.append(v)
        div = None
        if self.chance(0.35):
            div = private("q", et, vreg=self.chance(0.8))
            div.divisor = True
            before.append(Stmt(self.sid(), "setdiv", var=div, value=self.expr(t, 2), init=True))
        acc = None
        if self.chance(0.5):
            acc = private("s", et, vreg=True)
            before.append(Stmt(self.sid(), "assign", var=acc, value=self.expr(t, 2)))
        maxdeg = 2 if t == "R" else 3

        def index():
            e = Expr(self.eid(), "LOD", "J", var=ctrl)
            c = r.choice([0, 0, 0, 1, -1, 2])
            if c:
                e = Expr(self.eid(), "ADD", "J", [e, Expr(self.eid(), "LDC", "J", val=c)])
            return e

        def factor():
            x = r.random()
            if x < 0.6 or not (invs or x >= 0.9):
                a = r.choice(srcs)
                elem = a.elem if a.ctype == "ptr" else a
                e = Expr(self.eid(), "PELEM" if a.ctype == "ptr" else "ELEM", elem.dtype(), [index()], var=a)
                return self.convert(e, t)
            if x < 0.9:
                return Expr(self.eid(), "LOD", t, var=r.choice(invs))
            return self.convert(Expr(self.eid(), "LOD", "J", var=ctrl), t)

        def term():
            e = factor()
            for _ in range(r.randrange(0, maxdeg)):
                e = Expr(self.eid(), "XMPY", t, [e, factor()])
            if self.chance(0.15):
                e = Expr(self.eid(), r.choice(["NEG", "ABS"]), t, [e])
            if div is not None and self.chance(0.4):
                e = Expr(self.eid(), "XDIV", t, [e, Expr(self.eid(), "LOD", t, var=div)])
            return e

        def total():
            e = term()
            for _ in range(r.randrange(0, 3)):
                e = Expr(self.eid(), r.choice(["ADD", "SUB"]), t, [e, term()])
            return e

        lines = []
        for _ in range(r.randrange(1, 4)):
            x = r.random()
            if acc is not None and x < 0.3:
                lines.append(Stmt(self.sid(), "swpacc", var=acc, value=total()))
            elif x < 0.65:
                lines.append(Stmt(self.sid(), "swpstore", var=dst, index=index(), value=total(), keep=None))
            else:
                # An update in place, or from a neighbour: a value an
                # earlier iteration may have stored.
                keep = Expr(self.eid(), "ELEM", t, [index()], var=dst)
                lines.append(Stmt(self.sid(), "swpstore", var=dst, index=index(), value=total(), keep=keep))
        # Afterwards: elements of the destination and the accumulator, fitted,
        # into ordinary variables.
        after = []
        for _ in range(r.randrange(1, 3)):
            e = Expr(self.eid(), "ELEM", t, [Expr(self.eid(), "LDC", "J", val=r.randrange(0, count))], var=dst)
            if acc is not None and self.chance(0.6):
                e = Expr(self.eid(), "ADD", t, [e, Expr(self.eid(), "LOD", t, var=acc)])
            e = Expr(self.eid(), "FIT", t, [e])
            v = r.choice([v for v in self.writable(p) if not v.count])
            after.append(Stmt(self.sid(), "assign", var=v, value=self.convert(e, v.dtype())))
        return Stmt(self.sid(), "swp", ctrl=ctrl, lim=lim, lb=lb, step=step, trips=trips, before=before,
                    lines=lines, after=after)

    # expressions
    def leaf(self, t):
        r = self.r
        p = self.cur
        x = r.random()
        if x < 0.3:
            return self.const(t)
        vars_ = self.readable(p)
        v = r.choice(vars_)
        if v.count:
            e = Expr(self.eid(), "ELEM", v.dtype(), [self.index_expr()], var=v)
        else:
            e = Expr(self.eid(), "LOD", v.dtype(), var=v)
        return self.convert(e, t)

    def index_expr(self):
        if self.chance(0.5):
            return self.const("J")
        return self.expr("J", 2)

    def convert(self, e, t):
        if e.t == t:
            return e
        c = Expr(self.eid(), "CVT", t, [e])
        if isflt(e.t) and not isflt(t):
            # A floating value to an integer: fitted, and sometimes scaled
            # past 2^16 first.
            c.val = self.chance(0.3)
        return c

    def expr(self, t, depth, call_arg=False):
        r = self.r
        if depth <= 0 or self.chance(0.25):
            return self.leaf(t)
        # A repeated expression: the same tree again.
        if self.cse and self.chance(0.12):
            e = r.choice(self.cse)
            if e.t == t:
                return e
        x = r.random()
        if isflt(t):
            return self.fexpr(t, depth, call_arg)
        if x < 0.14:
            # A comparison, of any width, as a value.
            ct = self.tpick("JLIK")
            e = Expr(self.eid(), r.choice(CMP), "L", [self.expr(ct, depth - 1), self.expr(ct, depth - 1)])
            e = self.convert(e, t)
        elif x < 0.26:
            ops = UN64 if is64(t) else UN32
            op = r.choice(ops)
            if op in ("INC", "DEC"):
                e = Expr(self.eid(), op, t, [self.expr(t, depth - 1)], val=r.choice([1, 1, 2, 4, 100, 65536]))
            elif op == "LNOT":
                e = self.convert(Expr(self.eid(), "LNOT", "L", [self.expr("L", depth - 1)]), t)
            elif op == "ABS" and t != "J":
                e = self.convert(Expr(self.eid(), "ABS", "J", [self.expr("J", depth - 1)]), t)
            else:
                e = Expr(self.eid(), op, t, [self.expr(t, depth - 1)])
        elif x < 0.36:
            # A conversion between the widths, or from floating point.
            src = r.choice(FLOATS) if self.fchance(0.3, 0.5) else r.choice("IK" if not is64(t) else "JL")
            e = self.convert(self.expr(src, depth - 1), t)
        else:
            op = r.choice((BIN64 + MULDIV64 * self.pw) if is64(t) else BIN32)
            if op in ("SHL", "SHR"):
                e = Expr(self.eid(), op, t, [self.expr(t, depth - 1), self.expr("J", 1)],
                         val=63 if is64(t) else 31)
            elif op in ("DIV", "REM", "MOD"):
                e = Expr(self.eid(), op, t, [self.expr(t, depth - 1), self.expr(t, depth - 1)],
                         val=self.divisor_form(t))
            else:
                e = Expr(self.eid(), op, t, [self.expr(t, depth - 1), self.expr(t, depth - 1)])
        if depth >= 2 and not call_arg and self.chance(0.3):
            self.cse.append(e)
            if len(self.cse) > 6:
                self.cse.pop(0)
        return e

    def fexpr(self, t, depth, call_arg):
        r = self.r
        x = r.random()
        if x < 0.10:
            # A comparison as a value, converted.
            ct = self.tpick("JLIK")
            e = Expr(self.eid(), r.choice(CMP), "L", [self.expr(ct, depth - 1), self.expr(ct, depth - 1)])
            e = self.convert(e, t)
        elif x < 0.26:
            e = Expr(self.eid(), r.choice(UNF), t, [self.expr(t, depth - 1)])
        elif x < 0.40:
            # From an integer of any width, or from the other precision.
            src = r.choice("JLIK" + ("Q" if t == "R" else "R") * 2)
            e = self.convert(self.expr(src, depth - 1), t)
        else:
            op = r.choice(BINF)
            e = Expr(self.eid(), op, t, [self.expr(t, depth - 1), self.expr(t, depth - 1)])
            if op == "DIV":
                e.val = self.chance(0.3)      # a negative divisor
        if depth >= 2 and not call_arg and self.chance(0.3):
            self.cse.append(e)
            if len(self.cse) > 6:
                self.cse.pop(0)
        return e

    def divisor_form(self, t):
        """How a divisor is kept away from 0 (and from -1 for a signed
        division): (d & mask) + 1, or (d & mask) - (mask + 2), or a constant."""
        r = self.r
        if self.p2w and self.chance((0, 0.3, 0.6)[self.p2w]):
            # A power of two or its negative: the shift-and-mask sequences.
            c = r.choice([1, -1]) << r.randrange(1, 31 if is64(t) or t == "J" else 32)
        elif self.chance(0.3):
            c = r.choice([2, 3, 7, 10, 16, 255, 1000, 65536, -2, -3, -7, -100, 0x7fffffff, -0x80000000])
        else:
            c = None
        if c is not None:
            if t == "L" and c < 0:
                c = s32(c)
            if t == "K" and c < 0:
                c = -c if c != -0x80000000 else 0x40000000
            return ("const", c)
        if is64(t) and self.chance(0.4):
            # Any 64-bit value with bit 0 clear and bit 1 set: never 0 or -1.
            return ("wide", 0)
        # A pair's constants are sign-extended words: (d & mask) - (mask + 2)
        # must keep mask + 2 below 2^31 there.
        mask = r.choice([0xf, 0xff, 0xffff, 0x3fffffff if is64(t) else 0x7fffffff])
        neg = t in SIGNED and self.chance(0.3)
        return ("neg" if neg else "pos", mask)


# ---------------------------------------------------------------- emission

def result_ref(t):
    """Where a procedure's result travels: $2 or $f0."""
    return f"{t} R 0 128 {8 if t == 'Q' else 4}" if isflt(t) else f"{t} R 0 8 4"


class Emitter:
    def __init__(self, g, drop, zap, lift=frozenset()):
        self.g, self.drop, self.zap, self.lift = g, drop, zap, lift
        self.u = []
        self.c = []
        self.label = 0
        self.line = 0
        self.used = set()
        self.live = set()

    def newlabel(self):
        self.label += 1
        return self.label

    def loc(self):
        self.line += 1
        self.u.append(f" LOC  1 {self.line}")

    # ---- ucode of expressions
    def ldc(self, t, v):
        if isflt(t):
            text = v if isinstance(v, str) else exact_text(Decimal(v))
            self.u.append(f" LDC  {t} {8 if t == 'Q' else 4} {text}")
            return
        self.u.append(f" LDC  {t} {8 if is64(t) else 4} {s32(v)}")

    def fit(self, t):
        # See the module's notes: clamp, then round tiny magnitudes and -0.
        self.ldc(t, "-" + FIT_BOUND)
        self.u.append(f" MAX  {t}")
        self.ldc(t, FIT_BOUND)
        self.u.append(f" MIN  {t}")
        self.ldc(t, FIT_SNAP)
        self.u.append(f" ADD  {t}")
        self.ldc(t, FIT_SNAP)
        self.u.append(f" SUB  {t}")

    def ux_fit(self, e):
        self.ux(e)
        if isflt(e.t):
            self.fit(e.t)

    def var_ref(self, v, t=None):
        t = t or v.dtype()
        blk = v.block
        return f"{t} {v.mtype} {blk} {v.offset} {v.size}"

    def ux(self, e):
        if e.id in self.zap:
            self.ldc(e.t, 0)
            return
        if e.id in self.lift and e.kids:
            self.ux(e.kids[0])
            self.cvt_to(e.kids[0].t, e.t)
            return
        op, t = e.op, e.t
        if op == "LDC":
            self.ldc(t, e.val)
        elif op == "LOD":
            self.used.add(e.var)
            self.u.append(f" LOD  {self.var_ref(e.var)}")
        elif op == "ELEM":
            self.used.add(e.var)
            self.array_address(e.var, e.kids[0])
            self.u.append(f" ILOD {e.var.dtype()} 0 0 {e.var.size} 4")
        elif op == "PELEM":
            # Through a pointer held in a variable: no address constant.
            a = e.var.elem
            self.used.add(e.var)
            self.u.append(f" LOD  {self.var_ref(e.var)}")
            self.ux(e.kids[0])
            self.ldc("J", a.count - 1)
            self.u.append(" AND  J")
            self.u.append(f" IXA  A {a.size}")
            self.u.append(f" ILOD {a.dtype()} 0 0 {a.size} 4")
        elif op in ("XMPY", "XDIV"):
            # Unfitted: operands that keep the result in range.
            self.ux(e.kids[0])
            self.ux(e.kids[1])
            self.u.append(f" {op[1:]:4} {t}")
        elif op == "FIT":
            self.ux_fit(e.kids[0])
        elif op == "CVT":
            self.ux(e.kids[0])
            self.cvt(e.kids[0].t, t, e.val)
        elif op in ("INC", "DEC"):
            self.ux(e.kids[0])
            self.u.append(f" {op}  {t} {e.val}")
        elif op in ("ABS", "SQRT") and isflt(t):
            self.ux(e.kids[0])
            if op == "SQRT":
                self.u.append(f" ABS  {t}")
            self.u.append(f" {op:4} {t}")
        elif op in ("MPY", "MAX", "MIN") and isflt(t):
            self.ux_fit(e.kids[0])
            self.ux_fit(e.kids[1])
            self.u.append(f" {op:4} {t}")
        elif op == "DIV" and isflt(t):
            # A fitted dividend over |fit(d)| + 1 (negated or not).
            self.ux_fit(e.kids[0])
            self.ux_fit(e.kids[1])
            self.u.append(f" ABS  {t}")
            self.ldc(t, "1.0")
            self.u.append(f" ADD  {t}")
            if e.val:
                self.u.append(f" NEG  {t}")
            self.u.append(f" DIV  {t}")
        elif op == "ABS":
            # The target's abs traps on the most negative value (its
            # negation is a trapping subtract): keep the operand odd.
            self.ux(e.kids[0])
            self.ldc(t, 1)
            self.u.append(f" IOR  {t}")
            self.u.append(f" ABS  {t}")
        elif op in ("NOT", "NEG", "LNOT"):
            self.ux(e.kids[0])
            self.u.append(f" {op:4} {t}")
        elif op in ("SHL", "SHR"):
            self.ux(e.kids[0])
            self.ux(e.kids[1])
            self.ldc("J", e.val)
            self.u.append(" AND  J")
            self.u.append(f" {op}  {t}")
        elif op in ("DIV", "REM", "MOD"):
            self.ux(e.kids[0])
            self.divisor(e.kids[1], t, e.val)
            self.u.append(f" {op}  {t}")
        elif op in CMP:
            a, b = e.kids
            self.ux(a)
            self.ux(b)
            self.u.append(f" {op}  {a.t}")
        else:
            self.ux(e.kids[0])
            self.ux(e.kids[1])
            self.u.append(f" {op:4} {t}")

    def divisor(self, d, t, form):
        kind, v = form
        if kind == "const":
            self.ldc(t, v)
            return
        self.ux(d)
        if kind == "wide":
            self.ldc(t, 1)
            self.u.append(f" NOT  {t}")
            self.u.append(f" AND  {t}")
            self.ldc(t, 2)
            self.u.append(f" IOR  {t}")
            return
        self.ldc(t, v)
        self.u.append(f" AND  {t}")
        if kind == "pos":
            self.ldc(t, 1)
            self.u.append(f" ADD  {t}")
        else:
            self.ldc(t, v + 2)
            self.u.append(f" SUB  {t}")

    def cvt(self, src, dst, scale=False):
        if isflt(dst):
            # From an integer of any width or the other precision: one step.
            self.u.append(f" CVT  {dst} {src}")
            return
        if isflt(src):
            # To a word, from a fitted value (its absolute value for an
            # unsigned word), then widened as the integers are.
            mid = "L" if dst in ("L", "K") else "J"
            self.fit(src)
            if mid == "L":
                self.u.append(f" ABS  {src}")
            if scale:
                self.ldc(src, CVT_SCALE[mid])
                self.u.append(f" MPY  {src}")
            self.u.append(f" CVT  {mid} {src}")
            if mid != dst:
                self.cvt(mid, dst)
            return
        # The front end's steps: J<->L, J<->I, L<->K, I<->K.
        steps = {
            ("J", "L"): ["L"], ("L", "J"): ["J"], ("J", "I"): ["I"], ("I", "J"): ["J"],
            ("L", "K"): ["K"], ("K", "L"): ["L"], ("I", "K"): ["K"], ("K", "I"): ["I"],
            ("J", "K"): ["I", "K"], ("L", "I"): ["K", "I"], ("I", "L"): ["J", "L"], ("K", "J"): ["L", "J"],
        }[(src, dst)]
        cur = src
        for s in steps:
            self.u.append(f" CVT  {s} {cur}")
            cur = s

    def array_address(self, v, idx):
        self.used.add(v)
        if v.kind == "l":
            self.u.append(f" LDA  M {v.block} {v.offset} {v.total} {v.offset}")
        else:
            self.u.append(f" LDA  S {v.block} 0 {v.total} 0")
        if idx.op == "LDC" and idx.id not in self.zap:
            self.ldc("J", idx.val & (v.count - 1))
        else:
            self.ux(idx)
            self.ldc("J", v.count - 1)
            self.u.append(" AND  J")
        self.u.append(f" IXA  A {v.size}")

    # ---- C of expressions
    def cx(self, e):
        if e.id in self.zap:
            return {"I": "((Q)0)", "K": "((Q)0)", "R": "((F)0.0)", "Q": "((D)0.0)"}.get(e.t, "0u")
        if e.id in self.lift and e.kids:
            return self.ccvt(self.cx(e.kids[0]), e.kids[0].t, e.t)
        op, t = e.op, e.t
        k = e.kids
        if isflt(t) and op not in ("LDC", "LOD", "ELEM", "PELEM", "CVT"):
            return self.cfx(e)
        if op == "LDC":
            if isflt(t):
                return f"({e.val}f)" if t == "R" else f"({e.val})"
            if is64(t):
                return f"((Q)(SQ){e.val}LL)" if t == "I" else f"((Q){e.val & M32}u)"
            return f"0x{e.val & M32:x}u"
        if op == "LOD":
            return self.cload(e.var, e.var.name)
        if op == "ELEM":
            return self.cload(e.var, f"{e.var.name}[{self.cindex(e.var, k[0])}]")
        if op == "PELEM":
            self.used.add(e.var)
            return self.cload(e.var.elem, f"{e.var.name}[{self.cindex(e.var.elem, k[0])}]")
        if op == "CVT":
            return self.ccvt(self.cx(k[0]), k[0].t, t, e.val)
        if op in ("INC", "DEC"):
            sign = "+" if op == "INC" else "-"
            return f"(({self.ct(t)})({self.cx(k[0])} {sign} {e.val}u))"
        if op == "NOT":
            return f"(({self.ct(t)})~{self.cx(k[0])})"
        if op == "NEG":
            return f"(({self.ct(t)})0 - {self.cx(k[0])})"
        if op == "ABS":
            return f"ABS_J({self.cx(k[0])} | 1u)"
        if op == "LNOT":
            return f"((U)({self.cx(k[0])} == 0))"
        if op in ("SHL", "SHR"):
            a, b = self.cx(k[0]), self.cx(k[1])
            cnt = f"(({b}) & {e.val}u)"
            if op == "SHL":
                return f"(({self.ct(t)})({a} << {cnt}))"
            return f"SHR_{t}({a}, {cnt})"
        if op in ("DIV", "REM", "MOD"):
            return f"{op}_{t}({self.cx(k[0])}, {self.cdivisor(k[1], t, e.val)})"
        if op in CMP:
            return f"{op}_{k[0].t}({self.cx(k[0])}, {self.cx(k[1])})"
        if op in ("MAX", "MIN"):
            return f"{op}_{t}({self.cx(k[0])}, {self.cx(k[1])})"
        sym = {"ADD": "+", "SUB": "-", "MPY": "*", "AND": "&", "IOR": "|", "XOR": "^"}[op]
        return f"(({self.ct(t)})({self.cx(k[0])} {sym} {self.cx(k[1])}))"

    def cfx(self, e):
        """C of a floating operator (MAX_R, FIT_Q ... are in the prelude)."""
        op, t, k = e.op, e.t, e.kids
        ty = self.ct(t)
        if op in CMP:
            return f"{op}_{k[0].t}({self.cx(k[0])}, {self.cx(k[1])})"
        if op == "NEG":
            return f"(({ty})-({self.cx(k[0])}))"
        if op in ("ABS", "SQRT", "FIT"):
            return f"{op}_{t}({self.cx(k[0])})"
        if op in ("XMPY", "XDIV"):
            return f"(({ty})({self.cx(k[0])} {'*' if op == 'XMPY' else '/'} {self.cx(k[1])}))"
        a, b = self.cx(k[0]), self.cx(k[1])
        if op in ("MAX", "MIN"):
            return f"{op}_{t}(FIT_{t}({a}), FIT_{t}({b}))"
        if op == "MPY":
            return f"(({ty})(FIT_{t}({a}) * FIT_{t}({b})))"
        if op == "DIV":
            return f"(({ty})(FIT_{t}({a}) / {'N' if e.val else ''}DVS_{t}({b})))"
        sym = {"ADD": "+", "SUB": "-"}[op]
        return f"(({ty})({a} {sym} {b}))"

    def ct(self, t):
        return {"I": "Q", "K": "Q", "R": "F", "Q": "D"}.get(t, "U")

    def cdivisor(self, d, t, form):
        kind, v = form
        ty = self.ct(t)
        if kind == "const":
            return f"(({ty})0x{v & M32:x}u)" if t in "JL" else f"(({ty})(SQ){v}LL)"
        x = self.cx(d)
        if kind == "wide":
            return f"(({ty})((({x}) & ~(Q)1) | 2u))"
        if kind == "pos":
            return f"(({ty})((({x}) & 0x{v:x}u) + 1u))"
        return f"(({ty})((({x}) & 0x{v:x}u) - 0x{v + 2:x}u))"

    def ccvt(self, x, src, dst, scale=False):
        if isflt(dst):
            if isflt(src):
                return f"(({self.ct(dst)})({x}))"
            return f"(({self.ct(dst)})({ {'J': 'S', 'L': 'U', 'I': 'SQ', 'K': 'Q'}[src]})({x}))"
        if isflt(src):
            mid = "L" if dst in ("L", "K") else "J"
            return self.ccvt(f"CV{mid}{'S' if scale else ''}_{src}({x})", mid, dst)
        if is64(src) == is64(dst):
            return x
        if is64(dst):
            # Widening: J sign-extends, L zero-extends.
            return f"((Q)(SQ)(S)({x}))" if src == "J" else f"((Q)({x}))"
        return f"((U)({x}))"

    def cload(self, v, ref):
        self.used.add(v)
        return {"i8": "((U)(int8_t)({r}))", "u8": "((U)(uint8_t)({r}))", "i16": "((U)(int16_t)({r}))",
                "u16": "((U)(uint16_t)({r}))", "i32": "((U)({r}))", "u32": "((U)({r}))",
                "i64": "((Q)({r}))", "u64": "((Q)({r}))", "f32": "((F)({r}))",
                "f64": "((D)({r}))"}[v.ctype].format(r=ref)

    def cindex(self, v, idx):
        if idx.op == "LDC" and idx.id not in self.zap:
            return str(idx.val & (v.count - 1))
        return f"({self.cx(idx)}) & {v.count - 1}u"

    def cstore(self, v, ref, value):
        if v.flt:
            return f"{ref} = FIT_{v.dtype()}({value});"
        return f"{ref} = ({CTYPE[v.ctype]})({value});"

    def store_value(self, v, value):
        """ucode of a value to be stored in v: fitted when floating."""
        self.ux(value)
        if v.flt:
            self.fit(v.dtype())

    # ---- statements
    def stmts(self, lst, ind):
        for s in lst:
            init = getattr(s, "init", False)
            if (s.id in self.drop and not init) or (init and self.live is not None and s.var not in self.live):
                continue
            self.stmt(s, ind)

    def stmt(self, s, ind):
        pad = "  " * ind
        k = s.kind
        if k == "assign":
            self.loc()
            self.store_value(s.var, s.value)
            self.used.add(s.var)
            self.u.append(f" STR  {self.var_ref(s.var)}")
            self.c.append(pad + self.cstore(s.var, s.var.name, self.cx(s.value)))
        elif k == "store_elem":
            self.loc()
            v = s.var
            self.array_address(v, s.index)
            self.store_value(v, s.value)
            self.u.append(f" ISTR {v.dtype()} 0 0 {v.size} 4")
            self.c.append(pad + self.cstore(v, f"{v.name}[{self.cindex(v, s.index)}]", self.cx(s.value)))
        elif k == "call":
            q = s.proc
            if q.id in self.drop:
                return
            self.loc()
            self.u.append(" MST  1")
            cargs = []
            for a, par in zip(s.args, q.params):
                self.store_value(par, a)
                self.u.append(f" PAR  {par.dtype()} P 0 {par.offset} {par.size}")
                cargs.append(self.cx(a) if not par.flt else f"FIT_{par.dtype()}({self.cx(a)})")
            self.u.append(f" CUP  {q.rtype} 1 {q.block} {q.argsize // 4} 1 0")
            self.u.append(f" LOD  {result_ref(q.rtype)}")
            self.cvt_to(q.rtype, s.var.dtype())
            if s.var.flt:
                self.fit(s.var.dtype())
            self.used.add(s.var)
            self.u.append(f" STR  {self.var_ref(s.var)}")
            # Arguments are evaluated in order in C too: none has an effect.
            call = f"{q.name}({', '.join(cargs)})"
            self.c.append(pad + self.cstore(s.var, s.var.name, self.ccvt(call, q.rtype, s.var.dtype())))
        elif k == "if":
            self.loc()
            lelse, lend = self.newlabel(), self.newlabel()
            self.ux(s.cond)
            self.u.append(f" {s.sense}  L{lelse} 0")
            ctest = self.cx(s.cond)
            self.c.append(pad + (f"if ({ctest}) {{" if s.sense == "FJP" else f"if (!({ctest})) {{"))
            self.stmts(s.then, ind + 1)
            self.u.append(f" UJP  L{lend}")
            self.u.append(f"L{lelse} LAB  0 0")
            self.c.append(pad + "} else {")
            self.stmts(s.els, ind + 1)
            self.u.append(f"L{lend} LAB  0 0")
            self.c.append(pad + "}")
        elif k == "switch":
            self.loc()
            ltab, ldef, lend = self.newlabel(), self.newlabel(), self.newlabel()
            lbody = [self.newlabel() for _ in s.bodies]
            # Selector: (sel & mask) + bias, signed.
            self.ux(s.sel)
            self.ldc("J", s.mask)
            self.u.append(" AND  J")
            self.ldc("J", s.bias)
            self.u.append(" ADD  J")
            self.u.append(f" XJP  J L{ltab} L{ldef} {s.lo} {s.hi}")
            self.u.append(f"L{ltab} CLAB {s.hi - s.lo + 1}")
            for b in s.table:
                self.u.append(f" UJP  L{ldef if b < 0 else lbody[b]}")
            self.c.append(pad + f"switch ((S)((U)(({self.cx(s.sel)}) & {s.mask}u) + 0x{s.bias & M32:x}u)) {{")
            for bi, body in enumerate(s.bodies):
                vals = [s.lo + j for j, b in enumerate(s.table) if b == bi]
                self.u.append(f"L{lbody[bi]} LAB  0 0")
                labels = " ".join(f"case {v}:" for v in vals) or "/* no case */ if (0)"
                self.c.append(pad + f"{labels} {{")
                self.stmts(body, ind + 1)
                self.u.append(f" UJP  L{lend}")
                self.c.append(pad + "  break; }")
            self.u.append(f"L{ldef} LAB  0 0")
            self.c.append(pad + "default: {")
            self.stmts(s.default, ind + 1)
            self.c.append(pad + "} }")
            self.u.append(f"L{lend} LAB  0 0")
        elif k == "do":
            self.do_loop(s, ind)
        elif k == "swp":
            self.swp_loop(s, ind)
        elif k == "setptr":
            v = s.var
            a = v.elem
            self.used.add(v)
            self.used.add(a)
            self.loc()
            self.u.append(f" LDA  S {a.block} 0 {a.total} 0")
            self.u.append(f" STR  {self.var_ref(v)}")
            self.c.append(pad + f"{v.name} = {a.name};")
        elif k == "setdiv":
            # |x| + 1, fitted: in [1, 4096] whatever x is.
            v = s.var
            t = v.dtype()
            self.loc()
            self.ux(s.value)
            self.u.append(f" ABS  {t}")
            self.ldc(t, "1.0")
            self.u.append(f" ADD  {t}")
            self.fit(t)
            self.used.add(v)
            self.u.append(f" STR  {self.var_ref(v)}")
            one = "1.0f" if t == "R" else "1.0"
            self.c.append(pad + f"{v.name} = FIT_{t}(({self.ct(t)})(ABS_{t}({self.cx(s.value)}) + {one}));")
        elif k == "swpstore":
            self.loc()
            v = s.var
            t = v.dtype()
            self.array_address(v, s.index)
            value = s.value
            self.ux(value)
            cv = self.cx(value)
            if s.keep is not None:
                self.ux(s.keep)
                self.u.append(f" ADD  {t}")
                cv = f"(({self.ct(t)})({cv} + {self.cx(s.keep)}))"
            self.u.append(f" ISTR {t} 0 0 {v.size} 4")
            self.c.append(pad + f"{v.name}[{self.cindex(v, s.index)}] = {cv};")
        elif k == "swpacc":
            self.loc()
            v = s.var
            t = v.dtype()
            self.used.add(v)
            self.u.append(f" LOD  {self.var_ref(v)}")
            self.ux(s.value)
            self.u.append(f" ADD  {t}")
            self.u.append(f" STR  {self.var_ref(v)}")
            self.c.append(pad + f"{v.name} = ({self.ct(t)})({v.name} + {self.cx(s.value)});")
        elif k == "while":
            self.loc()
            v = s.ctrl
            ltop, lexit = self.newlabel(), self.newlabel()
            self.used.add(v)
            self.ldc("J", s.lb)
            self.u.append(f" STR  {self.var_ref(v)}")
            self.u.append(f"L{ltop} LAB  0 0")
            self.u.append(f" LOD  {self.var_ref(v)}")
            self.ldc("J", s.ub + 1)
            self.u.append(" LES  J")
            self.u.append(f" FJP  L{lexit} 0")
            self.c.append(pad + f"for ({v.name} = {s.lb}; (S){v.name} < {s.ub + 1}; {v.name}++) {{")
            self.stmts(s.body, ind + 1)
            self.u.append(f" LOD  {self.var_ref(v)}")
            self.u.append(" INC  J 1")
            self.u.append(f" STR  {self.var_ref(v)}")
            self.u.append(f" UJP  L{ltop}")
            self.u.append(f"L{lexit} LAB  0 0")
            self.c.append(pad + "}")
        else:
            raise AssertionError(k)

    def tail_call(self, p):
        """The call p returns the result of, when it has one and neither it
        nor its callee is dropped: its ucode, and its C for the return."""
        s = p.tailcall
        if s is None or s.id in self.drop or s.proc.id in self.drop:
            return None
        q = s.proc
        self.loc()
        self.u.append(" MST  1")
        cargs = []
        for a, par in zip(s.args, q.params):
            self.store_value(par, a)
            self.u.append(f" PAR  {par.dtype()} P 0 {par.offset} {par.size}")
            cargs.append(self.cx(a) if not par.flt else f"FIT_{par.dtype()}({self.cx(a)})")
        self.u.append(f" CUP  {q.rtype} 1 {q.block} {q.argsize // 4} 1 0")
        self.u.append(f" LOD  {result_ref(q.rtype)}")
        self.u.append(f" STR  {result_ref(p.rtype)}")
        return f"{q.name}({', '.join(cargs)})"

    def cvt_to(self, src, dst):
        if src != dst:
            self.cvt(src, dst)

    def swp_loop(self, s, ind):
        # The loop of Gen.swp_stmt: set-up statements, then one block that
        # steps the index and branches back while it differs from the limit.
        pad = "  " * ind
        i, n = s.ctrl, s.lim
        self.stmts(s.before, ind)
        self.loc()
        self.used.add(i)
        self.used.add(n)
        ltop = self.newlabel()
        self.ldc("J", s.lb)
        self.u.append(f" STR  {self.var_ref(i)}")
        self.ldc("J", s.lb + s.step * s.trips)
        self.u.append(f" STR  {self.var_ref(n)}")
        self.c.append(pad + f"{i.name} = {s.lb}; {n.name} = {s.lb + s.step * s.trips};")
        self.c.append(pad + "do {")
        self.u.append(f"L{ltop} LAB  0 0")
        self.stmts(s.lines, ind + 1)
        self.u.append(f" LOD  {self.var_ref(i)}")
        self.ldc("J", s.step)
        self.u.append(" ADD  J")
        self.u.append(f" STR  {self.var_ref(i)}")
        self.u.append(f" LOD  {self.var_ref(i)}")
        self.u.append(f" LOD  {self.var_ref(n)}")
        self.u.append(" NEQ  J")
        self.u.append(f" TJP  L{ltop} 0")
        self.c.append(pad + f"  {i.name} = (S)({i.name} + {s.step});")
        self.c.append(pad + f"}} while ({i.name} != {n.name});")
        self.stmts(s.after, ind)


    def loop_height(self, s):
        h = 0
        for b in s.body:
            if b.id in self.drop:
                continue
            h = max(h, self.inner_height(b))
        return h + 1

    def inner_height(self, s):
        if s.kind == "do":
            return self.loop_height(s)
        kids = []
        if s.kind == "if":
            kids = s.then + s.els
        elif s.kind == "switch":
            kids = [x for b in s.bodies for x in b] + s.default
        elif s.kind == "while":
            kids = s.body
        h = 0
        for b in kids:
            if b.id not in self.drop:
                h = max(h, self.inner_height(b))
        return h

    def do_loop(self, s, ind):
        # A DO loop as the front end marks it for the loop optimizer.
        pad = "  " * ind
        v = s.ctrl
        self.used.add(v)
        self.loc()
        ltop, lexit = self.newlabel(), self.newlabel()
        ref = self.var_ref(v)
        self.u.append(f" LBGN {self.loop_height(s)}")
        self.u.append(f" CTRL {ref}")
        self.u.append(f" STEP J {s.step}")
        self.u.append(f" CLBD J {s.lb}")
        self.ldc("J", s.lb)
        self.u.append(f" STR  {ref}")
        self.u.append(f" CUBD J {s.ub}")
        self.u.append(f" LOD  {ref}")
        self.ldc("J", s.ub)
        self.u.append(" GRT  J")
        self.u.append(f" TJP  L{lexit} 0")
        self.u.append(" LBDY 0")
        self.u.append(f"L{ltop} LAB  0 0")
        self.c.append(pad + f"for ({v.name} = {s.lb}; (S){v.name} <= {s.ub}; {v.name} += {s.step}) {{")
        self.stmts(s.body, ind + 1)
        self.u.append(" LTRM")
        self.u.append(f" LOD  {ref}")
        self.ldc("J", s.step)
        self.u.append(" ADD  J")
        self.u.append(f" STR  {ref}")
        self.u.append(f" LOD  {ref}")
        self.ldc("J", s.ub)
        self.u.append(" LEQ  J")
        self.u.append(f" TJP  L{ltop} 0")
        self.u.append(f"L{lexit} LAB  0 0")
        self.u.append(" LEND")
        self.c.append(pad + "}")


CTYPE = {"i8": "int8_t", "u8": "uint8_t", "i16": "int16_t", "u16": "uint16_t", "i32": "S", "u32": "U",
         "i64": "SQ", "u64": "Q", "f32": "F", "f64": "D"}
CRET = {"J": "U", "L": "U", "R": "F", "Q": "D"}

C_PRELUDE = r"""#ifdef HOST
#define _GNU_SOURCE
#endif
#include <stdint.h>
#include <string.h>
#include <math.h>
typedef uint32_t U; typedef int32_t S; typedef uint64_t Q; typedef int64_t SQ; typedef float F; typedef double D;
/* Target semantics on fixed-width types: signed operations convert. */
static U DIV_J(U a, U b) { return (U)((S)a / (S)b); }
static U DIV_L(U a, U b) { return a / b; }
static U REM_J(U a, U b) { return (U)((S)a % (S)b); }
static U REM_L(U a, U b) { return a % b; }
static U MOD_J(U a, U b) { S r = (S)a % (S)b; if (r != 0 && ((r < 0) != ((S)b < 0))) r += (S)b; return (U)r; }
static U MOD_L(U a, U b) { return a % b; }
static U SHR_J(U a, U n) { return (U)((S)a >> n); }
static U SHR_L(U a, U n) { return a >> n; }
static Q SHR_I(Q a, Q n) { return (Q)((SQ)a >> n); }
static Q SHR_K(Q a, Q n) { return a >> n; }
static U MAX_J(U a, U b) { return (S)a >= (S)b ? a : b; }
static U MIN_J(U a, U b) { return (S)a <= (S)b ? a : b; }
static U MAX_L(U a, U b) { return a >= b ? a : b; }
static U MIN_L(U a, U b) { return a <= b ? a : b; }
static U ABS_J(U a) { return (S)a < 0 ? 0u - a : a; }
static Q DIV_I(Q a, Q b) { return (Q)((SQ)a / (SQ)b); }
static Q DIV_K(Q a, Q b) { return a / b; }
static Q REM_I(Q a, Q b) { return (Q)((SQ)a % (SQ)b); }
static Q REM_K(Q a, Q b) { return a % b; }
static Q MOD_I(Q a, Q b) { SQ r = (SQ)a % (SQ)b; if (r != 0 && ((r < 0) != ((SQ)b < 0))) r += (SQ)b; return (Q)r; }
static Q MOD_K(Q a, Q b) { return a % b; }
static Q MAX_I(Q a, Q b) { return (SQ)a >= (SQ)b ? a : b; }
static Q MIN_I(Q a, Q b) { return (SQ)a <= (SQ)b ? a : b; }
static Q MAX_K(Q a, Q b) { return a >= b ? a : b; }
static Q MIN_K(Q a, Q b) { return a <= b ? a : b; }
/* Floating point: operands of MAX and MIN are fitted, so they are never
   NaN and never a +0/-0 pair; the order of the test does not matter. */
static F MAX_R(F a, F b) { return a >= b ? a : b; }
static F MIN_R(F a, F b) { return a <= b ? a : b; }
static D MAX_Q(D a, D b) { return a >= b ? a : b; }
static D MIN_Q(D a, D b) { return a <= b ? a : b; }
static F FIT_R(F x) { x = MIN_R(MAX_R(x, -4096.0f), 4096.0f); return (F)((F)(x + 8192.0f) - 8192.0f); }
static D FIT_Q(D x) { x = MIN_Q(MAX_Q(x, -4096.0), 4096.0); return (x + 8192.0) - 8192.0; }
static F ABS_R(F x) { return fabsf(x); }
static D ABS_Q(D x) { return fabs(x); }
static F SQRT_R(F x) { return sqrtf(fabsf(x)); }
static D SQRT_Q(D x) { return sqrt(fabs(x)); }
static F DVS_R(F d) { return fabsf(FIT_R(d)) + 1.0f; }
static D DVS_Q(D d) { return fabs(FIT_Q(d)) + 1.0; }
static F NDVS_R(F d) { return -DVS_R(d); }
static D NDVS_Q(D d) { return -DVS_Q(d); }
static U CVJ_R(F x) { return (U)(S)FIT_R(x); }
static U CVJ_Q(D x) { return (U)(S)FIT_Q(x); }
static U CVL_R(F x) { return (U)fabsf(FIT_R(x)); }
static U CVL_Q(D x) { return (U)fabs(FIT_Q(x)); }
static U CVJS_R(F x) { return (U)(S)(FIT_R(x) * 262144.0f); }
static U CVJS_Q(D x) { return (U)(S)(FIT_Q(x) * 262144.0); }
static U CVLS_R(F x) { return (U)(fabsf(FIT_R(x)) * 524288.0f); }
static U CVLS_Q(D x) { return (U)(fabs(FIT_Q(x)) * 524288.0); }
static U BITS_R(F x) { U u; memcpy(&u, &x, 4); return u; }
static Q BITS_Q(D x) { Q u; memcpy(&u, &x, 8); return u; }
#define EQU_R(a, b) ((U)((a) == (b)))
#define NEQ_R(a, b) ((U)((a) != (b)))
#define LES_R(a, b) ((U)((a) < (b)))
#define LEQ_R(a, b) ((U)((a) <= (b)))
#define GRT_R(a, b) ((U)((a) > (b)))
#define GEQ_R(a, b) ((U)((a) >= (b)))
#define EQU_Q EQU_R
#define NEQ_Q NEQ_R
#define LES_Q LES_R
#define LEQ_Q LEQ_R
#define GRT_Q GRT_R
#define GEQ_Q GEQ_R
#define EQU_J(a, b) ((U)((S)(a) == (S)(b)))
#define NEQ_J(a, b) ((U)((S)(a) != (S)(b)))
#define LES_J(a, b) ((U)((S)(a) < (S)(b)))
#define LEQ_J(a, b) ((U)((S)(a) <= (S)(b)))
#define GRT_J(a, b) ((U)((S)(a) > (S)(b)))
#define GEQ_J(a, b) ((U)((S)(a) >= (S)(b)))
#define EQU_L(a, b) ((U)((U)(a) == (U)(b)))
#define NEQ_L(a, b) ((U)((U)(a) != (U)(b)))
#define LES_L(a, b) ((U)((U)(a) < (U)(b)))
#define LEQ_L(a, b) ((U)((U)(a) <= (U)(b)))
#define GRT_L(a, b) ((U)((U)(a) > (U)(b)))
#define GEQ_L(a, b) ((U)((U)(a) >= (U)(b)))
#define EQU_I(a, b) ((U)((SQ)(a) == (SQ)(b)))
#define NEQ_I(a, b) ((U)((SQ)(a) != (SQ)(b)))
#define LES_I(a, b) ((U)((SQ)(a) < (SQ)(b)))
#define LEQ_I(a, b) ((U)((SQ)(a) <= (SQ)(b)))
#define GRT_I(a, b) ((U)((SQ)(a) > (SQ)(b)))
#define GEQ_I(a, b) ((U)((SQ)(a) >= (SQ)(b)))
#define EQU_K(a, b) ((U)((Q)(a) == (Q)(b)))
#define NEQ_K(a, b) ((U)((Q)(a) != (Q)(b)))
#define LES_K(a, b) ((U)((Q)(a) < (Q)(b)))
#define LEQ_K(a, b) ((U)((Q)(a) <= (Q)(b)))
#define GRT_K(a, b) ((U)((Q)(a) > (Q)(b)))
#define GEQ_K(a, b) ((U)((Q)(a) >= (Q)(b)))
#ifdef HOST
U res[64];
#else
extern U res[64];
#endif
static void PUTQ(int i, Q v) { res[i] = (U)(v >> 32); res[i + 1] = (U)v; }
"""


def layout(g):
    """Block numbers (the symbol table's dense numbers) and frame offsets."""
    blk = 2
    for p in g.procs:
        p.block = blk
        blk += 1
    g.umain_block = blk
    g.res_block = blk + 1
    blk += 2
    for v in g.globals:
        v.block = blk
        blk += 1
    for p in g.procs:
        off = 0
        for v in p.params:
            v.block = p.block
        for v in p.locals:
            v.block = p.block
            off += v.total
            off = (off + v.size - 1) // v.size * v.size
            v.offset = -off
        p.frame = (off + 7) // 8 * 8


def emit(g, drop, zap, lift=frozenset()):
    layout(g)
    e = Emitter(g, drop, zap, lift)
    # Procedures first (into a side buffer), so the used globals are known.
    body_u = []
    c_procs = []
    for p in g.procs:
        if p.id in drop:
            continue
        # A dry run finds the locals the kept statements use.
        e.u, e.c, saved = [], [], (e.label, e.line, set(e.used))
        e.used = set()
        e.live = None
        e.stmts([s for s in p.body if not getattr(s, "init", False)], 1)
        tail = e.tail_call(p)
        live = e.used | {p.result}
        e.label, e.line, e.used = saved[0], saved[1], saved[2] | (e.used - set(p.locals))
        e.u = []
        e.c = []
        e.live = live
        e.loc()
        e.u.append(f" ENT  {p.rtype} 1 {p.block} {p.argsize // 4} 1 1")
        for v in p.params:
            e.u.append(f" PDEF {v.dtype()} P {p.block} {v.offset} {v.size} 1")
        if p.params:
            e.u.append(f" DEF  P {p.argsize}")
        for v in p.locals:
            if v.vreg and not v.count and v in live:
                e.u.append(f" VREG {e.var_ref(v)} 0")
        e.stmts(p.body, 1)
        tail = e.tail_call(p)
        r = p.result
        if tail is None:
            e.loc()
            e.u.append(f" LOD  {e.var_ref(r)}")
            e.cvt_to(r.dtype(), p.rtype)
            e.u.append(f" STR  {result_ref(p.rtype)}")
        e.u.append(" RET")
        e.u.append(f" DEF  M {p.frame}")
        e.u.append(f" END  {p.block}")
        body_u += e.u
        ps = ", ".join(f"{CTYPE[v.ctype]} {v.name}" for v in p.params) or "void"
        lines = [f"{CRET[p.rtype]} {p.name}({ps})", "{"]
        for v in p.locals:
            if v not in live:
                continue
            if v.count:
                lines.append(f"  {CTYPE[v.ctype]} {v.name}[{v.count}];")
            elif v.ctype == "ptr":
                lines.append(f"  {CTYPE[v.elem.ctype]} *{v.name} = 0;")
            else:
                lines.append(f"  {CTYPE[v.ctype]} {v.name} = 0;")
        lines += e.c
        if tail is not None:
            lines.append(f"  return {tail};")
        else:
            lines.append(f"  return {e.ccvt(e.cload(r, r.name), r.dtype(), p.rtype)};")
        lines.append("}")
        c_procs += lines
    # umain
    e.u = []
    e.c = []
    e.loc()
    e.u.append(f" ENT  P 1 {g.umain_block} 0 0 1")
    for s in g.umain:
        if s.id in drop:
            continue
        e.loc()
        if s.kind == "res_call" and s.proc.id in drop:
            continue
        if s.kind == "res_call":
            q = s.proc
            e.u.append(" MST  1")
            cargs = []
            for a, par in zip(s.args, q.params):
                e.ux(a)
                e.cvt_to(a.t, par.dtype())
                e.u.append(f" PAR  {par.dtype()} P 0 {par.offset} {par.size}")
                cargs.append(e.ccvt(e.cx(a), a.t, par.dtype()))
            e.u.append(f" CUP  {q.rtype} 1 {q.block} {q.argsize // 4} 1 0")
            e.u.append(f" LOD  {result_ref(q.rtype)}")
            e.u.append(f" STR  {q.rtype} S {g.res_block} {4 * s.slot} {8 if q.rtype == 'Q' else 4}")
            call = f"{q.name}({', '.join(cargs)})"
            if q.rtype == "Q":
                e.c.append(f"  PUTQ({s.slot}, BITS_Q({call}));")
            elif q.rtype == "R":
                e.c.append(f"  res[{s.slot}] = BITS_R({call});")
            else:
                e.c.append(f"  res[{s.slot}] = {call};")
        else:
            v = s.var
            e.used.add(v)
            if v.count:
                # A checksum of the elements: h * 31 + element, or for
                # 8-byte elements (h << 5) ^ element.  Floating elements
                # are loaded as words or pairs: their bits.
                two = v.size == 8
                t = "K" if two else "L"
                e.ldc(t, 0)
                cx = "((Q)0u)" if two else "0u"
                for j in range(v.count):
                    if two:
                        e.ldc("J", 5)
                        e.u.append(" SHL  K")
                    else:
                        e.ldc("L", 31)
                        e.u.append(" MPY  L")
                    e.u.append(f" LDA  S {v.block} 0 {v.total} 0")
                    e.ldc("J", j)
                    e.u.append(f" IXA  A {v.size}")
                    if v.flt:
                        e.u.append(f" ILOD {t} 0 0 {v.size} 4")
                        elem = f"BITS_{v.dtype()}({v.name}[{j}])"
                    else:
                        e.u.append(f" ILOD {v.dtype()} 0 0 {v.size} 4")
                        e.cvt_to(v.dtype(), t)
                        elem = e.cload(v, f"{v.name}[{j}]")
                    if two:
                        e.u.append(" XOR  K")
                        cx = f"((Q)(({cx} << 5) ^ {elem}))"
                    else:
                        e.u.append(" ADD  L")
                        cx = f"((U)({cx} * 31u + {elem}))"
                if two:
                    e.u.append(f" STR  K S {g.res_block} {4 * s.slot} 8")
                    e.c.append(f"  res[{s.slot}] = (U)({cx} >> 32); res[{s.slot + 1}] = (U){cx};")
                else:
                    e.u.append(f" STR  L S {g.res_block} {4 * s.slot} 4")
                    e.c.append(f"  res[{s.slot}] = {cx};")
            elif v.wide:
                e.u.append(f" LOD  {e.var_ref(v)}")
                e.u.append(f" STR  {v.dtype()} S {g.res_block} {4 * s.slot} 8")
                e.c.append(f"  res[{s.slot}] = (U)({v.name} >> 32); res[{s.slot + 1}] = (U){v.name};")
            elif v.flt:
                # The bits, stored as they are.
                e.u.append(f" LOD  {e.var_ref(v)}")
                e.u.append(f" STR  {v.dtype()} S {g.res_block} {4 * s.slot} {v.size}")
                if v.size == 8:
                    e.c.append(f"  PUTQ({s.slot}, BITS_Q({v.name}));")
                else:
                    e.c.append(f"  res[{s.slot}] = BITS_R({v.name});")
            else:
                e.u.append(f" LOD  {e.var_ref(v)}")
                e.cvt_to(v.dtype(), "L")
                e.u.append(f" STR  L S {g.res_block} {4 * s.slot} 4")
                e.c.append(f"  res[{s.slot}] = {e.cload(v, v.name)};")
    e.loc()
    e.u.append(" RET")
    e.u.append(" DEF  M 0")
    e.u.append(f" END  {g.umain_block}")
    umain_u, umain_c = e.u, e.c

    # Header: symbols and initial values of the globals in use.
    used_globals = [v for v in g.globals if v in e.used]
    head = [" BGN  0 3 0", f" ESYM {g.res_block} 2 256"]
    for v in used_globals:
        align = {1: 0, 2: 1, 4: 2, 8: 3}[v.size]
        head.append(f" {'GSYM' if v.kind == 'g' else 'LSYM'} {v.block} {align} {v.total}")
        for j, val in v.init:
            off = j * v.size
            if v.flt:
                head.append(f" INIT {v.dtype()} S {v.block} {off} {off} {v.size} 0 0 {val}")
            elif v.wide:
                head.append(f" INIT J S {v.block} {off} {off} 4 0 0 {s32(val >> 32)}")
                head.append(f" INIT J S {v.block} {off + 4} {off + 4} 4 0 0 {s32(val)}")
            else:
                dt = "J" if v.signed else "L"
                sval = val - (1 << (8 * v.size)) if v.signed and val >> (8 * v.size - 1) else val
                head.append(f" INIT {dt} S {v.block} {off} {off} {v.size} 0 0 {s32(sval)}")
    ucode = head + body_u + umain_u + [" STP  0"]

    c = [f"/* randprog seed {g.seed} */", C_PRELUDE.rstrip("\n")]
    for v in used_globals:
        st = "static " if v.kind == "s" else ""
        if v.count:
            vals = dict(v.init)
            items = ", ".join(cinit(v, vals.get(j, "0.0" if v.flt else 0)) for j in range(v.count))
            c.append(f"{st}{CTYPE[v.ctype]} {v.name}[{v.count}] = {{{items}}};")
        else:
            c.append(f"{st}{CTYPE[v.ctype]} {v.name} = {cinit(v, dict(v.init).get(0, '0.0' if v.flt else 0))};")
    for p in [q for q in g.procs if q.id not in drop]:
        ps = ", ".join(CTYPE[v.ctype] for v in p.params) or "void"
        c.append(f"{CRET[p.rtype]} {p.name}({ps});")
    c += c_procs
    c.append("void umain(void)")
    c.append("{")
    c += umain_c
    c.append("}")
    c.append("#ifdef HOST")
    c.append("#include <stdio.h>")
    c.append("#include <fenv.h>")
    c.append("/* A floating value out of the kept range (an overflow, a NaN, a tiny result, an integer")
    c.append("   conversion out of range) stops the host's run: the program would not be well defined. */")
    c.append("int main(void) { int i; feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW); umain();")
    c.append("  for (i = 0; i < 64; i++) printf(\"%08x\\n\", (unsigned)res[i]); return 0; }")
    c.append("#endif")

    sym = [f"# Symbols of prog.u (randprog seed {g.seed}).", "file 1 prog.c"]
    for v in used_globals:
        if v.kind == "g":
            sym.append(f"global {v.block} {v.name}")
        else:
            sym.append(f"static {v.block} {v.name}" + ("" if v.init else " class=Bss"))
    for p in [q for q in g.procs if q.id not in drop]:
        sym.append(f"proc {p.block} {p.name}")
        for v in p.params:
            sym.append(f"param - {v.name} value={v.offset}")
        for v in p.locals:
            sym.append(f"local - {v.name} value={v.offset}")
        sym.append("endproc")
    sym.append(f"proc {g.umain_block} umain")
    sym.append("endproc")
    sym.append(f"extern {g.res_block} res")
    sym.append("endfile")
    return "\n".join(ucode) + "\n", "\n".join(c) + "\n", "\n".join(sym) + "\n"


def cinit(v, val):
    if v.flt:
        return f"({val}f)" if v.ctype == "f32" else f"({val})"
    # Hexadecimal unsigned literals: no literal depends on the host's long.
    suffix = "ull" if v.size == 8 else "u"
    return f"({CTYPE[v.ctype]})0x{val:x}{suffix}"


def ids(g):
    out = []

    def walk_e(e, seen):
        if e.id in seen:
            return
        seen.add(e.id)
        out.append(f"e {e.id}")
        if e.kids:
            out.append(f"l {e.id}")
        for k in e.kids:
            walk_e(k, seen)

    def walk_s(lst, seen):
        for s in lst:
            # An equal tail is one statement in several arms: listed once.
            if ("s", s.id) in seen:
                continue
            seen.add(("s", s.id))
            if not getattr(s, "init", False):
                out.append(f"s {s.id}")
            for f in ("value", "index", "cond", "sel", "keep"):
                if getattr(s, f, None) is not None:
                    walk_e(getattr(s, f), seen)
            for a in getattr(s, "args", []):
                walk_e(a, seen)
            for f in ("then", "els", "body", "default", "before", "lines", "after"):
                if hasattr(s, f):
                    walk_s(getattr(s, f), seen)
            for b in getattr(s, "bodies", []):
                walk_s(b, seen)

    seen = set()
    for p in g.procs:
        out.append(f"s {p.id}")
    for p in g.procs:
        walk_s(p.body + ([p.tailcall] if getattr(p, "tailcall", None) else []), seen)
    walk_s(g.umain, seen)
    return out


# Operators whose first operand is a data type; CVT also shows its source.
TYPED = set(BIN32 + BIN64 + MULDIV64 + UN32 + CMP + ["SQRT", "CVT", "ILOD", "ISTR", "LOD", "STR", "LDC",
                                                    "PAR", "VREG", "PDEF", "INIT"])


def cover(ucode):
    """The operators of a program with their types ("MPY I", "CVT R K",
    "PAR Q"): what a fixed set of seeds must hold between them."""
    seen = set()
    for line in ucode.splitlines():
        f = line.split()
        if f and f[0].startswith("L") and f[0][1:].isdigit():
            f = f[1:]
        if len(f) >= 2 and f[0] in TYPED:
            seen.add(" ".join(f[:3]) if f[0] == "CVT" else f"{f[0]} {f[1]}")
    return sorted(seen)


def parse_ids(text):
    return {int(x) for x in text.split(",") if x.strip()} if text else set()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--out")
    ap.add_argument("--drop", default="")
    ap.add_argument("--zap", default="")
    ap.add_argument("--lift", default="")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--cover", action="store_true")
    ap.add_argument("--float", choices=list(LEVELS), default="on")
    ap.add_argument("--pair-muldiv", choices=list(LEVELS), default="on")
    ap.add_argument("--tails", choices=list(LEVELS), default="off")
    ap.add_argument("--swp", choices=list(LEVELS), default="off")
    ap.add_argument("--pow2", choices=list(LEVELS), default="off")
    a = ap.parse_args()
    g = Gen(a.seed, a.float, a.pair_muldiv, a.tails, a.swp, a.pow2)
    g.program()
    if a.list:
        print("\n".join(ids(g)))
        return
    u, c, sym = emit(g, parse_ids(a.drop), parse_ids(a.zap), parse_ids(a.lift))
    if a.cover:
        print("\n".join(cover(u)))
        return
    if not a.out:
        sys.exit("randprog: --out DIR is needed")
    os.makedirs(a.out, exist_ok=True)
    for name, text in (("prog.u", u), ("prog.c", c), ("prog.sym", sym)):
        with open(os.path.join(a.out, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
