// Shared set-up of the tests of the expression operators and of loads and
// stores: a fresh code generator state per test, hand-built trees from the
// tree arena, the body records as short texts, and a small interpreter of
// the records those handlers emit, so sequences can be checked by what they
// compute.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "alloc.h"
#include "emit.h"
#include "eval.h"
#include "globals.h"
#include "pools.h"
#include "regs.h"
#include "report.h"
#include "temps.h"
#include "tree.h"

namespace ops_test {

// ---- records as text ----

inline std::string reg_text(unsigned r) {
  // Numbers 32 to 63 name the floating-point registers, so 44 prints as $f12. From 64 upwards
  // there is no register to name, and a dash stands in its place.
  if (r < 32) return "$" + std::to_string(r);
  if (r < 64) return "$f" + std::to_string(r - 32);
  return "-";
}

// A negative symno is a label and prints without its sign, so -33 gives L33 and imm is dropped. A
// positive one is a symbol: 20 with imm 4 gives s20+4, with imm -4 it gives s20-4.
inline std::string target_text(int32_t symno, int32_t imm) {
  std::string s;
  if (symno < 0) return "L" + std::to_string(-symno);
  if (symno > 0) s = "s" + std::to_string(symno);
  // A zero offset is left out after a symbol, but with no symbol the number has to appear, or
  // symno 0 with imm 0 would print as an empty operand.
  if (imm != 0 || s.empty()) {
    if (!s.empty() && imm >= 0) s += "+";
    s += std::to_string(imm);
  }
  return s;
}

// One record: "addu $15,$14,5", "lw $2,s20+4", "sw $3,8($29)", "L33:",
// ".set volatile", ".noalias $4,$5", ".livereg 0xc0,0x0".
inline std::string text(const binasm_rec &r) {
  // The record kind is settled before opcode, form or registers are looked at, because those
  // fields are read here as an instruction's and mean that for icode records alone.
  unsigned kind = r.itype();
  if (kind == ilabel) return target_text(r.symno(), 0) + ":";
  // The modulo keeps the index below binasm_set_option_count, and the cast to unsigned does the
  // same for a negative value.
  if (kind == iset) return ".set " + std::string(iopt_tab[unsigned(r.value1()) % binasm_set_option_count]);
  if (kind == ialias || kind == inoalias)
    return std::string(kind == ialias ? ".alias " : ".noalias ") + reg_text(r.alias_reg1()) + "," +
           reg_text(r.alias_reg2());
  if (kind == ilivereg) {
    char buf[64];
    std::snprintf(buf, sizeof buf, ".livereg 0x%x,0x%x", uint32_t(r.value1()), uint32_t(r.value2()));
    return buf;
  }
  // Other kinds print their bare name without operands. A kind outside the table falls back to
  // entry 0.
  if (kind != icode) return std::string(itype_tab[kind < binasm_kind_count ? kind : 0]);
  unsigned op = r.opcode();
  std::string s = op < binasm_named_op_count ? std::string(opcode_tab[op]) : "?";
  std::string r1 = reg_text(r.reg1()), r2 = reg_text(r.reg2());
  switch (r.form()) {
    case frob: {
      // Without a symbol the offset prints even when zero, so a load through $29 reads 0($29). The
      // base register is appended afterwards, and both can occur together, as in s20+4($5).
      std::string addr = r.symno() != 0 ? target_text(r.symno(), r.immediate()) : std::to_string(r.immediate());
      if (r.reg2() != xnoreg) addr += "(" + r2 + ")";
      return s + " " + r1 + "," + addr;
    }
    case fra: return s + " " + r1 + "," + target_text(r.symno(), r.immediate());
    case fri: return s + " " + r1 + "," + std::to_string(r.immediate());
    case frrr: return s + " " + r1 + "," + r2 + "," + reg_text(r.reg3());
    case frri: return s + " " + r1 + "," + r2 + "," + std::to_string(r.immediate());
    case frr: return s + " " + r1 + "," + r2;
    case fa: return s + " " + target_text(r.symno(), r.immediate());
    case fr: return s + " " + r1;
    case frrl: return s + " " + r1 + "," + r2 + "," + target_text(r.symno(), 0);
    case frl: return s + " " + r1 + "," + target_text(r.symno(), 0);
    case fl: return s + " " + target_text(r.symno(), 0);
    // The immediate is an operand in its own right here, so it prints before the target instead of
    // being joined to it as an offset.
    case fril: return s + " " + r1 + "," + std::to_string(r.immediate()) + "," + target_text(r.symno(), 0);
    case fi: return s + " " + std::to_string(r.immediate());
    default: return s + " ?";
  }
}

// The body grows upwards from slot 1 and i_ptr is the next free slot, so it is excluded. The
// records are copied, which keeps the result valid if the buffer is later reset or grows.
inline std::vector<binasm_rec> body_records() {
  std::vector<binasm_rec> v;
  for (int32_t i = 1; i < i_ptr; ++i) v.push_back(ibuffer_slot(i));
  return v;
}

// The body as texts; text continuation records (after li.s / li.d) are
// skipped.
inline std::vector<std::string> body() {
  std::vector<std::string> v;
  std::vector<binasm_rec> recs = body_records();
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const binasm_rec &r = recs[i];
    v.push_back(text(r));
    // The immediate of these records is the length of the literal's text, and the records holding
    // that text follow directly. They must be stepped over, since their bytes are characters and
    // would be misread as record fields.
    if (r.itype() == icode && r.form() == fri &&
        (r.opcode() == zli_s || r.opcode() == zli_d || r.opcode() == zcia))
      i += binasm_text_records(uint32_t(r.immediate()));
  }
  return v;
}

