// blockgen: writes the block move and block comparison fixtures of the
// code generator's end-to-end tests.  Test-only.
//
//   blockgen OUTDIR
//
// OUTDIR receives blocks.u (text ucode: one procedure per block operation),
// blocks.sym (its symbol table, for mksymt) and blocks_driver.c, which calls
// every procedure on buffers whose contents and offsets it varies and
// prints a hash of the destination buffer or the comparison's result.
// Built for the host, the driver implements the procedures with memcpy and
// memcmp and so prints the expected output; built for MIPS it calls the
// code generator's procedures through the guard stubs of guard.h (found
// next to the driver's source by the include path).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Proc {
  std::string name;
  int sym;
  std::string proto;  // C declaration
  std::string host;   // C body for the host
  std::string calls;  // the driver's calls, in main
};

std::vector<Proc> procs;
std::string ucode;
int next_sym = 100;
int next_line = 1;

constexpr int kGsrc = 10;  // global source and destination arrays
constexpr int kGdst = 11;

void add(const Proc &p) { procs.push_back(p); }

void header(int sym, int params) {
  ucode += " ENT  P 1 " + std::to_string(sym) + " " + std::to_string(params) + " 0 1\n";
  ucode += " LOC  1 " + std::to_string(next_line++) + "\n";
  for (int i = 0; i < params; ++i)
    ucode += " PDEF A P " + std::to_string(sym) + " " + std::to_string(4 * i) + " 4 1\n";
  if (params) ucode += " DEF  P " + std::to_string(4 * params) + "\n";
}

std::string lod_param(int sym, int i) { return " LOD  A P " + std::to_string(sym) + " " + std::to_string(4 * i) + " 4\n"; }

// An address plus a constant displacement, as a front end folds it.
std::string plus(int k) {
  if (k == 0) return "";
  return " LDC  J 4 " + std::to_string(k) + "\n ADD  A\n";
}

std::string mov(int dalign, int salign, int n) {
  return " MOV  M " + std::to_string(dalign) + " " + std::to_string(salign) + " " + std::to_string(n) + "\n";
}

// An offset of a buffer that keeps the alignment promised (in bits) and
// no more: variant 0 the smallest such, variant 1 another.
int offset_for(int align, int variant) {
  switch (align) {
    case 32: return variant ? 8 : 4;
    case 16: return variant ? 6 : 2;
    default: return variant ? 3 : 1;
  }
}

// mv_N_SA_DA(dst, src): N bytes, source and destination alignment.
void moves() {
  const int aligns[] = {8, 16, 32};
  for (int n = 1; n <= 40; ++n)
    for (int sa : aligns)
      for (int da : aligns) {
        Proc p;
        p.sym = next_sym++;
        p.name = "mv_" + std::to_string(n) + "_" + std::to_string(sa) + "_" + std::to_string(da);
        header(p.sym, 2);
        ucode += lod_param(p.sym, 0) + lod_param(p.sym, 1) + mov(da, sa, n) + " RET \n END  " +
                 std::to_string(p.sym) + "\n";
        p.proto = "void " + p.name + "(unsigned char *, unsigned char *)";
        p.host = "{ memcpy(a, b, " + std::to_string(n) + "); }";
        for (int v = 0; v < 2; ++v)
          p.calls += "  move(\"" + p.name + "\", " + std::to_string(v) + ", GCALL(mover, " + p.name + "), " +
                     std::to_string(offset_for(da, v)) + ", " + std::to_string(offset_for(sa, v)) + ");\n";
        add(p);
      }
}

// mvd_N_I(dst, src): N bytes between dst + kd and src + ks, byte aligned,
// the displacements folded into the addressing.
void displaced_moves() {
  const int sizes[] = {1, 2, 3, 4, 7, 13, 24, 33, 40};
  const int disp[][2] = {{3, 5}, {-6, -2}, {32750, 32751}, {40000, 40003}};
  for (int n : sizes)
    for (int i = 0; i < 4; ++i) {
      Proc p;
      p.sym = next_sym++;
      p.name = "mvd_" + std::to_string(n) + "_" + std::to_string(i);
      int kd = disp[i][0], ks = disp[i][1];
      header(p.sym, 2);
      ucode += lod_param(p.sym, 0) + plus(kd) + lod_param(p.sym, 1) + plus(ks) + mov(8, 8, n) + " RET \n END  " +
               std::to_string(p.sym) + "\n";
      p.proto = "void " + p.name + "(unsigned char *, unsigned char *)";
      p.host = "{ memcpy(a + " + std::to_string(kd) + ", b + " + std::to_string(ks) + ", " + std::to_string(n) + "); }";
      // The pointers passed leave room for the displacements.
      int od = kd < 0 ? 16 : 1, os = ks < 0 ? 16 : 3;
      p.calls = "  move_far(\"" + p.name + "\", GCALL(mover, " + p.name + "), " + std::to_string(od) + ", " +
                std::to_string(os) + ");\n";
      add(p);
    }
}

