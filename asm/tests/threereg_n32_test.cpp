// The doubleword macros run on MIPS III: each case becomes a procedure
// ($4, $5 in, $2 out, all 64 bits) inside a tiny static n32 program whose
// start code calls every procedure on a table of operands and compares with
// the values the host's 64-bit arithmetic gives; it exits with the number of
// the first wrong case, 0 when all agree.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bbinst.h"
#include "blocks.h"
#include "globals.h"
#include "macros.h"
#include "opcodes.h"
#include "state.h"
#include "symbols.h"
#include "testsupport/binasm_io.h"
#include "testsupport/oracle.h"
#include "threereg.h"

namespace {

using Model = std::function<std::optional<int64_t>(int64_t a, int64_t b)>;

// Zero, small values of both signs, values wider than 32 bits and the 64-bit limits. The register
// cases run over each ordered pair, so 16 values give up to 256 rows for one procedure.
const int64_t kValues[] = {0, 1, -1, 7, -7, 100, -100, 65535, 0x123456789LL, -0x123456789LL, int64_t(1) << 40,
                           -(int64_t(1) << 40), 0x7fffffffffffffffLL, INT64_MIN, 0x00000000ffffffffLL,
                           int64_t(0x8000000000000001ULL)};

// The global assembler state is reset before isa is set to 2, which stands for MIPS III, and the
// tables are built after that. The block is flushed by traverse_bb after the last record, and only
// then can the words be read from segment 0.
std::vector<uint32_t> assemble(const std::function<void(binasm_io::Writer &)> &build) {
  reset_assembler();
  isa = 2;
  build_tables();
  reorderflag = false;
  init_inst_heap();
  bbindex = 0;
  endofbasicb = false;
  binasm_io::Writer w;
  build(w);
  for (binasm_rec r : w.records()) parseafrrr(r);
  traverse_bb();
  std::vector<uint32_t> v;
  for (int32_t at = 0; at + 4 <= seg_ic[0]; at += 4) v.push_back(target_codec().r32(memory[0].bytes + at));
  v.push_back(0x03e00008);  // jr $31
  v.push_back(0);
  return v;
}

uint64_t u(int64_t v) { return uint64_t(v); }

// An empty result means there is no value to compare, because of overflow or a zero divisor; the
// caller then leaves the row out. Sums, differences and products that may wrap are computed
// unsigned, since signed overflow is undefined in C++.
std::optional<int64_t> model(unsigned op, int64_t a, int64_t b) {
  // Six bits of the amount count, as in the 64-bit variable shifts: 65 acts as 1 and -1 as 63. The
  // rotates treat 0 apart because a shift by 64 - 0 would be undefined.
  const unsigned k = unsigned(b) & 63;
  switch (op) {
    case zdmul: return int64_t(u(a) * u(b));
    case zdmulo: {
      int64_t r;
      if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
      return r;
    }
    case zdmulou: {
      uint64_t r;
      if (__builtin_mul_overflow(u(a), u(b), &r)) return std::nullopt;
      return int64_t(r);
    }
    case zddiv:
      // INT64_MIN / -1 is 2^63, which int64_t cannot hold, so the host must not evaluate it, nor
      // the matching remainder.
      if (b == 0 || (a == INT64_MIN && b == -1)) return std::nullopt;
      return a / b;
    case zdrem:
      if (b == 0 || (a == INT64_MIN && b == -1)) return std::nullopt;
      return a % b;
    case zddivu: if (b == 0) return std::nullopt; return int64_t(u(a) / u(b));
    case zdremu: if (b == 0) return std::nullopt; return int64_t(u(a) % u(b));
    case zdrol: return int64_t(k ? (u(a) << k) | (u(a) >> (64 - k)) : u(a));
    case zdror: return int64_t(k ? (u(a) >> k) | (u(a) << (64 - k)) : u(a));
    case zdsll: return int64_t(u(a) << k);
    case zdsrl: return int64_t(u(a) >> k);
    case zdsra: return a >> k;
    case zdaddu: return int64_t(u(a) + u(b));
    case zdsubu: return int64_t(u(a) - u(b));
    case zdadd: {
      int64_t r;
      if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
      return r;
    }
    default: ADD_FAILURE() << "no model for " << op; return std::nullopt;
  }
}

// When with_b is false, c is the constant built into the words and takes the place of b in the
// model.
struct Proc {
  std::string name;
  std::vector<uint32_t> words;
  bool with_b;
  int64_t c;
  unsigned op;
};

// c is sign-extended when it goes into the 64-bit field: for INT32_MIN the unsigned models divide
// by 0xffffffff80000000, not by 0x80000000.
Proc make(unsigned op, bool imm, int32_t c) {
  Proc p{std::string(opcode_tab[op]) + (imm ? " " + std::to_string(c) : " reg"), {}, !imm, c, op};
  p.words = assemble([&](binasm_io::Writer &w) {
    if (imm) w.code(op, frri, 2, 4).set_immediate(c);
    else w.code(op, frrr, 2, 4).set_reg3(5);
  });
  return p;
}

TEST(ThreeRegN32, DoublewordMacrosAgreeWithHost) {
  std::vector<Proc> procs;
  for (unsigned op : {zdmul, zdmulo, zdmulou, zddiv, zddivu, zdrem, zdremu, zdrol, zdror, zdsll, zdsrl, zdsra,
                      zdaddu, zdsubu})
    procs.push_back(make(op, false, 0));
  for (unsigned op : {zdmul, zdmulo})
    for (int32_t c : {0, 1, -1, 3, 10, -8, 6, 0x55555555, 65536}) procs.push_back(make(op, true, c));
  procs.push_back(make(zdmulou, true, 6));
  for (unsigned op : {zddiv, zddivu, zdrem, zdremu})
    for (int32_t c : {1, -1, 2, 8, -8, 7, -7, 65536, -65536, 1 << 20, -(1 << 20), 100000, INT32_MIN})
      procs.push_back(make(op, true, c));
  for (unsigned op : {zdrol, zdror, zdsll, zdsrl, zdsra})
    for (int32_t c : {0, 1, 31, 32, 40, 63}) procs.push_back(make(op, true, c));
  for (unsigned op : {zdaddu, zdsubu, zdadd})
    for (int32_t c : {5, -5, 32767, -32768, 70000, INT32_MIN}) procs.push_back(make(op, true, c));

  struct Row {
    size_t proc;
    int64_t a, b, want;
  };
  std::vector<Row> rows;
  for (size_t i = 0; i < procs.size(); ++i)
    for (int64_t a : kValues)
      for (int64_t b : kValues) {
        // A constant procedure does not depend on $5, so one row per a is enough: the one with b =
        // 0.
        if (!procs[i].with_b && b != 0) continue;
        const auto r = model(procs[i].op, a, procs[i].with_b ? b : procs[i].c);
        if (r) rows.push_back({i, a, b, *r});  // trapping operands are left to the 32-bit runs
      }

  const std::string base = "n32";
  {
    std::ofstream s(base + ".s");
    // $16 points at the current row, $17 counts the rows left and $18 the rows passed, so the
    // procedures must leave these three alone. A row is 32 bytes: address at 0, a at 8, b at 16
    // and the wanted value at 24. With noreorder the instruction after a branch is its delay slot,
    // which is where $17 is decremented.
    s << "\t.set noreorder\n\t.text\n\t.globl __start\n__start:\n"
         "\tla $16,table\n\tli $17," << rows.size() << "\n\tmove $18,$0\n"
         "1:\tbeq $17,$0,3f\n\tnop\n\tlw $8,0($16)\n\tld $4,8($16)\n\tld $5,16($16)\n\tjalr $8\n\tnop\n"
         "\tld $9,24($16)\n\tbne $2,$9,2f\n\tnop\n\taddiu $16,$16,32\n\taddiu $18,$18,1\n\tb 1b\n"
         "\taddiu $17,$17,-1\n"
         "2:\taddiu $4,$18,1\n\tli $2,6058\n\tsyscall\n"
         "3:\tmove $4,$0\n\tli $2,6058\n\tsyscall\n";
    for (size_t i = 0; i < procs.size(); ++i) {
      s << "# " << procs[i].name << "\np" << i << ":\n";
      for (uint32_t w : procs[i].words) {
        char line[32];
        std::snprintf(line, sizeof line, "\t.word 0x%08x\n", w);
        s << line;
      }
    }
    s << "\t.data\n\t.align 3\ntable:\n";
    // The zero word after the address pads it to eight bytes, which keeps the doublewords aligned
    // for ld.
    for (const Row &r : rows)
      s << "\t.word p" << r.proc << ",0\n\t.dword " << r.a << "," << r.b << "," << r.want << "\n";
  }
  int st = 0;
  std::string out = oracle::run("mips-linux-gnu-as -march=mips3 -mabi=n32 -o " + base + ".o " + base + ".s 2>&1 && " +
                                    "mips-linux-gnu-ld -m elf32btsmipn32 -static -e __start -o " + base + " " + base +
                                    ".o 2>&1",
                                &st);
  ASSERT_EQ(st, 0) << out;
  // The echo turns the exit status of the program into text. st now holds the status of the echo,
  // so it is not tested.
  oracle::run("qemu-mipsn32 ./" + base + " 2>&1; echo \"status $?\"", &st).swap(out);
  const size_t at = out.rfind("status ");
  ASSERT_NE(at, std::string::npos) << out;
  const int status = std::stoi(out.substr(at + 7));
  // The status is the case number modulo 256: name the candidates.
  if (status != 0) {
    std::string which;
    // Cases count from 1 and rows from 0: status 5 names rows 4, 260, 516 and so on.
    for (size_t k = size_t(status) - 1; k < rows.size() && which.size() < 2000; k += 256) {
      const Row &r = rows[k];
      which += procs[r.proc].name + " a=" + std::to_string(r.a) + " b=" + std::to_string(r.b) +
               " want=" + std::to_string(r.want) + "\n";
    }
    ADD_FAILURE() << "wrong result, case " << status << " modulo 256:\n" << which;
  }
}

}  // namespace
