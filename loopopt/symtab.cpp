// The optimizer's symbol table: variables entered on demand in 203 hash
// chains by block number, overlap marking, and per-symbol attribute arrays
// kept in step with the table's capacity.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ddstore.h"
#include "globals.h"
#include "symdefs.h"
#include "ucutil.h"

// Turns the description of a variable's storage into a small index, and gives the same index again
// for a matching description. st_add_sym does the central work: it calls st_alloc when the table
// is absent or full, searches the chain of the block, then links a new entry and marks overlaps.
// Growth can move the table and the registered attribute arrays, so symbols stay valid while
// pointers into those arrays do not. symtab_init or init_block_tab must set the chain heads before
// symbols are added.
sym_table_struct *symtab = nullptr;

namespace {

constexpr int32_t kFirstCapacity = 100;
constexpr size_t kFirstPool = 10000;

int32_t num_symbols = kFirstCapacity;
// The first free entry. Numbering starts at kFirstSymbol, so lower symbols are not handed out.
sym_loc st_next_empty = kFirstSymbol;
// Chain heads, continued through next_symbol; -1 ends a chain.
sym_loc blocktab[kChainCount];

// Names live in blocks that never move, so a name handed out stays valid
// when the pool grows.
std::vector<std::unique_ptr<char[]>> name_blocks;
size_t pool_size = 0;  // size of the newest block
size_t pool_used = 0;  // bytes used in it
int32_t name_counter = 11;

// The owner's pointer is read and written through its bytes: it may be a
// pointer to any element type.
void *load_ptr(void *owner) {
  void *p;
  std::memcpy(&p, owner, sizeof p);
  return p;
}
void store_ptr(void *owner, void *p) { std::memcpy(owner, &p, sizeof p); }

// A null owner marks a free slot; size is in bytes per symbol.
struct Attribute {
  void *owner = nullptr;
  int32_t size = 0;
};
Attribute attributes[kMaxAttributes];

// The first name is $$11, which takes 5 bytes with its terminator. A new block, half as large
// again as the last, starts when fewer than 10 bytes or too few for the name remain: 10000 bytes,
// then 15000.
char *new_name() {
  char text[16];
  int n = std::snprintf(text, sizeof text, "$$%d", name_counter);
  if (name_blocks.empty() || pool_size - pool_used < 10 || pool_size - pool_used < size_t(n) + 1) {
    size_t next = name_blocks.empty() ? kFirstPool : pool_size * 3 / 2;
    name_blocks.emplace_back(new char[next]());
    pool_size = next;
    pool_used = 0;
  }
  char *at = name_blocks.back().get() + pool_used;
  std::memcpy(at, text, size_t(n) + 1);
  pool_used += size_t(n) + 1;
  name_counter++;
  return at;
}

// var_name is left alone, so an entry keeps its name when symtab_init clears it.
void init_entry(sym_table_struct &e) {
  e.blockno = e.offset = e.base_offset = e.length = -1;
  e.next_symbol = -1;
  e.level = e.type = 255;
  e.is_temp = 0;
  e.equivalenced = 0;
  e.Dtype = e.Mtype = 0;
}

// The remainder takes the sign of the block, so block -5 gives -5 and then chain 198.
int32_t chain_of(int32_t blockno) {
  int32_t c = blockno % kChainCount;
  return c < 0 ? c + kChainCount : c;  // a damaged input may carry a negative block
}

// A base offset of -1 and a data type of 255 match anything. Several entries can therefore match
// one key, and the search takes the first it meets, which is the newest.
bool same_variable(const sym_table_struct &i, const sym_table_struct &j) {
  return i.blockno == j.blockno && i.length == j.length && i.Mtype == j.Mtype &&
         i.offset == j.offset &&
         (i.base_offset == j.base_offset || i.base_offset == -1 || j.base_offset == -1) &&
         (i.Dtype == j.Dtype || i.Dtype == kAnyType || j.Dtype == kAnyType);
}

int64_t start_of(const sym_table_struct &e) { return e.base_offset == -1 ? e.offset : e.base_offset; }

// The ranges are half open: 4 bytes at 0 and 4 bytes at 4 do not overlap. The 64-bit arguments
// keep start plus length from overflowing.
bool overlaps(int64_t a, int64_t la, int64_t b, int64_t lb) {
  return (a >= b && a < b + lb) || (b >= a && b < a + la);
}

}  // namespace

bool st_equivalenced(sym_loc i, sym_loc j) {
  const sym_table_struct &x = symtab[i];
  const sym_table_struct &y = symtab[j];
  return x.blockno == y.blockno && overlaps(start_of(x), x.length, start_of(y), y.length);
}

