// The code generator's symbol table and the writer of declarations and
// initialised data.
#include "symbols.h"

#include <new>
#include <vector>

#include "emit.h"
#include "globals.h"
#include "pools.h"
#include "report.h"

namespace {

constexpr std::string_view kModule = "symbol";

constexpr std::string_view msg_bad_area = "illegal data area specified for symbol";
constexpr std::string_view msg_alias_missing = "aliased symbol not found";
constexpr std::string_view msg_excpt_missing = "Exception variable symbol not found";
constexpr std::string_view msg_bad_type = "illegal symbol type";
constexpr std::string_view msg_bad_inits = "illegal inits";
constexpr std::string_view msg_not_found = "symbol not found";
constexpr std::string_view msg_fortran_dup = "Fortran error - Duplicate initialization";
constexpr std::string_view msg_bad_bounds =
    "illegal value in .space - illegal initialization bounds";
constexpr std::string_view msg_bad_shift = "Illegal shift in INIT. Shift ignored";

// Lexlev bytes of declaring records run below this bound; the area in the
// high four bits and the alignment in the low four come from it.
constexpr unsigned kLexlevLimit = 244;

// The largest repeat count one data record carries.
constexpr int64_t kMaxRepeat = 65535;

// Everything lives for the run; indices link the entries, so the vectors
// may grow without invalidating a link.
struct SymbolTable {
  int32_t buckets[sym_hash_size];
  std::vector<sym_rec> records;
  std::vector<sym_init> inits;
  std::vector<sym_alias> aliases;
  std::vector<char> text;

  SymbolTable() { clear(); }
  // A new run starts empty: records left by an earlier run in the same
  // process would be unreachable yet kept, growing with every run.
  void clear() {
    for (auto &b : buckets) b = sym_no_link;
    records.clear();
    inits.clear();
    aliases.clear();
    text.clear();
  }
};

SymbolTable table;

int sym_hash(int32_t sym) { return int(uint32_t(sym) & 0xff); }

sym_rec *find(int32_t sym) {
  for (int32_t i = table.buckets[sym_hash(sym)]; i != sym_no_link; i = table.records[i].next)
    if (table.records[i].symno == sym) return &table.records[i];
  return nullptr;
}

// Growing a vector may fail; the run then ends with the usual message.
template <typename T>
int32_t push(std::vector<T> &v, const T &item, int32_t position) {
  try {
    v.push_back(item);
  } catch (const std::bad_alloc &) {
    internal_error(position, kModule, msg_no_memory);
  }
  return int32_t(v.size() - 1);
}

sym_rec *new_record(int32_t sym, uint8_t type, uint8_t area) {
  sym_rec r;
  r.symno = sym;
  r.type = type;
  r.area = area;
  int h = sym_hash(sym);
  r.next = table.buckets[h];
  int32_t index = push(table.records, r, 135);
  table.buckets[h] = index;
  return &table.records[index];
}

// The type a symbol keeps when it is declared again: a later external
// declaration changes nothing, and a common stays common.
uint8_t change_sym_type(uint8_t t, uint8_t old) {
  if (t == sym_external) return old;
  if (t == sym_local && old == sym_common) return old;
  return t;
}

uint8_t declared_type(unsigned opc) {
  switch (opc) {
    case Uesym: return sym_external;
    case Ugsym: return sym_global;
    case Ulsym: case Ufsym: return sym_local;
    case Ucsym: return sym_common;
    default: return sym_none;
  }
}

void declare_data(const Bcrec &u, uint8_t t) {
  // Bytes from 244 up lie outside the table the area and alignment are
  // taken from; no front end writes them.
  if (u.Lexlev >= kLexlevLimit) internal_error(103, kModule, msg_bad_area);
  uint8_t align = u.Lexlev & 0x0f;
  sym_rec *s = find(u.I1);
  if (s == nullptr) {
    int area = get_data_area(u);
    if (t == sym_external && area == 1) return;  // read-only externals are not recorded
    s = new_record(u.I1, t, uint8_t(area));
    if (u.Opc == Ulsym || u.Opc == Ufsym || u.Opc == Ugsym) s->alignment = align < 2 ? 2 : align;
  } else {
    s->type = change_sym_type(t, s->type);
    if (align > s->alignment) s->alignment = align;
  }
  if (u.Length != 0 && u.Length > s->size) s->size = u.Length;
}

void declare_alias(const Bcrec &u) {
  bool weak = (u.Lexlev & 1) != 0;
  if (weak && u.Length == 0) {
    emit_dir0(iweakext, u.I1);
    return;
  }
  sym_rec *target = find(u.Length);
  if (target == nullptr) internal_error(216, kModule, msg_alias_missing);
  sym_alias a;
  a.symno = u.I1;
  a.weak = weak;
  a.next = target->first_alias;
  target->first_alias = push(table.aliases, a, 221);
}

bool replaces_duplicate(bool first) {
  if (source_language == 2) return true;
  if (source_language == 1) return first || apc;
  return false;
}

// Files the value in the symbol's list, ordered by offset; a value at an
// offset already present replaces it only where the language allows it.
void append_init(sym_rec &s, int32_t node) {
  std::vector<sym_init> &in = table.inits;
  int32_t off = in[node].u.offset;
  if (s.first_init == sym_no_link) {
    s.first_init = s.last_init = node;
    return;
  }
  if (off > in[s.last_init].u.offset) {
    in[s.last_init].next = node;
    s.last_init = node;
    return;
  }
  if (off < in[s.first_init].u.offset) {
    in[node].next = s.first_init;
    s.first_init = node;
    return;
  }
  int32_t prev = sym_no_link;
  int32_t cur = s.first_init;
  while (cur != sym_no_link && in[cur].u.offset < off) {
    prev = cur;
    cur = in[cur].next;
  }
  if (cur != sym_no_link && in[cur].u.offset == off) {
    if (!replaces_duplicate(cur == s.first_init)) internal_error(363, kModule, msg_bad_inits);
    in[node].next = in[cur].next;
    if (prev == sym_no_link) s.first_init = node;
    else in[prev].next = node;
    if (s.last_init == cur) s.last_init = node;
    return;
  }
  // cur holds the first greater offset: off is below the last one.
  in[node].next = cur;
  if (prev == sym_no_link) s.first_init = node;
  else in[prev].next = node;
}

bool is_signed_type(unsigned dtype) { return dtype == Jdt || dtype == Idt; }

void emit_space(int64_t bytes) { demit_dir1(ispace, 0, int32_t(bytes)); }

}  // namespace

