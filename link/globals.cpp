// The definitions and start values of telmar's program-wide state.
#include "globals.h"

#include <cstdlib>
#include <initializer_list>

#include "platform/rt.h"
#include "tables.h"
#include "output.h"
#include "diag.h"
#include "pass1info.h"
#include "abiflags.h"
#include "pass2info.h"
#include "liblist.h"
#include "dsosym.h"
#include "pools.h"
#include "gptables.h"
#include "ucode_link.h"
#include "compact.h"
#include "fdmerge.h"
#include "merge.h"
#include "pass1.h"
#include "layout.h"
#include "dynlist.h"
#include "conv_map.h"
#include "symtab2.h"

// Defines the state the passes share and puts it back to its start values. Zeroed storage is not a
// valid start, since some values begin nonzero (igotMax at 1, headersex at 2), so reset_globals
// has to run before a link. It sets the variables above it directly, calls the reset functions of
// the other modules, and reaches the variables defined further down through reset_layout_globals
// and reset_pass2_globals. telmar_exit ends a run, by way of a hook when one is set.
std::string default_dir_ccs, default_dir_cmplrs, default_dir_lib, default_dir_local,
    default_output_name;

int telmar_type;
const char *progname;
int g_argc;
char **g_argv;
std::string version_suffix;

int sharable, linking_main, relocatable, rflag, outmagic, ELFflag, abi_output, Gflag, vstamp, compact_rlc,
    quickstart, reorg_flag, keep1order, remove_flag, preempt, neworder, countflag, countall,
    dt_flags;
std::string registry_file_name;
int registry_mode;
std::string soname, outputfile;
int oflag;
std::string pt_interp_name, rel_pt_interp_name;
int headersex, targetsex, hostsex, warn_lev, errors, warnings, vflag, Sflag, qflag, iflag, Aflag;
uint32_t fflag;
MEXTR *entrypt;
uint32_t rd_base, d_base, sb_base;
int Tflag, Dflag, Bflag, extra_text_sections, extra_text_sections_defined;
const char *init_proc_name, *fini_proc_name, *soversion, *Bstring;
int no_archive, all, quon_minabi_flag, svr4flag, abiflag, lib_so1_flag, telmar_so1_flag;
int transitive_link, liblist_flags, lazy_eval, nolibrepl, dsohidden, no_unresolved, no_elf_phdr,
    oldreg, reorginfo, reorganize_dump, no_bal, mips2flag, mips3flag, rom_flag, cont_layout,
    jmpoptflag, bestGnumflag, bestGnumtableflag, ansi_mode, fansi, cflag, dflag, mflag, Mflag,
    sflag, xflag, bflag, Yflag, gflag, _64dataflag, dwopcodeflag;
std::string v_filename;
int check_shared_flag;

std::string default_dirs[6];
std::vector<std::string> Ltab;
std::vector<const char *> ptab;
list_node *hide_sym, *noreorg_obj, *exclude_object;
std::vector<ytab_entry> ytab;
int yflag, nopreempt_sym;
// A deque does not move its elements when it grows at the end, so pointers to the characters of
// stored names stay good. In a vector, growth could move short strings and leave such pointers
// dangling.
std::deque<std::string> name_store;

int fd = -1;
int finalmode;
int32_t lastoffset;
uint32_t z_tsize, z_dsize;
filehdr out_filehdr;
HDRR out_hdrr;

// merge_fd and merge_dn take their object from here, not as a parameter, so it has to be set
// before they are called.
obj_file *cur_obj;
int32_t t_size, i_size, f_size, rd_size, seg_size[2], d_size, sd_size, sb_size, b_size, l_size,
    u_size;