// The first call creates the table, and each later one grows it by half: 100, 150, 225, 337
// entries.
void st_alloc(int32_t) {
  int32_t old = 0;
  if (!symtab) {
    symtab = static_cast<sym_table_struct *>(std::calloc(size_t(num_symbols), sizeof(sym_table_struct)));
    if (!symtab) dd_error("ERROR : compiler is out of memory for symbol table.");
  } else {
    old = num_symbols;
    int32_t next = int32_t(int64_t(num_symbols) * 3 / 2);
    void *p = symtab;
    uc_recalloc(size_t(old) * sizeof(sym_table_struct), size_t(next) * sizeof(sym_table_struct), &p);
    if (!p) dd_error("ERROR : compiler is out of memory for symbol table.");
    symtab = static_cast<sym_table_struct *>(p);
    num_symbols = next;
  }
  for (int32_t k = old; k < num_symbols; k++) {
    init_entry(symtab[k]);
    if (!symtab[k].var_name) symtab[k].var_name = new_name();
  }
  for (Attribute &a : attributes) {
    if (!a.owner) continue;
    void *p = load_ptr(a.owner);
    uc_recalloc(size_t(a.size) * size_t(old), size_t(a.size) * size_t(num_symbols), &p);
    if (!p) dd_error("ERROR : compiler is out of memory.");
    // The array may have moved, so the owner's own pointer is rewritten.
    store_ptr(a.owner, p);
  }
}

void init_block_tab() {
  for (sym_loc &h : blocktab) h = -1;
}

// Empties the table for reuse but keeps its capacity, its names and the attribute arrays with
// their contents.
void symtab_init() {
  for (sym_loc &h : blocktab) h = -1;
  if (symtab)
    for (sym_loc k = 0; k < st_next_empty && k < num_symbols; k++) init_entry(symtab[k]);
  st_next_empty = kFirstSymbol;
}

void st_feinit() {}

sym_loc st_num_symbols() { return st_next_empty; }

int32_t st_capacity() { return num_symbols; }

void st_check_symbol(sym_loc symbol) {
  if (symbol >= st_next_empty) dd_error("ERROR : Internal error in symbol table. \n");
}

sym_loc st_add_sym(uint8_t dtype, uint8_t mtype, int32_t blockno, int32_t offset,
                   int32_t base_offset, int32_t length) {
  // Room is needed even when the search succeeds, because the key is built in the first free
  // entry. Growth has to come before cand is bound, since it can move the table.
  if (!symtab || st_next_empty >= num_symbols) st_alloc(0);
  int32_t chain = chain_of(blockno);
  if (debug(dbg_symtab))
    std::printf("looking for symbol : %d %d %d(%d) %d %d %d\n", dtype, mtype, chain, blockno, offset,
                base_offset, length);
  sym_loc j = st_next_empty;
  sym_table_struct &cand = symtab[j];
  cand.Mtype = mtype;
  cand.Dtype = dtype;
  cand.blockno = blockno;
  cand.offset = offset;
  cand.base_offset = base_offset;
  cand.length = length;
  cand.equivalenced = 0;
  int32_t steps = 0;
  for (sym_loc i = blocktab[chain]; i != -1; i = symtab[i].next_symbol) {
    steps++;
    if (same_variable(symtab[i], cand)) {
      if (debug(dbg_symtab)) std::printf("found it : %d after %d iterations\n", i, steps);
      // st_next_empty has not advanced, so the next call overwrites the key left in the free
      // entry.
      return i;
    }
  }
  if (debug(dbg_symtab)) std::printf("adding the symbol after %d iterations\n", steps);
  // Both symbols of an overlapping pair are marked: stores through either
  // change the other.
  for (sym_loc i = blocktab[chain]; i != -1; i = symtab[i].next_symbol) {
    // Equal blocks share a chain, so this walk meets every entry of the block; strangers, such as
    // block 208 beside block 5, fail the block test. The new entry is not linked yet and so is not
    // compared with itself.
    if (st_equivalenced(i, j)) {
      cand.equivalenced = 1;
      symtab[i].equivalenced = 1;
    }
  }
  cand.next_symbol = blocktab[chain];
  blocktab[chain] = j;
  st_next_empty++;
  return j;
}

// The owner's address is kept and written through whenever the table grows, so the pointer object
// must stay in place until st_killattrib_at is called for it.
void st_attrib_at(void *ptr, int32_t size) {
  for (Attribute &a : attributes) {
    if (a.owner) continue;
    void *p = std::calloc(size_t(num_symbols), size_t(size > 0 ? size : 1));
    if (!p) dd_error("ERROR : compiler is out of memory.");
    a.owner = ptr;
    a.size = size;
    store_ptr(ptr, p);
    return;
  }
  dd_error("ERROR : Too many attributes being allocated.");
}

void st_killattrib_at(void *ptr) {
  for (Attribute &a : attributes) {
    if (a.owner != ptr) continue;
    // Clearing the slot stops st_alloc from resizing the array and frees the slot for another
    // owner.
    a = Attribute{};
    break;
  }
  std::free(load_ptr(ptr));
  store_ptr(ptr, nullptr);
}

void st_reset_all() {
  std::free(symtab);
  symtab = nullptr;
  num_symbols = kFirstCapacity;
  st_next_empty = kFirstSymbol;
  // This frees the text of every name handed out so far.
  name_blocks.clear();
  pool_size = pool_used = 0;
  name_counter = 11;
  for (Attribute &a : attributes) a = Attribute{};
  init_block_tab();
}

sym_loc st_temp(uint8_t dtype, int32_t length) {
  int32_t block = uc_get_block_no();
  int32_t offset = uc_get_offset(block, length);
  // A base offset of -1 makes offset itself the start for overlap tests.
  sym_loc s = st_add_sym(dtype, Mmt, block, offset, -1, length);
  // Set after the call because st_add_sym does not write is_temp or type, and reached through
  // symtab because the call may have moved the table.
  symtab[s].is_temp = 1;
  symtab[s].type = 3;
  return s;
}
