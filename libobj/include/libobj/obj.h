// The object descriptor: one open object file (MIPS COFF or ELF executable,
// shared object or relocatable object) held whole in memory, with pointers
// to every header and table inside its image, and the C-style routines that
// open, read, walk, rewrite and close it.
//
// Pointers into the image are byte pointers; records are decoded from them
// with the structs of records.h / symrec.h and the descriptor's codec
// (obj_codec), never by casting.  Every table pointer the library sets from
// a file has been checked to lie, with its whole extent, inside the image.
//
// The library prints nothing itself except where noted; it reports through
// the message hooks below, which each program binds to its message unit.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libobj/records.h"

struct obj_extra;  // library-private bookkeeping (allocations, bounds)

struct obj {
  unsigned o_target_swapped : 1;  // target byte order differs from the host's
  unsigned char o_symbolic;       // the dynamic section has DT_SYMBOLIC
  struct stat o_statb;            // status of the opened file
  int o_type;                     // OT_COFF or OT_ELF
  unsigned char *o_pfilehdr, *o_paouthdr, *o_pscnhdr;
  unsigned char *o_phdrr;  // symbolic header, 0 when none
  unsigned char *o_pfdr, *o_ppdr, *o_psymr, *o_pextr;
  char *o_pssext, *o_pss;
  unsigned char *o_pline;
  unsigned char *o_prfd;
  unsigned char *o_pauxu;
  unsigned char *o_praw;  // the image: the whole file
  long o_type_base, o_symbol_base, o_file_base, o_procedure_base, o_extern_base;
  char *o_name;
  unsigned char *o_pelfhdr, *o_pproghdr, *o_psecthdr;
  char *o_path, *o_soname;
  int o_fd;
  uint32_t o_base_address;
  uint32_t o_text_start, o_text_size, o_data_start, o_bss_start, o_bss_size, o_entry;
  unsigned char *o_hash, *o_str, *o_dsym, *o_msym, *o_got, *o_extgot, *o_rel, *o_libl, *o_conf;
  uint32_t o_dyflags;
  int o_locgotno;
  char *o_rpath;
  uint32_t o_rldver, o_tstamp, o_ichksum, o_iversion;
  int o_symcount, o_syent, o_stsize, o_rlsize, o_rlent, o_llcount, o_cfcount;
  int o_rldflag;
  int o_mode;
  uint32_t o_init, o_fini;
  int o_unrefextno, o_gotsym;
  uint32_t o_rld_map;

  // Beyond the classic layout: what a 64-bit host and bounds checking need.
  size_t o_size;         // bytes in o_praw
  int o_order;           // byte order of the headers and tables (plat::kBig/kLittle)
  int o_aux_order;       // byte order of the auxiliary entries (the target's)
  uint32_t o_data_fileoff;  // file offset of the data segment's first byte
  obj_extra *o_extra;
};

enum { OT_COFF = 2, OT_ELF = 3 };
enum { OM_READ = 1, OM_EXECUTE = 2, OM_WRITE = 3 };
enum { ORF_MAPPED = 1, ORF_MODIFIED = 2, ORF_CHKSUM = 8, ORF_MOVED = 16, ORF_CSC = 64 };

// ------------------------------------------------------ message hooks ----
// The library's diagnostics go through these; a program binds its own
// message unit (for example profmsg's) once at start-up.  Until then they
// print the bare message on standard error; fatal ends the run with status
// 1 even when the bound routine returns.
using obj_msg_fn = void (*)(const char *fmt, ...);
void obj_set_message_hooks(obj_msg_fn error, obj_msg_fn warning, obj_msg_fn fatal);
// A warning through the bound hook; the layers built on the library (the
// object-reading routines) warn through it too.
void obj_msg_warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------- the codec ----
const plat::Codec &obj_codec(const obj *o);
// True when [p, p + n) lies inside storage the descriptor owns or maps.
bool obj_contains(const obj *o, const void *p, size_t n);

