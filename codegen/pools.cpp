// Literal pools and the value writer.
#include "pools.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "emit.h"
#include "globals.h"
#include "report.h"

namespace {

constexpr std::string_view kPoolModule = "lit_mgr";
constexpr std::string_view kValModule = "val_util";

constexpr std::string_view msg_bad_dtype = "illegal data type";
constexpr std::string_view msg_extended = "extended floating point not yet supported";
constexpr std::string_view msg_unknown_dtype = "unknown data type";
constexpr std::string_view msg_null_value = "null value";
constexpr std::string_view msg_odd_set = "set constant with an odd number of digits";

// One pooled constant: its label, its character count and where its
// characters lie in the pools' text store.
struct PoolNode {
  int32_t label;
  int32_t count;
  // An offset, not a pointer: the text store may move when a later constant is added.
  std::size_t text;
};

enum PoolKind { pool_floats, pool_doubles, pool_sets, pool_small_strings, pool_large_strings,
                pool_count };

// Nodes are kept in the order they came; written newest first.  The text
// store is emptied with the pools, its capacity stays for the next procedure.
struct Pools {
  std::vector<PoolNode> nodes[pool_count];
  std::vector<char> text;
};

Pools pools;

// The Chars it returns point into the text store, so the result holds only until the next
// file_node or reset_pool call.
Valu node_value(const PoolNode &n) {
  Valu v;
  v.Ival = n.count;
  v.Chars = n.count > 0 ? pools.text.data() + n.text : nullptr;
  return v;
}

// Answers 0 when nothing matches, so a pooled constant needs a nonzero label to be shared.
int32_t find_equal(PoolKind kind, const Valu &v) {
  const std::vector<PoolNode> &list = pools.nodes[kind];
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (valu_equ(node_value(*it), v)) return it->label;
  return 0;
}

int32_t file_node(PoolKind kind, const Valu &v, int32_t label) {
  try {
    std::size_t at = pools.text.size();
    int32_t count = v.Ival < 0 ? 0 : v.Ival;
    if (count > 0) {
      // The source must not lie inside the pools' own text store, since a vector cannot insert a
      // range of itself. A constant without characters is stored as blanks, as emit_composite_val
      // writes it.
      if (v.Chars != nullptr) pools.text.insert(pools.text.end(), v.Chars, v.Chars + count);
      else pools.text.insert(pools.text.end(), std::size_t(count), ' ');
    }
    pools.nodes[kind].push_back(PoolNode{label, count, at});
  } catch (const std::bad_alloc &) {
    internal_error(106, kPoolModule, msg_no_memory);
  }
  return label;
}

void write_pool(PoolKind kind, int vtype) {
  const std::vector<PoolNode> &list = pools.nodes[kind];
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    emit_val(create_local_label(it->label), vtype, node_value(*it), 1);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// A set is carried as hexadecimal digits, two to a byte; an odd count
// leaves a byte half-described.
void check_set(const Valu &v) {
  // Testing against 0 also catches negative odd counts, whose remainder is -1.
  if (v.Ival % 2 != 0) internal_error(237, kValModule, msg_odd_set);
}

// One byte record per byte of the set, built once and copied for each
// repetition.
void emit_set(const Valu &v, int32_t repeat) {
  check_set(v);
  int32_t pairs = v.Ival > 0 ? v.Ival / 2 : 0;
  if (pairs == 0 || repeat <= 0) return;
  std::vector<binasm_rec> bytes;
  try {
    bytes.resize(std::size_t(pairs));
  } catch (const std::bad_alloc &) {
    internal_error(237, kValModule, msg_no_memory);
  }
  for (int32_t k = 0; k < pairs; ++k) {
    // The digit pairs run from the most significant byte, so a least-significant-first target
    // reads them from the end. The four digits 1A2B give 2B then 1A there, and 1A then 2B
    // otherwise.
    int32_t p = lsb_first ? pairs - 1 - k : k;
    int byte = 0;
    if (v.Chars != nullptr) byte = hex_digit(v.Chars[2 * p]) * 16 + hex_digit(v.Chars[2 * p + 1]);
    bytes[std::size_t(k)] = directive_record(ibyte, 0, byte, 1);
  }
  demit_repeat(bytes.data(), pairs, repeat);
}

}  // namespace

// Indexed by val_type, so the entries must stay in the order of that enum. emit_val sends
// vt_dword, vt_address and vt_set elsewhere and does not read their entries.
const unsigned val_dir_tab[val_type_count] = {
    0, ibyte, ihalf, iword, idword, ifloat, idouble, iascii, iword, ibyte};

void reset_pool() {
  // Nodes and text go together: a node left behind would hold an offset into text that is gone.
  for (auto &list : pools.nodes) list.clear();
  pools.text.clear();
}

bool valu_equ(const Valu &a, const Valu &b) {
  if (a.Ival != b.Ival) return false;
  // Equal counts of zero or less match whatever Chars holds; this also keeps a negative count from
  // becoming a huge memcmp size.
  if (a.Ival <= 0) return true;
  if (a.Chars == nullptr || b.Chars == nullptr) return a.Chars == b.Chars;
  return std::memcmp(a.Chars, b.Chars, std::size_t(a.Ival)) == 0;
}

int32_t add_to_pool(const Bcrec &u, int32_t label) {
  const Valu &v = u.Constval;
  switch (u.Dtype) {
    case Mdt:
      // Strings are not searched for an equal one, so each keeps the label it came with. The
      // length picks the pool here because output_pool writes the two to different sections.
      return file_node(v.Ival <= sdata_max ? pool_small_strings : pool_large_strings, v, label);
    case Qdt:
      // On a match the label passed in goes unused, so the caller must refer to the one returned.
      if (int32_t found = find_equal(pool_doubles, v)) return found;
      return file_node(pool_doubles, v, label);
    case Rdt:
      if (int32_t found = find_equal(pool_floats, v)) return found;
      return file_node(pool_floats, v, label);
    case Sdt:
      check_set(v);
      if (int32_t found = find_equal(pool_sets, v)) return found;
      return file_node(pool_sets, v, label);
    default:
      report_error(err_internal, 186, kPoolModule, msg_bad_dtype);
      return 0;
  }
}

void output_pool() {
  if (!pools.nodes[pool_floats].empty()) {
    select_data_section(4);
    demit_dir1(ialign, 0, 2);
    write_pool(pool_floats, vt_float);
  }
  if (!pools.nodes[pool_doubles].empty()) {
    select_data_section(8);
    demit_dir1(ialign, 0, 3);
    write_pool(pool_doubles, vt_double);
  }
  if (!pools.nodes[pool_sets].empty()) {
    select_data_section(8);
    demit_dir1(ialign, 0, 2);
    write_pool(pool_sets, vt_set);
  }
  if (!pools.nodes[pool_small_strings].empty()) {
    demit_dir0(isdata, 0);
    write_pool(pool_small_strings, vt_string);
  }
  // Named directly, because select_data_section would choose idata for these lengths.
  if (!pools.nodes[pool_large_strings].empty()) {
    demit_dir0(irdata, 0);
    write_pool(pool_large_strings, vt_string);
  }
}

void select_data_section(int32_t size) { demit_dir0(size <= sdata_max ? isdata : idata, 0); }

int find_val_type(unsigned dtype, int32_t length) {
  switch (dtype) {
    case Jdt: case Ldt: case Idt: case Kdt:
      if (length == 1) return vt_byte;
      // Lengths other than 1 go by range: 2 is a half, 3 and 4 a word, 5 and up a dword. A length
      // of 0 also ends here as a half.
      if (length < 3) return vt_half;
      if (length <= 4) return vt_word;
      return vt_dword;
    case Adt: case Hdt: return vt_word;
    case Rdt: return vt_float;
    case Qdt: return vt_double;
    case Mdt: return vt_string;
    case Fdt: case Ndt: return vt_address;
    case Sdt: return vt_set;
    case Xdt:
      internal_error(199, kValModule, msg_extended);
    default:
      internal_error(205, kValModule, msg_unknown_dtype);
  }
}

void emit_val(int32_t label, int vtype, const Valu &value, int32_t repeat) {
  // Handled before the label is written, since emit_dword_val writes it itself and it would
  // otherwise appear twice.
  if (vtype == vt_dword) {
    emit_dword_val(label, value.Ival, true, repeat);
    return;
  }
  if (label != 0) demit_dir0(ilabel, label);
  switch (vtype) {
    case vt_byte: case vt_half: case vt_word:
      demit_dir2(val_dir_tab[vtype], 0, value.Ival, repeat);
      return;
    case vt_float: case vt_double: case vt_string:
      // The record carries the character count and must come first; the characters follow it at
      // once.
      demit_dir2(val_dir_tab[vtype], 0, value.Ival, repeat);
      emit_composite_val(value);
      return;
    case vt_address:
      return;  // addresses go through emit_label_val
    case vt_set:
      emit_set(value, repeat);
      return;
    default:
      internal_error(107, kValModule, msg_null_value);
  }
}

// Eight bytes an element, as two words in the target's order: the assembler
// places a .word at any word boundary, so the values keep the offsets the
// ucode gave them.  Equal halves (0, -1 and the like) share one record.
void emit_dword_val(int32_t label, int32_t value, bool is_signed, int32_t repeat) {
  if (label != 0) demit_dir0(ilabel, label);
  // The upper word: -5 gives -1 when signed and 0 when not.
  int32_t high = is_signed && value < 0 ? -1 : 0;
  if (high == value) {
    // Three elements of 0 become one record repeated six times. The product is formed in 64 bits
    // so that the doubling itself cannot overflow.
    demit_dir2(iword, 0, value, int32_t(int64_t(repeat) * 2));
    return;
  }
  int32_t first = lsb_first ? value : high;
  int32_t second = lsb_first ? high : value;
  // The two words repeat as a unit. The value 5 twice, least significant first, is 5, 0, 5, 0; a
  // repeat count on each record would give 5, 5, 0, 0.
  const binasm_rec pair[2] = {directive_record(iword, 0, first, 1), directive_record(iword, 0, second, 1)};
  demit_repeat(pair, 2, repeat);
}

void emit_label_val(int32_t sym, int32_t offset, int32_t length, int64_t repeat) {
  // Only a length of 2 gives a halfword; every other length is written as one word.
  const binasm_rec r = directive_record(length == 2 ? ihalf : iword, sym, offset, 1);
  demit_repeat(&r, 1, repeat);
}

void emit_composite_val(const Valu &value) {
  if (value.Ival <= 0) return;
  if (value.Chars != nullptr) {
    append_text_d(std::string_view(value.Chars, std::size_t(value.Ival)));
    return;
  }
  // Blanks stand in for absent characters so that the text is still as long as the count emit_val
  // has just put in the record.
  std::string blanks(std::size_t(value.Ival), ' ');
  append_text_d(blanks);
}
