// Definitions and start-up values of ostrel's program-wide state.
#include "globals.h"

#include <cstring>

// Holds the storage for state that the passes share as plain globals, and one function that gives
// it its start-up values. Without initialisers everything here is zero at program start, and zero
// already means something for some of it: severity 0 is Internal and currentfile 0 is a file
// number. reset_globals therefore has to run before the options are applied, and again before a
// further run in the same process.
bool bigendian, isbigendianhost, sexchange;
int32_t gprelsize, optflag, debugflag, profileflag, fp_hack_flag;
uint8_t isa;
bool newreorg, peep_opt, swpipe_opt, symregs_opt, xbb_opt, peep_debug;
int32_t swpipe_debug;
bool tracereorder, reorder, realdelays, moxieflag, float_li_flag, fp_pool_flag, non_pic_flag;
bool r6000_lhu_flag, excpt_opt, diag_flag, mednat, dwopcode, sixtyfour_data, fp32regs;
bool listingflag, verbose, nowarnflag, warnexitflag;
int32_t fp_coprocessor;
Opts opts;
bool reorderflag, macroflag, atflag, volatileflag, movableflag;
uint8_t severity;
bool doing_info, recursion;
int32_t currentline, currentfile;
uint8_t currsegment;
uint16_t current_mem_tag;
uint8_t fpop_src3;
bool sp_addu, ent_pending, fromas0;
int32_t nopinserted, nopsremaining;
uint32_t gprmask, fprmask;
int32_t non_reorg_flag;
RegSet gjallive, gjaldef, gjrlive;
int32_t liveset;
uint32_t binlive, fltlive;
bool notandm;
int32_t seg_ic[kNumSegments];
uint32_t realsegments;
bool aligning;
int32_t shftaddr, fixup_count, br2patch;
uint32_t oldpattern;
bool currfunc_hasedata, is_nonleaf;
int32_t currfunc_handle, currfunc_data, currfunc_prolog, currfunc_start;
int32_t mcount_address, s_pool_symbol, d_pool_symbol;

void reset_globals() {
  // The conventions' workstation is big-endian, whatever the machine we run on.
  isbigendianhost = true;
  bigendian = isbigendianhost;
  // Both orders start equal, so this starts false; code that changes bigendian has to keep it in
  // step.
  sexchange = false;
  gprelsize = 8;
  optflag = 1;
  debugflag = 0;
  profileflag = 1;
  fp_hack_flag = 4;
  isa = 0;
  newreorg = true;
  peep_opt = swpipe_opt = symregs_opt = true;
  xbb_opt = peep_debug = false;
  swpipe_debug = 0;
  tracereorder = reorder = realdelays = moxieflag = float_li_flag = false;
  fp_pool_flag = true;
  non_pic_flag = r6000_lhu_flag = excpt_opt = false;
  diag_flag = mednat = dwopcode = sixtyfour_data = fp32regs = false;
  listingflag = verbose = nowarnflag = warnexitflag = false;
  fp_coprocessor = 0;
  std::memset(&opts, 0, sizeof opts);
  // The memset has also switched the optimisations off and cleared their counts, so the switches
  // go on after it.
  for (bool &on : opts.on) on = true;
  opts.align = 3;
  reorderflag = macroflag = atflag = movableflag = true;
  volatileflag = false;
  severity = 4;
  doing_info = recursion = false;
  currentline = 0;
  currentfile = -1;
  currsegment = 0;
  current_mem_tag = 0;
  // One past the highest register number, 63, so RegSet ignores it as a member.
  fpop_src3 = 64;
  sp_addu = ent_pending = fromas0 = false;
  nopinserted = nopsremaining = 0;
  gprmask = fprmask = 0;
  non_reorg_flag = 0;
  gjallive = gjaldef = gjrlive = RegSet{{0, 0}};
  liveset = 0;
  binlive = fltlive = 0;
  notandm = true;
  for (int32_t &ic : seg_ic) ic = 0;
  // Bits 0, 1, 2, 5, 6 and 9, which is 615: .text, .sdata, .data, .lit4, .lit8 and .rdata. The
  // bits of .sbss and .bss stay clear.
  realsegments = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 | 1u << 9;
  aligning = true;
  shftaddr = fixup_count = br2patch = 0;
  oldpattern = 0;
  currfunc_hasedata = is_nonleaf = false;
  currfunc_handle = currfunc_data = currfunc_prolog = currfunc_start = 0;
  mcount_address = s_pool_symbol = d_pool_symbol = 0;
}
