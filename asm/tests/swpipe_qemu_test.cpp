// Floating-point do-while loops of the shape the software pipeliner takes
// (a pointer stepped by one addiu, compared with an end pointer by bne),
// assembled by ostrel at the levels that rename and pipeline, with and
// without those passes, on MIPS I and MIPS II: under qemu-mips and
// qemu-mipsel every loop leaves the bytes the host's own arithmetic gives,
// the MIPS I objects pass the hazard checker, and the pipeliner's trace and
// the object show the loops pipelined.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/binasm_io.h"
#include "testsupport/hazards.h"
#include "testsupport/oracle.h"

namespace {

// Entry k of the table at the text's start is "j Fk" and its slot.  Every
// procedure takes x in $4, y in $5, the end of x in $6 and an output (or,
// for F3, the scale factor) at $7.
//   F0 sum of doubles           F1 dot product of doubles
//   F2 dot product of singles   F3 y[i] += a * x[i] on doubles
//   F4 a dot product and a sum of doubles carried side by side
const char kProgram[] = R"(.asm0
label @-1
j fa @-2
j fa @-3
j fa @-4
j fa @-5
j fa @-6
label @-2
mtc1 frr $0 $f12
mtc1 frr $0 $f13
label @-20
l.d fra $f4 $4 #0
add.d frrr $f12 $f12 $f4
addu frri $4 $4 #8
bne frrl $4 $6 @-20
s.d fra $f12 $7 #0
j fr $31
label @-3
mtc1 frr $0 $f12
mtc1 frr $0 $f13
label @-21
l.d fra $f4 $4 #0
l.d fra $f6 $5 #0
mul.d frrr $f8 $f4 $f6
add.d frrr $f12 $f12 $f8
addu frri $4 $4 #8
addu frri $5 $5 #8
bne frrl $4 $6 @-21
s.d fra $f12 $7 #0
j fr $31
label @-4
mtc1 frr $0 $f12
label @-22
l.s fra $f4 $4 #0
l.s fra $f6 $5 #0
mul.s frrr $f8 $f4 $f6
add.s frrr $f12 $f12 $f8
addu frri $4 $4 #4
addu frri $5 $5 #4
bne frrl $4 $6 @-22
s.s fra $f12 $7 #0
j fr $31
label @-5
l.d fra $f2 $7 #0
label @-23
l.d fra $f4 $4 #0
l.d fra $f6 $5 #0
mul.d frrr $f8 $f2 $f4
add.d frrr $f6 $f6 $f8
s.d fra $f6 $5 #0
addu frri $4 $4 #8
addu frri $5 $5 #8
bne frrl $4 $6 @-23
j fr $31
label @-6
mtc1 frr $0 $f12
mtc1 frr $0 $f13
mtc1 frr $0 $f14
mtc1 frr $0 $f15
label @-24
l.d fra $f4 $4 #0
l.d fra $f6 $5 #0
mul.d frrr $f8 $f4 $f6
add.d frrr $f12 $f12 $f8
add.d frrr $f14 $f14 $f4
addu frri $4 $4 #8
addu frri $5 $5 #8
bne frrl $4 $6 @-24
s.d fra $f12 $7 #0
s.d fra $f14 $7 #8
j fr $31
)";

constexpr int kN = 1000;
const int kTrips[] = {1, 2, 3, 10, 1000};

double xd(int i) { return 0.25 * (i % 13) + 1.0 / (1 + i % 7); }
double yd(int i) { return 0.5 * (i % 11) - 2.0 + 1.0 / (3 + i % 5); }
float xs(int i) { return float(xd(i)); }
float ys(int i) { return float(yd(i)); }
const double kScale = 1.75;

// The bytes one call leaves: 8 for F0 and F1, 4 for F2 (in an 8-byte
// slot), 8 n for F3 (its
// own copy of y), 16 for F4.
std::vector<double> host_doubles(int f, int n) {
  double s = 0, c = 0;
  std::vector<double> y;
  for (int i = 0; i < n; ++i) {
    switch (f) {
      case 0: s += xd(i); break;
      case 1: s += xd(i) * yd(i); break;
      case 3: y.push_back(yd(i) + kScale * xd(i)); break;
      case 4:
        s += xd(i) * yd(i);
        c += xd(i);
        break;
    }
  }
  if (f == 3) return y;
  if (f == 4) return {s, c};
  return {s};
}

float host_single(int n) {
  float s = 0;
  for (int i = 0; i < n; ++i) s += xs(i) * ys(i);
  return s;
}

void put(std::string &out, uint64_t v, int bytes, bool little) {
  for (int k = 0; k < bytes; ++k) {
    const int shift = little ? 8 * k : 8 * (bytes - 1 - k);
    out += char((v >> shift) & 0xff);
  }
}

