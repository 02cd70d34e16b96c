// Program-wide state of telmar: the option globals with their defaults, the
// counts and flags the passes share, and the settings tests point into their
// own directories.  reset_globals gives everything its start value, so the
// driver can run more than once in one test process.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "libobj/records.h"
#include "libobj/symrec.h"
#include "lists.h"

struct obj_file;
struct MEXTR;

// ---- settings: the workstation's fixed paths and names ----
extern std::string default_dir_ccs;     // "/usr/ccs/lib/"
extern std::string default_dir_cmplrs;  // "/usr/lib/cmplrs/cc" (+ version suffix + "/")
extern std::string default_dir_lib;     // "/usr/lib/"
extern std::string default_dir_local;   // "/usr/local/lib/"
extern std::string default_output_name;  // "a.out": the output without -o

// ---- the run ----
extern int telmar_type;  // 1 normal link, 2 ucode link mode (corvin)
extern const char *progname;  // argv[0] as given; every message uses it
extern int g_argc;
extern char **g_argv;
extern std::string version_suffix;

// ---- kinds of link and output ----
extern int sharable;      // 0 static, 1 dynamic executable, 2 shared object
extern int linking_main;
extern int relocatable, rflag;
extern int outmagic;      // 0, 0x107, 0x108, 0x10b, 0x123
extern int ELFflag;
// ABI-conforming output (the table's `abi`; that name is the C++ run-time's namespace).
extern int abi_output;
extern int Gflag;
extern int vstamp;
extern int compact_rlc;
extern int quickstart;
extern int reorg_flag, keep1order, remove_flag, preempt, neworder, countflag, countall;
extern int dt_flags;
extern std::string registry_file_name;
extern int registry_mode;
extern std::string soname;
extern std::string outputfile;
extern int oflag;
extern std::string pt_interp_name, rel_pt_interp_name;
extern int headersex, targetsex, hostsex;
extern int warn_lev;
extern int errors, warnings;
extern int vflag, Sflag, qflag, iflag, Aflag;
extern uint32_t fflag;
extern MEXTR *entrypt;
extern uint32_t rd_base, d_base, sb_base;
extern int Tflag, Dflag, Bflag;
extern int extra_text_sections, extra_text_sections_defined;
extern const char *init_proc_name, *fini_proc_name;
extern const char *soversion;
extern const char *Bstring;
extern int no_archive, all, quon_minabi_flag, svr4flag, abiflag;
extern int lib_so1_flag, telmar_so1_flag;
extern int transitive_link, liblist_flags, lazy_eval, nolibrepl, dsohidden, no_unresolved,
    no_elf_phdr, oldreg, reorginfo, reorganize_dump, no_bal, mips2flag, mips3flag, rom_flag,
    cont_layout, jmpoptflag, bestGnumflag, bestGnumtableflag, ansi_mode, fansi, cflag, dflag,
    mflag, Mflag, sflag, xflag, bflag, Yflag, gflag, _64dataflag, dwopcodeflag;
extern std::string v_filename;
extern int check_shared_flag;  // -4 until the first input, then sharable after the latest

// ---- driver tables ----
extern std::string default_dirs[6];  // searched in order up to the first empty slot
extern std::vector<std::string> Ltab;  // -L directories in command-line order
extern std::vector<const char *> ptab;  // the first -p name only
extern list_node *hide_sym, *noreorg_obj, *exclude_object;

struct ytab_entry {
  const char *name;
  uint8_t reserved;
  uint8_t nopreempt;
  uint8_t trace;
};
extern std::vector<ytab_entry> ytab;
extern int yflag, nopreempt_sym;
// Copies of names read from files; the lists point into it.
extern std::deque<std::string> name_store;

// ---- the output ----
extern int fd;  // the output's descriptor, -1 until open_output
extern int finalmode;
extern int32_t lastoffset;
extern uint32_t z_tsize, z_dsize;  // page-rounded text and data sizes (layout)
extern filehdr out_filehdr;         // in-memory file header (f_symptr read at close)
extern HDRR out_hdrr;               // in-memory symbolic header (rewritten at close)

// ---- the input at hand ----
extern obj_file *cur_obj;

// ---- what pass 1 adds up for layout ----
// Section sizes (each object's part rounded up to 16) and relocation counts.
extern int32_t t_size, i_size, f_size, rd_size, seg_size[2], d_size, sd_size, sb_size, b_size,
    l_size, u_size;
extern int32_t t_nreloc, i_nreloc, f_nreloc, rd_nreloc, d_nreloc, sd_nreloc, seg_nreloc[2];
extern int32_t s_paddr;  // entries of the library sections
extern uint32_t gprmask, cprmask[4];
// Two commons of one name had different sizes.
extern int inconsistent_commons;

