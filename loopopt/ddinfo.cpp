// The dependence information file.  Each procedure's section is built whole
// in memory and appended only once complete, so that an abandoned procedure
// leaves neither bytes nor a gap in the running offsets; the reader checks
// every count and offset against the file before it allocates or reads.
#include "ddinfo.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ddbldgr.h"
#include "ddstore.h"
#include "globals.h"
#include "phases.h"
#include "platform/endian.h"

namespace {

// The file position the writer has reached, across procedures.
uint32_t running_offset = 0;

// A reference number has to fit in the single byte that ref_number reads back, and 0 is kept for a
// reference without a number, so 255 is the highest one. It also bounds a matrix at 255 * 255 =
// 65025 bytes.
constexpr int32_t kMaxRefs = 255;

// Reads the number count_arrays left in Mtype. The cast through uint8_t keeps numbers above 127
// positive: 200 stays 200 instead of becoming -56.
int32_t ref_number(tree_node_ptr n) { return n ? int32_t(uint8_t(n->ucode.Mtype)) : 0; }

// Numbers references in post-order, children before their parent: a store with one indirect load
// below it gets 2 and the load gets 1. The number overwrites the node's Mtype, and *count runs on
// across the statements of a loop.
void count_arrays(tree_node_ptr node, int32_t *count) {
  if (!node) return;
  count_arrays(node->lchild, count);
  count_arrays(node->rchild, count);
  count_arrays(node->mchild, count);
  if (node->ucode.Opc == Uilod || node->ucode.Opc == Uistr) {
    ++*count;
    // Past 255 the node gets 0, which build_matrix skips; a wrapped number would collide with that
    // of an earlier reference.
    node->ucode.Mtype = static_cast<Memtype>(*count <= kMaxRefs ? *count : 0);
  }
}

// Packs an edge into one byte: bit 7 for any level but 10, the kind in bits 4 to 6, the distance
// in bits 0 to 3. A dd_TRUE edge on level 2 with threshold 3 gives 0x80 | 0x10 | 3 = 0x93, which
// dd_dep_info unpacks as kind 1, distance 3.
uint8_t edge_byte(const dd_node_edges_struct &e) {
  uint8_t b = e.level != 10 ? 0x80 : 0;
  switch (e.kind_of_dep) {
    case dd_TRUE: b |= 1 << 4; break;
    case dd_ANTI: b |= 2 << 4; break;
    case dd_OUTPUT: b |= 4 << 4; break;
    default: break;
  }
  // A negative distance is one whose direction the kind already tells; its
  // size is not kept, like an unknown distance.
  int32_t d = e.threshold;
  // The cap at 15 keeps a long distance out of the kind bits: 16 would set bit 4 and read back as
  // part of the kind.
  b |= uint8_t(d <= 0 ? 0 : d > 15 ? 15 : d);
  return b;
}

// Fills the bytes of pairs whose source is a store of this loop; the rest stay 0 as allocated. It
// relies on the numbers find_size_of_matrix left in the nodes, with n the capped count. When two
// edges join the same pair, the later one in the chain replaces the earlier byte.
void build_matrix(uint8_t *matrix, int32_t n, int32_t loop) {
  const dd_loop_struct &l = dd_loop_array[loop];
  for (int32_t i = l.do_index; i != -1 && i != l.loop_trm; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (!t || t->ucode.Opc != Uistr) continue;
    int32_t s = ref_number(t);
    if (s < 1 || s > n) continue;
    for (int32_t r = dd_stmt_array[i].def_edges; r != -1; r = dd_stmt_edges[r].next_stmt_edge) {
      const dd_stmt_edges_struct &rec = dd_stmt_edges[r];
      int32_t e = rec.first_edge;
      for (int32_t k = 0; k < rec.no_of_edges && e != -1; k++, e = dd_node_edges[e].next_src_edge) {
        const dd_node_edges_struct &edge = dd_node_edges[e];
        // Edges carried by other loops of the nest say nothing about this one; level 10, the
        // loop-independent level, is kept for every loop.
        if (edge.level != l.nlevel && edge.level != 10) continue;
        // dd_find_source hands out a statement's first record whatever the node, so a chain can
        // hold edges that start at another node than this store.
        if (ref_number(edge.source_node) != s) continue;
        tree_node_ptr sink = edge.sink_node;
        if (!sink || (sink->ucode.Opc != Uilod && sink->ucode.Opc != Uistr)) continue;
        int32_t t2 = ref_number(sink);
        if (t2 < 1 || t2 > n || t2 >= kMaxRefs) continue;
        *find_address(matrix, s, t2, n) = edge_byte(edge);
      }
    }
    if (i == l.br_index) break;
  }
}

void put32(std::vector<uint8_t> &out, size_t at, int32_t v) { plat::pb32(out.data() + at, uint32_t(v)); }

}  // namespace

// Both i and j count from 1, and i varies fastest: i = 2, j = 3 with stride 4 lands on byte 1 + 2
// * 4 = 9. Writer and reader must pass the same stride, the matrix size of the loop.
uint8_t *find_address(uint8_t *matrix, int32_t i, int32_t j, int32_t stride) {
  return matrix + (size_t(i - 1) + size_t(j - 1) * size_t(stride));
}

