// Data, symbol and segment directives: bytes go into the segment images at
// once in data segments, and into pseudo entries of the block in text, which
// the block writer places through the same item writers.
#include "directives.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bbinst.h"
#include "diag.h"
#include "emit.h"
#include "driver.h"
#include "globals.h"
#include "platform/rt.h"
#include "reader.h"
#include "reloc.h"
#include "symbols.h"
#include "depgraph.h"
#include "writeback.h"
#include "platform/endian.h"

namespace {

constexpr std::string_view kUnit = "ostrelparse";

bool in_text() { return currsegment == 0; }

int32_t sym_of(const binasm_rec &r) { return r.symno() ? stp(r.symno()) : 0; }

bool real_or_assert(int seg, std::string_view text, int line) {
  if (is_real_segment(seg)) return true;
  assertion_failed(text, kUnit, line);
  return false;
}

// The element of `size` bytes at the location counter, already written and
// the whole run reserved, copied until it is there `count` times; the
// location counter moves past the run.
void replicate(int seg, int size, int32_t count) {
  const int64_t total = int64_t(size) * count;
  unsigned char *base = segment_bytes(seg, seg_ic[seg], int32_t(total));
  for (int64_t done = size; done < total;) {
    const int64_t n = std::min(done, total - done);
    std::memcpy(base + done, base, size_t(n));
    done += n;
  }
  seg_ic[seg] = int32_t(seg_ic[seg] + total);
}

// The symbol is referred to by every field of relocation record k; the
// count only tells whether there are references, so it stops at its limit.
void add_references(int32_t symbol, int32_t k) {
  int32_t &n = sym(symbol).ref_count;
  n = int32_t(std::min<int64_t>(int64_t(n) + rld_fields(rld_list[k]), INT32_MAX));
}

// `count` copies of a value of `size` bytes, without relocation, as a run
// when long enough; false when the caller is to write them.
bool repeat_as_run(int seg, uint64_t value, int size, int32_t count) {
  unsigned char pattern[8];
  const plat::Codec &c = target_codec();
  if (size == 2) c.w16(pattern, uint16_t(value));
  else if (size == 4) c.w32(pattern, uint32_t(value));
  else return false;
  return append_run(seg, pattern, size, int64_t(size) * count);
}

}  // namespace

// n copies of one byte at the location counter of a segment with contents.
void byte_fill(int seg, int64_t n, uint8_t byte) {
  if (n <= 0 || !room_for(seg, n)) return;
  if (append_run(seg, &byte, 1, n)) return;
  std::memset(segment_bytes(seg, seg_ic[seg], int32_t(n)), byte, size_t(n));
  seg_ic[seg] = int32_t(seg_ic[seg] + n);
}

bool room_for(int seg, int64_t bytes) {
  if (int64_t(seg_ic[seg]) + bytes > INT32_MAX) {
    binasm_corrupt();
    return false;
  }
  return true;
}

bool reserve_more(int seg, int64_t bytes) {
  if (!room_for(seg, bytes)) return false;
  reserve_segment(seg, int32_t(seg_ic[seg] + bytes));
  return true;
}

void parsealign() {
  const binasm_rec &r = binasm_current();
  const int32_t n = r.value1();
  if (n < 0 || n > 30) {
    binasm_corrupt();
    return;
  }
  const int32_t a = power2(n);
  aligning = n > 0;
  if (currsegment == 1 || currsegment == 2) {
    PrevSdata &p = prev_sdata[currsegment];
    if (p.pending) {
      if (a > p.pending_align) p.pending_align = a;
    } else {
      p.pending = true;
      p.pending_align = a;
      p.end = seg_ic[currsegment];
    }
  }
  if (in_text()) fill_pseudo(11, a, 0, 0, nullptr, nullptr);
  else definealabel(currsegment, a);
}

