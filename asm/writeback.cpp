// Writing blocks back: pseudo records into data, labels and alias
// declarations, instruction words into the text image.
#include "writeback.h"

#include "directives.h"
#include "fplit.h"

#include <cstdio>
#include <cstring>

#include "alias.h"
#include "blocks.h"
#include "diag.h"
#include "directives.h"
#include "opcodes.h"
#include "platform/mipsinsn.h"
#include "reloc.h"
#include "symbols.h"

namespace {

// Moves the records of the current block into segment 0, the text, and patches them beforehand
// where asked. change_bb keeps a record's machine word and its decoded fields in step,
// put_bb_pseudo acts on a pseudo record by its kind, and appendtextword stores an instruction
// after do_handle_branchop has settled any branch target. They share seg_ic[0], the current text
// address, so records must be written in program order for labels, relocations and line entries to
// get the right addresses.
void append_text_byte(uint8_t b) {
  byte_at_a_time(0, b, seg_ic[0], 1);
  ++seg_ic[0];
}

}  // namespace

// For a pseudo record only word and flags are set, flags being its kind; the other outputs keep
// the caller's values. For an instruction, bit 0 of flags means volatile and bit 1 means not
// movable.
void get_bb(int32_t index, uint32_t &word, int32_t &rld, int32_t &line, int32_t &symbol,
            int32_t &flags, int32_t &file) {
  const bb_inst &r = pinstruction(index);
  word = r.word;
  if (r.is_pseudo()) {
    flags = r.pseudo_kind();
    return;
  }
  rld = r.rld_index;
  line = r.line;
  symbol = r.symbol;
  file = r.file;
  flags = (r.is_volatile ? 1 : 0) + (r.movable ? 0 : 2);
}

void change_bb(int32_t index, unsigned reg, int mode, int32_t value) {
  bb_inst &r = pinstruction(index);
  const uint32_t field = regnum(reg);
  auto drop_rld = [&] {
    remove_rld(r.rld_index);
    r.rld_index = 0;
  };
  // Movability can only be lost here: a record already pinned stays pinned whatever its new opcode
  // allows.
  auto become = [&](unsigned op) {
    r.opcode = uint16_t(op);
    r.hazard = hasdelayops.has(op);
    r.op_movable = r.op_movable && movableops.has(op);
  };
  auto to_nop = [&] {
    r.word = op_template[mnop];
    r.opcode = mnop;
    r.reg1 = r.reg2 = r.reg3 = 64;
    r.hazard = false;
    r.op_movable = true;
    drop_rld();
  };
  switch (mode) {
    case 1:
      // Variable shifts encode the shift amount in rs but record it as reg3, while floating-point
      // operations hold their first source in the rd position. Word and record must change
      // together.
      if (r.opcode == msllv || r.opcode == msrlv || r.opcode == msrav)
        r.word = (r.word & ~mips::kMaskRs) | field << 21, r.reg3 = uint8_t(reg);
      else if (fpops.has(r.opcode))
        r.word = (r.word & ~mips::kMaskRd) | field << 11, r.reg2 = uint8_t(reg);
      else
        r.word = (r.word & ~mips::kMaskRs) | field << 21, r.reg2 = uint8_t(reg);
      break;
    case 2:
      r.word = (r.word & ~mips::kMaskRt) | field << 16;
      r.reg3 = uint8_t(reg);
      break;
    case 3:
      // A move onto itself becomes a nop; otherwise the record becomes an addu of the new register
      // and $0 into its old destination.
      if (reg == r.reg1) {
        to_nop();
        break;
      }
      r.word = op_template[maddu] | field << 21 | regnum(r.reg1) << 11;
      r.reg3 = 0;
      become(maddu);
      drop_rld();
      break;
    case 4:
      // The value is the upper half itself, not the full constant: 0x1234 loads 0x12340000.
      r.word = op_template[mlui] | regnum(r.reg1) << 16 | (uint32_t(value) & 0xffff);
      r.reg2 = 0;
      r.immediate = value;
      become(mlui);
      drop_rld();
      return;
    case 5: to_nop(); break;
    case 6:
      if (fpops.has(r.opcode)) r.word = (r.word & ~mips::kMaskSa) | field << 6;
      else r.word = (r.word & ~mips::kMaskRd) | field << 11;
      r.reg1 = uint8_t(reg);
      break;
    case 7:
      if (reg == r.reg1) {
        to_nop();
        break;
      }
      r.word = op_template[mmov_d] | field << 11 | regnum(r.reg1) << 6;
      r.reg2 = uint8_t(reg);
      r.reg3 = 64;
      become(mmov_d);
      drop_rld();
      break;
    default: return;
  }
  update_regs_in_inst(index);
}