// ---- an interpreter of the emitted records ----

// Registers are 64 bits wide (the 64-bit register model needs them; 32-bit
// operations sign-extend their result as the machine does).  Memory is a
// map of bytes addressed by (symbol, offset) for symbols and by (0,
// address) for addresses; a register holding the address of a symbol
// holds symbol * 2^32 + offset.  Floating-point registers hold their 32
// bits each.
class Machine {
 public:
  // Tests store inputs here before run and read results afterwards. run does not clear the
  // registers or the memory, so a second run on the same machine starts from what the first one
  // left.
  int64_t reg[64] = {};

  void set_word(int32_t sym, int32_t off, uint32_t v) {
    // With 0x12345678 the byte at off is 0x12 in big-endian order and 0x78 in little-endian order.
    // word must mirror this layout exactly.
    for (int i = 0; i < 4; ++i) mem_[{sym, off + i}] = uint8_t(big_endian ? v >> (24 - 8 * i) : v >> (8 * i));
  }
  uint32_t word(int32_t sym, int32_t off) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      // The lookup uses find so that reading adds nothing to the map; a byte that was not stored
      // before reads as 0.
      auto it = mem_.find({sym, off + i});
      uint8_t b = it == mem_.end() ? 0 : it->second;
      v |= big_endian ? uint32_t(b) << (24 - 8 * i) : uint32_t(b) << (8 * i);
    }
    return v;
  }
  int32_t word_reg(unsigned r) const { return int32_t(reg[r]); }

  // Choose the order before the first store. Words written under one setting and read under the
  // other come back with their bytes reversed.
  bool big_endian = true;

  // Runs the records from the first to the end; false (with the reason in
  // error) on a record it does not know.
  bool run(const std::vector<binasm_rec> &recs) {
    // Labels are collected in a pass of their own, so that a forward branch can find a label the
    // run has not reached yet.
    std::map<int32_t, std::size_t> labels;
    for (std::size_t i = 0; i < recs.size(); ++i)
      if (recs[i].itype() == ilabel) labels[recs[i].symno()] = i;
    std::size_t pc = 0;
    std::size_t steps = 0;
    while (pc < recs.size()) {
      // The limit turns an endless loop in the emitted code into a failed run instead of a hanging
      // test. Labels and directives count as steps too.
      if (++steps > 100000) return fail("no end");
      const binasm_rec &r = recs[pc++];
      if (r.itype() != icode) continue;
      int32_t jump = 0;
      if (!step(r, jump)) return false;
      // Zero means no jump, which is free for that use because labels have negative numbers. A
      // taken branch continues at its label at once: no delay slot is modelled.
      if (jump != 0) {
        auto it = labels.find(jump);
        if (it == labels.end()) return fail("no label " + std::to_string(-jump));
        pc = it->second;
      }
    }
    reg[0] = 0;
    return true;
  }

  // Meaningful after run has returned false; a later successful run does not clear it.
  std::string error;

 private:
  std::map<std::pair<int32_t, int32_t>, uint8_t> mem_;

  bool fail(const std::string &why) {
    error = why;
    return false;
  }
  // Keeps the low 32 bits and repeats bit 31 through the upper half: 0x80000000 becomes
  // -2147483648.
  static int64_t sext32(int64_t v) { return int64_t(int32_t(uint32_t(uint64_t(v)))); }
  // Register 0 reads as zero whatever the array holds, and so does a number outside the register
  // file. put drops writes to the same numbers.
  int64_t get(unsigned r) const { return r == 0 || r >= 64 ? 0 : reg[r]; }
  void put(unsigned r, int64_t v) {
    if (r != 0 && r < 64) reg[r] = v;
  }
  // The second operand: a register or the immediate.
  int64_t operand(const binasm_rec &r, unsigned form) const {
    return form == frrr ? get(r.reg3()) : int64_t(r.immediate());
  }
  // The address of a memory operand as (symbol, offset).
  std::pair<int32_t, int32_t> address(const binasm_rec &r) const {
    // The upper half of the base is a symbol and the lower half an offset. A base of 20 * 2^32 + 8
    // with immediate 4 gives (20, 12); a small plain address has upper half 0 and so lands under
    // symbol 0.
    int64_t base = r.form() == frob && r.reg2() != xnoreg ? get(r.reg2()) : 0;
    int32_t sym = r.symno() + int32_t(uint64_t(base) >> 32);
    return {sym, int32_t(uint32_t(uint64_t(base))) + r.immediate()};
  }

  bool step(const binasm_rec &r, int32_t &jump) {
    // Executes one instruction. A taken branch reports its label through jump and leaves the move
    // to run; false comes back by way of fail, which has then set the error text.
    unsigned op = r.opcode(), form = r.form();
    // reg1 is the destination of arithmetic and loads, but a source for stores and branches, which
    // therefore read it with get(d).
    unsigned d = r.reg1();
    int64_t a = get(r.reg2());
    switch (op) {
      case zli: put(d, r.immediate()); return true;
      case zla: {
        auto [sym, off] = address(r);
        // The offset is added as unsigned so that a negative one does not borrow from the symbol:
        // symbol 5 with offset -4 stays in the upper half as 5, and address unpacks it again as
        // (5, -4).
        put(d, (int64_t(sym) << 32) + uint32_t(off));
        return true;
      }
      case zmove: put(d, a); return true;
      // Both adds wrap at 32 bits; the overflow trap that distinguishes add from addu is not
      // modelled.
      case zaddu: case zadd: put(d, sext32(a + operand(r, form))); return true;
      case zsubu: case zsub: put(d, sext32(a - operand(r, form))); return true;
      case zmul: put(d, sext32(int64_t(int32_t(a)) * int32_t(operand(r, form)))); return true;
      // The logical operations act on the full 64 bits. Sign-extended inputs give a sign-extended
      // result, so no further extension is needed.
      case zand: put(d, a & operand(r, form)); return true;
      case zor: put(d, a | operand(r, form)); return true;
      case zxor: put(d, a ^ operand(r, form)); return true;
      case znor: put(d, ~(a | operand(r, form))); return true;
      // As on the machine, the low five bits of the count decide, so a count of 33 shifts by 1.
      // The mask also keeps the C++ shift within its defined range; the doubleword shifts below
      // use six bits.
      case zsll: put(d, sext32(int64_t(uint32_t(a) << (operand(r, form) & 31)))); return true;
      case zsrl: put(d, sext32(int64_t(uint32_t(a) >> (operand(r, form) & 31)))); return true;
      case zsra: put(d, sext32(int32_t(a) >> (operand(r, form) & 31))); return true;
      case zdsll: put(d, int64_t(uint64_t(a) << (operand(r, form) & 63))); return true;
      case zdsrl: put(d, int64_t(uint64_t(a) >> (operand(r, form) & 63))); return true;
      case zdsra: put(d, a >> (operand(r, form) & 63)); return true;
      // Comparisons look at the low 32 bits. The immediate is sign-extended first, so sltu against
      // -1 compares with 0xffffffff.
      case zsltu: put(d, uint32_t(a) < uint32_t(operand(r, form))); return true;
      case zslt: put(d, int32_t(a) < int32_t(operand(r, form))); return true;
      case zseq: put(d, int32_t(a) == int32_t(operand(r, form))); return true;
      case zsne: put(d, int32_t(a) != int32_t(operand(r, form))); return true;
      case zsgt: put(d, int32_t(a) > int32_t(operand(r, form))); return true;
      case zsgtu: put(d, uint32_t(a) > uint32_t(operand(r, form))); return true;
      case zbgtz:
        if (int32_t(get(d)) > 0) jump = r.symno();
        return true;
      case zrem: case zremu: {
        int64_t b = operand(r, form);
        // A zero divisor ends the run with an error, because the C++ remainder would be undefined.
        if (int32_t(b) == 0) return fail("division by zero");
        // The signed remainder follows the dividend's sign: -7 by 3 gives -1. The unsigned one
        // reads the same bits as 4294967289 and gives 0.
        if (op == zrem)
          put(d, sext32(int32_t(a) % int32_t(b)));
        else
          put(d, sext32(int64_t(uint32_t(a) % uint32_t(b))));
        return true;
      }
      case zlw: {
        auto [sym, off] = address(r);
        put(d, int32_t(word(sym, off)));
        return true;
      }
      case zsw: {
        auto [sym, off] = address(r);
        set_word(sym, off, uint32_t(get(d)));
        return true;
      }
      case zb: jump = r.symno(); return true;
      case zbeq: case zbne: case zbge: case zble: case zbgeu: case zbgt: case zblt: case zbgtu:
      case zbltu: {
        // Both sides are held sign-extended, and the unsigned tests cast them back to 32 bits.
        // With x = -1 and y = 1, blt is taken and bltu is not.
        int64_t x = int32_t(get(d));
        int64_t y = form == frrl ? int32_t(a) : int64_t(r.immediate());
        bool taken = false;
        if (op == zbeq) taken = x == y;
        if (op == zbne) taken = x != y;
        if (op == zbge) taken = x >= y;
        if (op == zble) taken = x <= y;
        if (op == zbgt) taken = x > y;
        if (op == zblt) taken = x < y;
        if (op == zbgeu) taken = uint32_t(x) >= uint32_t(y);
        if (op == zbgtu) taken = uint32_t(x) > uint32_t(y);
        if (op == zbltu) taken = uint32_t(x) < uint32_t(y);
        if (taken) jump = r.symno();
        return true;
      }
      default:
        // An opcode without a model stops the run by name, so a test cannot pass on an instruction
        // that was silently ignored.
        return fail("no model of " + std::string(opcode_tab[op]));
    }
  }
};

