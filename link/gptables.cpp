// gp tables: merging step functions of small-data sizes over -G values, each
// object's sizes rounded up to 16 as the layout aligns sections; writing the
// merged tables; and the report of the largest -G value that still fits.
#include "gptables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "diag.h"
#include "globals.h"
#include "objfile.h"
#include "output.h"

// Adds up, over the objects of a link, how many bytes of small data there would be at each -G
// value, with one running table for .sdata and one for .sbss. In a filled table entry 0 is a
// header whose g_value is a current -G value; the entries from 1 on are steps in ascending
// g_value, starting at 0, and each size holds until the next step. init_merge_gpt has to run
// first, merge_gpts then adds the object in cur_obj, and write_gpts and bestGnum read the totals.
// Each full merge builds its result in wgpt and swaps it with the target, so the arrays change
// hands between the descriptors.
gpt_desc sd_mgpt, sb_mgpt, wgpt;
// Set during the merge and read by bestGnum, which then qualifies its answer; only reset_gptables
// clears them.
int missing_gpts, missing_lits;

namespace {

// A starting size only: merge_gpt enlarges the work table on demand, and its swap passes the
// larger array on to the merged table.
constexpr int32_t kInitialEntries = 128;
constexpr int32_t kGpArea = 0xFFF0;  // what 16-bit offsets from gp reach
constexpr int kLargestLiteral = 8;

namespace text {
constexpr const char *kWorkMemory = "Ran out of memory for working gp table\n";
constexpr const char *kFinalMemory = "Ran out of memory for final merged gp table\n";
constexpr const char *kTooSmall = "gp table too small (missing header and first entry)\n";
constexpr const char *kMissingZero = "missing entry in %s's gp table for a g_value of 0\n";
constexpr const char *kNotOrdered = "%s's gp table's `g_value's not ordered\n";
constexpr const char *kNotNonDecreasing = "%s's gp table's `bytes' not non-decreasing\n";
constexpr const char *kOldObject = "has old or missing gp tables, should be recompiled\n";
constexpr const char *kInconsistent = "inconsistant current_g_value's in gp tables\n";
constexpr const char *kNotG0A = "object not compiled with -G 0 will not work linking with -A\n";
constexpr const char *kNotG0Shared =
    "object not compiled with -G 0 will not work linking -c (shared library)\n";
constexpr const char *kMissingSome = "does not have gp tables for all it's sectons\n";
constexpr const char *kLackTables = "Some objects lack gp tables";
constexpr const char *kNotReliable = "best -G num value calculation not reliable\n";
constexpr const char *kBaseOverflow =
    "Data not subject to the -G num value overflows the global pointer area.\n";
constexpr const char *kNoValue = "No -G num value will work including 0.\n";
constexpr const char *kAllFit = "All data will fit into the global pointer area\n";
constexpr const char *kBestOrGreater =
    "Best -G num value to compile all -count'ed objects\ncreating %s with is %d (or greater)\n";
constexpr const char *kBest =
    "Best -G num value to compile all -count'ed objects creating %s with is %d\n";
constexpr const char *kConservative =
    "Above best -G num value conservative because of inconsistent\ncommon symbol sizes. Use the "
    "-y flag to trace inconsistant common\ndefinitions and then change source to make them "
    "consistent\n";
constexpr const char *kLiterals =
    "Best -G num value calculation reliable only if all\n-count'ed objects were compiled with -G "
    "num greater or\nequal to maximum size of a literal pool item (%d).\n";
}  // namespace text

// Sums wrap like the 32-bit words they are; a hostile table gives nonsense
// numbers, never undefined arithmetic.
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
// Rounds up to a multiple of 16: 20 gives 32, while 0 and 16 stay as they are.
int32_t round16(int32_t v) { return int32_t((uint32_t(v) + 15) & ~15u); }

gp_entry *alloc_entries(int64_t n, const char *no_memory) {
  auto *p = static_cast<gp_entry *>(std::malloc(size_t(n) * sizeof(gp_entry)));
  if (!p) error(1, "%s", no_memory);
  return p;
}

// Frees the earlier array, so a repeated start leaks nothing. The new entries are uninitialized:
// the caller must fill the first `count` of them.
void init_table(gpt_desc *t, int32_t count) {
  std::free(t->entries);
  t->entries = alloc_entries(kInitialEntries, text::kWorkMemory);
  t->capacity = kInitialEntries;
  t->count = count;
}

// An object's table converted into entries of the merge (a scratch array
// reused from object to object).
gpt_desc obj_table;

// The result points at the one scratch descriptor, so it holds only until the next call. Capacity
// drops to 0 along with the freed array, so the descriptor never claims room it lacks.
const gpt_desc *as_desc(const gptab *o, int32_t count) {
  if (obj_table.capacity < count) {
    std::free(obj_table.entries);
    obj_table.entries = nullptr;
    obj_table.capacity = 0;
    obj_table.entries = alloc_entries(count, text::kWorkMemory);
    obj_table.capacity = count;
  }
  for (int32_t k = 0; k < count; ++k) obj_table.entries[k] = {o[k].g_value, o[k].bytes};
  obj_table.count = count;
  return &obj_table;
}

// The stand-in for a section without a table: all its bytes small at every -G.
gp_entry two_entry[2];
// Its entries are a static array, so it must never reach free or be the target or work table of a
// merge.
gpt_desc two_entry_desc{two_entry, 2, 2};
// A single step at -G 0 carrying the whole size. Both calls share the same two entries, so the
// table must be merged before the next one is made.
const gpt_desc *two_entry_table(int32_t size) {
  two_entry[0] = {Gflag, 0};
  two_entry[1] = {0, size};
  return &two_entry_desc;
}

// The entry count of a gp table sits in the section header's s_nlnno field; a table with a count
// of 0 is treated as absent.
bool has_table(const obj_file *o, GptIndex g, ScnIndex s) {
  return o->gpt[g] && o->scn[s]->s_nlnno > 0;
}

// Converts at most 128 entries at a time through the stack buffer: 300 entries go out as 128, 128
// and 44. The chunk is first laid out big-endian and then swapped if the output needs it.
void write_table(gpt_desc *t, OUTBUF *buf, int swapped, int order) {
  if (t->count <= 0) return;
  TELMAR_ASSERT(buf);
  if (!buf) return;
  // The table is written from an image of its own, so the entries in memory
  // stay in host order for the report that may still read them.
  unsigned char chunk[128 * gptab::kSize];
  for (int32_t at = 0; at < t->count;) {
    int32_t n = t->count - at < 128 ? t->count - at : 128;
    for (int32_t k = 0; k < n; ++k)
      gptab{t->entries[at + k].g_value, t->entries[at + k].bytes}.write(chunk + k * gptab::kSize,
                                                                      plat::kBigCodec);
    if (swapped) swap_gpt(chunk, n, order);
    write_outbuf(buf, chunk, long(n) * long(gptab::kSize));
    at += n;
  }
}

}  // namespace