// ---------------------------------------------------------------------------

void clear_sym_tab() { table.clear(); }

const sym_rec *lookup_sym(int32_t sym) { return find(sym); }

const sym_init &sym_init_at(int32_t index) { return table.inits[std::size_t(index)]; }
const sym_alias &sym_alias_at(int32_t index) { return table.aliases[std::size_t(index)]; }

const char *init_chars(const sym_init &init) {
  return table.text.empty() ? nullptr : table.text.data() + init.text;
}

int get_data_area(const Bcrec &u) {
  int area = u.Lexlev >> 4;
  if (area >= data_area_count) internal_error(103, kModule, msg_bad_area);
  return area;
}

void gen_sym(const Bcrec &u) {
  switch (u.Opc) {
    case Uent:
      new_record(u.I1, (u.Extrnal & 1) ? sym_extproc : sym_proc, 0);
      return;
    case Uasym:
      declare_alias(u);
      return;
    case Ucsym: case Uesym: case Ugsym: case Ulsym: case Ufsym:
      declare_data(u, declared_type(u.Opc));
      return;
    case Uhsym:
      if (find(u.I1) == nullptr) internal_error(258, kModule, msg_excpt_missing);
      if (excpt) demit_edata(u.Length, 1, u.I1);
      return;
    default:
      internal_error(272, kModule, msg_bad_type);
  }
}

void add_init(const Bcrec &u) {
  sym_rec *s = find(u.I1);
  // An initial value must belong to a symbol declared before it.
  if (s == nullptr) internal_error(291, kModule, msg_not_found);
  // A repeated value needs a positive element length and an end at or
  // after its start; a 64-bit integer is 8 bytes long.
  if (u.offset2 != u.offset && (u.Length <= 0 || u.offset2 < u.offset))
    internal_error(295, kModule, msg_bad_inits);
  // A type without a data form is refused while its record is at hand.
  int vtype = find_val_type(u.Dtype, u.Length);
  if (vtype == vt_dword && u.Length != 8) internal_error(296, kModule, msg_bad_inits);

  sym_init node;
  node.u = u;
  node.u.initval.Chars = nullptr;
  if (is_chartype(u.Dtype)) {
    int32_t count = u.initval.Ival;
    if (count < 0) internal_error(297, kModule, msg_bad_inits);
    if (u.Dtype == Sdt && count % 2 != 0) internal_error(298, kModule, msg_bad_inits);
    node.text = int32_t(table.text.size());
    try {
      if (u.initval.Chars != nullptr)
        table.text.insert(table.text.end(), u.initval.Chars, u.initval.Chars + count);
      else
        table.text.insert(table.text.end(), std::size_t(count), ' ');
    } catch (const std::bad_alloc &) {
      internal_error(300, kModule, msg_no_memory);
    }
  }
  int32_t index = push(table.inits, node, 300);
  append_init(*s, index);
}

void set_size(int32_t sym, int32_t size) {
  sym_rec *s = find(sym);
  if (s == nullptr) internal_error(320, kModule, msg_not_found);
  if (uint32_t(size) > uint32_t(s->size)) s->size = size;
}

void output_entry_point(int32_t sym) {
  const sym_rec *s = find(sym);
  if (s == nullptr) internal_error(616, kModule, msg_not_found);
  demit_dir0(ilabel, sym);
  for (int32_t a = s->first_alias; a != sym_no_link; a = table.aliases[a].next) {
    if (s->type == sym_extproc) demit_dir0(iglobal, table.aliases[a].symno);
    demit_dir0(ilabel, table.aliases[a].symno);
  }
}