void parseascii(bool zero_terminated) {
  const binasm_rec &r = binasm_current();
  std::string text;
  if (!binasm_take_text(uint32_t(r.value1()), text)) return;
  if (!real_or_assert(currsegment, "CurrSegment in realsegments", 1900)) return;
  if (in_text()) {
    // Pieces of at most 128 characters; the last carries the terminator.
    size_t at = 0;
    while (text.size() - at > 128) {
      fill_ascii_pseudo(text.data() + at, 128, false);
      at += 128;
    }
    if (at < text.size() || zero_terminated)
      fill_ascii_pseudo(text.data() + at, int32_t(text.size() - at), zero_terminated);
    return;
  }
  const int seg = currsegment;
  definealabel(seg, 1);
  const int32_t n = int32_t(text.size()) + (zero_terminated ? 1 : 0);
  if (n <= 0 || !room_for(seg, n)) return;
  unsigned char *at = segment_bytes(seg, seg_ic[seg], n);
  std::memcpy(at, text.data(), text.size());
  if (zero_terminated) at[n - 1] = 0;
  seg_ic[seg] += n;
}

void parsebyte() {
  const binasm_rec &r = binasm_current();
  if (in_text()) {
    // The text's size is known only when its blocks are written; a count
    // that cannot fit even now is refused while the record is at hand.
    if (int64_t(seg_ic[0]) + r.value2() > INT32_MAX) return binasm_corrupt();
    fill_pseudo(16, r.value2(), r.value1(), 0, nullptr, nullptr);
    return;
  }
  const int seg = currsegment;
  definealabel(seg, 1);
  if (!real_or_assert(seg, "CurrSegment in realsegments", 1950)) return;
  byte_fill(seg, r.value2(), uint8_t(r.value1() & 0xff));
}

void parsespace() {
  const binasm_rec &r = binasm_current();
  if (in_text()) {
    if (int64_t(seg_ic[0]) + r.value1() > INT32_MAX) return binasm_corrupt();
    fill_pseudo(13, r.value1(), 0, 0, nullptr, nullptr);
    return;
  }
  const int seg = currsegment;
  definealabel(seg, 1);
  if (!real_or_assert(seg, "CurrSegment in realsegments", 1990)) return;
  byte_fill(seg, r.value1(), 0);
}

void doword(int size, int32_t count, int32_t value, int32_t sym, int seg) {
  definealabel(seg, size);
  if (size == 2) {
    if (shftaddr == 1) value >>= 1;
    value &= 0xffff;
  }
  if (!real_or_assert(seg, "seg in realsegments", 2040)) return;
  if (seg_ic[seg] % size != 0 && aligning && (size == 2 ? opts.align >= 1 : opts.align >= 2))
    posterror(size == 2 ? ".half not on halfword boundary" : ".word not on word boundary", "", kError);
  const uint8_t kind = size == 2 ? uint8_t(shftaddr == 1 ? kShiftHalfRld : kHalfRld) : uint8_t(kDataRld);
  if (count > 0 && !room_for(seg, int64_t(count) * size)) return;
  const int32_t start = seg_ic[seg];
  if (count > 1 && repeat_as_run(seg, uint32_t(value), size, count)) {
    // A relocated run: one record for every element, each field of which
    // the writer resolves and lists as if it had its own.
    if (sym) add_references(sym, append_rld_run(uint32_t(start), sym, uint8_t(seg), kind, 0, size, count));
    shftaddr = 0;
    return;
  }
  if (count > 0) reserve_segment(seg, int32_t(seg_ic[seg] + int64_t(count) * size));
  if (!sym && count > 1) {
    // No relocation per element: the first one copied over the rest.
    byte_at_a_time(seg, uint32_t(value), seg_ic[seg], size);
    replicate(seg, size, count);
    shftaddr = 0;
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t l = seg_ic[seg];
    if (sym) {
      append_rld(uint32_t(l), sym, uint8_t(seg), kind);
      ++::sym(sym).ref_count;
    }
    byte_at_a_time(seg, uint32_t(value), l, size);
    shftaddr = 0;
    seg_ic[seg] = l + size;
  }
}