void dd_info_reset() { running_offset = 0; }

int32_t find_rout_block_no() {
  for (int32_t i = 0; i != -1 && i != dd_last_stmt; i = dd_stmt_array[i].next_stmt) {
    tree_node_ptr t = dd_stmt_array[i].statement;
    if (t && t->ucode.Opc == Uent) return t->ucode.I1;
  }
  return 0;
}

// Numbering restarts at 1 for each loop. The result may exceed kMaxRefs; dd_dump_dd caps it before
// sizing the matrix.
int32_t find_size_of_matrix(int32_t loop) {
  const dd_loop_struct &l = dd_loop_array[loop];
  int32_t count = 0;
  for (int32_t i = l.do_index; i != -1 && i != l.br_index; i = dd_stmt_array[i].next_stmt)
    count_arrays(dd_stmt_array[i].statement, &count);
  return count;
}

// Works in two passes, since every offset must be known before the header is laid out: the first
// numbers and sizes the loops, the second fills the matrices. With running_offset 0 and two loops,
// the inner one holding 3 references, the header takes 20 + 16 = 36 bytes, the offsets are 0 and
// 36, the sizes 0 and 3, and the section ends at 45.
bool dd_dump_dd(std::FILE *info_file) {
  int32_t num_loops = dd_next_do > 0 ? dd_next_do : 0;
  std::vector<int32_t> sizes(size_t(num_loops), 0), offsets(size_t(num_loops), 0);
  std::vector<uint8_t> has(size_t(num_loops), 0);
  for (int32_t k = 0; k < num_loops; k++) {
    dd_loop_struct &l = dd_loop_array[k];
    // Index k is also the loop's place in the section's two arrays, so this tag ties the statement
    // to its entry in the file.
    if (l.loop_begin >= 0 && dd_stmt_array[l.loop_begin].statement) dd_stmt_array[l.loop_begin].statement->ucode.I1 = k;
    // Outer and ignored loops keep offset 0 and size 0, for which dd_dep_info gives its default
    // answer.
    if (l.ignore_loop || l.child != -1) continue;
    int32_t n = find_size_of_matrix(k);
    sizes[size_t(k)] = n > kMaxRefs ? kMaxRefs : n;
    has[size_t(k)] = 1;
  }
  uint32_t header = 20u + 8u * uint32_t(num_loops);
  uint32_t pos = running_offset + header;
  for (int32_t k = 0; k < num_loops; k++)
    if (has[size_t(k)]) {
      offsets[size_t(k)] = int32_t(pos);
      pos += uint32_t(sizes[size_t(k)] * sizes[size_t(k)]);
    }
  std::vector<uint8_t> out(size_t(pos - running_offset), 0);
  put32(out, 0, -1);
  put32(out, 4, int32_t(header));
  // This is an absolute file position, not a length, and doubles as the start of the next section,
  // which is how set_routine steps through the file.
  put32(out, 8, int32_t(pos));
  put32(out, 12, find_rout_block_no());
  put32(out, 16, num_loops);
  for (int32_t k = 0; k < num_loops; k++) {
    put32(out, 20 + 4 * size_t(k), offsets[size_t(k)]);
    put32(out, 20 + 4 * size_t(num_loops) + 4 * size_t(k), sizes[size_t(k)]);
  }
  for (int32_t k = 0; k < num_loops; k++) {
    if (!has[size_t(k)]) continue;
    // Must come before build_matrix, which reads the edge tables.
    rebuild_dependence(k, 0);
    int32_t n = sizes[size_t(k)];
    if (n > 0) build_matrix(out.data() + (uint32_t(offsets[size_t(k)]) - running_offset), n, k);
  }
  // Flushing here brings a buffered write error to light before running_offset moves on.
  if (std::fwrite(out.data(), 1, out.size(), info_file) != out.size() || std::fflush(info_file) != 0) {
    std::printf("%s\n", "ERROR : Unable to write to info_file. ");
    return false;
  }
  running_offset = pos;
  return true;
}

// ---- reader ----

namespace {

std::FILE *info = nullptr;
long file_size = 0;
header_struct cur{};
uint32_t cur_start = 0;
int32_t arrays_room = 0;
uint8_t *matrix = nullptr;
// The loop whose matrix is cached in memory, or -1 for none.
int32_t matrix_loop = -1;

// arrays_room has to drop to 0 along with the pointers, or read_header would skip its allocation
// and store through null.
void reader_free() {
  std::free(cur.array_offset);
  std::free(cur.array_sizes);
  std::free(matrix);
  cur = header_struct{};
  arrays_room = 0;
  matrix = nullptr;
  matrix_loop = -1;
}

bool read_word(int32_t *w) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, info) != 4) return false;
  *w = int32_t(plat::ub32(b));
  return true;
}