// The merged tables start with the header and a 0-byte step at -G 0, which merge_gpt relies on:
// both of its inputs must have their first step at 0.
void init_merge_gpt() {
  for (gpt_desc *t : {&sd_mgpt, &sb_mgpt}) {
    init_table(t, 2);
    t->entries[0] = {Gflag, 0};
    t->entries[1] = {0, 0};
  }
  init_table(&wgpt, 0);
}

// The header is left out of the comparisons. Starting from g = -1 and bytes = 0 makes the loop
// also refuse a negative first size, and a repeated g_value counts as not ordered.
void check_gpt(const gpt_desc *t, const char *name) {
  if (t->count < 2) error(4, "%s", text::kTooSmall);
  if (t->entries[1].g_value != 0) error(4, text::kMissingZero, name);
  int32_t g = -1, bytes = 0;
  for (int32_t k = 1; k < t->count; ++k) {
    if (t->entries[k].g_value <= g) error(4, text::kNotOrdered, name);
    if (t->entries[k].bytes < bytes) error(4, text::kNotNonDecreasing, name);
    g = t->entries[k].g_value;
    bytes = t->entries[k].bytes;
  }
}

// Adds the step function o to m. For example, m with 0:0, 8:16 and o with 0:0, 4:20 give 0:0,
// 4:32, 8:48, since 20 is rounded to 32 and still holds at 8. The size argument matters only when
// countflag is 0, and then o's entries are not used. w must be distinct from both m and o.
void merge_gpt(gpt_desc *m, const gpt_desc *o, gpt_desc *w, int32_t size, const char *name) {
  if (o->count <= 0) return;
  if (countflag == 0) {
    // Named after -nocount: its small data counts at every -G value.
    for (int32_t k = 1; k < m->count; ++k)
      m->entries[k].bytes = add(m->entries[k].bytes, round16(size));
    return;
  }
  // The most the result can take: one header plus all steps of both tables, when no g_value
  // coincides. It is computed in 64 bits so that the sum of two counts cannot overflow.
  int64_t need = int64_t(o->count) + m->count - 1;
  if (w->capacity < need) {
    std::free(w->entries);
    w->entries = nullptr;
    w->capacity = 0;
    w->entries = alloc_entries(2 * (int64_t(o->count) + m->count) - 2, text::kWorkMemory);
    w->capacity = int32_t(2 * (int64_t(o->count) + m->count) - 2);
  }
  check_gpt(o, name);
  const gp_entry *O = o->entries, *M = m->entries;
  gp_entry *W = w->entries;
  W[0] = {Gflag, 0};
  // Both tables have their first step at 0, so the first round takes the equal branch and moves
  // both indexes to 2. The [i - 1] and [j - 1] below therefore never read a header's bytes.
  int32_t i = 1, j = 1, k = 1;
  while (i < o->count && j < m->count) {
    if (M[j].g_value < O[i].g_value) {
      W[k] = {M[j].g_value, add(round16(O[i - 1].bytes), M[j].bytes)};
      ++j;
    } else if (O[i].g_value < M[j].g_value) {
      W[k] = {O[i].g_value, add(round16(O[i].bytes), M[j - 1].bytes)};
      ++i;
    } else {
      W[k] = {O[i].g_value, add(round16(O[i].bytes), M[j].bytes)};
      ++i;
      ++j;
    }
    ++k;
  }
  // One table has run out; its last size goes on holding for the larger -G values left in the
  // other.
  for (; j < m->count; ++j, ++k)
    W[k] = {M[j].g_value, add(round16(O[o->count - 1].bytes), M[j].bytes)};
  for (; i < o->count; ++i, ++k)
    W[k] = {O[i].g_value, add(round16(O[i].bytes), M[m->count - 1].bytes)};
  w->count = k;
  // m takes the new array with its capacity, and w keeps m's old one as the work space of the next
  // merge.
  std::swap(*m, *w);
}