void dodword(int, int32_t count, int32_t high, int32_t low, int32_t sym, int seg) {
  definealabel(seg, 8);
  if (!real_or_assert(seg, "seg in realsegments", 2080)) return;
  if (seg_ic[seg] % 8 != 0) {
    posterror(".dword not on double-word boundary", "", kError);
    return;
  }
  // The high-order word carries kind 7 and the low-order one kind 8,
  // wherever the byte order puts them.
  const int32_t first = bigendian ? high : low, second = bigendian ? low : high;
  const uint8_t kfirst = bigendian ? uint8_t(kDwordRld) : uint8_t(kDataRld);
  const uint8_t ksecond = bigendian ? uint8_t(kDataRld) : uint8_t(kDwordRld);
  if (count > 0 && !room_for(seg, int64_t(count) * 8)) return;
  if (count > 1) {
    const int32_t start = seg_ic[seg];
    unsigned char pattern[8];
    target_codec().w32(pattern, uint32_t(first));
    target_codec().w32(pattern + 4, uint32_t(second));
    if (append_run(seg, pattern, 8, int64_t(count) * 8)) {
      if (sym) add_references(sym, append_rld_run(uint32_t(start), sym, uint8_t(seg), kfirst, ksecond, 8, count));
      return;
    }
  }
  if (count > 0) reserve_segment(seg, int32_t(seg_ic[seg] + int64_t(count) * 8));
  if (!sym && count > 1) {
    byte_at_a_time(seg, uint32_t(first), seg_ic[seg], 4);
    byte_at_a_time(seg, uint32_t(second), seg_ic[seg] + 4, 4);
    replicate(seg, 8, count);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t l = seg_ic[seg];
    if (sym) append_rld(uint32_t(l), sym, uint8_t(seg), kfirst), ++::sym(sym).ref_count;
    byte_at_a_time(seg, uint32_t(first), l, 4);
    if (sym) append_rld(uint32_t(l + 4), sym, uint8_t(seg), ksecond), ++::sym(sym).ref_count;
    byte_at_a_time(seg, uint32_t(second), l + 4, 4);
    seg_ic[seg] = l + 8;
  }
}

void parseword(int size) {
  const binasm_rec &r = binasm_current();
  const int32_t sym = sym_of(r);
  if (size == 8) {
    const int32_t high = r.value1();
    if (!binasm_get_second()) return;
    const binasm_rec &second = binasm_current();
    const int32_t low = second.value1(), count = second.value2();
    if (in_text()) fill_pseudo(18, count, high, low, reinterpret_cast<const void *>(intptr_t(sym)), nullptr);
    else dodword(8, count, high, low, sym, currsegment);
    return;
  }
  if (!in_text()) {
    doword(size, r.value2(), r.value1(), sym, currsegment);
    return;
  }
  if (size == 2 && shftaddr == 1) {
    fill_pseudo(17, 0, 1, 0, nullptr, nullptr);
    shftaddr = 0;
  }
  fill_pseudo(15, r.value2(), r.value1(), size, reinterpret_cast<const void *>(intptr_t(sym)), nullptr);
}

void parserepeat() { posterror(".repeat allowed only in vendrel", "", kError); }
void parseendrep() { posterror(".endr allowed only in vendrel", "", kError); }

void parseglobl() {
  const int32_t rec = sym_of(binasm_current());
  if (!rec) return;
  Symbol &s = sym(rec);
  switch (s.kind) {
    case ' ': case 'u': s.kind = 'U'; break;
    case 'b': s.kind = 'B'; break;
    case 'd': s.kind = 'D'; break;
    case 't': s.kind = 'T'; break;
    default: break;
  }
  s.external = true;
}

void parseweakext() {
  const binasm_rec &r = binasm_current();
  const int32_t rec = sym_of(r);
  if (!rec) return;
  sym(rec).weak = true;
  sym(rec).weak_target = r.value1();
}

void parseglobabs() {
  const binasm_rec &r = binasm_current();
  const int32_t rec = sym_of(r);
  if (!rec) return;
  Symbol &s = sym(rec);
  s.kind = 'A';
  s.external = true;
  s.value = r.value1();
}

