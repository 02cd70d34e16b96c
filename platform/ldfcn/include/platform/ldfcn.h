// The classic object-reading routines: a handle on a MIPS COFF object, an
// ELF object shown through COFF headers, or an archive member (System V
// `ar` archives, with or without a COFF table of contents).
//
// Every object is read as a COFF image: a COFF file's own bytes, or for an
// ELF object a COFF image built from it when it is opened (its sections keep
// their ELF names, its relocations become COFF entries, its .mdebug tables
// become the symbolic tables).  The handle's stream reads that image;
// offsets given to the seek routines count from the object's start.
//
// Records are libobj's (records.h, symrec.h).  Routines that deliver records
// in host order decode them with the object's byte order; those documented
// as "file order" decode the stored bytes as if they were in host order, so
// a caller converts them when LDSWAP is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "libobj/obj.h"
#include "libobj/records.h"
#include "libobj/symrec.h"

struct ldfcn_state;  // private to the library

// A handle's symbolic tables are a CHDRR (symrec.h), shared with the
// symbol-table routines.

constexpr unsigned short ARTYPE = 0xff65;  // the handle's type for an archive

struct LDFILE {
  int _fnum_;            // identifies the open file
  FILE *ioptr;           // the stream over the current object's image
  long offset;           // the object's start in the stream
  filehdr header;        // host-order copy of the COFF file header
  unsigned short type;   // ARTYPE for an archive, else the magic
  unsigned short _swap_; // 0x8000: the records are stored in the other byte order
  pCHDRR tptr;           // the symbolic tables, null when the object has none
  ldfcn_state *_st_;
};

#define IOPTR(p) ((p)->ioptr)
#define OFFSET(p) ((p)->offset)
#define TYPE(p) ((p)->type)
#define HEADER(p) ((p)->header)
#define SYMTAB(p) ((p)->tptr)
#define LDSWAP(p) (((p)->_swap_ & 0x8000) != 0)

// An archive member's header, decoded.  The name ends at its first NUL: the
// trailing '/' and blanks of the stored name are dropped, and a long name
// of a System V archive is taken from the archive's name table (cut to 15
// characters).
struct ARCHDR {
  char ar_name[16];
  long ar_date;
  int ar_uid;
  int ar_gid;
  long ar_mode;
  long ar_size;
};

// A line-number entry: the line, then the address of its first word.
struct LINENO {
  uint32_t l_lnno;
  uint32_t l_paddr;
};

enum { LD_FAILURE = 0, LD_SUCCESS = 1 };

// ---- Opening and walking ----------------------------------------------------
// ldopen with a null handle opens the file; with a handle it returns it
// unchanged (the handle already designates its object).  An archive's handle
// designates its first object member.  Null when the file cannot be read or
// is neither an object nor an archive.
LDFILE *ldopen(const char *name, LDFILE *h);
// A second handle on the same file, designating the same object.
LDFILE *ldaopen(const char *name, LDFILE *h);
// Moves an archive handle to the next member and returns 0; when none
// follows (and for a plain object) closes the handle and returns 1.
int ldclose(LDFILE *h);
int ldaclose(LDFILE *h);

// ---- Headers -------------------------------------------------------------------
int ldahread(LDFILE *h, ARCHDR *out);          // member header
int ldfhread(LDFILE *h, filehdr *out);         // host order
int ldohread(LDFILE *h, aouthdr *out);         // file order
int ldshread(LDFILE *h, unsigned index, scnhdr *out);  // index from 1, host order
int ldnshread(LDFILE *h, const char *name, scnhdr *out);  // file order; 8-character names
// The relocation count of a section: 0 without relocations, the first
// entry's address for a section with S_NRELOC_OVFL, -1 when that entry
// cannot be read.
long ldnreloc(LDFILE *h, const scnhdr *host_order_header);

// ---- The stream --------------------------------------------------------------------
int ldsseek(LDFILE *h, unsigned index);
int ldrseek(LDFILE *h, unsigned index);
int ldnsseek(LDFILE *h, const char *name);
int ldnrseek(LDFILE *h, const char *name);
int ldtbseek(LDFILE *h);
size_t ldfread(void *buf, size_t size, size_t count, LDFILE *h);  // stops at the object's end
int ldfseek(LDFILE *h, long offset, int whence);                  // 0 when done

// ---- Symbolic tables -------------------------------------------------------------------
int ldreadst(LDFILE *h, int mask);  // LD_SUCCESS when the tables are loaded
// Symbol i: locals first, then externals (host order).
int ldtbread(LDFILE *h, long index, SYMR *out);
const char *ldgetname(LDFILE *h, const SYMR *sym);  // null when it has none
// The name of a file descriptor of h: string rss of the file's own strings;
// null when stripped (rss -1) or outside them.
const char *ldgetfdname(LDFILE *h, const FDR &fd);
int ldgetpd(LDFILE *h, long index, PDR *out);       // adr and isym/iline made absolute
long ldgetrfd(LDFILE *h, long rfd);                 // -1 when out of range
long ld_ifd_symnum(LDFILE *h, long isym);           // the file holding local symbol isym, or -1
// A text for the symbol's type (at most 1024 characters, NUL included);
// empty when the symbol carries no type.
char *ldgetsymstr(LDFILE *h, const SYMR *sym, long isym, char *buf);
int ldlinit(LDFILE *h, long fcnindx);
int ldlitem(LDFILE *h, unsigned linenum, LINENO *out);
int ldlread(LDFILE *h, long fcnindx, unsigned linenum, LINENO *out);

