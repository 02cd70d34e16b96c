// The records of the inputs and of the merged tables: one input object
// (`obj_file`), a merged external (`MEXTR`) and a merged file descriptor
// (`MFDR`).  The passes that read and merge them fill in their fields.
// Records read from a file are held decoded in host order; names that the
// file's tables give as string indices are kept as pointers beside them.
#pragma once

#include <cstdint>

#include "libobj/records.h"
#include "libobj/symrec.h"

struct MEXTR;
struct obj;
struct list_node;

// The twelve standard sections of an input, in the order of its headers.
enum ScnIndex {
  S_TEXT, S_INIT, S_FINI, S_RDATA, S_DATA, S_LIT8, S_LIT4, S_SDATA, S_SBSS, S_BSS, S_LIB,
  S_UCODE, S_NSCN
};
// The sections with relocation counts of their own.
enum RelocIndex { R_TEXT_I, R_INIT_I, R_FINI_I, R_RDATA_I, R_DATA_I, R_SDATA_I, R_NREL };
// The gp tables, in their reading order.
enum GptIndex { G_DATA, G_SDATA, G_SBSS, G_BSS, G_N };
// Section contents read for an input.
enum ContentIndex {
  C_TEXT, C_INIT, C_FINI, C_RDATA, C_DATA, C_LIT4, C_LIT8, C_SDATA, C_UCODE, C_LIB, C_N
};

enum ObjKind { K_OBJECT = 1, K_MEMBER = 2, K_SHARED = 3 };
enum ObjType { T_COFF = 1, T_UCODE = 2 };

// .xdata (type 13) and .pdata (type 14).
struct scn_extended {
  int type;
  scnhdr *hdr;
  int nreloc;
  unsigned char *contents;
  reloc *relocs;
};

struct got_reloc;
struct conv_section;
struct proc_entry;
struct input_locals;

struct obj_file {
  char *name;  // first field: messages print it
  int fd;
  uint8_t kind;        // ObjKind
  uint8_t objtype;     // ObjType
  uint8_t symtab_ordered, scns_ordered, lits_ordered;
  uint8_t init_flag, base_flag, hidden_flag;
  int32_t member_offset;  // every offset of the object is relative to it
  int64_t member_size;    // bytes of the file or member the object may use
  // Those bytes as read when the input was opened (an ELF object's: its
  // descriptor's image); none when the object is read through fd.
  const unsigned char *image;
  int target_order;       // 0 big-endian, 1 little-endian
  int header_order;
  unsigned char ar_hdr[60];
  filehdr fh;
  aouthdr *ah;            // the object's own, or the default one
  HDRR hdr;
  scnhdr *scn[S_NSCN];    // never null once read: absent ones share a zero header
  int nreloc[R_NREL];
  // Pass-2 tables.
  PDR *pd;
  unsigned char *line;
  SYMR *sym;
  OPTR *opt;
  unsigned char *aux;     // target order, 4 bytes each
  char *ss2;              // local strings read for pass 2
  // Pass-1 tables.
  char *ss;               // issMax bytes
  char *ssext;            // issExtMax bytes
  FDR *fdr;               // ifdMax, host order
  const char **fd_names;  // the name of each file descriptor (rss), or null
  int32_t *rfd;           // crfd
  EXTR *ext;              // iextMax, host order
  const char **ext_names; // the name of each external (asym.iss)
  DNR *dn;                // idnMax; ucode objects only
  gptab *gpt[G_N];        // s_nlnno entries each, host order
  int gpt_ordered;
  unsigned char *contents[C_N];  // target order
  reloc *relocs[R_NREL];
  obj *elf;               // the ELF descriptor of an ELF input, else none
  int *scnmap;            // ELF inputs: the COFF section number of each ELF section
  int nscnmap;
  int32_t *extidx;        // ELF inputs: the external of each .symtab entry, or -1
  uint32_t nextidx;
  // ELF relocatable inputs: what the COFF view adds past the file (joined
  // sections, their entries, symbol-only tables), read at offsets from
  // tail_at on.
  unsigned char *tail;
  uint64_t tail_at, tail_size;
  char *ar_name;          // the member's name for archive members
  scn_extended xscn[2];   // [0] .xdata, [1] .pdata
  // Storage behind the pointers above (freed with them).
  void *p1_block;         // the pass-1 tables read in one piece
  void *gpt_block;
  void *lit_block;
  void *p2_sym_block;     // the pass-2 symbolic tables read in one piece
  uint8_t fdr_reread;     // pass 2 of a shared link read the file table again
  uint8_t contents_own[C_N];  // contents blocks of their own (not inside p1)
  uint8_t xcontents_own[2];
  scnhdr *scn_store;
  aouthdr *ah_store;
  // Kept for the dynamic part.
  int local_got_count;
  int first_local_got;
  uint32_t *local_got_table;
  got_reloc *got_relocs;
  list_node *conv_lists[15];  // the conversion's section lists
  conv_section *conv_scns;    // the fifteen section records behind them
  proc_entry *proc_table;
  int num_procs;
  // Pass 1's maps into the merged tables: the first index of this object's
  // run in each (-1 while it has none).
  int extmap_base, fdmap_base, dnmap_base;
  // Where this object's sections start in the output's sections (the running
  // totals when it was merged).
  int32_t text_start, init_start, fini_start, rdata_start, data_start, sdata_start,
      sbss_start, bss_start, xdata_start, pdata_start;
  // The symbols that are not global a relocatable ELF output keeps.
  input_locals *rlocals;
};