void parsecomm(unsigned kind) {
  const binasm_rec &r = binasm_current();
  const int32_t rec = sym_of(r);
  if (!rec) return;
  Symbol &s = sym(rec);
  const int32_t size = r.value1();
  const int32_t request = mednat ? r.value2() : 0;
  if (s.kind != 'C' && s.kind != 'U' && s.kind != 'u') {
    posterror("redefinition of symbol", s.name, kError);
    return;
  }
  const bool small = (size > 0 && size <= gprelsize) || request == 1;
  switch (kind) {
    case icomm:
      s.kind = request == 1 ? 'E' : 'C';
      s.seg = 10;
      s.external = true;
      break;
    case ilcomm:
      s.kind = s.kind == 'u' ? 'b' : 'B';
      s.seg = small ? 3 : 4;
      s.external = false;
      s.defined = true;
      break;
    case iextern:
      s.kind = small ? 'V' : 'U';
      s.seg = small ? 11 : 10;
      s.external = true;
      break;
    default:
      assertion_failed("which = iextern", kUnit, 2200);
      return;
  }
  s.size = size;
}

void parseseg(int segment) {
  if (currsegment == 1 || currsegment == 2) add_data_to_gp_table(currsegment, 1);
  endofbasicb = true;
  aligning = true;
  currsegment = uint8_t(segment);
}

namespace {

bool initial_loc = true;

bool last_is_marker() {
  if (bbindex <= 0) return false;
  const bb_inst &r = pinstruction(bbindex);
  if (!r.is_pseudo()) return false;
  const int32_t k = r.pseudo_kind();
  return k == 22 || k == 23 || k == 24 || k == 25;
}

}  // namespace

void reset_directives() { initial_loc = true; }

void parseend(unsigned kind) {
  const binasm_rec &r = binasm_current();
  if ((kind == ibgnb || kind == iendb || kind == ilab) && in_text() && last_is_marker()) {
    if (fromas0) return;
    if (kind == ilab) {
      enterlabel(r.symno());
      fill_pseudo(24, r.symno(), currentline, debugflag, nullptr, nullptr);
    } else {
      fill_pseudo(kind == ibgnb ? 22 : 23, r.symno(), currentline, debugflag, nullptr, nullptr);
    }
    return;
  }
  if (!in_text()) definealabel(currsegment, 1);
  endofbasicb = true;
  lastinstr = int32_t(kind);
  pendinginstr = true;
  lastsymno = r.symno();
  if (verbose && (kind == ient || kind == iaent) && r.symno() != 0) {
    const int32_t rec = stp(r.symno());
    if (rec && sym(rec).name[0] != '\0') {
      call_name_and_line(kInfo);
      std::fprintf(stderr, "%s ", sym(rec).name);
      std::fflush(stderr);
    }
  }
  if (kind == ient) {
    if (debugflag > 0 && currentfile == -1) posterror(".loc should precede .ent when using -g", "", kWarning);
    ignore_frames = false;
    currentent = r.symno();
  } else if (kind == iend) {
    // A live-register pseudo describes a transfer of its own procedure.
    liveset = 0;
    // The stubs of far branches are written by the traversal right after
    // the blocks that recorded them (write_br_patches), where their address
    // and the jumps into them agree.
    ignore_frames = false;
  }
}

