// Timing variables, the floating-point latency tables of the five processor
// models and the routines that switch between the models.
#include "timing.h"

// Keeps the scheduler's latencies as plain global variables and points fp_latency at the
// floating-point table of the current model. The tables are built from short rows at compile time,
// and fp_table_latency looks up a function and format in whichever table it is given. reset_timing
// writes the starting model over all these variables and runs once during static initialization.
// The reorganize routines then overwrite only some of them, so a value that a routine leaves out
// carries over from the model set before it.
int32_t branch_latency, branch_repeat;
int32_t add_latency, add_repeat;
int32_t logical_latency, logical_repeat;
int32_t shift_latency, shift_repeat;
int32_t load_latency, fp_load_latency;
int32_t load_bus_time, store_bus_time, fp_load_bus_time, fp_store_bus_time;
int32_t multiply_latency, divide_latency, dmultiply_latency, ddivide_latency;
int32_t fp_repeat, fp_add_repeat, fp_mul_repeat, fp_div_repeat;
uint8_t mad_latency[2];
int32_t nops;
int32_t fp_pipelining;
const int32_t (*fp_latency)[5];

namespace {

// One model's latencies by row group: single, double and the word column.
struct Row {
  // Zero is what a row holds where a model gives no figure, and the lookup returns it as it
  // stands.
  int32_t s, d, w;
};
// The tables below fill this by position, so reordering a field here silently moves its numbers to
// another operation.
struct Model {
  Row addsub, mul, div, sqrt, absneg, mov, roundl, roundw, cvts, cvtd, cvtw, cvtl, cmp;
};

// The tables are built once, at compile time, from the row groups.
constexpr void put(FpLatencyTable &t, int fn, Row r) {
  // Columns are format codes less 16: single (16) goes to 0, double (17) to 1 and word (20) to 4.
  // Columns 2 and 3 are left zero.
  t[fn][0] = r.s;
  t[fn][1] = r.d;
  t[fn][4] = r.w;
}

struct Table {
  FpLatencyTable t{};
};

// Rows are indexed by the function field of the instruction. Functions given no row, such as 16 to
// 31, stay zero from the initializer, which the lookup reports as latency 0 and not as -1.
constexpr Table build(const Model &m) {
  Table out{};
  put(out.t, 0, m.addsub);
  put(out.t, 1, m.addsub);
  put(out.t, 2, m.mul);
  put(out.t, 3, m.div);
  put(out.t, 4, m.sqrt);
  put(out.t, 5, m.absneg);
  put(out.t, 6, m.mov);
  put(out.t, 7, m.absneg);
  // The four rounding modes of one result width share a latency: functions 8 to 11 give a long, 12
  // to 15 a word.
  for (int fn = 8; fn <= 11; ++fn) put(out.t, fn, m.roundl);
  for (int fn = 12; fn <= 15; ++fn) put(out.t, fn, m.roundw);
  put(out.t, 32, m.cvts);
  put(out.t, 33, m.cvtd);
  put(out.t, 36, m.cvtw);
  put(out.t, 37, m.cvtl);
  for (int fn = 48; fn <= 63; ++fn) put(out.t, fn, m.cmp);
  return out;
}

//                        add/sub    mul        div          sqrt           abs/neg    mov
//                        round.l    round.w    cvt.s      cvt.d      cvt.w      cvt.l      compares
constexpr Table kR3010 = build({{2, 2, 0}, {4, 5, 0}, {12, 19, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0},
                                {0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {1, 1, 3}, {2, 2, 0}, {0, 0, 0},
                                {1, 1, 0}});
constexpr Table kMips2 = build({{4, 4, 0}, {8, 8, 0}, {24, 32, 0}, {48, 64, 0}, {2, 2, 0}, {2, 2, 0},
                                {4, 4, 0}, {4, 4, 0}, {0, 4, 6}, {2, 0, 6}, {4, 4, 0}, {7, 4, 0},
                                {2, 2, 0}});
constexpr Table kR4000 = build({{4, 4, 0}, {7, 8, 0}, {23, 36, 0}, {54, 112, 0}, {2, 2, 0}, {1, 1, 0},
                                {4, 4, 0}, {4, 4, 0}, {0, 4, 6}, {2, 0, 5}, {4, 4, 0}, {7, 4, 0},
                                {3, 3, 0}});
constexpr Table kR6000 = build({{3, 3, 0}, {4, 5, 0}, {12, 20, 0}, {19, 36, 0}, {2, 2, 0}, {2, 2, 0},
                                {0, 0, 0}, {3, 3, 0}, {0, 3, 3}, {3, 0, 3}, {3, 3, 0}, {0, 0, 0},
                                {1, 1, 0}});
constexpr Table kMips4 = build({{4, 4, 0}, {6, 6, 0}, {24, 32, 0}, {48, 64, 0}, {1, 1, 0}, {1, 1, 0},
                                {0, 0, 0}, {4, 4, 0}, {0, 4, 6}, {2, 0, 6}, {4, 4, 0}, {0, 0, 0},
                                {2, 2, 0}});
// The R4000 stage tables share the row groups; unsigned masks held as words.
constexpr int32_t m(uint32_t v) { return int32_t(v); }
constexpr Row kE{0xe, 0xe, 0};
// These entries are bit masks, not cycle counts: 6 sets bits 1 and 2, and 0xf000e sets bits 1 to 3
// and 16 to 19. A mask with the top bit set needs m(), because braces refuse the narrowing to
// int32_t; 0xfffffffe is then held as -2.
constexpr Table kR4010A = build({{6, 6, 0}, {0x20, 0x40, 0}, {0xf000e, 6, 0},
                                 {m(0xfffffffe), m(0xfffffffe), 0}, {2, 2, 0}, {0, 0, 0}, kE, kE,
                                 {0, 0x1e, 0x1e}, {2, 0, 0x1e}, kE, {0x22, 2, 0}, kE});
// Differs from kR4010A only in the add/sub, mul and cvt.l rows.
constexpr Table kR4010S = build({{0xa, 0xa, 0}, {0, 0, 0}, {0xf000e, 6, 0},
                                 {m(0xfffffffe), m(0xfffffffe), 0}, {2, 2, 0}, {0, 0, 0}, kE, kE,
                                 {0, 0x1e, 0x1e}, {2, 0, 0x1e}, kE, {0x18, 8, 0}, kE});

}  // namespace

// These references are bound at compile time, so reset_timing can already use them during static
// initialization.
const FpLatencyTable &r3010_latency = kR3010.t;
const FpLatencyTable &mips2_latency = kMips2.t;
const FpLatencyTable &r4000_latency = kR4000.t;
const FpLatencyTable &r6000_latency = kR6000.t;
const FpLatencyTable &mips4_latency = kMips4.t;
const FpLatencyTable &r4010_a = kR4010A.t;
const FpLatencyTable &r4010_s = kR4010S.t;

void reset_timing() {
  branch_latency = branch_repeat = 2;
  add_latency = add_repeat = 1;
  logical_latency = logical_repeat = 1;
  shift_latency = shift_repeat = 1;
  load_latency = fp_load_latency = 2;
  load_bus_time = store_bus_time = fp_load_bus_time = fp_store_bus_time = 1;
  multiply_latency = 12;
  divide_latency = 35;
  dmultiply_latency = 18;
  ddivide_latency = 133;
  fp_repeat = fp_add_repeat = fp_mul_repeat = fp_div_repeat = 1;
  mad_latency[0] = mad_latency[1] = 6;
  nops = 1;
  fp_pipelining = 1;
  fp_latency = r3010_latency;
}

void reorganize_mips2() {
  fp_latency = mips2_latency;
  fp_pipelining = 2;
  nops = 0;
  load_latency = 3;
  fp_load_latency = 3;
  load_bus_time = 1;
  store_bus_time = 1;
  fp_load_bus_time = 2;
  fp_store_bus_time = 2;
  multiply_latency = 10;
  divide_latency = 37;
  dmultiply_latency = 18;
  ddivide_latency = 133;
}

void reorganize_r4000() {
  fp_latency = r4000_latency;
  fp_pipelining = 3;
  nops = 0;
  load_latency = 3;
  fp_load_latency = 3;
  multiply_latency = 10;
  divide_latency = 69;
  dmultiply_latency = 18;
  ddivide_latency = 133;
}

// The bus times for integer loads and stores and the doubleword multiply and divide latencies are
// not set here and keep their previous values.
void reorganize_r6000() {
  fp_latency = r6000_latency;
  fp_pipelining = 4;
  nops = 0;
  load_latency = 2;
  fp_load_latency = 2;
  fp_load_bus_time = 1;
  fp_store_bus_time = 1;
  multiply_latency = 17;
  divide_latency = 37;
}

void reorganize_mips4() {
  fp_latency = mips4_latency;
  fp_pipelining = 7;
  nops = 0;
  fp_load_bus_time = 2;
  fp_store_bus_time = 2;
  load_latency = 3;
  fp_load_latency = 3;
  fp_repeat = 2;
  fp_mul_repeat = 2;
  fp_add_repeat = 2;
  fp_div_repeat = 100;
  multiply_latency = 10;
  divide_latency = 69;
  dmultiply_latency = 18;
  ddivide_latency = 133;
}

int32_t fp_table_latency(const int32_t (*table)[5], uint32_t function, uint32_t format) {
  if (function > 63) return -1;
  // Long operands (21) share the word column. For example, function 32 with format 21 in
  // mips2_latency reads column 4 of the cvt.s row and gives 6.
  if (format == 21) format = 20;
  // Formats 18 and 19 pass this test and read the zero columns; anything outside 16 to 21 gives
  // -1.
  if (format < 16 || format > 20) return -1;
  return table[function][format - 16];
}

namespace {
// The variables hold the starting model before any option is read.
const bool kStarted = (reset_timing(), true);
}  // namespace