// Whether the object holds n bytes at offset off; the reason a read outside
// it gives.
inline bool object_holds(const obj_file *o, uint64_t off, uint64_t n) {
  if (o->tail && off >= o->tail_at) return off - o->tail_at <= o->tail_size && n <= o->tail_size - (off - o->tail_at);
  return off <= uint64_t(o->member_size) && n <= uint64_t(o->member_size) - off;
}
// Bytes of the view's tail an object's read at `off` takes, null when the
// read is one of the file.
inline const unsigned char *object_tail(const obj_file *o, uint64_t off) {
  return o->tail && off >= o->tail_at ? o->tail + (off - o->tail_at) : nullptr;
}
inline constexpr const char *kBeyondObject = "beyond the end of the object";

// Definition states (the two bits 0x06 of MEXTR::flags).
enum MextState { MS_UNDEF = 0, MS_SHARED = 1, MS_DEFINED = 2 };
enum : uint8_t {
  MF_UREF = 0x80,     // ucode link: referenced or defined (as common) by an object file
  MF_HIDDEN = 0x40,   // hidden from name look-up
  MF_UDEF = 0x20,     // ucode link: defined by an object file
  MF_UARREF = 0x10,   // ucode link: undefined reference from an object-file member
  MF_BASE = 0x08,     // from the -A base file
  MF_STATE = 0x06,
  MF_REFERENCED = 0x01,
};
enum : uint32_t { DM_STUB = 1, DM_HIDDEN = 4, DM_SO_UNDEF = 8 };

struct MEXTR {
  EXTR ext;              // ifd: merged file index; asym.iss: offset in the name space
  const char *name;      // the name in the external string space
  int32_t dn;            // merged dense number (ucode link), -1 until given
  int32_t first_value;   // the first definition's value; for commons the smallest size
  int32_t common_size;   // a common's size once layout has allocated it
  uint32_t dyn_marks;    // DM_ bits; exactly DM_SO_UNDEF: a shared object's temporary
  int32_t rpd_iss;       // runtime procedure name offset, -1 until given
  uint32_t dyn_value;    // the value the dynamic part gives the symbol
  obj_file *defining;    // the object of the current definition
  int32_t def_offset;    // a text or init definition's offset in its input section
  uint8_t flags;         // MF_ bits and the definition state
  uint16_t outnum;       // number among the output symbols (non-static links)
  uint32_t alignment;    // alignment of a common
  uint8_t addr_taken;    // the address is taken
  uint8_t reloc_ref;     // referenced by a relocation entry
  // STO_MIPS16 or STO_MICROMIPS when the defining ELF object's symbol says
  // its code is of that kind; 0 for standard code.  A new definition
  // clears it.
  uint8_t code_mode;
  // What the ELF inputs' symbol tables say of the symbol.  elf_from tells
  // whence the type and size come (EF_NONE: no ELF input's definition or
  // reference gave them); the visibility in elf_other is the most
  // constraining one any mention gave, its other bits the definition's.
  uint8_t elf_from, elf_type, elf_other;
  uint8_t elf_unique;    // the definition is STB_GNU_UNIQUE
  uint32_t elf_size;     // the definition's size (the converted size once its code is converted)
};
enum : uint8_t { EF_NONE = 0, EF_REFERENCE = 1, EF_DEFINITION = 2 };

inline int mext_state(const MEXTR *m) { return (m->flags & MF_STATE) >> 1; }
inline void set_mext_state(MEXTR *m, int s) {
  m->flags = uint8_t((m->flags & ~MF_STATE) | ((s << 1) & MF_STATE));
}

// A merged file descriptor: the object's descriptor (its name as an offset in
// the file's own strings, its related files rewritten into the merged
// indirect table) and its name.
struct MFDR {
  FDR fdr;
  const char *name;      // the full name in the file-name space, none without one
  int32_t namelen;
  const char *basename;  // the text after the last '/'
  int written;           // pass 2 has written the descriptor's tables
};
