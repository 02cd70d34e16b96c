// branch_seqgen: writes test procedures built straight from the register-
// pair sequences (dw_pair_rrr / rri / rr) and the compare-and-branch and
// compare-and-trap expansions, with hand-chosen registers, so that every
// sequence can be run under qemu with destinations that are also operands,
// counts that share a register with the destination, and the zero pair.
// Test-only.
//
//   branch_seqgen DIR
//
// Writes into DIR:
//   seq.G, seq_le.G  the procedures for a big- and a little-endian target
//   seq.sym          their symbol table (for mksymt)
//   seq_driver.c     sets the inputs, calls every procedure, prints results
//   seq_ref.c        the same procedures in C: the host's 64-bit arithmetic
//
// Each procedure loads its operands from the globals x, y (64-bit) and c
// (a shift count), runs one sequence and stores a 64-bit result in res or
// a word in t; a trap is caught by the driver and printed as "trap".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "binasm.h"
#include "cmpbranch.h"
#include "dwemit.h"
#include "emit.h"
#include "globals.h"
#include "regs.h"
#include "temps.h"
#include "testsupport/binasm_io.h"
#include "tree.h"

namespace {

// Dense numbers of the globals; procedures from kFirstProc on.
enum : int32_t { kFile = 1, kX = 20, kY = 21, kC = 22, kRes = 23, kT = 24, kFirstProc = 100 };

// How the driver feeds a procedure: x and y from the value table; x only;
// x and a shift count (c, and y holding the same count with other bits).
enum class feed { xy, x_only, x_count };

struct proc {
  std::string name;
  feed how;
  std::string c_body;  // the reference, in C
};

std::vector<proc> procs;
std::size_t generation_start;  // first procedure of the target being generated

// ---- operands ----

// An operand as the reference sees it: "x", "y", "0", or a constant.
std::string hex64(int32_t hi, int32_t lo) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "((i64)0x%08x%08xull)", unsigned(hi), unsigned(lo));
  return buf;
}

void load_pair(unsigned r, int32_t sym) {
  if (r == 0) return;
  emit_ra(zlw, r, sym, 0);
  emit_ra(zlw, r + 1, sym, 4);
}

void store_pair(unsigned r) {
  emit_ra(zsw, r, kRes, 0);
  emit_ra(zsw, r + 1, kRes, 4);
}

// The procedure frame around a body.
template <typename Body>
void procedure(const std::string &name, feed how, const std::string &c_body, Body body) {
  int32_t sym = kFirstProc + int32_t(procs.size() - generation_start);
  procs.push_back({name, how, c_body});
  emit_dir0(itext, 0);
  emit_dir1(ialign, 0, 2);
  emit_dir0(iglobal, sym);
  emit_dir1(ient, sym, 0);
  define_exception_label(sym);
  clear_held_regs();  // each procedure starts as a node of its own would
  body();
  if (!list_is_empty(gp_regs_used) || !list_is_empty(fp_regs_used)) {
    std::fprintf(stderr, "branch_seqgen: %s left registers in use\n", name.c_str());
    std::exit(1);
  }
  emit_regmask(ilivereg, 0, 0);
  emit_r(zj, 31);
  emit_dir0(iend, sym);
}

// ---- the reference ----

struct op_info {
  unsigned op;
  const char *name;
  // C expression of the result from a and b (i64), or a statement with TRAP().
  const char *expr;
  bool single;  // result in t (a comparison), else a 64-bit result in res
};

// Three-register and register-immediate operations (shifts apart).
const op_info kBinary[] = {
    {zadd, "add", "i64 v; if (__builtin_add_overflow($A, $B, &v)) TRAP(); res = v;", false},
    {zaddu, "addu", "res = (i64)((u64)$A + (u64)$B);", false},
    {zaddou, "addou", "if ((u64)$A + (u64)$B < (u64)$A) TRAP(); res = (i64)((u64)$A + (u64)$B);", false},
    {zsub, "sub", "i64 v; if (__builtin_sub_overflow($A, $B, &v)) TRAP(); res = v;", false},
    {zsubu, "subu", "res = (i64)((u64)$A - (u64)$B);", false},
    {zsubou, "subou", "if ((u64)$A < (u64)$B) TRAP(); res = (i64)((u64)$A - (u64)$B);", false},
    {zand, "and", "res = $A & $B;", false},
    {zor, "or", "res = $A | $B;", false},
    {znor, "nor", "res = ~($A | $B);", false},
    {zxor, "xor", "res = $A ^ $B;", false},
    {zseq, "seq", "t = $A == $B;", true},
    {zsne, "sne", "t = $A != $B;", true},
    {zsgt, "sgt", "t = $A > $B;", true},
    {zsge, "sge", "t = $A >= $B;", true},
    {zslt, "slt", "t = $A < $B;", true},
    {zsle, "sle", "t = $A <= $B;", true},
    {zsgtu, "sgtu", "t = (u64)$A > (u64)$B;", true},
    {zsgeu, "sgeu", "t = (u64)$A >= (u64)$B;", true},
    {zsltu, "sltu", "t = (u64)$A < (u64)$B;", true},
    {zsleu, "sleu", "t = (u64)$A <= (u64)$B;", true},
};