// ------------------------------------------------------ kept parses ----
// What a reader built from the descriptor's headers (the ELF view's decoded
// section headers, say), kept with the descriptor so that it is built once
// and not on every call.  The descriptor owns it: it is dropped when the
// descriptor takes another image (obj_init: another file or archive member)
// and when it closes.  One is kept at a time.
struct obj_parse {
  virtual ~obj_parse() = default;
};
obj_parse *obj_kept_parse(const obj *o);  // 0 when none is kept
// Keeps p (which the descriptor now owns) in place of any kept before.
void obj_keep_parse(obj *o, obj_parse *p);
// Sections of the image that readers of the descriptor pass over as if the
// object had none of them (by section index; a link leaves out a section
// group's later copy so).  Kept until the descriptor takes another image;
// setting them drops the kept parse.
void obj_leave_out(obj *o, std::vector<bool> sections);
bool obj_left_out(const obj *o, size_t i);

// ---------------------------------------------------------- open/init ----
obj *obj_open(obj *o, const char *path);
obj *trovan_obj_open(obj *o, const char *path);
// An inspecting reader (a dumper, strip) passes keep_damaged: a damaged
// dynamic entry or symbolic header then reads as absent instead of refusing
// the whole object.  A link needs every entry it reads, so it keeps the
// refusal.
obj *obj_read_from_fd(obj *o, int fd, long offset, long size, bool keep_damaged = false);
// The same over `size` bytes the caller already holds (a file read whole,
// an archive mapped); the descriptor keeps a copy of its own.  Its o_statb
// is zero.
obj *obj_read_from_memory(obj *o, const unsigned char *p, size_t size, bool keep_damaged = false);
// Only MIPS objects are objects: a 32-bit ELF file of another machine
// (e_machine other than EM_MIPS) is refused like any file that is no object.
obj *obj_init(obj *o, int mode);
// True when the n bytes at p start a 32-bit ELF header of another machine:
// what a program tells apart from an unreadable file when obj_open fails.
bool obj_elf_foreign(const unsigned char *p, size_t n);
int obj_get_dynamic_info(unsigned char *dynamic, obj *o, intptr_t text_delta, intptr_t data_delta);
// 0 when all went well; -1 when a rewritten object could not be written.
int obj_close(obj *o);
// Frees what an open object holds and writes nothing (a rewritten copy's
// file stays as obj_rewrite made it, empty): an object left open by a run
// that ended early.
void obj_discard(obj *o);
int obj_nsections(obj *o);
unsigned char *obj_dynamic(obj *o);
uint32_t elfhash(const char *name);
uint32_t get_dynsym_hash_value(obj *o, int i);
int obj_shared(obj *o);
int obj_call_shared(obj *o);
char *elf_get_pt_interp(obj *o);
void change_fortran_names(obj *o);
char *newstr(const char *s);
int split(const char *s, char **out, const char *delimiters, int skip_first);
int match_string(const char *s, const char *name, const char *delimiters);
void catch_unrecognized(int sig);  // catch() in C; catch is a C++ keyword

// ---------------------------------------------------------- obj lists ----
struct objList {
  void *data;
  objList *next;
  objList *prev;  // the first node's prev is the last node
};

obj *add_obj(objList **list, const char *path);
obj *trovan_add_obj(objList **list, const char *path);
objList *objList_add(objList **list, void *element, const char *text, int where);
// op 1 append, 2 insert before node, 3 insert after node, 4 take node out
// (it is returned, and the caller frees it), 5 replace node (freed).
objList *objList_change(objList **list, objList *node, void *element, const char *text, int op);
int foreach_obj(objList *list, int (*fn)(obj *, void *, objList *), void *arg);
int forall_previous_objs(objList *list, obj *element, int (*fn)(obj *, obj *, void *), void *arg);
int foreach_sublist(objList *node, int (*fn)(objList *, void *), void *arg);
void *list_last(objList *list);  // (void *)-1 when the list is empty
obj *symbol_to_obj(objList *list, long isym);
obj *procedure_to_obj(objList *list, long ipd);
obj *file_to_obj(objList *list, long ifd);
obj *address_to_obj(objList *list, uint32_t address);