// ---- Archives -------------------------------------------------------------------------
// The header of the archive's first member (its symbol index); the stream is
// left at its contents.
int ldarsymread(LDFILE *h, ARCHDR *out);

// A decimal field of an archive member header (`n` bytes: digits, then
// blanks); false when it is not one.
bool ar_decimal(const unsigned char *field, size_t n, long *out);

// Look-up in a COFF archive table of contents.  entries are the count slots
// in host order, names the string area of names_size bytes their string
// offsets index.  Non-zero when the table is unusable (a used slot whose
// name does not lie inside the string area).
int ranhashinit(const ranlib *entries, const char *names, long count, size_t names_size);
// The slot naming the symbol; a slot whose member offset is 0 when the
// table has no such name.
const ranlib *ranlookup(const char *name);

// ---- ELF objects through COFF headers ---------------------------------------------------
// Fills a COFF file header, optional header and up to kSpoofSections section
// headers (host order) for an ELF object, flagged by kind (.text STYP_TEXT,
// .rodata STYP_RDATA, ... , .fini 0x01000000, .xdata 0x02400000, .pdata
// 0x02800000).  Executables and shared objects show each allocated section
// (other sections flag 0), s_scnptr and s_relptr being ELF file offsets.
// A relocatable object shows one header per kind: the sections of a kind
// (.text, .text.startup, .text.*; .rodata, .rodata.str1.4, ...; others by
// their flags) joined end to end, each on its alignment, with their
// relocation entries in one run whose places and local addends follow the
// join.  What the file does not hold as it stands (joined contents and
// entries, and for an object without .mdebug the symbol-only symbolic tables
// built from .symtab, then named by f_symptr) lies in *tail, which starts at
// the file's size rounded up to 16; offsets from there on address it.
// Returns the number of section headers filled, -1 when the object is not
// ELF or is malformed.
constexpr int kSpoofSections = 30;
int elf_spoof_coffhdrs(obj *o, filehdr *fh, aouthdr *ah, scnhdr *sh,
                       std::vector<unsigned char> *tail = nullptr);
// Where each section of a relocatable ELF object lies inside the section of
// its kind that elf_spoof_coffhdrs shows (0 for the first of a kind and for
// sections not shown); empty for other objects.
std::vector<uint32_t> elf_joined_places(obj *o);
// True when no symbol of the object needs moving or another storage class:
// each kind is one section named after it (gas's default output), so every
// place is 0 and the classes gas wrote are the kinds' own.
bool elf_places_plain(obj *o);
// The section groups of a relocatable ELF object (SHT_GROUP sections that
// can be read whole): the group's section, its signature (its symbol's
// name), whether it is COMDAT (one copy per link), and its member sections.
struct elf_group {
  uint32_t shndx = 0;
  std::string signature;
  bool comdat = false;
  std::vector<uint32_t> members;
};
std::vector<elf_group> elf_section_groups(obj *o);
// The sections of a relocatable ELF object that the view joins into its
// kinds, kind by kind in file order: each one's kind (its COFF local
// relocation section number), place inside the kind, size, alignment,
// relocation count and name.
struct elf_joined_section {
  uint32_t shndx = 0;
  int rsn = 0;
  uint32_t place = 0, size = 0, align = 0;
  uint64_t nrel = 0;
  std::string name;
};
std::vector<elf_joined_section> elf_joined_sections(obj *o);
// Whether section i of an ELF object is one the link leaves out
// (obj_leave_out): the view shows no kind, place, relocation or symbol of
// it, and its global symbols become references.
bool elf_left_out(obj *o, uint32_t i);
// The storage class of the symbols of section i of an ELF object: that of
// the kind the section joins (.text.startup scText, .bss.x scBss, ...);
// scNil for no section.
uint32_t elf_section_storage_class(obj *o, int i);
// The name of an allocated section of a relocatable ELF object that holds
// code or data no COFF kind takes (.init_array, .ctors, ...), null for none.
const char *elf_unplaced_section(obj *o);
// The first section with contents of a relocatable ELF object that a kind
// takes and whose alignment passes `limit` (that alignment in *align), null
// for none.
const char *elf_overaligned_section(obj *o, uint32_t limit, uint32_t *align);
// Relocation types between the formats: ELF types 0 to 10 to COFF types,
// COFF types 0 to 9 to ELF types; -1 for a type the other format lacks
// and for types beyond the tables.
int map_elf_reloc_type(uint32_t elf_type);
int map_coff_reloc_type(uint32_t coff_type);
// The ELF relocation count of the section whose COFF flag is given (of all
// the sections joined into it in a relocatable object).
long elf_nreloc(obj *o, uint32_t coff_flag);
// The contents of the named section in the image, null when there is none
// or it lies outside the file.
unsigned char *obj_raw_bits(obj *o, const char *name);
// The COFF local relocation section number (1 .text ... 12 .fini) of ELF
// section index i; 0 for a section without one.
int obj_section_reloc_type(obj *o, int i);

// ---- Order tests of the link editor ----------------------------------------------------
// Whether tables lie back to back so that one read serves them all.
int ldfsymorder(const HDRR *hdr, long hdr_offset);
long ldfgptorder(const scnhdr *data, const scnhdr *sdata, const scnhdr *sbss, const scnhdr *bss);
long ldflitorder(const scnhdr *lit8, const scnhdr *lit4);
int ldfscnorder(const scnhdr *text, const scnhdr *init, const scnhdr *fini, const scnhdr *rdata,
                const scnhdr *xdata, const scnhdr *pdata, const scnhdr *data, const scnhdr *lit8,
                const scnhdr *lit4, const scnhdr *sdata, const scnhdr *lib);