void gen_br_patch(int32_t pc) {
  uint32_t pattern = 0;
  int32_t w = 0, target = 0;
  get_br_patch(pattern, w, target);
  const plat::Codec &c = target_codec();
  unsigned char image[4];
  plat::pb32(image, pattern);
  const uint32_t word = c.r32(image);
  const uint32_t major = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31;
  uint32_t branch = 0;
  bool links = false;
  switch (major) {
    case 4: case 5: case 6: case 7: branch = word & 0xffff0000u; break;
    case 1:
      // bltzal and bgezal: the far site becomes a jal, which sets $31 as
      // they do whether taken or not; the stub tests without linking.
      if (rt == 0 || rt == 1 || rt == 16 || rt == 17) {
        links = rt >= 16;
        branch = (word & 0xffe00000u) | ((rt & 1) << 16);
        break;
      }
      [[fallthrough]];
    default:
      assertion_failed("false", "directives", __LINE__);
      return;
    case 17:
      // bc1f, bc1t: the stub tests the floating-point condition bit.
      if (rs != 8 || (rt & 2)) {
        assertion_failed("false", "directives", __LINE__);
        return;
      }
      branch = word & 0xffff0000u;
      break;
  }
  if (w < 0 || w + 4 > seg_ic[0] || pc % 4 != 0) {
    assertion_failed("offset < memory[0].alloc_len", "directives", __LINE__);
    return;
  }
  // The jump into the stub runs the far branch's delay slot before the stub
  // tests: a slot word that changes a register the branch reads moves into
  // the stub's own slot, behind the test, and leaves a nop.  Only a label
  // bound to the slot (code that jumps there runs the word and goes on
  // behind the branch) keeps it where it is; the schedulers never fill a
  // slot so, and in no-reorder code it cannot be assembled right.
  uint32_t slot = 0;
  if (w + 8 <= seg_ic[0] && changes_branch_operand(segment_word(0, w + 4), word)) {
    if (text_label_at(w + 4)) {
      posterror("far branch's delay slot changes the register it tests", "", kError);
    } else {
      slot = segment_word(0, w + 4);
      c.w32(segment_bytes(0, w + 4, 4), 0);
      for (int32_t k = 1; k < nextrld; ++k) {
        Rld &r = rld_list[k];
        if (r.kind != kRldNone && r.seg == 0 && r.repeat == 0 && r.address == uint32_t(w + 4))
          r.address = uint32_t(pc + 4);
      }
    }
  }
  const int32_t line = currentline, file = currentfile;
  const uint32_t jump = op_template[mj];
  appendtextword(branch | 3, 0, 0, line, file);
  appendtextword(slot, 0, 0, line, file);
  const int32_t back = seg_ic[0];
  appendtextword(jump | ((uint32_t(w + 8) >> 2) & 0x03ffffffu), 0, 0, line, file);
  append_rld(uint32_t(back), 0, 0, kJmpRld);
  appendtextword(0, 0, 0, line, file);
  const int32_t away = seg_ic[0];
  appendtextword(jump, 0, 0, line, file);
  append_rld(uint32_t(away), target, 0, kJmpRld);
  if (target) ++sym(target).ref_count;
  appendtextword(0, 0, 0, line, file);
  const uint32_t site = (links ? op_template[mjal] : jump) | ((uint32_t(pc) >> 2) & 0x03ffffffu);
  c.w32(segment_bytes(0, w, 4), site);
}

bool changes_branch_operand(uint32_t word, uint32_t branch) {
  RegSet defs{}, uses{};
  defuse(word, defs, uses);
  const uint32_t major = branch >> 26;
  if (major == 17) {
    // bc1f, bc1t: a comparison or a ctc1 sets the condition bit.
    const uint32_t cop = (word >> 21) & 31;
    return (word >> 26) == 17 && (cop == 6 || (cop >= 16 && (word & 0x30) == 0x30));
  }
  const int rs = int((branch >> 21) & 31), rt = int((branch >> 16) & 31);
  return defs.has(rs) || ((major == 4 || major == 5) && defs.has(rt));
}

void write_br_patches() {
  for (; br2patch > 0; --br2patch) gen_br_patch(seg_ic[0]);
}

void parseloc(bool &keep) {
  const binasm_rec &r = binasm_current();
  if (!in_text()) return;
  if (bbindex != 0 && ((r.value1() != currentfile && !initial_loc) ||
                       (optflag > 0 && reorderflag && debugflag != 0 && debugflag != 3))) {
    endofbasicb = true;
    keep = true;
    initial_loc = false;
    return;
  }
  currentline = r.value2();
  currentfile = r.value1();
  if (fromas0 && r.value1() != 0) {
    const int32_t rec = enterstp(r.value1());
    if (rec) sym(rec).kind = 'F';
  }
  initial_loc = false;
}