// ------------------------------------------------ readers and writers ----
int obj_otype(obj *o);
unsigned char *obj_pfilehdr(obj *o);
unsigned char *obj_paouthdr(obj *o);
unsigned char *obj_pscnhdr(obj *o);
unsigned char *obj_phdrr(obj *o);
unsigned char *obj_psymr(obj *o);
unsigned char *obj_pextr(obj *o);
unsigned char *obj_pelfhdr(obj *o);
unsigned char *obj_pproghdr(obj *o);
unsigned char *obj_psecthdr(obj *o);
long obj_symbol_base(obj *o);
long obj_file_base(obj *o);
long obj_procedure_base(obj *o);
long obj_type_base(obj *o);

uint32_t obj_base_address(obj *o);
void obj_set_base_address(obj *o, uint32_t v);
unsigned char *obj_map_address(obj *o);
void obj_set_map_address(obj *o, unsigned char *p);

unsigned char *obj_hash(obj *o);
char *obj_dynstr(obj *o);
unsigned char *obj_dynsym(obj *o);
unsigned char *obj_msym(obj *o);
unsigned char *obj_got(obj *o);
unsigned char *obj_dynrel(obj *o);
unsigned char *obj_liblist(obj *o);
unsigned char *obj_conflict(obj *o);
void obj_set_hash_address(obj *o, unsigned char *p);
void obj_set_dynstr_address(obj *o, char *p);
void obj_set_dynsym_address(obj *o, unsigned char *p);
void obj_set_msym_address(obj *o, unsigned char *p);
void obj_set_got_address(obj *o, unsigned char *p);
void obj_set_dynrel_address(obj *o, unsigned char *p);
void obj_set_liblist_address(obj *o, unsigned char *p);
void obj_set_conflict_address(obj *o, unsigned char *p);
unsigned char *obj_extgot(obj *o);
void obj_set_extgot(obj *o, unsigned char *p);

int obj_locgotcount(obj *o);
int obj_unrefextno(obj *o);
int obj_gotsym(obj *o);
void obj_set_locgotcount(obj *o, int v);
void obj_set_unrefextno(obj *o, int v);
void obj_set_gotsym(obj *o, int v);

uint32_t obj_timestamp(obj *o);
uint32_t obj_ichecksum(obj *o);
uint32_t obj_iversion(obj *o);
uint32_t obj_dynflags(obj *o);
uint32_t obj_rldversion(obj *o);
void obj_set_timestamp(obj *o, uint32_t v);
void obj_set_ichecksum(obj *o, uint32_t v);
void obj_set_iversion(obj *o, uint32_t v);
void obj_set_dynflags(obj *o, uint32_t v);
void obj_set_rldversion(obj *o, uint32_t v);

int obj_dynrelsz(obj *o);
int obj_dynrelent(obj *o);
int obj_dynsymcount(obj *o);
int obj_dynsyment(obj *o);
int obj_dynstrsz(obj *o);
int obj_liblistcount(obj *o);
int obj_conflictcount(obj *o);
void obj_set_dynrelsz(obj *o, int v);
void obj_set_dynrelent(obj *o, int v);
void obj_set_dynsymcount(obj *o, int v);
void obj_set_dynsyment(obj *o, int v);
void obj_set_dynstrsz(obj *o, int v);
void obj_set_liblistcount(obj *o, int v);
void obj_set_conflictcount(obj *o, int v);

char *obj_rpath(obj *o);
char *obj_soname(obj *o);
char *obj_name(obj *o);
char *obj_path(obj *o);
void obj_set_rpath(obj *o, char *s);
void obj_set_soname(obj *o, char *s);
void obj_set_name(obj *o, const char *s);  // keeps a copy
void obj_set_path(obj *o, char *s);