const op_info kShifts[] = {
    {zsll, "sll", "res = (i64)((u64)$A << $N);", false},
    {zsra, "sra", "res = $A >> $N;", false},
    {zsrl, "srl", "res = (i64)((u64)$A >> $N);", false},
};

const op_info kUnary[] = {
    {zneg, "neg", "if ($A == INT64_MIN) TRAP(); res = -$A;", false},
    {znegu, "negu", "res = (i64)(0 - (u64)$A);", false},
    {znot, "not", "res = ~$A;", false},
    {zabs, "abs", "if ($A == INT64_MIN) TRAP(); res = $A < 0 ? -$A : $A;", false},
};

struct cmp_info {
  unsigned op;
  const char *name;
  const char *cond;
};

const cmp_info kBranches[] = {
    {zbeq, "beq", "$A == $B"},         {zbne, "bne", "$A != $B"},
    {zbgt, "bgt", "$A > $B"},          {zbge, "bge", "$A >= $B"},
    {zblt, "blt", "$A < $B"},          {zble, "ble", "$A <= $B"},
    {zbgtu, "bgtu", "(u64)$A > (u64)$B"}, {zbgeu, "bgeu", "(u64)$A >= (u64)$B"},
    {zbltu, "bltu", "(u64)$A < (u64)$B"}, {zbleu, "bleu", "(u64)$A <= (u64)$B"},
};

const cmp_info kTraps[] = {
    {zteq, "teq", "$A == $B"},  {ztne, "tne", "$A != $B"},
    {ztlt, "tlt", "$A < $B"},   {ztge, "tge", "$A >= $B"},
    {ztltu, "tltu", "(u64)$A < (u64)$B"}, {ztgeu, "tgeu", "(u64)$A >= (u64)$B"},
};

// 64-bit immediates (hi, lo).
const int32_t kImmediates[][2] = {
    {0, 0}, {0, 5}, {-1, -1}, {0, int32_t(0x80000000u)}, {1, 0}, {-1, 0},
    {0x7fffffff, -1}, {int32_t(0x80000000u), 0}, {0, -1}, {-1, 5},
};

const int32_t kShiftCounts[] = {0, 1, 31, 32, 33, 40, 63};