int32_t t_nreloc, i_nreloc, f_nreloc, rd_nreloc, d_nreloc, sd_nreloc, seg_nreloc[2];
int32_t s_paddr;
uint32_t gprmask, cprmask[4];
int inconsistent_commons;
int quon_long_GOT_count, quon_normal_GOT_count;
uint32_t t_base, i_base, f_base, sd_base, b_base;
int igotMax, got_page_entries;
uint32_t origtotal, totalout, totalin;
int32_t total_extra, total_init_extra, cum_total_extra, cum_init_extra;
int32_t num_undef_text_size, num_undefined_text;

void (*telmar_exit_fn)(int);
void (*telmar_fault_fn)();
void (*test_pass1_hook)(const char *);
void (*test_opened_hook)();
long (*test_write_fn)(int, const void *, unsigned long);

// A hook that throws leaves from here with nothing released. If the hook returns, the run still
// ends below, so callers never get control back.
void telmar_exit(int status) {
  if (telmar_exit_fn) telmar_exit_fn(status);
  // The object table goes with the static destructors at exit; the member
  // names it points to go first.
  release_member_names();
  rt::exit(status);
}

namespace {
// Takes the head by reference and leaves it null, so a second call on the same list does nothing.
// The link is read before its node is freed. Nodes must come from malloc; the names they hold are
// not freed here.
void free_list(list_node *&l) {
  while (l) {
    list_node *n = l->next;
    std::free(l);
    l = n;
  }
}
}  // namespace

// Gives up what an earlier run left behind as well as setting defaults, so pointers into the old
// lists, names or objects must not be used after it. Options have to be applied after this call,
// or they are overwritten.
void reset_globals() {
  default_dir_ccs = "/usr/ccs/lib/";
  default_dir_cmplrs = "/usr/lib/cmplrs/cc";
  default_dir_lib = "/usr/lib/";
  default_dir_local = "/usr/local/lib/";
  default_output_name = "a.out";

  telmar_type = 1;
  progname = "telmar";
  g_argc = 0;
  g_argv = nullptr;
  version_suffix.clear();

  sharable = 1;
  linking_main = 1;
  relocatable = rflag = 0;
  outmagic = 0;
  ELFflag = 0;
  abi_output = 1;
  Gflag = 8;
  vstamp = 0x300;
  compact_rlc = 1;
  quickstart = 1;
  reorg_flag = keep1order = remove_flag = preempt = neworder = countflag = 1;
  countall = 0;
  dt_flags = 1;
  registry_file_name = "so_locations";
  registry_mode = 0;
  soname = "a.so";
  outputfile = "l.out";
  oflag = 0;
  pt_interp_name = "/usr/lib/libc.so.1";
  rel_pt_interp_name = "libc.so.1";
  // Byte orders as the word writers pass them to plat::wr32. The header and host orders start out
  // different, so the swap argument of write_mfi matters from the start.
  headersex = targetsex = 2;
  hostsex = 0;
  warn_lev = errors = warnings = 0;
  vflag = Sflag = qflag = iflag = Aflag = 0;
  fflag = 0;
  entrypt = nullptr;
  rd_base = d_base = sb_base = 0;
  Tflag = Dflag = Bflag = extra_text_sections = extra_text_sections_defined = 0;
  init_proc_name = fini_proc_name = soversion = Bstring = nullptr;
  no_archive = all = quon_minabi_flag = svr4flag = abiflag = lib_so1_flag = telmar_so1_flag = 0;
  // With bflag at 0, equal file descriptors are shared; when it is set, lookup_mfd finds no match
  // and each descriptor gets its own entry.
  transitive_link = liblist_flags = lazy_eval = nolibrepl = dsohidden = no_unresolved =
      no_elf_phdr = oldreg = reorginfo = reorganize_dump = no_bal = mips2flag = mips3flag =
          rom_flag = cont_layout = jmpoptflag = bestGnumflag = bestGnumtableflag = ansi_mode =
              fansi = cflag = dflag = mflag = Mflag = sflag = xflag = bflag = Yflag = gflag =
                  _64dataflag = dwopcodeflag = 0;
  v_filename.clear();
  // Lies outside the values 0 to 2 of sharable, so the state before the first input cannot be
  // taken for a kind of output.
  check_shared_flag = -4;

  // The search stops at the first empty slot, so clearing the slots leaves no directory to search.
  for (auto &d : default_dirs) d.clear();
  Ltab.clear();
  ptab.clear();
  free_list(hide_sym);
  free_list(noreorg_obj);
  free_list(exclude_object);
  reset_liblist();
  reset_dsosym();
  ytab.clear();
  yflag = nopreempt_sym = 0;
  // Cleared after the lists above, which point into it, so no list is left holding names that are
  // gone.
  name_store.clear();

  reset_output();
  z_tsize = z_dsize = 0;
  out_filehdr = filehdr{};
  out_hdrr = HDRR{};
  // Dropped ahead of release_objects below, so it does not go on pointing at an object of the
  // finished run.
  cur_obj = nullptr;
  t_size = i_size = f_size = rd_size = d_size = sd_size = sb_size = b_size = l_size = u_size = 0;
  seg_size[0] = seg_size[1] = 0;
  t_nreloc = i_nreloc = f_nreloc = rd_nreloc = d_nreloc = sd_nreloc = 0;
  seg_nreloc[0] = seg_nreloc[1] = 0;
  s_paddr = 0;
  gprmask = 0;
  for (auto &m : cprmask) m = 0;
  inconsistent_commons = 0;
  quon_long_GOT_count = quon_normal_GOT_count = 0;
  t_base = i_base = f_base = sd_base = b_base = 0;
  // The count of local GOT entries begins at one, before any input has added its own.
  igotMax = 1;
  got_page_entries = 0;
  origtotal = totalout = totalin = 0;
  total_extra = total_init_extra = cum_total_extra = cum_init_extra = 0;
  num_undef_text_size = 0;
  // Starts at one while the size above starts at zero, so at the start the size is not 16 times
  // the count.
  num_undefined_text = 1;

  // Hooks are removed too, so a test must install its own after this call; test_layout_hook goes
  // the same way in reset_layout_globals.
  telmar_exit_fn = nullptr;
  telmar_fault_fn = nullptr;
  test_pass1_hook = nullptr;
  test_opened_hook = nullptr;
  test_write_fn = nullptr;

  reset_diag();
  reset_dynlist();
  reset_conversion();
  release_objects();
  reset_tables();
  reset_pass1info();
  reset_abiflags();
  reset_pass2info();
  reset_pools();
  reset_gptables();
  reset_compact();
  reset_merge();
  // The hash chains hold indexes into the merged descriptor table. They must be emptied in the
  // same reset as the tables, or a look-up in the next run could follow an index from this one.
  reset_fdmerge();
  reset_pass1();
  reset_layout_globals();
  reset_layout();
  reset_pass2_globals();
}