void merge_gpt(gpt_desc *m, const gptab *o, int32_t count, gpt_desc *w, int32_t size,
               const char *name) {
  if (count <= 0 || !o) return;
  merge_gpt(m, as_desc(o, count), w, size, name);
}

void merge_gpts() {
  obj_file *o = cur_obj;
  const int32_t sdata = o->scn[S_SDATA]->s_size, sbss = o->scn[S_SBSS]->s_size;
  const int32_t data = o->scn[S_DATA]->s_size, bss = o->scn[S_BSS]->s_size;
  if (o->ah && o->ah->vstamp < 0x101) {
    // An old object has no gp tables: all its small data counts at every -G.
    if (sdata != 0) merge_gpt(&sd_mgpt, two_entry_table(sdata), &wgpt, sdata, ".sdata");
    if (sbss != 0) merge_gpt(&sb_mgpt, two_entry_table(sbss), &wgpt, sbss, ".sbss");
    if (countflag == 1 && (sdata != 0 || sbss != 0)) {
      missing_gpts = 1;
      error(7, "%s", text::kOldObject);
    }
    return;
  }
  const bool t_sdata = has_table(o, G_SDATA, S_SDATA), t_data = has_table(o, G_DATA, S_DATA);
  const bool t_sbss = has_table(o, G_SBSS, S_SBSS), t_bss = has_table(o, G_BSS, S_BSS);
  const bool have1 = t_sdata || t_data, have2 = t_sbss || t_bss;
  // The header's g_value is the -G value the object was compiled with. The .sdata table is
  // preferred to the .data one, and c1 is 0 when there is neither, so it means something only
  // together with have1.
  const int32_t c1 = t_sdata ? o->gpt[G_SDATA][0].g_value : t_data ? o->gpt[G_DATA][0].g_value : 0;
  const int32_t c2 = t_sbss ? o->gpt[G_SBSS][0].g_value : t_bss ? o->gpt[G_BSS][0].g_value : 0;
  if (have1 && have2 && c1 != c2) error(4, "%s", text::kInconsistent);
  if (countflag != 0 && ((have1 && c1 < kLargestLiteral) || (have2 && c2 < kLargestLiteral) ||
                         (!have1 && !have2 && o->scn[S_LIT8]->s_size == 0)))
    missing_lits = 1;
  // Under -A the objects other than the base file must have been compiled with -G 0; this message
  // wins when both conditions hold.
  const bool a_member = Aflag && !o->base_flag;
  if ((outmagic == 0x123 || a_member) && ((have1 && c1 != 0) || (have2 && c2 != 0)))
    error(6, "%s", a_member ? text::kNotG0A : text::kNotG0Shared);
  if (data != 0 || sdata != 0) {
    if (t_sdata)
      merge_gpt(&sd_mgpt, o->gpt[G_SDATA], o->scn[S_SDATA]->s_nlnno, &wgpt, sdata, ".sdata");
    else if (t_data)
      merge_gpt(&sd_mgpt, o->gpt[G_DATA], o->scn[S_DATA]->s_nlnno, &wgpt, sdata, ".sdata");
    else
      merge_gpt(&sd_mgpt, two_entry_table(sdata), &wgpt, sdata, ".sdata");
  }
  if (bss != 0 || sbss != 0) {
    if (t_sbss)
      merge_gpt(&sb_mgpt, o->gpt[G_SBSS], o->scn[S_SBSS]->s_nlnno, &wgpt, sbss, ".sbss");
    else if (t_bss)
      merge_gpt(&sb_mgpt, o->gpt[G_BSS], o->scn[S_BSS]->s_nlnno, &wgpt, sbss, ".sbss");
    else
      merge_gpt(&sb_mgpt, two_entry_table(sbss), &wgpt, sbss, ".sbss");
  }
  if (countflag == 1 && !o->base_flag &&
      ((!have1 && sdata != 0) || (!have2 && sbss != 0))) {
    missing_gpts = 1;
    error(7, "%s", text::kMissingSome);
  }
}