std::string substitute(std::string s, const std::string &a, const std::string &b,
                       const std::string &n = "") {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (s[i] == '$' && (next == 'A' || next == 'B' || next == 'N')) {
      out += next == 'A' ? a : next == 'B' ? b : n;
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The C name of an operand register: x, y or the zero pair.
std::string operand(unsigned r, unsigned reg_a, const std::string &name_a, const std::string &name_b) {
  if (r == 0) return "(i64)0";
  return r == reg_a ? name_a : name_b;
}

tree_node pair_node() {
  tree_node n;
  n.u.Dtype = Idt;
  return n;
}

// ---- the procedures ----

// Claims every register the manager counts free, as values that cannot be
// spilled: a sequence run meanwhile finds no scratch register at all.  The
// registers go back when the returned guard ends.
class crowd {
 public:
  explicit crowd(bool on) {
    while (on && !list_is_empty(gp_regs_free)) taken_.push_back(get_free_reg(nullptr, 1));
  }
  ~crowd() {
    for (unsigned r : taken_) free_reg(r);
  }

 private:
  std::vector<unsigned> taken_;
};

void binary_ops(const std::string &tag) {
  struct layout {
    const char *name;
    unsigned a, b, d;
    bool crowded = false;  // no scratch register left (crowd)
  };
  // Registers 2-7 lie outside the allocation pool; 8-13 inside it, where
  // the manager counts them free (operands released just before).  Pair
  // results apart from their operands need no scratch register, and get
  // none when crowded.
  const layout pairs[] = {
      {"apart", 4, 6, 2}, {"d_is_a", 8, 10, 8}, {"d_is_b", 8, 10, 10},
      {"all_same", 8, 8, 8}, {"zero_b", 8, 0, 12}, {"zero_a", 0, 10, 12},
      {"crowded", 8, 10, 12, true}, {"crowded_zero_a", 0, 10, 12, true},
  };
  const layout singles[] = {
      {"apart", 4, 6, 2}, {"d_is_a", 8, 10, 8}, {"d_is_a1", 8, 10, 9}, {"d_is_b", 8, 10, 10},
      {"d_is_b1", 8, 10, 11}, {"zero_b", 8, 0, 12}, {"zero_a", 0, 10, 12},
  };
  tree_node node = pair_node();
  for (const op_info &o : kBinary) {
    for (const layout &l : o.single ? std::vector<layout>(std::begin(singles), std::end(singles))
                                    : std::vector<layout>(std::begin(pairs), std::end(pairs))) {
      std::string a = operand(l.a, l.a, "x", "y");
      std::string b = l.b == l.a ? a : operand(l.b, l.a, "x", "y");
      procedure(tag + o.name + "_" + l.name, feed::xy, substitute(o.expr, a, b), [&] {
        load_pair(l.a, kX);
        if (l.b != l.a) load_pair(l.b, kY);
        {
          crowd full(l.crowded);
          dw_pair_rrr(o.op, l.d, l.a, l.b, &node);
        }
        if (o.single)
          emit_ra(zsw, l.d, kT, 0);
        else
          store_pair(l.d);
      });
    }
  }
}

void shift_ops(const std::string &tag) {
  struct layout {
    const char *name;
    unsigned a, d, s;  // s: a single count register, or 64 for a pair count in b
    unsigned b;
  };
  const layout layouts[] = {
      {"apart", 4, 2, 6, 0},          {"d_is_a", 8, 8, 14, 0},
      {"count_is_d", 8, 12, 12, 0},   {"count_is_d1", 8, 12, 13, 0},
      {"pair_count", 8, 12, xnoreg, 10}, {"pair_count_is_d", 8, 10, xnoreg, 10},
      {"all_same", 8, 8, xnoreg, 8},
  };
  tree_node count = pair_node();
  tree_node word;
  word.u.Dtype = Jdt;
  for (const op_info &o : kShifts) {
    for (const layout &l : layouts) {
      bool pair_count = l.s == xnoreg;
      std::string n = pair_count ? (l.b == l.a ? "(int)(x & 63)" : "(int)(y & 63)") : "(c & 63)";
      tree_node node = pair_node();
      node.op2 = pair_count ? &count : &word;
      procedure(tag + o.name + "_" + l.name, feed::x_count, substitute(o.expr, "x", "", n), [&] {
        load_pair(l.a, kX);
        unsigned b = l.s;
        if (pair_count) {
          if (l.b != l.a) load_pair(l.b, kY);
          b = l.b;
        } else {
          emit_ra(zlw, l.s, kC, 0);
        }
        dw_pair_rrr(o.op, l.d, l.a, b, &node);
        store_pair(l.d);
      });
    }
  }
}

void immediate_ops(const std::string &tag) {
  struct layout {
    const char *name;
    unsigned a, d;
  };
  const layout pairs[] = {{"apart", 4, 2}, {"d_is_a", 8, 8}};
  const layout singles[] = {{"apart", 4, 2}, {"d_is_a", 8, 8}, {"d_is_a1", 8, 9}};
  tree_node node = pair_node();
  for (const op_info &o : kBinary) {
    for (std::size_t k = 0; k < std::size(kImmediates); ++k) {
      int32_t hi = kImmediates[k][0], lo = kImmediates[k][1];
      std::vector<layout> ls = o.single ? std::vector<layout>(std::begin(singles), std::end(singles))
                                        : std::vector<layout>(std::begin(pairs), std::end(pairs));
      if (!o.single) ls.push_back({"crowded", 8, 10});
      for (const layout &l : ls) {
        bool crowded = std::string(l.name) == "crowded";
        procedure(tag + o.name + "_k" + std::to_string(k) + "_" + l.name, feed::x_only,
                  substitute(o.expr, "x", hex64(hi, lo)), [&] {
                    load_pair(l.a, kX);
                    crowd full(crowded);
                    dw_pair_rri(o.op, l.d, l.a, hi, lo, &node);
                    if (o.single)
                      emit_ra(zsw, l.d, kT, 0);
                    else
                      store_pair(l.d);
                  });
      }
    }
  }
  for (const op_info &o : kShifts) {
    for (int32_t n : kShiftCounts) {
      for (const layout &l : pairs) {
        procedure(tag + o.name + "_n" + std::to_string(n) + "_" + l.name, feed::x_only,
                  substitute(o.expr, "x", "", std::to_string(n)), [&] {
                    load_pair(l.a, kX);
                    dw_pair_rri(o.op, l.d, l.a, 0, n, &node);
                    store_pair(l.d);
                  });
      }
    }
  }
  for (const op_info &o : kUnary) {
    for (const layout &l : pairs) {
      procedure(tag + o.name + "_" + l.name, feed::x_only, substitute(o.expr, "x", ""), [&] {
        load_pair(l.a, kX);
        dw_pair_rr(o.op, l.d, l.a, &node);
        store_pair(l.d);
      });
    }
  }
}

void compare_ops(const std::string &tag) {
  struct layout {
    const char *name;
    unsigned r1, r2;
  };
  const layout layouts[] = {{"regs", 4, 6}, {"zero_b", 4, 0}, {"zero_a", 0, 6}};
  tree_node node = pair_node();
  for (const cmp_info &c : kBranches) {
    for (const layout &l : layouts) {
      std::string a = operand(l.r1, 4, "x", "y"), b = operand(l.r2, 4, "x", "y");
      procedure(tag + c.name + "_" + l.name, feed::xy,
                "t = (" + substitute(c.cond, a, b) + ") ? 1 : 0;", [&] {
                  load_pair(l.r1, kX);
                  load_pair(l.r2, kY);
                  int32_t taken = gen_label_id();
                  emit_ri(zli, 3, 1);
                  emit_branch_rrll(c.op, l.r1, l.r2, taken, &node);
                  emit_ri(zli, 3, 0);
                  define_label(taken);
                  emit_ra(zsw, 3, kT, 0);
                });
    }
    for (std::size_t k = 0; k < std::size(kImmediates); ++k) {
      int32_t hi = kImmediates[k][0], lo = kImmediates[k][1];
      procedure(tag + c.name + "_k" + std::to_string(k), feed::x_only,
                "t = (" + substitute(c.cond, "x", hex64(hi, lo)) + ") ? 1 : 0;", [&] {
                  load_pair(4, kX);
                  int32_t taken = gen_label_id();
                  emit_ri(zli, 3, 1);
                  emit_branch_rill(c.op, 4, hi, lo, taken, &node);
                  emit_ri(zli, 3, 0);
                  define_label(taken);
                  emit_ra(zsw, 3, kT, 0);
                });
    }
  }
  for (const cmp_info &c : kTraps) {
    for (const layout &l : layouts) {
      std::string a = operand(l.r1, 4, "x", "y"), b = operand(l.r2, 4, "x", "y");
      procedure(tag + c.name + "_" + l.name, feed::xy,
                "if (" + substitute(c.cond, a, b) + ") TRAP(); t = 7;", [&] {
                  load_pair(l.r1, kX);
                  load_pair(l.r2, kY);
                  emit_trap_rri(c.op, l.r1, l.r2, 6, &node);
                  emit_ri(zli, 3, 7);
                  emit_ra(zsw, 3, kT, 0);
                });
    }
    for (std::size_t k = 0; k < std::size(kImmediates); ++k) {
      int32_t hi = kImmediates[k][0], lo = kImmediates[k][1];
      procedure(tag + c.name + "_k" + std::to_string(k), feed::x_only,
                "if (" + substitute(c.cond, "x", hex64(hi, lo)) + ") TRAP(); t = 7;", [&] {
                  load_pair(4, kX);
                  emit_trap_ri(c.op, 4, hi, lo, &node);
                  emit_ri(zli, 3, 7);
                  emit_ra(zsw, 3, kT, 0);
                });
    }
  }
}

// ---- output ----

bool write_binasm(const std::string &path) {
  binasm_io::Writer w;
  w.directive(iverstamp, 0, binasm_major_version, binasm_minor_version);
  for (int32_t i = 1; i < i_ptr; ++i) w.add() = ibuffer_slot(i);
  return w.write(path);
}

bool write_text(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

std::string symbols() {
  std::string s = "file 1 \"seq.c\"\n";
  for (std::size_t i = 0; i < procs.size() / 2; ++i)
    s += "proc " + std::to_string(kFirstProc + int32_t(i)) + " " + procs[i].name + "\nendproc\n";
  s += "global 20 x\nglobal 21 y\nglobal 22 c\nglobal 23 res\nglobal 24 t\nendfile\n";
  return s;
}

const char *kCommon =
    "#define _POSIX_C_SOURCE 200809L\n#include <setjmp.h>\n#include <signal.h>\n#include <stdint.h>\n#include <stdio.h>\n"
    "typedef long long i64;\ntypedef unsigned long long u64;\n";

std::string reference() {
  std::string s = kCommon;
  s += "extern i64 x, y, res;\nextern int c, t;\n#define TRAP() raise(SIGTRAP)\n";
  for (std::size_t i = 0; i < procs.size() / 2; ++i)
    s += "void " + procs[i].name + "(void) { " + procs[i].c_body + " }\n";
  return s;
}

std::string driver() {
  std::string s = kCommon;
  s += R"(i64 x, y, res;
int c, t;
static sigjmp_buf env;
static void on_trap(int sig) { siglongjmp(env, sig); }

static const i64 vals[] = {
    0, 1, -1, 0x7fffffffLL, 0x80000000LL, 0xffffffffLL, 0x100000000LL,
    0x7fffffffffffffffLL, (i64)0x8000000000000000ULL, (i64)0xfffffffe00000001ULL,
    0x123456789abcdef0LL, -0x123456789abcdef0LL, 5,
};
static const int counts[] = {0, 1, 31, 32, 33, 40, 63, 64, 95};
#define N(a) (int)(sizeof a / sizeof a[0])

enum { XY, X_ONLY, X_COUNT };
struct proc { const char *name; void (*fn)(void); int how; };
)";
  for (std::size_t i = 0; i < procs.size() / 2; ++i) s += "void " + procs[i].name + "(void);\n";
  s += "static const struct proc procs[] = {\n";
  static const char *how[] = {"XY", "X_ONLY", "X_COUNT"};
  for (std::size_t i = 0; i < procs.size() / 2; ++i)
    s += "  {\"" + procs[i].name + "\", " + procs[i].name + ", " + how[int(procs[i].how)] + "},\n";
  s += R"(};

static void call(const struct proc *p) {
  res = (i64)0x5a5a5a5a5a5a5a5aULL;
  t = 0x5a5a5a5a;
  if (sigsetjmp(env, 1) == 0) {
    p->fn();
    printf("%s x=%llx y=%llx c=%d: %llx %x\n", p->name, (u64)x, (u64)y, c, (u64)res, (unsigned)t);
  } else {
    printf("%s x=%llx y=%llx c=%d: trap\n", p->name, (u64)x, (u64)y, c);
  }
}

int main(void) {
  struct sigaction sa;
  sa.sa_handler = on_trap;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGTRAP, &sa, 0);
  sigaction(SIGFPE, &sa, 0);
  for (int k = 0; k < N(procs); k++) {
    const struct proc *p = &procs[k];
    for (int i = 0; i < N(vals); i++) {
      x = vals[i];
      if (p->how == X_ONLY) {
        y = 0;
        c = 0;
        call(p);
      } else if (p->how == X_COUNT) {
        for (int j = 0; j < N(counts); j++) {
          c = counts[j];
          /* The same count in a pair, with other bits around it. */
          y = ((i64)j << 32) | (i64)(counts[j] + 64 * j);
          call(p);
        }
      } else {
        for (int j = 0; j < N(vals); j++) {
          y = vals[j];
          c = 0;
          call(p);
        }
      }
    }
  }
  return 0;
}
)";
  return s;
}

void generate(bool little, const std::string &tag) {
  lsb_first = little;
  generation_start = procs.size();
  clear_ibuffer();
  binary_ops(tag);
  shift_ops(tag);
  immediate_ops(tag);
  compare_ops(tag);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: branch_seqgen DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  reset_settings();
  init_ibuffer();
  init_regs();
  init_temps();

  generate(false, "");
  if (!write_binasm(dir + "/seq.G")) return 1;
  std::size_t count = procs.size();
  generate(true, "");
  if (procs.size() != 2 * count) return 1;
  if (!write_binasm(dir + "/seq_le.G")) return 1;
  // Both targets have the same procedures in the same order; the second
  // half of `procs` repeats the first, with the same dense numbers.
  for (std::size_t i = 0; i < count; ++i)
    if (procs[i].name != procs[count + i].name) return 1;

  if (!write_text(dir + "/seq.sym", symbols()) || !write_text(dir + "/seq_ref.c", reference()) ||
      !write_text(dir + "/seq_driver.c", driver()))
    return 1;
  return 0;
}