// The variables from here to test_layout_hook get their start values in reset_layout_globals, not
// in reset_globals. One added here needs a line there too, or its value carries over into the next
// run of the same process.
uint32_t seg_base[2], l8_base, l4_base, data_base, gp_value;
int32_t l8_size, l4_size;
int32_t got_size, dsoscn_t_size;
uint32_t got_base, dsoscn_base, base_address;
int dso_nscns, need_big_got;
int nliblist;
scnhdr dsoscn[10];
uint32_t stubs_address;
int32_t got_gpoffset;
uint32_t sc_base, c_base;
int32_t sc_size, c_size;
int num_used_extern, num_undefs;
int32_t init_size, fini_size, init_extra, fini_extra;
MEXTR *p_init_proc, *p_fini_proc, *p_istart, *p_fstart;
const unsigned char *pinitraw, *pfiniraw;
int32_t irpdMax, irpssMax;
MEXTR *p_procedure_table;
uint32_t rom_base, rom_table_start;
int32_t rom_table_size;
unsigned char p_rom_table_buf[36];
uint32_t z_bsize;
int nscns;
uint32_t tmp_d_base, tmp_sd_base, tmp_sb_base;
int t_nreloc_ovfl, i_nreloc_ovfl, f_nreloc_ovfl, rd_nreloc_ovfl, xd_nreloc_ovfl, pd_nreloc_ovfl,
    d_nreloc_ovfl, sd_nreloc_ovfl;