void parseset(bool &keep) {
  const binasm_rec &r = binasm_current();
  const bool busy = bbindex != 0;
  auto pin = [] {
    if (non_reorg_flag == 0) non_reorg_flag = 16384;
  };
  switch (r.value1() & 0xff) {
    case set_reorder:
      if (!reorderflag && busy) {
        endofbasicb = keep = true;
      } else {
        reorderflag = true;
        if (!macroflag) posterror("reorder requires macro", "", kWarning);
      }
      break;
    case set_noreorder:
      pin();
      if (reorderflag && busy) endofbasicb = keep = true;
      else reorderflag = false;
      break;
    case set_macro:
      if (!macroflag && busy) endofbasicb = keep = true;
      else macroflag = true;
      break;
    case set_nomacro:
      if (macroflag && busy) {
        endofbasicb = keep = true;
      } else {
        macroflag = false;
        if (reorderflag) posterror("nomacro requires noreorder", "", kWarning);
      }
      break;
    case set_at: atflag = true; break;
    case set_noat: atflag = false; break;
    case set_move: movableflag = true; break;
    case set_nomove:
      pin();
      movableflag = false;
      if (newreorg) posterror(".set nomove is obsolete", "", kWarning);
      break;
    case set_bopt: opts.on[kBranchTarget] = true; break;
    case set_nobopt: opts.on[kBranchTarget] = false; break;
    case set_volatile: pin(); volatileflag = true; break;
    case set_novolatile: volatileflag = false; break;
    default:
      rt::caseerror(0, __LINE__, "directives.cpp");
      posterror("binasm record not handled", ".set", kInternal);
  }
}

void parse_option() {
  const binasm_rec &r = binasm_current();
  if (r.option_type() != option_O || r.value2() < 0 || r.value2() > 4) {
    posterror("Unsupported option in binasm file", "", kInternal);
    return;
  }
  if (r.value2() != optflag) {
    posterror("Binasm file dictates -O", std::to_string(r.value2()).c_str(), kWarning);
    optflag = r.value2();
  }
}

bool check_gp_reg(unsigned reg) {
  if (reg < 32) return true;
  posterror(".noalias and .alias require gp registers", "", kError);
  return false;
}

void parse_alias(unsigned kind) {
  const binasm_rec &r = binasm_current();
  if (!check_gp_reg(r.alias_reg1()) || !check_gp_reg(r.alias_reg2())) return;
  fill_pseudo(kind == ialias ? 26 : 27, int32_t(r.alias_reg1()), int32_t(r.alias_reg2()), 0, nullptr, nullptr);
}

void parseprologue() {
  if (!excpt_opt) return;
  endofbasicb = true;
  fill_pseudo(20, binasm_current().value1(), 0, 0, nullptr, nullptr);
}

void parseedata() {
  if (!excpt_opt) return;
  const binasm_rec &r = binasm_current();
  if (r.value1() == 0) {
    parseseg(7);
    return;
  }
  enterstp(r.value2());
  lastinstr = iedata;
  pendinginstr = true;
  endofbasicb = true;
  lastsymno = r.symno();
  lastdata = r.value2();
}

void createonefield(int32_t symno, int32_t value, bool relocated) {
  constexpr int kPdata = 8;
  align(kPdata, 4);
  const int32_t l = seg_ic[kPdata];
  byte_at_a_time(kPdata, uint32_t(value), l, 4);
  seg_ic[kPdata] = l + 4;
  if (relocated) {
    const int32_t rec = symno ? enterstp(symno) : currfunc_sym;
    append_rld(uint32_t(l), rec, kPdata, kDataRld);
    ++::sym(rec).ref_count;
  }
}

void create_function_table() {
  // The procedure table lives in .pdata, which exists only under -excpt;
  // without it a call or jump that marks a procedure non-leaf must not
  // leave entries in a segment the object does not have.
  if (!excpt_opt) {
    is_nonleaf = currfunc_hasedata = false;
    currfunc_start = currfunc_prolog = currfunc_handle = currfunc_data = 0;
    return;
  }
  const int32_t end = seg_ic[0];
  createonefield(0, currfunc_start, true);
  createonefield(0, end, true);
  createonefield(currfunc_handle, 0, currfunc_hasedata);
  createonefield(currfunc_data, 0, currfunc_hasedata);
  createonefield(0, currfunc_prolog, true);
  is_nonleaf = currfunc_hasedata = false;
  currfunc_start = currfunc_prolog = currfunc_handle = currfunc_data = 0;
}
