#!/usr/bin/env python3
"""atomics: a random C program whose values come through atomic operations,
for the csmith tester (csmith writes none).

    atomics.py SEED

Writes to standard output a program that uses every form of gcc's
__atomic_* and __sync_* builtins and of <stdatomic.h> on 8-, 16- and 32-bit
objects, signed and unsigned, with memory orders drawn from the ones each
form takes: globals, members of a packed and a plain struct, array elements
indexed in loops, locals in a frame, objects reached through pointer
parameters; inside counted loops, compare-and-swap loops, and conditions
that take an operation's result.  Every value an operation returns or
leaves is folded into a checksum; the program prints each object and the
checksum, so a conversion that loses or moves a word of an ll/sc loop, or a
fence, shows in the output.  The program is single-threaded, well defined
and independent of byte order and word size: the host's build prints what
the target's does.  The same SEED gives the same program."""
import random
import sys

# (C type, bits, signed)
TYPES = [("uint8_t", 8, False), ("int8_t", 8, True), ("uint16_t", 16, False),
         ("int16_t", 16, True), ("uint32_t", 32, False), ("int32_t", 32, True)]
WIDTHS = (8, 16, 32)

# Memory orders by strength, and the ones each kind of operation takes.
ORDERS = ["__ATOMIC_RELAXED", "__ATOMIC_CONSUME", "__ATOMIC_ACQUIRE", "__ATOMIC_RELEASE",
          "__ATOMIC_ACQ_REL", "__ATOMIC_SEQ_CST"]
LOAD_ORDERS = ["__ATOMIC_RELAXED", "__ATOMIC_CONSUME", "__ATOMIC_ACQUIRE", "__ATOMIC_SEQ_CST"]
STORE_ORDERS = ["__ATOMIC_RELAXED", "__ATOMIC_RELEASE", "__ATOMIC_SEQ_CST"]
C11 = {o: "memory_order_" + o[len("__ATOMIC_"):].lower() for o in ORDERS}
# A failed compare-and-swap loads: no release part, and no stronger than success.
FAIL_OK = {
    "__ATOMIC_RELAXED": ["__ATOMIC_RELAXED"],
    "__ATOMIC_CONSUME": ["__ATOMIC_RELAXED", "__ATOMIC_CONSUME"],
    "__ATOMIC_ACQUIRE": ["__ATOMIC_RELAXED", "__ATOMIC_CONSUME", "__ATOMIC_ACQUIRE"],
    "__ATOMIC_RELEASE": ["__ATOMIC_RELAXED"],
    "__ATOMIC_ACQ_REL": ["__ATOMIC_RELAXED", "__ATOMIC_CONSUME", "__ATOMIC_ACQUIRE"],
    "__ATOMIC_SEQ_CST": LOAD_ORDERS,
}
RMW = ["add", "sub", "and", "or", "xor", "nand"]
# Compound assignments to _Atomic objects compute in int for the narrow
# types: no operator that may overflow int (a 16-bit product, a 32-bit sum)
# and no left shift of a value that may be negative.
COMPOUND = {
    "uint8_t": ["+=", "-=", "&=", "|=", "^=", "*=", "<<=", ">>="],
    "int8_t": ["+=", "-=", "&=", "|=", "^=", "*=", ">>="],
    "uint16_t": ["+=", "-=", "&=", "|=", "^=", "<<=", ">>="],
    "int16_t": ["+=", "-=", "&=", "|=", "^=", "*=", ">>="],
    "uint32_t": ["+=", "-=", "&=", "|=", "^=", "*=", "<<=", ">>="],
    "int32_t": ["&=", "|=", "^=", ">>="],
}


def wrap(ctype, a, op, b):
    """A OP B in CTYPE, computed unsigned so that no sum or product overflows."""
    return f"({ctype})((uint32_t){a} {op} (uint32_t){b})"
C11_RMW = ["add", "sub", "and", "or", "xor"]