scnhdr cm_scnhdr;
int32_t cm_scnptr;
int32_t ncompactrefword;
OUTBUF *cm_outbuf, *l_outbuf, *rpd_outbuf, *rpss_outbuf, *t_rel_outbuf, *i_rel_outbuf,
    *f_rel_outbuf, *rd_rel_outbuf, *seg_rel_outbuf[2], *d_rel_outbuf, *sd_rel_outbuf, *line_outbuf,
    *pd_outbuf, *sym_outbuf, *opt_outbuf, *aux_outbuf, *ss_outbuf, *fd_outbuf, *ext_outbuf;
void (*test_layout_hook)();

// Sets everything to zero or null, so the order of the lines does not matter. It only forgets
// pointers and frees nothing they refer to.
void reset_layout_globals() {
  seg_base[0] = seg_base[1] = l8_base = l4_base = data_base = gp_value = 0;
  l8_size = l4_size = 0;
  got_size = dsoscn_t_size = 0;
  got_base = dsoscn_base = base_address = 0;
  dso_nscns = need_big_got = 0;
  nliblist = 0;
  // Size 0 marks a section as absent, so blank headers mean no dynamic section at all, the GOT in
  // entry 0 included.
  for (auto &s : dsoscn) s = scnhdr{};
  stubs_address = 0;
  got_gpoffset = 0;
  sc_base = c_base = 0;
  sc_size = c_size = 0;
  num_used_extern = num_undefs = 0;
  init_size = fini_size = init_extra = fini_extra = 0;
  // These refer to merged externals of the link being dropped; one left set would lead the next
  // run to a stale entry.
  p_init_proc = p_fini_proc = p_istart = p_fstart = nullptr;
  pinitraw = pfiniraw = nullptr;
  irpdMax = irpssMax = 0;
  p_procedure_table = nullptr;
  rom_base = rom_table_start = 0;
  rom_table_size = 0;
  for (auto &b : p_rom_table_buf) b = 0;
  z_bsize = 0;
  nscns = 0;
  tmp_d_base = tmp_sd_base = tmp_sb_base = 0;
  t_nreloc_ovfl = i_nreloc_ovfl = f_nreloc_ovfl = rd_nreloc_ovfl = xd_nreloc_ovfl = pd_nreloc_ovfl =
      d_nreloc_ovfl = sd_nreloc_ovfl = 0;
  cm_scnhdr = scnhdr{};
  cm_scnptr = 0;
  ncompactrefword = 0;
  // Only the pointers are cleared. In a full reset, reset_output has already run by this point.
  cm_outbuf = l_outbuf = rpd_outbuf = rpss_outbuf = t_rel_outbuf = i_rel_outbuf = f_rel_outbuf =
      rd_rel_outbuf = seg_rel_outbuf[0] = seg_rel_outbuf[1] = d_rel_outbuf = sd_rel_outbuf =
          line_outbuf = pd_outbuf = sym_outbuf = opt_outbuf = aux_outbuf = ss_outbuf = fd_outbuf =
              ext_outbuf = nullptr;
  test_layout_hook = nullptr;
}

MEXTR *p_gp;
OUTBUF *u_outbuf;
int target_swapped, header_swapped;
int gp_range_errors;
int32_t total_positive_excess, total_negative_excess;

// Called last by reset_globals. It resets the ucode link and symbol table modules first, then the
// variables defined just above, p_gp among them, which is null while nothing refers to _gp.
void reset_pass2_globals() {
  reset_ucode_link();
  reset_symtab2();
  p_gp = nullptr;
  u_outbuf = nullptr;
  target_swapped = header_swapped = 0;
  gp_range_errors = 0;
  total_positive_excess = total_negative_excess = 0;
}