// ---- the fixture ----

class OpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The generator keeps its state in globals, so what one test leaves behind has to be cleared
    // before the next. The resets come first, then the init calls, then the flags set directly.
    reset_settings();
    reset_errors();
    reset_regs();
    reset_temps();
    reset_pool();
    init_ibuffer();
    initialize_tree();
    init_eval();
    init_regs();
    init_temps();
    processing_args = false;
    nor_flag = false;
    move_cvt_flag = -1;
    for (auto &m : noalias_regs) m = 0;
    for (auto &f : noalias_on_off) f = false;
    frame_size = 0;
    frame_pointer = 29;
    // Taken last, so that the release in TearDown covers what the test itself allocates. Tree
    // nodes must not be used after that.
    mark_ = alloc_mark(&tree_heap);
  }
  void TearDown() override { alloc_release(&tree_heap, mark_); }

  // A variable of symbol sym.
  static tree_node *lod(int32_t sym, Datatype t = Jdt, int32_t length = 4, int32_t offset = 0,
                        Memtype m = Smt) {
    tree_node *n = build_op(Ulod);
    n->u.Dtype = t;
    n->u.Mtype = m;
    n->u.I1 = sym;
    n->u.offset = offset;
    n->u.Length = length;
    // A load needs one register; op1 and op2 build their own counts on this one.
    n->regs = 1;
    return n;
  }
  static tree_node *str(tree_node *value, int32_t sym, Datatype t = Jdt, int32_t length = 4,
                        int32_t offset = 0, Memtype m = Smt) {
    tree_node *n = build_1op(Ustr, value);
    n->u.Dtype = t;
    n->u.Mtype = m;
    n->u.I1 = sym;
    n->u.offset = offset;
    n->u.Length = length;
    return n;
  }
  static tree_node *ldc(int32_t v, Datatype t = Jdt) { return ivalue(t, v); }
  static tree_node *op2(Uopcode opc, tree_node *a, tree_node *b, Datatype t = Jdt) {
    tree_node *n = build_2op(opc, a, b);
    n->u.Dtype = t;
    // Two operands of equal need take one register more, as the first result is held while the
    // second is computed. With unequal needs the larger suffices: 1 and 1 give 2, 2 and 1 give 2.
    n->regs = uint8_t(a->regs == b->regs ? a->regs + 1 : std::max(a->regs, b->regs));
    if (n->regs == 0) n->regs = 1;
    return n;
  }
  static tree_node *op1(Uopcode opc, tree_node *a, Datatype t = Jdt) {
    tree_node *n = build_1op(opc, a);
    n->u.Dtype = t;
    n->regs = a->regs == 0 ? 1 : a->regs;
    return n;
  }

  // Evaluates an expression with no target and takes its register.
  static unsigned value_of(tree_node *n) {
    // The evaluation must come before reg(n), which reads the register the node was given.
    eval(n, xnoreg);
    return reg(n);
  }

  void *mark_ = nullptr;
};

}  // namespace ops_test