void output_decls() {
  for (int b = 0; b < sym_hash_size; ++b)
    for (int32_t i = table.buckets[b]; i != sym_no_link; i = table.records[i].next)
      emit_symbol(table.records[i]);
}

void emit_symbol(const sym_rec &s) {
  int32_t small = s.area == 2 ? 1 : 0;
  switch (s.type) {
    case sym_external:
      demit_dir2(iextern, s.symno, s.size, small);
      return;
    case sym_global:
      demit_dir0(iglobal, s.symno);
      [[fallthrough]];
    case sym_local:
      if (s.first_init == sym_no_link) {
        demit_dir2(ilcomm, s.symno, s.size, small);
      } else {
        choose_area(s.area, s.size);
        force_alignment(s.alignment);
        emit_init(s);
      }
      return;
    case sym_common:
      if (s.first_init == sym_no_link) {
        demit_dir2(icomm, s.symno, s.size, small);
      } else {
        demit_dir0(iglobal, s.symno);
        choose_area(s.area, s.size);
        force_alignment(3);
        emit_init(s);
      }
      return;
    case sym_proc:
      return;
    case sym_extproc:
      for (int32_t a = s.first_alias; a != sym_no_link; a = table.aliases[a].next)
        if (table.aliases[a].weak) demit_weakext(table.aliases[a].symno, s.symno);
      return;
    default:
      internal_error(587, kModule, msg_bad_type);
  }
}

void choose_area(int area, int32_t size) {
  switch (area) {
    case 0: demit_dir0(size > sdata_max ? idata : isdata, 0); return;
    case 1: demit_dir0(irdata, 0); return;
    case 2: demit_dir0(isdata, 0); return;
    case 3: demit_dir0(idata, 0); return;
    case 4: demit_dir0(itext, 0); return;
    case 5:
      if (excpt) demit_edata(0, 0, 0);
      return;
    default:
      internal_error(103, kModule, msg_bad_area);
  }
}

void force_alignment(int n) {
  if (n > 0) demit_dir1(ialign, 0, n);
  if (isa == 0) demit_dir1(ialign, 0, 0);
}

void emit_init(const sym_rec &s) {
  demit_dir0(ilabel, s.symno);
  for (int32_t a = s.first_alias; a != sym_no_link; a = table.aliases[a].next) {
    if (table.aliases[a].weak) demit_weakext(table.aliases[a].symno, 0);
    demit_dir0(ilabel, table.aliases[a].symno);
  }

  // Offsets are 32-bit, their sums and differences are taken in 64 bits.
  int64_t pos = 0;
  for (int32_t i = s.first_init; i != sym_no_link; i = table.inits[i].next) {
    const sym_init &node = table.inits[i];
    const Bcrec &u = node.u;
    int vtype = find_val_type(u.Dtype, u.Length);

    int64_t gap = int64_t(u.offset) - pos;
    if (gap > 0) emit_space(gap);
    if (gap < 0) {
      if (source_language == 2) internal_error(452, kModule, msg_fortran_dup);
      internal_error(454, kModule, msg_bad_bounds);
    }

    int64_t count = 1;
    if (u.offset2 != u.offset) count = (int64_t(u.offset2) - u.offset) / u.Length + 1;

    if (vtype == vt_address) {
      if (u.Lexlev != 0 && u.Length == 2) demit_dir1(ishift_addr, 0, u.Lexlev);
      if (u.Lexlev != 0 && u.Length != 2) report_error(err_warning, 469, kModule, msg_bad_shift);
      // Every element of a repeated address is written, so that what
      // follows stays at its offset.
      emit_label_val(u.initval.Ival, u.aryoff, u.Length, count);
    } else {
      Valu v;
      v.Ival = u.initval.Ival;
      if (is_chartype(u.Dtype)) v.Chars = const_cast<char *>(init_chars(node));
      while (count > kMaxRepeat) {
        if (vtype == vt_dword) emit_dword_val(0, v.Ival, is_signed_type(u.Dtype), int32_t(kMaxRepeat));
        else emit_val(0, vtype, v, int32_t(kMaxRepeat));
        count -= kMaxRepeat;
      }
      if (vtype == vt_dword) emit_dword_val(0, v.Ival, is_signed_type(u.Dtype), int32_t(count));
      else emit_val(0, vtype, v, int32_t(count));
    }
    pos = int64_t(u.offset2) + u.Length;
  }

  int64_t gap = int64_t(uint32_t(s.size)) - pos;
  if (gap > 0) emit_space(gap);
  if (gap < 0) {
    if (source_language == 2) report_error(err_warning, 511, kModule, msg_fortran_dup);
    else report_error(err_warning, 513, kModule, msg_bad_bounds);
    emit_space(0);
  }
}