void write_gpts(int swapped, int order) {
  if (d_size > 0 || sd_size > 0) write_table(&sd_mgpt, sd_gpt_outbuf, swapped, order);
  if (b_size > 0 || sb_size > 0) write_table(&sb_mgpt, sb_gpt_outbuf, swapped, order);
}

// Joins both merged tables into a private copy and looks for the last step below kGpArea. sd_mgpt
// and sb_mgpt stay unchanged, so write_gpts can run before or after it.
void bestGnum() {
  if (missing_gpts) error(8, "%s, %s\n", text::kLackTables, text::kNotReliable);
  // The sizes at -G 0 are small data at every -G value; if they alone fill the area, no choice can
  // help.
  int32_t base = add(sd_mgpt.count > 1 ? sd_mgpt.entries[1].bytes : 0,
                     sb_mgpt.count > 1 ? sb_mgpt.entries[1].bytes : 0);
  if (base >= kGpArea) {
    error(8, "%s", text::kBaseOverflow);
    error(8, "%s", text::kNoValue);
    return;
  }
  gpt_desc f{alloc_entries(int64_t(sd_mgpt.count) + sb_mgpt.count, text::kFinalMemory),
             sd_mgpt.count + sb_mgpt.count, sd_mgpt.count};
  std::memcpy(f.entries, sd_mgpt.entries, size_t(sd_mgpt.count) * sizeof(gp_entry));
  f.entries[0].bytes = 0;
  // With countflag at 0 merge_gpt would only add the size argument, here 0, and the .sbss table
  // would be left out.
  countflag = 1;
  merge_gpt(&f, &sb_mgpt, &wgpt, 0, ".sbss");
  // i becomes the index of the first step that reaches kGpArea, or f.count if none does. With
  // steps 0:0x8000, 4:0xC000, 8:0x10000 it is 3, and the answer is the g_value of entry 2, which
  // is 4.
  int32_t i = f.count;
  if (f.count > 1 && f.entries[1].bytes >= kGpArea) {
    i = 1;
  } else {
    for (int32_t k = 2; k < f.count; ++k)
      if (f.entries[k].bytes >= kGpArea) {
        i = k;
        break;
      }
  }
  const int32_t answer = f.entries[i - 1].g_value;
  // Past the last step the size no longer grows, hence the "or greater" in this message.
  if (i == f.count && f.entries[i - 1].bytes < kGpArea) {
    error(8, "%s", text::kAllFit);
    error(8, text::kBestOrGreater, outputfile.c_str(), int(answer));
  } else {
    error(8, text::kBest, outputfile.c_str(), int(answer));
  }
  if (inconsistent_commons == 1) error(8, "%s", text::kConservative);
  if (missing_lits) error(8, text::kLiterals, kLargestLiteral);
  if (bestGnumtableflag) {
    std::fflush(stderr);
    std::printf("    Merged -G num table\n");
    std::printf("\t-G\tsize\n");
    for (int32_t k = 1; k < f.count; ++k)
      std::printf("\t%d\t%d\n", int(f.entries[k].g_value), int(f.entries[k].bytes));
    std::fflush(stdout);
  }
  // After a full merge this is the array wgpt had before; the one allocated here now belongs to
  // wgpt and serves later merges or is freed by reset_gptables.
  std::free(f.entries);
}

// Emptying the descriptors lets a later init_merge_gpt or as_desc start afresh without freeing an
// array twice. two_entry_desc is left out because its entries are not from malloc.
void reset_gptables() {
  for (gpt_desc *t : {&sd_mgpt, &sb_mgpt, &wgpt, &obj_table}) {
    std::free(t->entries);
    *t = gpt_desc{};
  }
  missing_gpts = missing_lits = 0;
}