// mvl_N(dst, src): src to a local block, that block to a second local
// block (a move between two named variables), and back out to dst.
void local_moves() {
  for (int n = 1; n <= 40; ++n) {
    Proc p;
    p.sym = next_sym++;
    p.name = "mvl_" + std::to_string(n);
    std::string s = std::to_string(p.sym);
    int area = (n + 7) / 8 * 8;
    std::string a = std::to_string(-area), b = std::to_string(-2 * area), len = std::to_string(n);
    header(p.sym, 2);
    ucode += " DEF  M " + std::to_string(2 * area) + "\n";
    ucode += " LDA  M " + s + " " + a + " " + len + " " + a + "\n" + lod_param(p.sym, 1) + mov(32, 8, n);
    ucode += " LDA  M " + s + " " + b + " " + len + " " + b + "\n LDA  M " + s + " " + a + " " + len + " " + a + "\n" +
             mov(32, 32, n);
    ucode += lod_param(p.sym, 0) + " LDA  M " + s + " " + b + " " + len + " " + b + "\n" + mov(8, 32, n);
    ucode += " RET \n END  " + s + "\n";
    p.proto = "void " + p.name + "(unsigned char *, unsigned char *)";
    p.host = "{ memcpy(a, b, " + len + "); }";
    p.calls = "  move(\"" + p.name + "\", 0, GCALL(mover, " + p.name + "), 3, 5);\n";
    add(p);
  }
}

// mvg_N_I(): between the global arrays gdst and gsrc at fixed offsets.
void global_moves() {
  const int offs[][3] = {{4, 8, 32}, {1, 2, 8}, {6, 2, 16}};
  for (int n = 1; n <= 40; ++n)
    for (int i = 0; i < 3; ++i) {
      Proc p;
      p.sym = next_sym++;
      p.name = "mvg_" + std::to_string(n) + "_" + std::to_string(i);
      std::string len = std::to_string(n), al = std::to_string(offs[i][2]);
      header(p.sym, 0);
      ucode += " LDA  S " + std::to_string(kGdst) + " " + std::to_string(offs[i][0]) + " " + len + " 0\n";
      ucode += " LDA  S " + std::to_string(kGsrc) + " " + std::to_string(offs[i][1]) + " " + len + " 0\n";
      ucode += " MOV  M " + al + " " + al + " " + len + "\n RET \n END  " + std::to_string(p.sym) + "\n";
      p.proto = "void " + p.name + "(void)";
      p.host = "{ memcpy(gdst + " + std::to_string(offs[i][0]) + ", gsrc + " + std::to_string(offs[i][1]) + ", " +
               len + "); }";
      p.calls = "  global_move(\"" + p.name + "\", GCALL(void (*)(void), " + p.name + "));\n";
      add(p);
    }
}

// cmp_OP_N_A(p, q): the block comparison OP of N bytes with alignment A,
// as 0 or 1.
void comparisons() {
  struct Op {
    const char *ucode;
    const char *name;
    const char *host;  // the test of memcmp's result
  };
  const Op ops[] = {{"IEQU", "iequ", "== 0"}, {"INEQ", "ineq", "!= 0"}, {"IGEQ", "igeq", ">= 0"},
                    {"IGRT", "igrt", "> 0"},  {"ILEQ", "ileq", "<= 0"}, {"ILES", "iles", "< 0"}};
  const int aligns[] = {8, 16, 32};
  for (const Op &op : ops)
    for (int n = 1; n <= 40; ++n)
      for (int a : aligns) {
        Proc p;
        p.sym = next_sym++;
        std::string len = std::to_string(n);
        p.name = std::string("cmp_") + op.name + "_" + len + "_" + std::to_string(a);
        header(p.sym, 2);
        ucode += lod_param(p.sym, 0) + lod_param(p.sym, 1);
        // INEQ carries no alignment: its operands are Sdtype and Slength.
        if (std::string(op.ucode) == "INEQ")
          ucode += " INEQ M " + len + "\n";
        else
          ucode += std::string(" ") + op.ucode + " M " + std::to_string(a) + " " + len + "\n";
        ucode += " STR  J R 0 8 4\n RET \n END  " + std::to_string(p.sym) + "\n";
        // The header's result type is P: a comparison returns a value.
        std::size_t ent = ucode.rfind(" ENT  P 1 " + std::to_string(p.sym) + " ");
        ucode[ent + 6] = 'J';
        p.proto = "int " + p.name + "(unsigned char *, unsigned char *)";
        p.host = std::string("{ return memcmp(a, b, ") + len + ") " + op.host + "; }";
        p.calls = "  compare(\"" + p.name + "\", GCALL(comparer, " + p.name + "), " + len + ", " +
                  std::to_string(offset_for(a, 0)) + ", " + std::to_string(offset_for(a, 1)) + ");\n";
        add(p);
      }
}