// ---- counters the dynamic part keeps ----
extern int quon_long_GOT_count, quon_normal_GOT_count;
// Output section addresses the layout sets (rd_base, d_base and sb_base above).
extern uint32_t t_base, i_base, f_base, sd_base, b_base;
// The local part of the GOT: every local entry, and the page entries in it.
extern int igotMax, got_page_entries;
// The conversion's counts: instructions in, out and given to the
// rescheduler; text and init growth so far and as the core reads it.
extern uint32_t origtotal, totalout, totalin;
extern int32_t total_extra, total_init_extra, cum_total_extra, cum_init_extra;
// Room for the call stubs of undefined text symbols (16 bytes each).
extern int32_t num_undef_text_size, num_undefined_text;

// ---- test hooks: programs leave them empty ----
// How the run ends (rt::exit); a test may throw from it instead.
extern void (*telmar_exit_fn)(int status);
// Called once an internal fault (a failed assertion, an internal error) is
// reported, before the run ends: a fuzzing harness stops there, so that a
// fault an input reaches counts as a finding.
extern void (*telmar_fault_fn)();
// Called with each input instead of the pass-1 stand-in's open, when set.
extern void (*test_pass1_hook)(const char *name);
// Called right after the output is opened.
extern void (*test_opened_hook)();
// Stands in for every write to the output when set.
extern long (*test_write_fn)(int fd, const void *buf, unsigned long n);

[[noreturn]] void telmar_exit(int status);
void reset_globals();

// ---- what the layout decides and pass 2 and the header writers read ----
struct OUTBUF;
// Section bases not declared above, the data segment's start and the gp value.
extern uint32_t seg_base[2], l8_base, l4_base, data_base, gp_value;
// The literal pools' sizes.
extern int32_t l8_size, l4_size;
// The dynamic part's sections: the global offset table and the dynamic
// sections with their headers (entry 0 the GOT, an entry of size 0 absent).
extern int32_t got_size, dsoscn_t_size;
extern uint32_t got_base, dsoscn_base, base_address;
extern int dso_nscns, need_big_got;
extern int nliblist;  // library-list entries of the linked shared objects
extern scnhdr dsoscn[10];
extern uint32_t stubs_address;
extern int32_t got_gpoffset;
// Commons the layout allocates: small ones in .sbss, large ones in .bss.
extern uint32_t sc_base, c_base;
extern int32_t sc_size, c_size;
extern int num_used_extern, num_undefs;
// The -init/-fini call stubs: reserved bytes, the procedures, the labels
// and the 64 bytes pass 2 writes (null: nothing prepared).
extern int32_t init_size, fini_size, init_extra, fini_extra;
extern MEXTR *p_init_proc, *p_fini_proc, *p_istart, *p_fstart;
extern const unsigned char *pinitraw, *pfiniraw;
// The runtime procedure table: its entries and its string space's size.
extern int32_t irpdMax, irpssMax;
extern MEXTR *p_procedure_table;
// -ROM: the RAM address of the data, the table at the end of .rdata.
extern uint32_t rom_base, rom_table_start;
extern int32_t rom_table_size;
extern unsigned char p_rom_table_buf[36];
extern uint32_t z_bsize;
extern int nscns;
// The bases the storage-class relocation adds to data symbols.
extern uint32_t tmp_d_base, tmp_sd_base, tmp_sb_base;
// Relocation counts that did not fit in 16 bits.
extern int t_nreloc_ovfl, i_nreloc_ovfl, f_nreloc_ovfl, rd_nreloc_ovfl, xd_nreloc_ovfl,
    pd_nreloc_ovfl, d_nreloc_ovfl, sd_nreloc_ovfl;
// The .comment section: its header and the raw-data offset it was given.
extern scnhdr cm_scnhdr;
extern int32_t cm_scnptr;
// Compact-relocation words still to come when the output is laid out.
extern int32_t ncompactrefword;
// The regions the COFF header writer gives buffers.
extern OUTBUF *cm_outbuf, *l_outbuf, *rpd_outbuf, *rpss_outbuf, *t_rel_outbuf, *i_rel_outbuf,
    *f_rel_outbuf, *rd_rel_outbuf, *seg_rel_outbuf[2], *d_rel_outbuf, *sd_rel_outbuf,
    *line_outbuf, *pd_outbuf, *sym_outbuf, *opt_outbuf, *aux_outbuf, *ss_outbuf, *fd_outbuf,
    *ext_outbuf;
// Called instead of the layout when set (tests whose inputs are not objects).
extern void (*test_layout_hook)();
void reset_layout_globals();
// The merged _gp, none when nothing refers to it.
extern MEXTR *p_gp;
// The ucode link's output buffer.
extern OUTBUF *u_outbuf;

// ---- pass 2 ----
extern int target_swapped, header_swapped;
extern int gp_range_errors;
extern int32_t total_positive_excess, total_negative_excess;
void reset_pass2_globals();