void put_bb_pseudo(const bb_inst &r) {
  // Pseudo records reuse the instruction fields as operands, so what a, b and c mean depends on
  // the kind.
  const int32_t a = r.rld_index, b = r.immediate, c = r.line;
  switch (r.pseudo_kind()) {
    case 7: case 8: st_pseudo(r.pseudo_kind(), a, b, 0, 0, c); break;
    case 9: st_pseudo(9, 0, b, a, reinterpret_cast<intptr_t>(pseudo_text(r)), c); break;
    case 11:
      aligning = a > 0;
      definealabel(0, a);
      break;
    case 12: {
      const auto *p = static_cast<const unsigned char *>(pseudo_text(r));
      for (int32_t i = 0; i < a; ++i) {
        definealabel(0, 1);
        append_text_byte(p[i]);
      }
      break;
    }
    case 13: case 16:
      definealabel(0, 1);
      byte_fill(0, a, uint8_t(b));
      break;
    case 14: fpstring_to_memory(static_cast<const char *>(pseudo_text(r)), unsigned(a), b); break;
    // Here the text pointer carries a plain integer and must not be dereferenced.
    case 15: doword(c, a, b, int32_t(reinterpret_cast<intptr_t>(pseudo_text(r))), 0); break;
    case 17: shftaddr = b; break;
    case 18: dodword(8, a, b, c, int32_t(reinterpret_cast<intptr_t>(pseudo_text(r))), 0); break;
    case 19:
      currfunc_hasedata = is_nonleaf = true;
      currfunc_handle = a;
      currfunc_data = b;
      break;
    case 20:
      currfunc_prolog = seg_ic[0];
      if (a == 1) is_nonleaf = true;
      break;
    // Listed so that they write nothing instead of reaching the default case.
    case 21: case 28: break;
    case 24: case 25:
      defineasym(a, 0);
      definealabel(0, r.file ? r.file : 4);
      if (r.pseudo_kind() == 25) last_bb.after_call = false;
      break;
    case 26: case 27: reorg_noalias(r.pseudo_kind() - 26, a, b); break;
    default: st_pseudo(r.pseudo_kind(), a, seg_ic[0], 0, b, c); break;
  }
}

bool block_binds_label(int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    const bb_inst &r = pinstruction(i);
    if (r.is_pseudo() && (r.pseudo_kind() == 24 || r.pseudo_kind() == 25)) return true;
  }
  return false;
}

bool is_branch_word(uint32_t word) {
  const uint32_t major = word >> 26;
  if (major == 1 || (major >= 4 && major <= 7) || (major >= 20 && major <= 23)) return true;
  // Coprocessor opcodes count only with 8 in the rs field, the branch-on-condition form:
  // 0x45010002 has major 17 and rs 8, so it is a branch.
  return major >= 16 && major <= 19 && ((word >> 21) & 31) == 8;
}

void do_handle_branchop(int32_t symbol, uint32_t &word, int32_t &rld) {
  Symbol &s = sym(symbol);
  const int32_t loc = seg_ic[0];
  const char *name = s.name && *s.name ? s.name : "??";
  if (s.defined) {
    // The word as it will lie in the image, as the forward case keeps it.
    uint32_t image[1];
    target_codec().w32(image, word);
    // Saved before set_branch_target can change the word, because the patch below needs the
    // original pattern.
    oldpattern = plat::ub32(image);
    // Displacements count from the delay slot: a branch at 32 to a label at 16 gives 16 - 32 - 4 =
    // -20 bytes.
    const int r = set_branch_target(word, s.value - loc - 4);
    if (r == 0) return;
    rld = nextrld;
    Rld &e = rld_entry(rld);
    e = Rld{};
    e.kind = kJmpRld;
    e.symbol = 0;
    // The entry is completed here and rld cleared, so appendtextword does not fill it in again.
    // Otherwise rld goes back to the caller, which sets its address and symbol.
    if (r == 2) {
      e.seg = 0;
      e.address = uint32_t(loc);
      rld = 0;
    }
    ++nextrld;
    if (r == 2) build_br_patch(oldpattern, loc, symbol);
    if (tracereorder) {
      std::printf("backward branch at word %d becomes jump to %s\n", loc / 4, name);
    }
  } else {
    add_forward_ref(s, loc);
    if (tracereorder) std::printf("fill branch %s at %d defined:%s\n", name, loc / 4, "false");
  }
}

void appendtextword(uint32_t word, int32_t rld, int32_t symbol, int32_t line, int32_t file) {
  // The word lands on a word boundary; its displacement, reference,
  // relocation and line entry are those of that address.
  if (seg_ic[0] % 4) align(0, 4);
  const int32_t loc = seg_ic[0];
  // This must precede the relocation step, as it may create the entry filled in there.
  if (symbol && is_branch_word(word)) do_handle_branchop(symbol, word, rld);
  if (rld) {
    Rld &e = rld_entry(rld);
    e.address = uint32_t(loc);
    e.symbol = symbol;
    e.seg = 0;
    if (symbol) ++sym(symbol).ref_count;
  }
  if (fp_coprocessor == 1 || fp_coprocessor == 2) {
    const uint32_t major = word >> 26;
    // The coprocessor number is the low two bits of these opcodes, so replacing them redirects the
    // instruction: 49 becomes 50 or 51.
    if (major == 17 || major == 49 || major == 53 || major == 57 || major == 61)
      word = (word & ~(3u << 26)) | (fp_coprocessor == 1 ? 2u : 3u) << 26;
  }
  target_codec().w32(segment_bytes(0, loc, 4), word);
  if (!fromas0 && file >= 0) st_pseudo(5, file, loc, line, 0, debugflag);
  seg_ic[0] = loc + 4;
}