// Reads count header words into the fields from start on, then the two
// arrays, of the section that begins at `at`.
void read_header(int32_t count, int32_t start, uint32_t at) {
  int32_t *fields[5] = {&cur.magic_num, &cur.size_of_header, &cur.size_of_cur_struct, &cur.routine,
                        &cur.num_loops};
  if (long(at) + 20 > file_size || std::fseek(info, long(at) + 4L * start, SEEK_SET) != 0)
    dd_error("ERROR : Unable to read from file. ");
  for (int32_t i = start; i < start + count && i < 5; i++)
    if (!read_word(fields[i])) dd_error("ERROR : Unable to read from file. ");
  cur_start = at;
  int32_t n = cur.num_loops;
  // The two arrays must lie inside the file, and so must the section.
  if (n < 0 || int64_t(at) + 20 + 8 * int64_t(n) > file_size || cur.size_of_cur_struct < 0 ||
      int64_t(cur.size_of_cur_struct) > file_size || int64_t(cur.size_of_cur_struct) < int64_t(at) + 20 + 8 * int64_t(n))
    dd_error("ERROR : Unable to read from file.");
  if (n > arrays_room) {
    // Each result is stored as soon as it succeeds, because realloc has then already released the
    // old block. arrays_room grows only once both arrays have the new size.
    auto *o = static_cast<int32_t *>(std::realloc(cur.array_offset, size_t(n) * 4));
    if (o) cur.array_offset = o;
    auto *s = static_cast<int32_t *>(std::realloc(cur.array_sizes, size_t(n) * 4));
    if (s) cur.array_sizes = s;
    if (!o || !s) dd_error("ERROR : Out of memory.");
    arrays_room = n;
  }
  for (int32_t k = 0; k < n; k++)
    if (!read_word(&cur.array_offset[k])) dd_error("ERROR : Unable to read from file.");
  for (int32_t k = 0; k < n; k++)
    if (!read_word(&cur.array_sizes[k])) dd_error("ERROR : Unable to read from file.");
  // Loop numbers start over in each section, so a matrix cached from the previous one would answer
  // for the wrong loop.
  std::free(matrix);
  matrix = nullptr;
  matrix_loop = -1;
}

}  // namespace

const header_struct &dd_current_header() { return cur; }

void dd_initialize(const char *filename) {
  dd_close();
  info = std::fopen(filename, "rb");
  if (!info) dd_error("ERROR : Unable to open file for information. ");
  std::fseek(info, 0, SEEK_END);
  file_size = std::ftell(info);
  std::rewind(info);
  int32_t w;
  if (!read_word(&w)) dd_error("ERROR : Empty file.");
  if (!read_word(&w)) dd_error("ERROR : Empty file. ");
  read_header(5, 0, 0);
}

// Searches from the section after the current one to the end of the file, then from the top up to
// where it began. With sections at 0, 45 and 120 and the one at 45 current, it tries 120, then 0,
// then gives up through dd_error.
void set_routine(int32_t routine) {
  if (!info) dd_error("ERROR : Routine not found in file. ");
  if (cur.routine == routine) return;
  uint32_t start = cur_start;
  uint32_t at = uint32_t(cur.size_of_cur_struct);
  bool wrapped = false;
  for (;;) {
    if (long(at) >= file_size) {
      if (wrapped) break;
      wrapped = true;
      at = 0;
    }
    if (wrapped && at >= start) break;
    read_header(5, 0, at);
    if (cur.routine == routine) return;
    // Sections only move forward; one that does not ends the search.
    if (uint32_t(cur.size_of_cur_struct) <= at) break;
    at = uint32_t(cur.size_of_cur_struct);
  }
  dd_error("ERROR : Routine not found in file. ");
}

// Without information the answer is kind 1, the code edge_byte uses for dd_TRUE, at distance 0.
// Otherwise the kind is 1, 2 or 4 for true, anti and output, or 0 when the pair has no recorded
// edge; bit 7 is masked away.
void dd_dep_info(int32_t loop, int32_t i, int32_t j, int32_t *kind, int32_t *distance) {
  *kind = 1;
  *distance = 0;
  if (!info || loop <= 0 || loop >= cur.num_loops || i >= 256 || j >= 256 || i < 1 || j < 1) return;
  int32_t n = cur.array_sizes[loop];
  if (i > n || j > n) return;
  if (matrix_loop != loop) {
    std::free(matrix);
    matrix = nullptr;
    matrix_loop = -1;
    int32_t off = cur.array_offset[loop];
    if (off == 0) return;
    size_t bytes = size_t(n) * size_t(n);
    if (off < 0 || int64_t(off) + int64_t(bytes) > file_size) dd_error("ERROR : End of file reached. ");
    matrix = static_cast<uint8_t *>(std::malloc(bytes));
    if (!matrix) dd_error("ERROR : Out of memory.");
    if (std::fseek(info, off, SEEK_SET) != 0 || std::fread(matrix, 1, bytes, info) != bytes)
      dd_error("ERROR : End of file reached. ");
    // Set only after a complete read, so a failed one leaves no half-filled matrix marked as
    // usable.
    matrix_loop = loop;
  }
  uint8_t b = *find_address(matrix, i, j, n);
  *kind = (b >> 4) & 7;
  *distance = b & 15;
}

void dd_close() {
  if (info) std::fclose(info);
  info = nullptr;
  file_size = 0;
  reader_free();
}