// What the program writes: the output slots of every call in order.
std::string expected(bool little) {
  std::string s;
  for (int f = 0; f < 5; ++f)
    for (int n : kTrips) {
      if (f == 2) {
        uint32_t b;
        const float v = host_single(n);
        std::memcpy(&b, &v, 4);
        put(s, b, 4, little);
        put(s, 0, 4, little);  // the slot's padding: every slot is 8-aligned
        continue;
      }
      for (double d : host_doubles(f, n)) {
        uint64_t b;
        std::memcpy(&b, &d, 8);
        // A double's two words go in the memory order of the target: the
        // high word first on a big-endian one.
        put(s, b, 8, little);
      }
    }
  return s;
}

std::string doubles(const char *label, int n, double (*f)(int)) {
  std::ostringstream s;
  s.precision(17);
  s << "\t.align 3\n" << label << ":\n";
  for (int i = 0; i < n; ++i) s << "\t.double " << f(i) << "\n";
  return s.str();
}

std::string singles(const char *label, int n, float (*f)(int)) {
  std::ostringstream s;
  s.precision(9);
  s << label << ":\n";
  for (int i = 0; i < n; ++i) s << "\t.float " << f(i) << "\n";
  return s.str();
}

std::string start_source() {
  std::string s = "\t.set noreorder\n\t.text\n\t.globl __start\n__start:\n";
  int slot = 0, copy = 0;
  for (int f = 0; f < 5; ++f)
    for (int n : kTrips) {
      const int step = f == 2 ? 4 : 8;
      s += std::string("\tla $4, ") + (f == 2 ? "xs" : "xd") + "\n";
      if (f == 3) s += "\tla $5, ycopy + " + std::to_string(8 * copy) + "\n";
      else s += std::string("\tla $5, ") + (f == 2 ? "ys" : "yd") + "\n";
      s += "\taddiu $6, $4, " + std::to_string(step * n) + "\n";
      s += f == 3 ? std::string("\tla $7, scale\n") : "\tla $7, out + " + std::to_string(slot) + "\n";
      s += "\tla $25, fix + " + std::to_string(8 * f) + "\n\tjalr $25\n\tnop\n";
      if (f == 3) copy += n;
      else slot += f == 4 ? 16 : 8;
    }
  // out holds F0..F2 and F4, ycopy F3's results: written in call order.
  const int before_f3 = 3 * 5 * 8;
  auto write = [&](const std::string &from, int bytes) {
    s += "\tli $4, 1\n\tla $5, " + from + "\n\tli $6, " + std::to_string(bytes) + "\n\tli $2, 4004\n\tsyscall\n";
  };
  write("out", before_f3);
  write("ycopy", 8 * copy);
  write("out + " + std::to_string(before_f3), slot - before_f3);
  s += "\tli $4, 0\n\tli $2, 4001\n\tsyscall\n";
  s += "\t.section .fix,\"ax\"\nfix:\t.incbin \"fix.text\"\n";
  return s;
}

// The arrays, assembled once per byte order and linked with every run.
std::string data_source() {
  std::string s = "\t.data\n\t.globl xd, yd, xs, ys, scale, out, ycopy\n";
  s += doubles("xd", kN, xd) + doubles("yd", kN, yd) + singles("xs", kN, xs) + singles("ys", kN, ys);
  s += "\t.align 3\nscale:\t.double 1.75\n\t.align 3\nout:\t.space 200\n";
  s += "\t.align 3\nycopy:\n";
  for (int n : kTrips) s += doubles(("y" + std::to_string(n)).c_str(), n, yd);
  return s;
}

struct Built {
  std::string object, bfd;
};