uint32_t obj_text_start(obj *o);
uint32_t obj_text_size(obj *o);
uint32_t obj_data_start(obj *o);
uint32_t obj_bss_start(obj *o);
uint32_t obj_bss_size(obj *o);
void obj_set_text_start(obj *o, uint32_t v);
void obj_set_text_size(obj *o, uint32_t v);
void obj_set_data_start(obj *o, uint32_t v);
void obj_set_bss_start(obj *o, uint32_t v);
void obj_set_bss_size(obj *o, uint32_t v);

uint32_t obj_init_address(obj *o);
uint32_t obj_fini_address(obj *o);
uint32_t obj_entry_address(obj *o);
uint32_t obj_rld_map(obj *o);
int obj_fd(obj *o);
void obj_set_init_address(obj *o, uint32_t v);
void obj_set_fini_address(obj *o, uint32_t v);
void obj_set_entry_address(obj *o, uint32_t v);
void obj_set_rld_map(obj *o, uint32_t v);
void obj_set_fd(obj *o, int fd);

int obj_rldflags(obj *o);
void obj_set_rldflag(obj *o, int bits);
void obj_unset_rldflag(obj *o, int bits);

// -------------------------------------------------------- derived values ----
intptr_t obj_map_diff(obj *o);
intptr_t obj_map_diff_trovan(obj *o);
uint32_t obj_data_size(obj *o);
char *obj_dynstrtab(obj *o);
char *obj_dynstring(obj *o, long offset);  // 0 when the offset is outside the table
char *obj_rldversion_string(obj *o);
char *obj_interface_version(obj *o);
int obj_conflict_foreign(obj *o);
int obj_liblist_foreign(obj *o);
int obj_is_mapped(obj *o);
int obj_was_modified(obj *o);
int obj_chksum_changed(obj *o);
int obj_was_moved(obj *o);
int obj_followed_csc(obj *o);
int obj_msym_exists(obj *o);
int obj_msym_not_exists(obj *o);
long hdr_symptr(obj *o);

// ------------------------------------------------------ table elements ----
// An index outside its table answers 0 (0 for strings as well).
char *obj_dynsym_name(obj *o, int i);
uint32_t obj_dynsym_value(obj *o, int i);
uint32_t obj_dynsym_size(obj *o, int i);
unsigned obj_sym_info(obj *o, int i);
unsigned obj_sym_shndx(obj *o, int i);
uint32_t obj_dynsym_hash_value(obj *o, int i);
uint32_t obj_msym_ms_hash_value(obj *o, int i);
uint32_t obj_msym_ms_info(obj *o, int i);
void obj_set_msym_ms_hash_value(obj *o, int i, uint32_t v);
void obj_set_msym_ms_info(obj *o, int i, uint32_t v);
uint32_t obj_dynsym_rel_index(obj *o, int i);
uint32_t obj_nbucket(obj *o);
uint32_t obj_nchain(obj *o);
uint32_t obj_hash_bucket(obj *o, int i);
uint32_t obj_hash_chain(obj *o, int i);
// Walks the .hash chain of the bucket hash % nbucket, calling match(o, index,
// arg) on each member until it answers nonzero.  Returns that index, 0 when
// the chain ends first (or there is no table), and -1 when the chain names an
// index outside the table or runs longer than nchain (a loop): a damaged file
// never walks without end.
using obj_hash_match = int (*)(obj *o, uint32_t index, void *arg);
long obj_hash_walk(obj *o, uint32_t hash, obj_hash_match match, void *arg);
uint32_t obj_locgot(obj *o, int i);
void obj_set_local_got(obj *o, int i, uint32_t v);
uint32_t obj_dynsym_got(obj *o, int i);
void obj_set_dynsym_got(obj *o, int i, uint32_t v);
uint32_t obj_rel_off(obj *o, int i);
uint32_t obj_rel_info(obj *o, int i);
uint32_t obj_conflict_symbol(obj *o, int i);
char *obj_liblist_name(obj *o, int i);
uint32_t obj_liblist_tstamp(obj *o, int i);
uint32_t obj_liblist_csum(obj *o, int i);
uint32_t obj_liblist_version(obj *o, int i);
char *obj_liblist_version_str(obj *o, int i);
uint32_t obj_liblist_flags(obj *o, int i);
long procedure_lnlow(obj *o, long ipd);
long procedure_lnhigh(obj *o, long ipd);