const char *kDriverTop = R"(/* Written by blockgen: block moves and comparisons against memcpy and
 * memcmp.  See blockgen.cpp. */
#include <stdio.h>
#include <string.h>

#include "guard.h"

typedef void (*mover)(unsigned char *, unsigned char *);
typedef int (*comparer)(unsigned char *, unsigned char *);

unsigned char gsrc[64] __attribute__((aligned(8)));
unsigned char gdst[64] __attribute__((aligned(8)));
static unsigned char src[40100] __attribute__((aligned(8)));
static unsigned char dst[40100] __attribute__((aligned(8)));
static unsigned seed = 1;

static unsigned hash(const unsigned char *p, unsigned n) {
  unsigned h = 2166136261u;
  for (unsigned i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

static void fill(unsigned char *p, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    p[i] = (unsigned char)(seed >> 16);
  }
}

/* Fresh source bytes, a destination of 0xee, the move, the destination's
 * hash (any byte written outside the block changes it too). */
static void move(const char *name, int variant, mover f, int od, int os) {
  fill(src, 128);
  memset(dst, 0xee, 128);
  f(dst + od, src + os);
  printf("%s %d %08x\n", name, variant, hash(dst, 128));
}

static void move_far(const char *name, mover f, int od, int os) {
  fill(src, sizeof src);
  memset(dst, 0xee, sizeof dst);
  f(dst + od, src + os);
  printf("%s %08x\n", name, hash(dst, sizeof dst));
}

static void global_move(const char *name, void (*f)(void)) {
  fill(gsrc, sizeof gsrc);
  memset(gdst, 0xee, sizeof gdst);
  f();
  printf("%s %08x\n", name, hash(gdst, sizeof gdst));
}

/* Equal blocks, then blocks that differ in the first, the middle and the
 * last byte, each way, with bytes on both sides of 0x80. */
static void compare(const char *name, comparer f, int n, int op, int oq) {
  unsigned char *p = src + op, *q = dst + oq;
  int r[7], k = 0;
  fill(p, n);
  memcpy(q, p, n);
  r[k++] = f(p, q);
  int at[3] = {0, n / 2, n - 1};
  for (int i = 0; i < 3; ++i) {
    memcpy(q, p, n);
    p[at[i]] = 0x7f;
    q[at[i]] = 0x80;
    r[k++] = f(p, q);
    r[k++] = f(q, p);
  }
  printf("%s %d%d%d%d%d%d%d\n", name, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
}

)";

void write(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "blockgen: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blockgen OUTDIR\n");
    return 2;
  }
  std::string dir = argv[1];
  ucode = "# Written by blockgen: block moves and block comparisons.\n BGN  0 3 0\n OPTN 0 3\n";
  ucode += " ESYM " + std::to_string(kGsrc) + " 0 64\n ESYM " + std::to_string(kGdst) + " 0 64\n";
  moves();
  displaced_moves();
  local_moves();
  global_moves();
  comparisons();
  ucode += " STP  0\n";

  std::string sym = "# Written by blockgen.\nfile 1 \"blocks.c\"\n";
  for (const Proc &p : procs) sym += "proc " + std::to_string(p.sym) + " " + p.name + "\nendproc\n";
  sym += "extern " + std::to_string(kGsrc) + " gsrc\nextern " + std::to_string(kGdst) + " gdst\nendfile\n";

  std::string driver = kDriverTop;
  for (const Proc &p : procs) driver += p.proto + ";\n";
  driver += "\n#ifndef __mips__\n";
  for (const Proc &p : procs) {
    std::string def = p.proto;
    // Name the parameters of the host versions.
    std::size_t open = def.find('(');
    if (def.compare(open, 6, "(void)") != 0)
      def = def.substr(0, open) + "(unsigned char *a, unsigned char *b)";
    driver += def + " " + p.host + "\n";
  }
  driver += "#endif\n\nint main(void) {\n";
  for (const Proc &p : procs) driver += p.calls;
  driver += "  guard_report();\n  return 0;\n}\n";

  write(dir + "/blocks.u", ucode);
  write(dir + "/blocks.sym", sym);
  write(dir + "/blocks_driver.c", driver);
  return 0;
}
