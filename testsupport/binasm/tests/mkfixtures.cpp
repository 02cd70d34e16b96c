// Writes the hand-built binasm files of the printer and harness tests into
// the current directory:
//   ret.G  declarations and small procedures as the code generator lays
//          them out (version stamp, data, then each procedure's prefix and
//          body), dense numbers as in ret.sym
//   cut.G  ret.G without its last 8 bytes
//   text.G a text announced past the end of the file
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/binasm_io.h"

namespace {

using binasm_io::Writer;

// Dense numbers (ret.sym).
enum : int32_t {
  kFile = 1,
  kAnswer = 10, kAddOu, kSubOu, kAddOuImm, kBits, kFromBits, kRnd, kSum, kGetCounter, kStore4,
  kGreeting = 30, kTable, kShifted, kCounter, kCbuf, kAltAnswer, kHidden,
};

constexpr unsigned f(unsigned n) { return binasm_fpreg(n); }

void data(Writer &w) {
  w.directive(iverstamp, 0, 3, 0);
  w.directive(idata);
  w.directive(iglobal, kGreeting);
  w.directive(ilabel, kGreeting);
  w.text_directive(iascii, "say \"hi\"\\\t\x01\n", 0, 1);
  w.directive(ibyte, 0, 0, 1);
  w.directive(iglobal, kTable);
  w.directive(ialign, 0, 2);
  w.directive(ilabel, kTable);
  w.directive(iword, kAnswer, 0, 1);
  w.directive(iword, 0, 7, 3);
  w.directive(iglobal, kShifted);
  w.directive(ilabel, kShifted);
  w.directive(ishift_addr, 0, 1);
  w.directive(ihalf, kTable, 0, 1);
  w.directive(ilabel, kHidden);
  w.directive(iword, kHidden, 0, 1);
  w.directive(isdata);
  w.directive(iglobal, kCounter);
  w.directive(ialign, 0, 2);
  w.directive(ilabel, kCounter);
  w.directive(iword, 0, 5, 1);
  w.directive(icomm, kCbuf, 16, 0);
}

// The entry directives of a procedure of frame size 0.
void enter(Writer &w, int32_t sym, int32_t line) {
  w.directive(itext);
  w.directive(ialign, 0, 2);
  w.directive(iglobal, sym);
  w.directive(iloc, 0, kFile, line);
  w.directive(ient, sym, 0);
  w.directive(ilabel, sym);
  w.directive(ioption, 0, 0, 1).set_option_type(option_O);
  w.directive(iframe, 0, 0, int32_t(29u << 25 | 31u << 18));
}

void leave(Writer &w, int32_t sym) {
  w.directive(ilivereg, 0, int32_t(0x20000000u), 0);
  w.code(zj, fr, 31);
  w.directive(iend, sym);
}

void procedures(Writer &w) {
  // int answer(void) { return 42; }, also entered as alt_answer.
  enter(w, kAnswer, 3);
  w.directive(iglobal, kAltAnswer);
  w.directive(ilab, kAltAnswer);
  w.directive(iprologue, 0, 1);
  w.directive(ibgnb, 1);
  w.code(zli, fri, 2).set_immediate(42);
  w.directive(iendb, 1);
  w.code(zcia, fri).set_immediate(3);
  w.text("nop");
  leave(w, kAnswer);

  // unsigned add_ou(unsigned a, unsigned b): a + b, trapping on a carry.
  enter(w, kAddOu, 5);
  w.code(zaddou, frrr, 2, 4).set_reg3(5);
  leave(w, kAddOu);

  // unsigned sub_ou(unsigned a): a - 100000, trapping on a borrow.
  enter(w, kSubOu, 7);
  w.code(zsubou, frri, 2, 4).set_immediate(100000);
  leave(w, kSubOu);

  // unsigned add_ou_imm(unsigned a): a + 70000 in place.
  enter(w, kAddOuImm, 9);
  w.code(zaddou, frri, 4, 4).set_immediate(70000);
  w.code(zmove, frr, 2, 4);
  leave(w, kAddOuImm);

  // long long bits(double d): the bits of d.
  enter(w, kBits, 11);
  w.code(zmfc1_d, frr, 2, f(12));
  leave(w, kBits);

  // double frombits(long long v)
  enter(w, kFromBits, 13);
  w.code(zmtc1_d, frr, 4, f(0));
  leave(w, kFromBits);

  // int rnd(double d): d rounded to the nearest integer.
  enter(w, kRnd, 15);
  w.code(zroundu_w_d, frrr, f(0), f(12)).set_reg3(8);
  w.code(zmfc1, frr, 2, f(0));
  leave(w, kRnd);

  // int sum(int n): n + (n - 1) + ... + 1.
  enter(w, kSum, 17);
  w.code(zli, fri, 2).set_immediate(0);
  w.directive(ilabel, -1);
  w.directive(iloopno, 0, 1, 0);
  w.code(zblez, frl, 4).set_symno(-2);
  w.code(zaddu, frrr, 2, 2).set_reg3(4);
  w.code(zsubu, frri, 4, 4).set_immediate(1);
  w.code(zb, fl).set_symno(-1);
  w.directive(ilabel, -2);
  leave(w, kSum);

  // int get_counter(void)
  enter(w, kGetCounter, 19);
  {
    binasm_rec &r = w.code(zlw, fra, 2);
    r.set_symno(kCounter);
    r.set_immediate(0);
  }
  leave(w, kGetCounter);

  // void store4(int v): cbuf[1] = v, through a base register.
  enter(w, kStore4, 21);
  {
    binasm_rec &r = w.code(zla, fra, 8);
    r.set_symno(kCbuf);
    r.set_immediate(0);
  }
  {
    binasm_rec &r = w.code(zsw, frob, 4, 8);
    r.set_immediate(4);
    r.set_mem_tag(3);
  }
  w.directive(iset, 0, set_volatile);
  w.directive(iset, 0, set_novolatile);
  leave(w, kStore4);
}

bool write(const Writer &w, const char *name) {
  if (w.write(name)) return true;
  std::fprintf(stderr, "mkfixtures: cannot write %s\n", name);
  return false;
}

}  // namespace

int main() {
  Writer ret;
  data(ret);
  procedures(ret);
  if (!write(ret, "ret.G")) return 1;

  std::vector<unsigned char> bytes = ret.bytes();
  FILE *cut = std::fopen("cut.G", "wb");
  if (cut == nullptr || std::fwrite(bytes.data(), 1, bytes.size() - 8, cut) != bytes.size() - 8 ||
      std::fclose(cut) != 0)
    return 1;

  Writer text;
  text.directive(idata);
  text.directive(iascii, 0, 33, 1);
  text.text("only sixteen ch.");
  if (!write(text, "text.G")) return 1;
  return 0;
}