# The forms each program holds at least once per width: (family, name).
FORMS = ([("atomic", f) for f in ["load_n", "store_n", "exchange_n", "cas_n", "cas_n_loop", "load",
                                   "store", "exchange", "cas", "fetch_op", "op_fetch", "cond"]] +
         [("sync", f) for f in ["fetch_and_op", "op_and_fetch", "bool_cas", "val_cas",
                                 "lock_test_and_set", "lock_release"]] +
         [("c11", f) for f in ["load", "store", "exchange", "cas_strong", "cas_weak_loop", "fetch_op",
                                "compound", "incdec", "plain"]])


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.seed = seed
        self.plain = []  # (name, ctype, bits, signed, lvalue) of objects the builtins take
        self.atomic = []  # the same for _Atomic objects
        self.funcs = []  # the procedures' text
        self.calls = []  # main's statements
        self.n = 0

    def order(self, kinds=ORDERS):
        return self.r.choice(kinds)

    def cas_orders(self):
        s = self.order()
        return s, self.r.choice(FAIL_OK[s])

    def value(self, ctype, i="i"):
        """A value of the loop and the checksum, cast to the object's type."""
        k1 = self.r.randrange(1, 1 << 16)
        k2 = self.r.randrange(0, 1 << 32)
        shape = self.r.randrange(4)
        if shape == 0:
            e = f"{i} * {k1}u + {k2}u"
        elif shape == 1:
            e = f"crc >> {self.r.randrange(0, 25)}"
        elif shape == 2:
            e = f"({i} ^ crc) + {k2}u"
        else:
            e = f"{k2}u"
        return f"({ctype})({e})"

    # -- objects ---------------------------------------------------------
    def objects(self):
        """The global objects: per type a scalar, an array element and a
        struct member for the builtins, and an _Atomic scalar and array."""
        decl = []
        for ctype, bits, sgn in TYPES:
            t = ctype.replace("_t", "")
            init = self.r.randrange(0, 1 << bits)
            if sgn and init >= 1 << (bits - 1):
                init -= 1 << bits
            decl.append(f"{ctype} g_{t} = {init};")
            self.plain.append((f"g_{t}", ctype, bits, sgn, f"g_{t}"))
            decl.append(f"{ctype} g_{t}_arr[3] = {{{init}, {init ^ 1}, 0}};")
            self.plain.append((f"g_{t}_arr", ctype, bits, sgn, f"g_{t}_arr[i % 3]"))
            decl.append(f"_Atomic {ctype} a_{t} = {init};")
            self.atomic.append((f"a_{t}", ctype, bits, sgn, f"a_{t}"))
            decl.append(f"_Atomic {ctype} a_{t}_arr[2];")
            self.atomic.append((f"a_{t}_arr", ctype, bits, sgn, f"a_{t}_arr[i & 1]"))
        # Members of a struct of the builtins' objects and of one of _Atomic
        # members: byte and halfword atomics at offsets other than 0.
        decl.append("struct rec { uint8_t c; int8_t sc; uint16_t h; int16_t sh; uint32_t w; int32_t sw; };")
        decl.append("struct rec g_rec = {1, -2, 3, -4, 5, -6};")
        for m, ctype, bits, sgn in [("c", "uint8_t", 8, False), ("sc", "int8_t", 8, True),
                                    ("h", "uint16_t", 16, False), ("sh", "int16_t", 16, True),
                                    ("w", "uint32_t", 32, False), ("sw", "int32_t", 32, True)]:
            self.plain.append((f"g_rec.{m}", ctype, bits, sgn, f"g_rec.{m}"))
        decl.append("struct arec { _Atomic uint8_t c; _Atomic int16_t h; _Atomic uint32_t w; };")
        decl.append("struct arec a_rec;")
        for m, ctype, bits, sgn in [("c", "uint8_t", 8, False), ("h", "int16_t", 16, True),
                                    ("w", "uint32_t", 32, False)]:
            self.atomic.append((f"a_rec.{m}", ctype, bits, sgn, f"a_rec.{m}"))
        decl.append("unsigned char g_tas[2];")
        decl.append("atomic_flag a_flag = ATOMIC_FLAG_INIT;")
        return decl

    def pick(self, pool, bits):
        return self.r.choice([o for o in pool if o[2] == bits])

    # -- statements ------------------------------------------------------
    def stmt(self, fam, form, ctype, lv, atomic_obj):
        """One statement of FORM on the object LV of CTYPE (an lvalue; its
        address is &LV).  Every result reaches mix()."""
        p = f"&{lv}"
        v = self.value(ctype)
        u = "(uint32_t)"
        r = self.r
        if fam == "atomic":
            if form == "load_n":
                return f"mix({u}__atomic_load_n({p}, {self.order(LOAD_ORDERS)}));"
            if form == "store_n":
                return f"__atomic_store_n({p}, {v}, {self.order(STORE_ORDERS)});"
            if form == "exchange_n":
                return f"mix({u}__atomic_exchange_n({p}, {v}, {self.order()}));"
            if form == "cas_n":
                s, f = self.cas_orders()
                # Half the tries expect the value there (success), half another.
                exp = f"(i & 1) ? {lv} : {self.value(ctype)}"
                return (f"{{ {ctype} e = {exp}; int ok = __atomic_compare_exchange_n({p}, &e, {v}, "
                        f"{r.randrange(2)}, {s}, {f}); mix({u}e + (ok ? 0x100u : 7u)); }}")
            if form == "cas_n_loop":
                s, f = self.cas_orders()
                op = r.choice(["+", "*", "^", "-"])
                return (f"{{ {ctype} e = __atomic_load_n({p}, __ATOMIC_RELAXED); "
                        f"while (!__atomic_compare_exchange_n({p}, &e, {wrap(ctype, 'e', op, v)}, 1, {s}, {f})) ; "
                        f"mix({u}e); }}")
            if form == "load":
                return f"{{ {ctype} t; __atomic_load({p}, &t, {self.order(LOAD_ORDERS)}); mix({u}t); }}"
            if form == "store":
                return f"{{ {ctype} t = {v}; __atomic_store({p}, &t, {self.order(STORE_ORDERS)}); }}"
            if form == "exchange":
                return (f"{{ {ctype} t = {v}, o; __atomic_exchange({p}, &t, &o, {self.order()}); "
                        f"mix({u}o); }}")
            if form == "cas":
                s, f = self.cas_orders()
                exp = f"(i % 3) ? {lv} : {self.value(ctype)}"
                return (f"{{ {ctype} e = {exp}, d = {v}; "
                        f"if (__atomic_compare_exchange({p}, &e, &d, 0, {s}, {f})) mix(0x55u); "
                        f"else mix({u}e); }}")
            if form == "fetch_op":
                op = r.choice(RMW)
                return f"mix({u}__atomic_fetch_{op}({p}, {v}, {self.order()}));"
            if form == "op_fetch":
                op = r.choice(RMW)
                return f"mix({u}__atomic_{op}_fetch({p}, {v}, {self.order()}));"
            if form == "cond":
                op = r.choice(["add", "sub", "or", "xor"])
                k = r.randrange(0, 4)
                return (f"if (({u}__atomic_{op}_fetch({p}, {v}, {self.order()}) & 3u) == {k}u) "
                        f"mix(i); else __atomic_fetch_and({p}, ({ctype}){r.randrange(1 << 8)}, "
                        f"{self.order()});")
        if fam == "sync":
            if form == "fetch_and_op":
                return f"mix({u}__sync_fetch_and_{r.choice(RMW)}({p}, {v}));"
            if form == "op_and_fetch":
                return f"mix({u}__sync_{r.choice(RMW)}_and_fetch({p}, {v}));"
            if form == "bool_cas":
                exp = f"(i & 2) ? {lv} : {self.value(ctype)}"
                return f"if (__sync_bool_compare_and_swap({p}, {exp}, {v})) mix(3u); else mix(5u);"
            if form == "val_cas":
                exp = f"(i & 1) ? {lv} : {self.value(ctype)}"
                return f"mix({u}__sync_val_compare_and_swap({p}, {exp}, {v}));"
            if form == "lock_test_and_set":
                return f"mix({u}__sync_lock_test_and_set({p}, {v}));"
            if form == "lock_release":
                return f"if (i & 1) {{ __sync_lock_release({p}); }} __sync_synchronize(); mix({u}{lv});"
        if fam == "c11":
            if form == "load":
                if r.randrange(2):
                    return f"mix({u}atomic_load({p}));"
                return f"mix({u}atomic_load_explicit({p}, {C11[self.order(LOAD_ORDERS)]}));"
            if form == "store":
                if r.randrange(2):
                    return f"atomic_store({p}, {v});"
                return f"atomic_store_explicit({p}, {v}, {C11[self.order(STORE_ORDERS)]});"
            if form == "exchange":
                if r.randrange(2):
                    return f"mix({u}atomic_exchange({p}, {v}));"
                return f"mix({u}atomic_exchange_explicit({p}, {v}, {C11[self.order()]}));"
            if form == "cas_strong":
                exp = f"(i & 1) ? atomic_load_explicit({p}, memory_order_relaxed) : {self.value(ctype)}"
                if r.randrange(2):
                    call = f"atomic_compare_exchange_strong({p}, &e, {v})"
                else:
                    s, f = self.cas_orders()
                    call = f"atomic_compare_exchange_strong_explicit({p}, &e, {v}, {C11[s]}, {C11[f]})"
                return f"{{ {ctype} e = {exp}; int ok = {call}; mix({u}e * 2u + ok); }}"
            if form == "cas_weak_loop":
                op = r.choice(["+", "*", "|", "-"])
                if r.randrange(2):
                    call = f"atomic_compare_exchange_weak({p}, &e, {wrap(ctype, 'e', op, v)})"
                else:
                    s, f = self.cas_orders()
                    call = (f"atomic_compare_exchange_weak_explicit({p}, &e, {wrap(ctype, 'e', op, v)}, "
                            f"{C11[s]}, {C11[f]})")
                return f"{{ {ctype} e = atomic_load({p}); while (!{call}) ; mix({u}e); }}"
            if form == "fetch_op":
                op = r.choice(C11_RMW)
                if r.randrange(2):
                    return f"mix({u}atomic_fetch_{op}({p}, {v}));"
                return f"mix({u}atomic_fetch_{op}_explicit({p}, {v}, {C11[self.order()]}));"
            if form == "compound":
                op = r.choice(COMPOUND[ctype])
                if op in ("<<=", ">>="):
                    return f"mix({u}({lv} {op} (i & 3)));"
                return f"mix({u}({lv} {op} {v}));"
            if form == "incdec":
                return f"mix({u}{r.choice([lv + '++', lv + '--', '++' + lv, '--' + lv])});"
            if form == "plain":
                return f"{lv} = {v}; mix({u}{lv});"
        raise ValueError((fam, form))

    def fence(self, c=None):
        """A fence (C of 0-4, else one at random)."""
        if c is None:
            c = self.r.randrange(5)
        if c == 0:
            return f"__atomic_thread_fence({self.order()});"
        if c == 1:
            return f"__atomic_signal_fence({self.order()});"
        if c == 2:
            return f"atomic_thread_fence({C11[self.order()]});"
        if c == 3:
            return f"atomic_signal_fence({C11[self.order()]});"
        return "__sync_synchronize();"

    def flag_stmt(self, c):
        """test-and-set and clear (C of 0-2), on a byte and on an atomic_flag;
        the value a set byte holds is the target's own, so only the results
        count."""
        if c == 0:
            return (f"mix(__atomic_test_and_set(&g_tas[i & 1], {self.order()}) ? 9u : 4u); "
                    f"if (i % 3 == 0) __atomic_clear(&g_tas[i & 1], {self.order(STORE_ORDERS)});")
        if c == 1:
            return "mix(atomic_flag_test_and_set(&a_flag) ? 11u : 2u); if (i & 1) atomic_flag_clear(&a_flag);"
        return (f"mix(atomic_flag_test_and_set_explicit(&a_flag, {C11[self.order()]}) ? 6u : 1u); "
                f"if (i % 3 == 1) atomic_flag_clear_explicit(&a_flag, {C11[self.order(STORE_ORDERS)]});")

    # -- procedures ------------------------------------------------------
    def body(self, stmts, loop_var="i"):
        """STMTS inside a counted loop (sometimes nested, sometimes under a
        condition of the loop's count)."""
        r = self.r
        n = r.randrange(1, 24)
        lines = [f"for ({loop_var} = 0; {loop_var} < {n}u; ++{loop_var}) {{"]
        for s in stmts:
            if r.randrange(4) == 0:
                lines.append(f"  if ({loop_var} % {r.randrange(2, 5)}u != 0) {{ {s} }}")
            else:
                lines.append(f"  {s}")
            if r.randrange(4) == 0:
                lines.append(f"  {self.fence()}")
        lines.append("}")
        if r.randrange(3) == 0:
            m = r.randrange(2, 4)
            lines = [f"for (uint32_t j = 0; j < {m}u; ++j) {{"] + ["  " + x for x in lines] + ["}"]
        return lines

    def global_proc(self, items, extra=()):
        """A procedure over the global objects, with the statements EXTRA."""
        self.n += 1
        name = f"step{self.n}"
        stmts = [self.stmt(fam, form, o[1], o[4], False) for fam, form, o in items] + list(extra)
        self.r.shuffle(stmts)
        attr = "__attribute__((noinline)) " if self.r.randrange(2) else ""
        text = [f"static {attr}void {name}(void) {{", "  uint32_t i;"]
        text += ["  " + x for x in self.body(stmts)]
        text.append("}")
        self.funcs.append("\n".join(text))
        self.calls.append(f"{name}();")

    def pointer_proc(self, items):
        """A procedure whose objects come through pointer parameters, called
        with a global object and with a local one of the caller."""
        self.n += 1
        name = f"viap{self.n}"
        params, stmts, args_g, locs = [], [], [], []
        for k, (fam, form, o) in enumerate(items):
            ctype = o[1]
            q = "_Atomic " if fam == "c11" else ""
            params.append(f"{q}{ctype} *p{k}")
            stmts.append(self.stmt(fam, form, ctype, f"(*p{k})", fam == "c11"))
            base = o[4].replace("[i % 3]", "[1]").replace("[i & 1]", "[0]")
            args_g.append(f"&{base}")
            locs.append((f"{q}{ctype}", f"l{k}", self.r.randrange(0, 1 << 8)))
        text = [f"static __attribute__((noinline)) uint32_t {name}({', '.join(params)}) {{", "  uint32_t i;"]
        text += ["  " + x for x in self.body(stmts)]
        text += ["  return crc;", "}"]
        self.funcs.append("\n".join(text))
        self.calls.append(f"mix({name}({', '.join(args_g)}));")
        # The same on locals of a frame: the ll/sc address is sp-relative.
        self.n += 1
        caller = f"frame{self.n}"
        text = [f"static __attribute__((noinline)) void {caller}(void) {{"]
        text += [f"  {t} {n} = {init};" for t, n, init in locs]
        text.append(f"  mix({name}({', '.join('&' + n for _, n, _ in locs)}));")
        text += [f"  mix((uint32_t){n});" for _, n, _ in locs]
        text.append("}")
        self.funcs.append("\n".join(text))
        self.calls.append(f"{caller}();")

    def local_proc(self, items):
        """Atomics on the procedure's own locals, the builtins' and _Atomic."""
        self.n += 1
        name = f"local{self.n}"
        text = [f"static void {name}(uint32_t seed) {{", "  uint32_t i;"]
        stmts = []
        for k, (fam, form, o) in enumerate(items):
            ctype = o[1]
            q = "_Atomic " if fam == "c11" else ""
            text.append(f"  {q}{ctype} v{k} = ({ctype})(seed * {self.r.randrange(1, 99)}u);")
            stmts.append(self.stmt(fam, form, ctype, f"v{k}", fam == "c11"))
        text += ["  " + x for x in self.body(stmts)]
        for k, (fam, _, _) in enumerate(items):
            text.append(f"  mix((uint32_t)v{k});")
        text.append("}")
        self.funcs.append("\n".join(text))
        self.calls.append(f"{name}(crc);")

    def program(self):
        decl = self.objects()
        # Every form on every width once, in a random order, then as many
        # again drawn at random; grouped into procedures of 1 to 4.
        items = []
        for fam, form in FORMS:
            for bits in WIDTHS:
                items.append((fam, form, bits))
        items += [(*self.r.choice(FORMS), self.r.choice(WIDTHS)) for _ in range(len(items) // 2)]
        self.r.shuffle(items)
        # Test-and-set and every fence, each once at least, in the
        # procedures over the globals (the last one when no other is).
        special = [self.flag_stmt(c) for c in range(3)] + [self.fence(c) for c in range(5)]
        special += [self.flag_stmt(self.r.randrange(3)) for _ in range(2)]
        while items:
            k = self.r.randrange(1, 5)
            group, items = items[:k], items[k:]
            kind = self.r.randrange(3)
            chosen = [(fam, form, self.pick(self.atomic if fam == "c11" else self.plain, bits))
                      for fam, form, bits in group]
            if kind == 0 or (not items and special):
                take = self.r.randrange(len(special) + 1) if items else len(special)
                self.global_proc(chosen, special[:take])
                special = special[take:]
            elif kind == 1:
                self.pointer_proc(chosen)
            else:
                self.local_proc(chosen)
        out = [f"/* atomics program {self.seed}, written by atomics.py */",
               "#include <stdatomic.h>", "#include <stdint.h>", "#include <stdio.h>", "",
               "static uint32_t crc = 0x811c9dc5u;",
               "static void mix(uint32_t v) { crc = (crc ^ v) * 16777619u + (crc >> 27); }", ""]
        out += decl + [""]
        out += [f + "\n" for f in self.funcs]
        out.append("int main(int argc, char **argv) {")
        out.append("  (void)argc; (void)argv;")
        out += ["  " + c for c in self.calls]
        for name, ctype, bits, sgn, lv in self.plain + self.atomic:
            base = lv.replace("[i % 3]", "").replace("[i & 1]", "")
            if base != lv:
                n = 3 if "[i % 3]" in lv else 2
                for k in range(n):
                    out.append(f'  printf("{base}[{k}] = %u\\n", (uint32_t){base}[{k}]);')
            else:
                out.append(f'  printf("{lv} = %u\\n", (uint32_t){lv});')
        out.append('  printf("checksum = %X\\n", crc);')
        out.append("  return 0;")
        out.append("}")
        return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 2 or not sys.argv[1].isdigit():
        sys.exit("usage: atomics.py SEED")
    sys.stdout.write(Gen(int(sys.argv[1])).program())


if __name__ == "__main__":
    main()