// Comparisons of a library (o) with entry i of lobj's library list.
int obj_interface_not_match(obj *o, obj *lobj, int i);
int obj_checksum_not_match(obj *o, obj *lobj, int i);
int obj_name_not_match(obj *o, obj *lobj, int i);
int obj_tstamp_not_match(obj *o, obj *lobj, int i);
int obj_different_name(obj *a, obj *b);

// ------------------------------------------------------------ sections ----
// A section header argument points at the header's bytes (in the image, or
// in a rewrite copy's header table).
void obj_section(Elf32_Shdr *out, obj *o, int i);  // zeroed when i is not a section
int obj_shstrndx(obj *o);
const char *obj_section_index_name(obj *o, int i);
const char *obj_section_name(obj *o, const unsigned char *shdr);
unsigned char *obj_section_bits(obj *o, const unsigned char *shdr);
unsigned char *obj_section_index_bits(obj *o, int i);
uint32_t section_vaddr(obj *o, const unsigned char *hdr);
uint32_t section_size(obj *o, const unsigned char *hdr);
// The section's name; a COFF name of eight characters has no NUL in the
// header, so COFF names are returned from a per-call static copy.
const char *section_name(obj *o, const unsigned char *hdr);
unsigned char *section_raw(obj *o, const unsigned char *hdr);
unsigned char *section_rel(obj *o, const unsigned char *hdr);
long section_nrel(obj *o, const unsigned char *hdr);
int section_type(obj *o, const unsigned char *hdr);
// The walker's result is wide enough to carry a header address back from a
// callback; the lookups return the matching header that way, else -1.
long foreach_section(obj *o, long (*fn)(obj *, unsigned char *, void *), void *arg);
long find_section_byname(obj *o, unsigned char *hdr, void *name);
long find_section_bytype(obj *o, unsigned char *hdr, void *type);  // type points at a uint32_t
unsigned char *obj_find_section(obj *o, const char *name);  // via find_section_byname; 0 if none
unsigned char *address_to_section(obj *o, uint32_t address);

// ------------------------------------------------------------ rewriting ----
obj *obj_rewrite(obj *newobj, obj *o, const char *name);
obj *obj_write(obj *o);
unsigned char *obj_vtop(obj *o, uint32_t address);
// The file offset of an address in the text or data: where the object
// holds it, or for a copy being rewritten where the writer puts it.  The
// data of an ELF copy goes at the first offset after the text congruent
// with its address modulo the data segment's alignment (obj_data_fileoff).
long obj_vtofo(obj *o, uint32_t address);  // -1 for an address outside text and data
uint64_t obj_data_fileoff(obj *o);
int obj_extend_text_segment(obj *o, long increment);  // 0, or -1 when refused
int obj_extend_bss_segment(obj *o, long increment);   // 0, or -1 when refused
int obj_set_section_size(obj *o, const char *name, uint32_t size);
void obj_map_dynamic(obj *o, uint32_t text_low, uint32_t text_length, const uint32_t *text_map,
                     uint32_t data_low, uint32_t data_length, const uint32_t *data_map);
uint32_t obj_gpvalue(obj *o);
unsigned char *obj_add_global_abs_symbol(obj *o, const char *name, uint32_t value);
uint32_t obj_end(obj *o);
void obj_update_dynamic(obj *o, unsigned char *dynamic);
uint32_t ldroundup(uint32_t x, uint32_t a);

constexpr uint32_t MAXTSZ = 0x200000, MAXDSZ = 0x200000;
