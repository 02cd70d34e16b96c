/*
 * Builds binasm records and stores them in one array filled from both ends. Instruction and
 * directive builders start from a zeroed record, set the fields their form uses and pass it to
 * append_i for the body or append_d for the prefix. Those two detect a full buffer; demit_repeat
 * stores directly only after checking the room itself. The buffer, its size, the two next-free
 * indices and one saved pair of them are shared global state, so init_ibuffer has to run before
 * anything is appended.
 */
#include "emit.h"

#include <cstring>
#include <limits>
#include <new>

#include "report.h"

binasm_rec *ibuffer;
int32_t ibuffer_size;
int32_t i_ptr;
int32_t d_ptr;
int32_t old_i_ptr;
int32_t old_d_ptr;
void (*prefix_writer)();

namespace {

constexpr std::string_view kModule = "emit";
constexpr std::string_view msg_label_range = "local label out of range";

// A record with every byte 0: builders start from it so that fields their
// kind does not use are written as 0.
binasm_rec blank_record() {
  binasm_rec r;
  r.clear();
  return r;
}

// Both register fields are always set: a form that lacks one gets xnoreg from its builder, because
// the 0 of a blank record is a different value.
binasm_rec code_record(unsigned op, unsigned form, unsigned r1, unsigned r2) {
  binasm_rec r = blank_record();
  r.set_itype(icode);
  r.set_opcode(op);
  r.set_form(form);
  r.set_reg1(r1);
  r.set_reg2(r2);
  return r;
}

binasm_rec directive(unsigned kind, int32_t sym) {
  binasm_rec r = blank_record();
  r.set_itype(kind);
  r.set_symno(sym);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// The buffer

void init_ibuffer() {
  prefix_writer = nullptr;
  // A buffer of the initial size is kept from an earlier run: its contents
  // are never read before they are written.
  if (ibuffer == nullptr || ibuffer_size != initial_ibuffer_size) {
    // Reached on the first run, when deleting null does nothing, and after growth, so a run that
    // doubled 65000 slots to 130000 does not pass the larger array on.
    delete[] ibuffer;
    ibuffer = new (std::nothrow) binasm_rec[initial_ibuffer_size];
    if (ibuffer == nullptr) internal_error(57, kModule, msg_no_memory);
    ibuffer_size = initial_ibuffer_size;
  }
  // Has to follow the assignment of ibuffer_size, from which d_ptr is taken.
  clear_ibuffer();
  old_i_ptr = i_ptr;
  old_d_ptr = d_ptr;
}

// Empties both areas by moving the indices alone; the saved position is left as it was, and a
// grown buffer keeps its size.
void clear_ibuffer() {
  i_ptr = 1;
  d_ptr = ibuffer_size;
}

void save_i_ptrs() {
  old_i_ptr = i_ptr;
  old_d_ptr = d_ptr;
}

// Drops what both areas gained since save_i_ptrs. There is one saved position, so saves do not
// nest.
void restore_i_ptrs() {
  i_ptr = old_i_ptr;
  d_ptr = old_d_ptr;
}

// Called when the slot where the two areas meet has just been filled
// (i_ptr = d_ptr).  That slot is copied into both areas, so whichever
// pointer the caller then moves leaves a correct free slot behind.
void grow_ibuffer() {
  // Tested before doubling, since a product above 2147483647 would overflow.
  if (ibuffer_size > std::numeric_limits<int32_t>::max() / 2)
    internal_error(70, kModule, msg_no_memory);
  int32_t new_size = 2 * ibuffer_size;
  binasm_rec *grown = new (std::nothrow) binasm_rec[new_size];
  if (grown == nullptr) internal_error(70, kModule, msg_no_memory);

  // Prefix records move up by this amount so that they still end at the top slot, while body
  // records keep their slot numbers. With size 4 and both pointers at 3, slots 1 to 3 stay, slots
  // 3 and 4 are copied to 7 and 8, and d_ptr becomes 7.
  int32_t shift = new_size - ibuffer_size;
  std::memcpy(grown, ibuffer, std::size_t(i_ptr) * sizeof(binasm_rec));
  std::size_t prefix = std::size_t(ibuffer_size - d_ptr + 1);
  std::memcpy(grown + (d_ptr + shift - 1), ibuffer + (d_ptr - 1), prefix * sizeof(binasm_rec));
  d_ptr += shift;
  // The saved prefix index follows the moved records; the saved body index needs no change.
  old_d_ptr += shift;

  // References into the old array, such as those from ibuffer_slot, dangle from here on.
  delete[] ibuffer;
  ibuffer = grown;
  ibuffer_size = new_size;
}

int32_t create_local_label(int32_t n) {
  // 0 and the largest number are reserved; a number below 0 would turn into
  // a symbol of the symbol table (and the most negative one cannot be negated).
  if (n <= 0 || n == std::numeric_limits<int32_t>::max())
    internal_error(92, kModule, msg_label_range);
  return -n;
}

// On entry i_ptr names a free slot, so the store comes first and the test then decides whether
// another slot is left. The body grows the buffer even while prefix_writer is set.
void append_i(const binasm_rec &r) {
  ibuffer_slot(i_ptr) = r;
  if (i_ptr == d_ptr) grow_ibuffer();
  ++i_ptr;
}

void append_d(const binasm_rec &r) {
  ibuffer_slot(d_ptr) = r;
  if (d_ptr != i_ptr) {
    --d_ptr;
  } else if (prefix_writer != nullptr) {
    // Steps below the record just stored before the call, because the writer reads down to d_ptr +
    // 1 and would otherwise miss it. The body and i_ptr are not touched.
    --d_ptr;
    prefix_writer();
    d_ptr = ibuffer_size;
  } else {
    grow_ibuffer();
    // Growth left d_ptr on the moved copy of the new record, so stepping down keeps it; the other
    // copy, at i_ptr, is overwritten by the next body record.
    --d_ptr;
  }
}

// Appends nothing when n or times is 0 or less. The source records must lie outside the buffer,
// since append_d may free that array between two of them.
void demit_repeat(const binasm_rec *recs, int32_t n, int64_t times) {
  if (n <= 0) return;
  for (int64_t t = 0; t < times; ++t) {
    // Room for a whole copy with the shared free slot left over: plain
    // copies.  Otherwise append_d grows or hands the prefix on.
    if (d_ptr - i_ptr >= n) {
      // With d_ptr 10, i_ptr 7 and n 3, slots 10, 9 and 8 are filled and d_ptr ends at 7, equal to
      // i_ptr and still free.
      for (int32_t k = 0; k < n; ++k) ibuffer_slot(d_ptr--) = recs[k];
    } else {
      for (int32_t k = 0; k < n; ++k) append_d(recs[k]);
    }
  }
}

namespace {

// Cuts the text into record-sized pieces, the last possibly shorter; an empty text adds no record.
// The length is not stored here, so the announcing record has to carry it.
template <void (*Append)(const binasm_rec &)>
void append_text(std::string_view text) {
  for (std::size_t off = 0; off < text.size(); off += kBinasmRecordSize) {
    binasm_rec r;
    binasm_put_text(r, text.substr(off, kBinasmRecordSize));
    Append(r);
  }
}

}  // namespace

void append_text_i(std::string_view text) { append_text<append_i>(text); }
void append_text_d(std::string_view text) { append_text<append_d>(text); }

// ---------------------------------------------------------------------------
// Instruction builders

namespace {

binasm_rec rob(unsigned op, unsigned r1, int32_t imm, int32_t sym, unsigned r2, unsigned tag) {
  binasm_rec r = code_record(op, frob, r1, r2);
  r.set_mem_tag(tag);
  r.set_symno(sym);
  r.set_immediate(imm);
  return r;
}

binasm_rec sym_imm(unsigned op, unsigned form, unsigned r1, unsigned r2, int32_t sym, int32_t imm) {
  binasm_rec r = code_record(op, form, r1, r2);
  r.set_symno(sym);
  r.set_immediate(imm);
  return r;
}

binasm_rec rrr(unsigned op, unsigned r1, unsigned r2, unsigned r3) {
  binasm_rec r = code_record(op, frrr, r1, r2);
  r.set_reg3(r3);
  return r;
}

}  // namespace

void emit_rob(unsigned op, unsigned r1, int32_t imm, unsigned r2) {
  append_i(rob(op, r1, imm, 0, r2, 0));
}
void demit_rob(unsigned op, unsigned r1, int32_t imm, unsigned r2) {
  append_d(rob(op, r1, imm, 0, r2, 0));
}
void emit_rab(unsigned op, unsigned r1, int32_t imm, int32_t sym, unsigned r2, unsigned tag) {
  append_i(rob(op, r1, imm, sym, r2, tag));
}
void emit_rllb(unsigned op, unsigned r1, int32_t imm, int32_t lab, unsigned r2) {
  append_i(rob(op, r1, imm, create_local_label(lab), r2, 0));
}

void emit_ra(unsigned op, unsigned r1, int32_t sym, int32_t imm) {
  append_i(sym_imm(op, fra, r1, xnoreg, sym, imm));
}
void demit_ra(unsigned op, unsigned r1, int32_t sym, int32_t imm) {
  append_d(sym_imm(op, fra, r1, xnoreg, sym, imm));
}

void emit_ri(unsigned op, unsigned r1, int32_t imm) {
  append_i(sym_imm(op, fri, r1, xnoreg, 0, imm));
}
void demit_ri(unsigned op, unsigned r1, int32_t imm) {
  append_d(sym_imm(op, fri, r1, xnoreg, 0, imm));
}

// The immediate holds the text length in bytes, and the text records must follow it directly in
// the body.
void emit_rfi(unsigned op, unsigned r1, std::string_view text) {
  append_i(sym_imm(op, fri, r1, xnoreg, 0, int32_t(text.size())));
  append_text_i(text);
}

void emit_rrr(unsigned op, unsigned r1, unsigned r2, unsigned r3) { append_i(rrr(op, r1, r2, r3)); }
void demit_rrr(unsigned op, unsigned r1, unsigned r2, unsigned r3) { append_d(rrr(op, r1, r2, r3)); }

void emit_rri(unsigned op, unsigned r1, unsigned r2, int32_t imm) {
  append_i(sym_imm(op, frri, r1, r2, 0, imm));
}
void demit_rri(unsigned op, unsigned r1, unsigned r2, int32_t imm) {
  append_d(sym_imm(op, frri, r1, r2, 0, imm));
}

void emit_rr(unsigned op, unsigned r1, unsigned r2) { append_i(code_record(op, frr, r1, r2)); }
void demit_rr(unsigned op, unsigned r1, unsigned r2) { append_d(code_record(op, frr, r1, r2)); }

void emit_a(unsigned op, int32_t sym, int32_t imm) {
  append_i(sym_imm(op, fa, xnoreg, xnoreg, sym, imm));
}
void demit_a(unsigned op, int32_t sym, int32_t imm) {
  append_d(sym_imm(op, fa, xnoreg, xnoreg, sym, imm));
}

void emit_r(unsigned op, unsigned r1) { append_i(code_record(op, fr, r1, xnoreg)); }

void emit_i(unsigned op, int32_t imm) { append_i(sym_imm(op, fi, xnoreg, xnoreg, 0, imm)); }
void demit_i(unsigned op, int32_t imm) { append_d(sym_imm(op, fi, xnoreg, xnoreg, 0, imm)); }

void emit_rrl(unsigned op, unsigned r1, unsigned r2, int32_t sym) {
  append_i(sym_imm(op, frrl, r1, r2, sym, 0));
}
void emit_rrll(unsigned op, unsigned r1, unsigned r2, int32_t lab) {
  append_i(sym_imm(op, frrl, r1, r2, create_local_label(lab), 0));
}
void demit_rrll(unsigned op, unsigned r1, unsigned r2, int32_t lab) {
  append_d(sym_imm(op, frrl, r1, r2, create_local_label(lab), 0));
}

void emit_rl(unsigned op, unsigned r1, int32_t sym) {
  append_i(sym_imm(op, frl, r1, xnoreg, sym, 0));
}
void emit_rll(unsigned op, unsigned r1, int32_t lab) {
  append_i(sym_imm(op, frl, r1, xnoreg, create_local_label(lab), 0));
}

void emit_l(unsigned op, int32_t sym) { append_i(sym_imm(op, fl, xnoreg, xnoreg, sym, 0)); }
void emit_ll(unsigned op, int32_t lab) {
  append_i(sym_imm(op, fl, xnoreg, xnoreg, create_local_label(lab), 0));
}

void emit_ril(unsigned op, unsigned r1, int32_t imm, int32_t sym) {
  append_i(sym_imm(op, fril, r1, xnoreg, sym, imm));
}
void emit_rill(unsigned op, unsigned r1, int32_t imm, int32_t lab) {
  append_i(sym_imm(op, fril, r1, xnoreg, create_local_label(lab), imm));
}

// ---------------------------------------------------------------------------
// Labels and directives

void define_label(int32_t lab) { append_i(directive(ilabel, create_local_label(lab))); }
void ddefine_label(int32_t lab) { append_d(directive(ilabel, create_local_label(lab))); }
// Stores the symbol number as given, without the range check and negation that define_label
// applies.
void define_exception_label(int32_t sym) { append_i(directive(ilabel, sym)); }

// For iset, x is a value and the symbol is 0; for other kinds x is the symbol number. demit_dir0
// makes no such distinction.
void emit_dir0(unsigned kind, int32_t x) {
  if (kind == iset) {
    binasm_rec r = directive(kind, 0);
    r.set_value1(x);
    append_i(r);
  } else {
    append_i(directive(kind, x));
  }
}

void demit_dir0(unsigned kind, int32_t sym) { append_d(directive(kind, sym)); }

namespace {

binasm_rec dir2(unsigned kind, int32_t sym, int32_t m, int32_t n) {
  binasm_rec r = directive(kind, sym);
  r.set_value1(m);
  r.set_value2(n);
  return r;
}

}  // namespace

binasm_rec directive_record(unsigned kind, int32_t sym, int32_t m, int32_t n) { return dir2(kind, sym, m, n); }

void emit_dir1(unsigned kind, int32_t sym, int32_t m) { append_i(dir2(kind, sym, m, 0)); }
void demit_dir1(unsigned kind, int32_t sym, int32_t m) { append_d(dir2(kind, sym, m, 0)); }
void emit_dir2(unsigned kind, int32_t sym, int32_t m, int32_t n) { append_i(dir2(kind, sym, m, n)); }
void demit_dir2(unsigned kind, int32_t sym, int32_t m, int32_t n) { append_d(dir2(kind, sym, m, n)); }

void emit_dir_ll(int32_t lab, int32_t offset) {
  append_i(dir2(iword, create_local_label(lab), offset, 1));
}

void emit_alias(unsigned kind, unsigned r1, unsigned r2) {
  binasm_rec r = directive(kind, 0);
  r.set_alias_reg1(r1);
  r.set_alias_reg2(r2);
  append_i(r);
}

// The casts keep the bit pattern: mask 0x80000000 is stored as -2147483648.
void emit_regmask(unsigned kind, uint32_t m1, uint32_t m2) {
  append_i(dir2(kind, 0, int32_t(m1), int32_t(m2)));
}
void demit_regmask(unsigned kind, uint32_t m1, uint32_t m2) {
  append_d(dir2(kind, 0, int32_t(m1), int32_t(m2)));
}

void emit_loopno(int32_t n, int32_t level) { append_i(dir2(iloopno, 0, n, level)); }

void demit_edata(int32_t sym, int32_t m, int32_t n) { append_d(dir2(iedata, sym, m, n)); }

void demit_weakext(int32_t sym, int32_t target) { append_d(dir2(iweakext, sym, target, 0)); }

void emit_vreg(unsigned r, int32_t offset, int32_t sym) {
  // The register shares the first value's word, so it is set after dir2 has stored 0 there; the
  // reverse order would erase it.
  binasm_rec rec = dir2(ivreg, sym, 0, offset);
  rec.set_reg1(r);  // bits 25-31 of value1, the rest 0
  append_i(rec);
}

// The driver calls this right after clear_ibuffer; it goes through the
// ordinary prefix path all the same, so it cannot overrun a full buffer.
void emit_vers() {
  append_d(dir2(iverstamp, 0, binasm_major_version, binasm_minor_version));
}