class Pipelined : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    binasm_io::Writer w;
    std::string error;
    ASSERT_TRUE(binasm_io::from_text(kProgram, w, error)) << error;
    ASSERT_TRUE(w.write("loops.G"));
    std::remove("dataeb.o");
    std::remove("datael.o");
  }

  // Assembles the loops with `opts` in one byte order; the object's name.
  static Built assemble(const std::string &opts, bool little, std::string *trace = nullptr) {
    std::string tag = "o";
    for (char c : opts) tag += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    tag += little ? "el" : "eb";
    int st = 0;
    const std::string out = oracle::run(
        std::string(OSTREL) + (little ? " -EL " : " ") + opts + " -o " + tag + ".o loops.G 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    if (trace) *trace = out;
    Built b{tag + ".o", little ? "ecoff-littlemips" : "ecoff-bigmips"};
    if (little) {
      const std::string conv = oracle::run(std::string(ECOFFEL) + " " + b.object + " le" + b.object + " 2>&1", &st);
      EXPECT_EQ(st, 0) << conv;
      b.object = "le" + b.object;
    }
    return b;
  }

  // Runs the loops of an object under qemu: the bytes they leave.
  static std::string run(const Built &b, bool little, const std::string &tag) {
    int st = 0;
    std::string out =
        oracle::run("mips-linux-gnu-objcopy -I " + b.bfd + " -O binary -j .text " + b.object + " fix.text 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    {
      std::ofstream s("s" + tag + ".s");
      s << start_source();
    }
    const std::string cross = little ? "mipsel-linux-gnu-" : "mips-linux-gnu-";
    const std::string data = std::string("data") + (little ? "el" : "eb") + ".o";
    if (!std::ifstream(data)) {
      std::ofstream d("d" + data + ".s");
      d << data_source();
      d.close();
      out = oracle::run(cross + "as -march=mips1 -mabi=32 -o " + data + " d" + data + ".s 2>&1", &st);
      EXPECT_EQ(st, 0) << out;
    }
    out = oracle::run(cross + "as -march=mips1 -mabi=32 -o s" + tag + ".o s" + tag + ".s 2>&1 && " + cross +
                          "ld -e __start --section-start=.fix=0x10000000 -o r" + tag + " s" + tag + ".o " + data +
                          " 2>&1",
                      &st);
    EXPECT_EQ(st, 0) << "the GNU cross tools must be installed (scripts/setup.sh): " << out;
    out = oracle::run(std::string(little ? "qemu-mipsel" : "qemu-mips") + " ./r" + tag, &st);
    EXPECT_EQ(st, 0);
    return out;
  }
};

std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) s += digits[c >> 4], s += digits[c & 15];
  return s;
}

// Every variant leaves the host's bytes; the MIPS I objects are free of
// hazards, across the prolog, kernel and epilog joins included.
TEST_F(Pipelined, HostResultsInEveryVariant) {
  const char *variants[] = {"-O2", "-O3", "-O2 -noswpipe", "-O2 -nosymregs", "-O2 -mips2", "-O3 -mips2"};
  for (bool little : {false, true}) {
    const std::string want = expected(little);
    for (const char *opts : variants) {
      const Built b = assemble(opts, little);
      if (!little && std::strstr(opts, "-mips2") == nullptr) {
        const auto l = hazards::listing(b.object, "-b " + b.bfd);
        ASSERT_GT(l.size(), 40u) << opts;
        const auto h = hazards::check(l);
        EXPECT_TRUE(h.empty()) << opts << "\n" << hazards::describe(h);
      }
      const std::string got = run(b, little, little ? "el" : "eb");
      ASSERT_EQ(got.size(), want.size()) << opts << (little ? " -EL" : "");
      EXPECT_EQ(hex(got), hex(want)) << opts << (little ? " -EL" : "");
    }
  }
}

// The loops that stall on a floating-point result are found pipelinable at
// -O2 and -O3, and the object holds prologs (their beq skips the kernel of a
// loop that runs once), which -noswpipe never writes.
TEST_F(Pipelined, TraceAndObjectShowThePipelinedLoops) {
  for (const char *level : {"-O2", "-O3"}) {
    std::string trace;
    const Built b = assemble(std::string(level) + " -swpdbg 1", false, &trace);
    size_t found = 0;
    for (size_t at = trace.find(" FOUND SOFTWARE PIPELINABLE LOOP"); at != std::string::npos;
         at = trace.find(" FOUND SOFTWARE PIPELINABLE LOOP", at + 1))
      ++found;
    EXPECT_GE(found, 4u) << level << "\n" << trace;
    EXPECT_NE(trace.find("* BETTER *"), std::string::npos) << trace;
    size_t beqs = 0;
    for (const auto &line : hazards::listing(b.object, "-b " + b.bfd)) beqs += line.text.rfind("beq", 0) == 0;
    EXPECT_GE(beqs, 3u) << level;
  }
  // On MIPS II an attempt more than one cycle slower than the best sends
  // the pipeliner back to the best state, scheduled once more: the next
  // attempt takes the best time.
  std::string trace;
  assemble("-O2 -mips2 -swpdbg 1", false, &trace);
  std::istringstream in(trace);
  std::string line;
  int pending = -1, rebuilt = 0;
  while (std::getline(in, line)) {
    int best = 0, now = 0;
    if (std::sscanf(line.c_str(), "old time = %d, new time = %d", &best, &now) != 2) continue;
    if (pending >= 0) {
      EXPECT_EQ(now, pending) << trace;
      ++rebuilt;
      pending = -1;
    }
    if (now > best + 1 && now != 0x7fffffff) pending = best;
  }
  EXPECT_GE(rebuilt, 1) << trace;
  const Built plain = assemble("-O2 -noswpipe", false);
  for (const auto &line : hazards::listing(plain.object, "-b " + plain.bfd))
    EXPECT_NE(line.text.rfind("beq", 0), 0u) << line.text;
}

}  // namespace
