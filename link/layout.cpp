// The layout sequence: what the link editor adds to the sections (commons,
// literal pools, runtime tables, -init/-fini room, the ROM table), the
// loader-defined symbols, every merged external's final value and the
// undefined-symbol report, ending in the COFF header writer.
#include "layout.h"
#include "dsosym.h"

#include <cstdio>
#include <cstring>

#include "coffhdr.h"
#include "diag.h"
#include "dso_layout.h"
#include "dynrel.h"
#include "dynscn.h"
#include "elfhdr.h"
#include "globals.h"
#include "got.h"
#include "gptables.h"
#include "merge.h"
#include "platform/endian.h"
#include "platform/gptab.h"
#include "pools.h"
#include "telmar.h"
#include "rsplit.h"
#include "unwind.h"

// Builds the address map in two halves around do_layout(). Before that call, layout() grows the
// section sizes and gives symbols values relative to their section; after it the bases are known,
// and values_by_storage_class() adds them. Absolute values pass through unshifted. setldsym()
// defines loader symbols throughout, so any that hold a section offset must be set before that
// pass and none after it. The steps share the global sizes and bases and the pointers in ld, where
// null means the symbol is not wanted. Stubs and headers come last because they need final
// addresses.
ldsyms ld;

namespace {

namespace text {
constexpr const char *kUserDefine = "User attempt to define loader-defined symbol: %s\n";
constexpr const char *kRomIgnored = "Warning: relocatable output, -ROM option ignored\n";
constexpr const char *kNoDataInitTable =
    "Error: DATA_INIT_TABLE never declared with ROMable option on\n";
constexpr const char *kNonText = "%s is non-text for init/fini routine\n";
constexpr const char *kRpssMemory = "Ran out of memory for rpss tables\n";
constexpr const char *kZeroCommon = "Warning: defining zero size common symbol: %s\n";
constexpr const char *kGpTableMemory = "Ran out of memory for the gp table of the commons\n";
constexpr const char *kRamMissing = "Ram address missing for ROMable code\n";
constexpr const char *kBadSc = "bad sc in merged external symbol in layout()\n";
constexpr const char *kUndefined = "Error: Undefined:\n";
constexpr const char *kUnresolved = "Unresolved:\n";
constexpr const char *kWarnUnresolved = "Warning: Unresolved :\n";
}  // namespace text

// Procedure names in the order save_rpss() receives them. irpssMax runs alongside as the byte
// offset of the next name.
StringSpace rpss(true, true, text::kRpssMemory);
// Keeps the static link's heading, and the error counted with it, to one per link; reset_layout()
// rearms it.
bool static_heading_done;
// Static storage, since pinitraw and pfiniraw point here after static_stubs() returns. Each holds
// 16 instruction words, the 64 bytes find_init_fini() asks room for.
unsigned char init_stub[64], fini_stub[64];

bool undef_sc(uint32_t sc) { return sc == scUndefined || sc == scSUndefined; }
bool relocatable_or_d() { return !relocatable || dflag; }
bool ansi_names() { return ansi_mode == 0 || fansi; }
MEXTR *look(const char *name) { return slookup_mext(name); }

// Slots of pextscn may be null, as lookup_ldsyms() fills them only for a non-relocatable dynamic
// output, so null slots are passed over.
bool is_section_symbol(const MEXTR *m) {
  for (MEXTR *s : pextscn)
    if (s && s == m) return true;
  return false;
}

// The loader-defined symbols an undefined reference of a static link may
// stay undefined for (the ROM table symbol is allowed only under -ROM).
bool accepted_ldsym(const MEXTR *m) {
  const MEXTR *const all[] = {ld._etext, ld.etext, ld._edata, ld.edata, ld._end, ld.end,
                              ld._ftext, ld._fdata, ld._fpdata, ld._fpdata_size, ld._fbss,
                              ld._gp, ld._procedure_table, ld._procedure_table_size,
                              ld._procedure_string_table, ld._cobol_main, ld._DYNAMIC,
                              ld._DYNAMIC_LINK, ld._BASE_ADDRESS, ld._GOT_OFFSET};
  for (const MEXTR *s : all)
    if (s && s == m) return true;
  return false;
}

// The undefined ones the report passes over in silence.
bool silent_undefined(const MEXTR *m) {
  // Narrower than accepted_ldsym(): _DYNAMIC, _DYNAMIC_LINK, _BASE_ADDRESS and _GOT_OFFSET are
  // missing here, so they may stay undefined without forcing a relocatable output and still reach
  // report_undefined().
  const MEXTR *const all[] = {ld._etext, ld._edata, ld._end, ld.etext, ld.edata, ld.end,
                              ld._ftext, ld._fdata, ld._fpdata, ld._fpdata_size, ld._fbss,
                              ld._gp, ld._procedure_table, ld._procedure_table_size,
                              ld._procedure_string_table};
  for (const MEXTR *s : all)
    if (s && s == m) return true;
  return is_section_symbol(m) || std::strcmp(m->name, "_cobol_main") == 0;
}

void lookup_ldsyms() {
  // Cleared first so that a name skipped by a condition below stays null. setldsym() ignores null,
  // which lets later steps set each symbol without asking whether it was looked up.
  ld = ldsyms{};
  ld._etext = look("_etext");
  if (ansi_names()) ld.etext = look("etext");
  ld._edata = look("_edata");
  if (ansi_names()) ld.edata = look("edata");
  if (sharable != 2 && sharable != -1) {
    ld._end = look("_end");
    if (ansi_names()) ld.end = look("end");
  }
  ld._ftext = look("_ftext");
  ld._fdata = look("_fdata");
  if (sharable == 0) {
    ld._fpdata = look("_fpdata");
    ld._fpdata_size = look("_fpdata_size");
  }
  ld._fbss = look("_fbss");
  ld._gp = look("_gp");
  p_gp = ld._gp;  // relocation refuses gp-relative entries without it
  ld._procedure_table = look("_procedure_table");
  ld._procedure_table_size = look("_procedure_table_size");
  ld._procedure_string_table = look("_procedure_string_table");
  ld._cobol_main = look("_cobol_main");
  ld.data_init_table = look("data_init_table");
  ld._DYNAMIC = look("_DYNAMIC");
  ld._DYNAMIC_LINK = look("_DYNAMIC_LINK");
  ld._BASE_ADDRESS = look("_BASE_ADDRESS");
  ld._GOT_OFFSET = look("_GOT_OFFSET");
  // The indices must agree with the table in section_symbols(), which later defines these symbols
  // through the same slots.
  if (!relocatable && sharable > 0) {
    static const struct {
      const char *name;
      int scn;
    } kSections[] = {{".text", 1}, {".init", 7}, {".fini", 12}, {".data", 3},
                     {".sdata", 4}, {".rdata", 2}, {".sbss", 5}, {".bss", 6}};
    for (const auto &s : kSections) pextscn[s.scn] = look(s.name);
  }
}

// The flag makes the count one per symbol, although undefined_scan(), find_init_fini() and
// init_fini() may all come upon the same one.
void mark_used(MEXTR *m) {
  if (!(m->flags & MF_REFERENCED)) {
    m->flags |= MF_REFERENCED;
    ++num_used_extern;
  }
}

// Step 3: an unresolved reference of a static link leaves a relocatable output.
void undefined_scan() {
  for (int i = 0; i < imextMax; ++i) {
    MEXTR *m = xmext(i);
    // The section-name symbols become local ones in a dynamic output.
    if (m->ext.asym.st != stLocal && !(sharable != 0 && is_section_symbol(m))) mark_used(m);
    const uint32_t sc = m->ext.asym.sc;
    if (undef_sc(sc)) {
      if (sharable != 0) continue;
      if (accepted_ldsym(m) || is_section_symbol(m) ||
          std::strcmp(m->name, "_rld_new_interface") == 0 || m->ext.weakext ||
          (rom_flag && m == ld.data_init_table))
        continue;
      // One such symbol settles the matter, so the scan ends here. From now on relocatable_or_d()
      // holds only under dflag, which leaves commons unallocated and most loader symbols unset.
      relocatable = 1;
      return;
    }
    if (sharable != 0 && nliblist != 0) {
      // Only symbols this link defines or holds as commons get here, the undefined ones having
      // continued above. One that a library also has goes on the conflict list, unless it is a
      // common on both sides.
      const int entry = lookup_dsoext(m->name, sc);
      if (entry && !((sc == scCommon || sc == scSCommon) && dsoacommon(entry)))
        add_conflictlist(m);
    }
  }
}

void init_fini(const char *name, int32_t *size, int32_t *scn_size, MEXTR **proc, MEXTR **label,
               const char *label_name, uint32_t base, int32_t extra, int sclass) {
  *size = find_init_fini(name, proc);
  *scn_size += *size;
  MEXTR *l = look(label_name);
  *label = l;
  if (!l) {
    *label = l = senter_mext(label_name);
    // The label marks the start of the room just added, hence the subtraction. With base and extra
    // 0, a section of 128 bytes grows to 192 and the label gets 192 - 64 = 128.
    setldsym(l, base + uint32_t(*scn_size) - uint32_t(*size) + uint32_t(extra), sclass);
    // The label of a dynamic output's call stub ends as a local symbol: made
    // one now it sorts among the local dynamic symbols, before the globals
    // (.dynsym's sh_info), and takes no GOT entry, which nothing reads.
    if (sharable > 0 && *size == 64) {
      l->ext.asym.st = stLocal;
      return;
    }
  }
  mark_used(l);
}

void procedure_table() {
  // A dynamic output gets the three table symbols even if no object names them, provided
  // __pc_nloc_goto or unwind is in the link. Otherwise the tables are built only when one of the
  // symbols is referenced.
  if (sharable != 0 && relocatable_or_d() && !ld._procedure_table &&
      !ld._procedure_table_size && !ld._procedure_string_table &&
      (look("__pc_nloc_goto") || look("unwind"))) {
    ld._procedure_table = senter_mext("_procedure_table");
    ld._procedure_table_size = senter_mext("_procedure_table_size");
    ld._procedure_string_table = senter_mext("_procedure_string_table");
  }
  if (!relocatable_or_d() ||
      !(ld._procedure_table || ld._procedure_table_size || ld._procedure_string_table))
    return;
  // Two entries more than the procedures counted, then made odd. Five procedures give 7 entries,
  // 280 bytes, rounded to 288; four give 6, raised to 7, and so the same size.
  int64_t n = 2;
  for (int k = 0; k < imfdMax; ++k) n += xmfd(k)->fdr.cpd;
  if (n % 2 == 0) ++n;
  irpdMax = int32_t(n);
  setldsym(ld._procedure_table_size, uint32_t(irpdMax), scAbs);
  // Each symbol takes d_size before its table is added, so it holds the offset where that table
  // begins in .data. build_rpss() must run before the second addition, because it sets the
  // irpssMax that is added.
  setldsym(ld._procedure_table, uint32_t(d_size), scData);
  d_size = int32_t(uint32_t(d_size) + round(40u * uint32_t(irpdMax), 16));
  setldsym(ld._procedure_string_table, uint32_t(d_size), scData);
  build_rpss();
  d_size = int32_t(uint32_t(d_size) + round(uint32_t(irpssMax), 16));
  if (cur_obj && cur_obj->base_flag) d_size = 0;
  p_procedure_table = ld._procedure_table;
}

uint32_t common_alignment(int32_t size) {
  // The largest power of two up to 8 that does not exceed the size: 12 gives 8, 6 gives 4, 3 gives
  // 2, and 0 gives 1.
  return size >= 8 ? 8 : size >= 4 ? 4 : size >= 2 ? 2 : 1;
}

// Step 10: the commons become .sbss and .bss data, with a gp table of
// their own merged into the small-bss one.
void allocate_commons() {
  // For now these are the offsets at which the commons begin within .sbss and .bss; layout() adds
  // the section bases once do_layout() has set them.
  sc_base = uint32_t(sb_size);
  c_base = uint32_t(b_size);
  gp_table *t = init_gp_table(Gflag);
  if (!t) error(1, "%s", text::kGpTableMemory);
  for (int i = 0; i < imextMax; ++i) {
    MEXTR *m = xmext(i);
    const uint32_t sc = m->ext.asym.sc;
    if (sc != scCommon && sc != scSCommon) continue;
    const int32_t size = m->ext.asym.value;
    // With -G 8 an scCommon symbol of 8 bytes goes to .sbss and one of 12 to .bss; scSCommon goes
    // to .sbss whatever its size.
    const bool small = sc == scSCommon || size <= Gflag;
    // Left with its common class, for which values_by_storage_class() adds no base.
    if (sharable != 0 && nliblist != 0 && is_dsosym(m)) continue;
    int32_t *area = small ? &sb_size : &b_size;
    const uint32_t align = common_alignment(size);
    *area = int32_t(round(uint32_t(*area), align));
    // The table may come back at another address, so t is replaced on each call.
    t = add_gp_table(t, m->first_value, size, long(align), 0);
    if (!t) error(1, "%s", text::kGpTableMemory);
    if (size == 0) error(8, text::kZeroCommon, m->name);
    // The value changes meaning here, from the common's size to its offset, so size was saved
    // above and is kept in common_size. With .sbss at 10 bytes, an 8-byte common is aligned to 16,
    // gets value 16 and leaves the area at 24.
    m->ext.asym.value = *area;
    // Sizes come from the objects: they wrap as the target's addresses do.
    *area = int32_t(uint32_t(*area) + uint32_t(size));
    // Counts the symbols' own bytes only; alignment padding shows in sb_size and b_size but not in
    // these totals.
    int32_t &total = small ? sc_size : c_size;
    total = int32_t(uint32_t(total) + uint32_t(size));
    m->common_size = size;
    m->ext.asym.sc = small ? scSBss : scBss;
  }
  sb_size = int32_t(round(uint32_t(sb_size), 16));
  b_size = int32_t(round(uint32_t(b_size), 16));
  const long n = ask_gp_table(t);
  gp_entry *e = gp_table_entries(t);
  if (n > 0 && e) {
    // Borrows the entries of t, which is therefore freed only after the merge. countflag is forced
    // on for this one merge and then put back.
    gpt_desc table{e, int32_t(n), int32_t(n)};
    const int keep = countflag;
    countflag = 1;
    merge_gpt(&sb_mgpt, &table, &wgpt, sc_size, ".sbss");
    countflag = keep;
  }
  free_gp_table(t);
}

// Step 11: a pool's table: its uncounted literals at every -G value, the
// whole pool once -G reaches the element size.
void merge_pool_table(int32_t nocount_bytes, int32_t element, int32_t pool_size,
                      const char *name) {
  // Header first, then steps by rising -G value. Three uncounted 8-byte literals in an 80-byte
  // pool give {0, 32} and {8, 80}, the 24 bytes being rounded up to 32.
  gp_entry e[3] = {{Gflag, 0}, {0, int32_t(round(uint32_t(nocount_bytes), 16))},
                   {element, pool_size}};
  gpt_desc table{e, 3, 3};
  merge_gpt(&sb_mgpt, &table, &wgpt, pool_size, name);
}

// Must run after do_layout() has set the bases and before the end of layout(), which exchanges
// d_base and rom_base and recomputes l8_base. The nine words take 36 of the 48 bytes reserved in
// .rdata and are stored in the target's byte order.
void rom_table() {
  const uint32_t w[9] = {
      size_sum(d_size, l8_size, l4_size, sd_size),
      d_base,
      rom_base,
      0u - size_sum(sb_size, b_size),
      b_base - uint32_t(sb_size),
      0,
      0,
      (l8_size == 0 && l4_size == 0 && sd_size == 0 ? sb_base : l8_base) + 0x7ff0,
      0};
  const plat::Codec &c = targetsex == 1 ? plat::kLittleCodec : plat::kBigCodec;
  for (int k = 0; k < 9; ++k) c.w32(p_rom_table_buf + 4 * k, w[k]);
}

void section_symbols() {
  static const struct {
    int scn;
    int sc;
  } kScn[] = {{1, scText}, {2, scRData}, {3, scData}, {4, scSData},
              {5, scSBss}, {6, scBss},   {7, scInit}, {12, scFini}};
  for (const auto &s : kScn) {
    MEXTR *m = pextscn[s.scn];
    if (!m) continue;
    setldsym(m, 0, s.sc);
    // Comes after setldsym(), which would set the type back to stLabel. The value 0 becomes the
    // section's base address in values_by_storage_class().
    m->ext.asym.st = stLocal;
  }
}

void loader_values() {
  if (relocatable_or_d()) {
    setldsym(ld._DYNAMIC, dsoscn_base, scAbs);
    setldsym(ld._DYNAMIC_LINK, sharable == 0 ? 0 : uint32_t(sharable + nolibrepl), scAbs);
    setldsym(ld._BASE_ADDRESS, base_address, scAbs);
  }
  if (sharable == 2) {
    // Looked up by name because lookup_ldsyms() leaves ld._end and ld.end null when sharable is 2.
    for (const char *n : {"_end", "end", "_etext", "etext", "_edata", "edata"}) {
      MEXTR *m = look(n);
      if (m && !undef_sc(m->ext.asym.sc)) error(8, text::kUserDefine, m->name);
    }
  }
  if (!relocatable_or_d()) return;
  // Only t_base is added to an scText value later, so the offset itself has to span the sections
  // counted after .text.
  const uint32_t etext = size_sum(t_size, i_size, f_size, seg_size[0], seg_size[1]);
  // The end of data is measured from .sdata when small data or a GOT exists, else from .data. With
  // sd_size 0x40 and got_size 0x20, edata is 0x60 in scSData.
  const bool small = size_sum(sd_size, got_size) != 0;
  const uint32_t edata = small ? size_sum(sd_size, got_size) : uint32_t(d_size);
  const int edata_sc = small ? scSData : scData;
  setldsym(ld._etext, etext, scText);
  setldsym(ld._edata, edata, edata_sc);
  setldsym(ld._end, uint32_t(b_size), scBss);
  setldsym(ld.etext, etext, scText);
  setldsym(ld.edata, edata, edata_sc);
  setldsym(ld.end, uint32_t(b_size), scBss);
  setldsym(ld._ftext, 0, scText);
  if (sharable == 0) {
    setldsym(ld._fdata, 0, scData);
    setldsym(ld._fpdata, 0, scPData);
  }
  setldsym(ld._fbss, 0, scSBss);
  setldsym(ld._GOT_OFFSET, got_base, scAbs);
  // gp_value is already an address, so the class is scAbs; a section class would have a base added
  // to it.
  setldsym(ld._gp, gp_value, scAbs);
  // Takes the first external marked cobol_main and copies its offset together with its class, so
  // that the value pass moves both by the same base.
  if (ld._cobol_main) {
    MEXTR *main = nullptr;
    for (int i = 0; i < imextMax && !main; ++i)
      if (xmext(i)->ext.cobol_main) main = xmext(i);
    if (main)
      setldsym(ld._cobol_main, uint32_t(main->ext.asym.value), int(main->ext.asym.sc));
    else
      setldsym(ld._cobol_main, 0, scAbs);
  }
}

// The report's heading and the name of one undefined symbol.
void report_undefined(MEXTR *m) {
  if (rflag || silent_undefined(m)) return;
  // A weak reference that nothing defines is no fault: the program tests
  // it before use.  A static link gives it 0; a dynamic output leaves it
  // to the run-time linker, which does the same when no library has it.
  const bool weak = m->ext.weakext;
  if (weak && sharable == 0) {
    m->ext.asym.value = 0;
    return;
  }
  const bool rld = std::strcmp(m->name, "_rld_new_interface") == 0;
  const bool shared_def = mext_state(m) == MS_SHARED;
  // A static link's heading and its error come with the first undefined
  // symbol: an unresolved reference must not end in success.
  if (!rld && sharable == 0 && !static_heading_done) {
    // Raising errors here also makes the name printing below pass its test for the rest of the
    // report.
    static_heading_done = true;
    error(8, "%s", text::kUndefined);
    ++errors;
  } else if (!rld && !weak && num_undefs == 0 && sharable != 0) {
    if (!shared_def) {
      if (no_unresolved && sharable == 1)
        error(9, "%s", text::kUnresolved);
      else if (vflag || (sharable == 1 && !(warn_lev & 1)))
        error(8, "%s", text::kWarnUnresolved);
    }
  }
  // Stands ahead of the return below, so weak and library-defined procedures are counted for stub
  // room too, although they do not count as undefined.
  if (sharable > 0 && is_instruction_symbol(m)) {
    // Its calls go to its stub, in the room the conversion leaves.
    if (!(m->dyn_marks & DM_STUB)) m->ext.asym.value = int32_t(t_base);
    ++num_undefined_text;
  }
  if (rld || weak || (sharable != 0 && shared_def)) return;
  ++num_undefs;
  static const char *const kQuiet[] = {"_DYNAMIC_LINK", "_GOT_OFFSET", "_rld_new_interface",
                                       "_BASE_ADDRESS"};
  // These names have already been added to num_undefs; only the printing is skipped.
  for (const char *q : kQuiet)
    if (std::strcmp(m->name, q) == 0) return;
  if (errors || vflag || sharable == 0 || (sharable == 1 && !(warn_lev & 1))) {
    // Flushed so that earlier standard output comes out ahead of the name when both streams go to
    // the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", m->name);
  }
}

// Each merged external's value from an offset in its section to an address.
void values_by_storage_class() {
  for (int i = 0; i < imextMax; ++i) {
    MEXTR *m = xmext(i);
    // Symbols with MF_BASE keep their value. setldsym() clears the flag on one it redefines, so
    // that its new offset does get a base.
    if (m->flags & MF_BASE) continue;
    // Added as unsigned so that addresses wrap modulo 2^32. The pass may run only once per link:
    // offset 0x120 with base 0x10000000 becomes 0x10000120, and a second run would add the base
    // again.
    uint32_t &v = reinterpret_cast<uint32_t &>(m->ext.asym.value);
    switch (m->ext.asym.sc) {
      case scNil: case scAbs: case scCommon: case scSCommon: break;
      case scText:
        v += t_base;
        if (!non_hidden(m->name)) m->dyn_marks |= DM_HIDDEN;
        break;
      case scData: v += tmp_d_base; break;
      case scBss: v += b_base; break;
      case scSData: v += tmp_sd_base; break;
      case scSBss: v += tmp_sb_base; break;
      case scRData: v += rd_base; break;
      case scInit: v += i_base; break;
      case scXData: v += seg_base[0]; break;
      case scPData: v += seg_base[1]; break;
      case scFini: v += f_base; break;
      case scUndefined: case scSUndefined: report_undefined(m); break;
      default: error(3, "%s", text::kBadSc);
    }
  }
}

void static_stubs() {
  if (sharable != 0) return;
  // A size of 64 shows that find_init_fini() accepted the procedure. The target is read after the
  // value pass, when it is an address and no longer an offset.
  if (init_size == 64) {
    make_static_stub(init_stub, p_init_proc ? uint32_t(p_init_proc->ext.asym.value) : 0);
    pinitraw = init_stub;
  }
  if (fini_size == 64) {
    make_static_stub(fini_stub, p_fini_proc ? uint32_t(p_fini_proc->ext.asym.value) : 0);
    pfiniraw = fini_stub;
  }
}

}  // namespace

void setldsym(MEXTR *sym, uint32_t value, int sclass) {
  if (!sym) return;
  // A definition from an input object wins, with a warning, while one flagged MF_BASE is replaced.
  // Since a call here defines the symbol, a second call for it would end in this warning too.
  if (!undef_sc(sym->ext.asym.sc) && !(sym->flags & MF_BASE)) {
    error(8, text::kUserDefine, sym->name);
    return;
  }
  sym->ext.asym.st = stLabel;
  sym->ext.asym.sc = uint32_t(sclass);
  sym->ext.asym.value = int32_t(value);
  sym->flags &= uint8_t(~MF_BASE);
}

int32_t find_init_fini(const char *name, MEXTR **proc) {
  MEXTR *m = look(name);
  // A procedure the undefined scan counted already is counted once.
  if (!m) {
    ++num_undefined_text;
    m = senter_mext(name);
    m->ext.asym.st = stProc;
    *proc = m;
    mark_used(m);
    return 64;
  }
  const uint32_t sc = m->ext.asym.sc;
  // Accepts a procedure in .text or .init, or an undefined one not found in a shared library. For
  // any other class *proc is left alone and 0 is returned, so no room is added and static_stubs()
  // makes no stub.
  if ((undef_sc(sc) && mext_state(m) != MS_SHARED) || sc == scText || sc == scInit) {
    *proc = m;
    mark_used(m);
    return 64;
  }
  error(7, text::kNonText, name);
  return 0;
}

void save_rpss(const char *s) {
  const size_t n = std::strlen(s);
  rpss.save(s, n);
  // The extra byte is for the terminating zero. Counting from 0, the 26 characters of the first
  // string put the next name at offset 27.
  irpssMax += int32_t(n + 1);
}

void build_rpss() {
  save_rpss("static procedure (no name)");
  for (int i = 0; i < imextMax; ++i) {
    MEXTR *m = xmext(i);
    if (m->ext.asym.st != stProc) continue;
    // Taken before the name is saved, since saving moves irpssMax past it.
    m->rpd_iss = irpssMax;
    save_rpss(m->name);
  }
}

const StringSpace &rpss_space() { return rpss; }

void make_static_stub(unsigned char out[64], uint32_t target) {
  // Plain halves are enough because ori zero-extends its operand: 0x00408010 splits into 0x0040
  // and 0x8010 with no carry into the upper half. The stub saves ra around the call, as jalr
  // overwrites it, and the words not listed are zero, which is a nop and fills the delay slot of
  // jr.
  const uint32_t hi = target >> 16, lo = target & 0xffff;
  const uint32_t w[16] = {0x27bdffe8,       // addiu sp, sp, -24
                          0xafbf0014,       // sw    ra, 20(sp)
                          0x3c190000 | hi,  // lui   t9, %hi(target)
                          0x37390000 | lo,  // ori   t9, t9, %lo(target)
                          0x0320f809,       // jalr  t9
                          0,                // nop
                          0x8fbf0014,       // lw    ra, 20(sp)
                          0x27bd0018,       // addiu sp, sp, 24
                          0x03e00008,       // jr    ra
                          0};
  const plat::Codec &c = targetsex == 1 ? plat::kLittleCodec : plat::kBigCodec;
  for (int k = 0; k < 16; ++k) c.w32(out + 4 * k, w[k]);
}

void layout() {
  if (test_layout_hook) {
    test_layout_hook();
    return;
  }
  if (sharable == 0) compact_rlc = 0;
  lookup_ldsyms();
  if (!rflag) undefined_scan();
  // Tested after undefined_scan(), which may just have turned the output into a relocatable one.
  if (relocatable == 1 && rom_flag) {
    error(9, "%s", text::kRomIgnored);
    rom_flag = 0;
  }
  if (ld.data_init_table) {
    if (rom_flag) {
      // The symbol takes the old end of .rdata, then 48 bytes are added for the table. 48 is a
      // multiple of 16, so the section keeps whatever 16-byte rounding it had.
      setldsym(ld.data_init_table, uint32_t(rd_size), scRData);
      rom_table_size = 48;
      rd_size += 48;
    } else {
      setldsym(ld.data_init_table, 0, scRData);
    }
  } else if (rom_flag) {
    error(8, "%s", text::kNoDataInitTable);
    rom_flag = 0;
  }
  unwind_reserve();
  if (init_proc_name)
    init_fini(init_proc_name, &init_size, &i_size, &p_init_proc, &p_istart, "__istart", i_base,
              init_extra, scInit);
  if (fini_proc_name)
    init_fini(fini_proc_name, &fini_size, &f_size, &p_fini_proc, &p_fstart, "__fstart", f_base,
              fini_extra, scFini);
  if (seg_size[1] != 0) {
    // Entries of 20 bytes, two more than are present, the count made odd and the size rounded to
    // 16. 100 bytes hold 5 entries, giving 7 and 144 bytes; 120 hold 6, giving 8, then 9, and 192
    // bytes.
    int32_t n = seg_size[1] / 20 + 2;
    if (n % 2 == 0) ++n;
    seg_size[1] = int32_t(round(uint32_t(20 * n), 16));
    if (!rflag) setldsym(ld._fpdata_size, uint32_t(n), scAbs);
  }
  procedure_table();
  if (relocatable == 1) {
    if (outmagic == 0) outmagic = 0x107;
    sflag = 0;
    // An ELF file has one byte order: its header cannot take the host's.
    if (headersex == 2) headersex = ELFflag ? targetsex : hostsex;
  } else if (headersex == 2) {
    headersex = targetsex;
  }
  if (outmagic == 0) outmagic = 0x10b;
  // In a relocatable output commons stay commons, for the final link to merge and allocate, unless
  // dflag asks for them now.
  if (relocatable_or_d()) allocate_commons();
  if (cur_obj && cur_obj->base_flag) {
    l8_size = l4_size = 0;
  } else {
    l8_size = int32_t(round(8u * uint32_t(nlit8Max), 16));
    l4_size = int32_t(round(4u * uint32_t(nlit4Max), 16));
  }
  // Needs the pool sizes just computed, as each pool's last step is its whole size.
  if (relocatable_or_d()) {
    merge_pool_table(8 * nocount_mlit8(), 8, l8_size, ".lit8");
    merge_pool_table(4 * nocount_mlit4(), 4, l4_size, ".lit4");
  }
  if (rom_flag && !Dflag) {
    error(8, "%s", text::kRamMissing);
    rom_flag = 0;
  } else if (rom_flag) {
    rom_base = round(d_base, 16);
    Dflag = 0;
  }
  // Has to precede the section count, which starts from dso_nscns.
  if (sharable != 0) {
    dso_layout_start();
    make_local_data_got();
    make_dsoscn();
  }

  nscns = sharable != 0 ? (dso_nscns & 0xffff) : 0;
  for (int32_t s : {t_size, i_size, f_size, rd_size, seg_size[0], seg_size[1], d_size, l8_size,
                    l4_size, sd_size, sb_size, b_size, l_size})
    if (s != 0) ++nscns;
  if (!sflag && !relocatable) ++nscns;
  // The header size depends on the section count and is an input to do_layout(), so all sections
  // must be known by now. Six sections need 76 + 240 = 316 bytes, rounded to 320.
  int hdrsize = outmagic == 0x123 ? 4096 : int(round(76u + 40u * uint32_t(nscns), 16));
  if (ELFflag) hdrsize = Elf_hdr_size();

  hdrsize = do_layout(hdrsize);
  if (sharable > 0) {
    // Possible only once do_layout() has placed both. The unsigned difference becomes negative
    // when the GOT starts below gp: 0x10008000 - 0x1000fff0 gives -0x7ff0.
    got_gpoffset = int32_t(got_base - gp_value);
    prepic_fix_got();
  }
  if (outmagic == 0x10b || outmagic == 0x123) {
    z_tsize = round(size_sum(hdrsize, t_size, i_size, f_size, rd_size, seg_size[0], seg_size[1],
                             dsoscn_t_size),
                    4096);
    const uint32_t data = size_sum(d_size, l8_size, l4_size, sd_size, got_size);
    z_dsize = round(data, 4096);
    // Bss first fills the rest of the last data page, and only the excess counts. Data of 0x1800
    // rounds to 0x2000, so 0x1000 bytes of bss leave 0x800, while 0x300 fit entirely and give 0.
    const int64_t bss = int64_t(data) + sb_size + b_size - int64_t(z_dsize);
    z_bsize = bss > 0 ? uint32_t(bss) : 0;
  }
  if (rom_flag) rom_table();
  if (!relocatable && sharable != 0) section_symbols();
  loader_values();

  sc_base += sb_base;
  c_base += b_base;
  // report_undefined() prints a dynamic output's heading only while this is 0, and the header
  // writers receive the final count.
  num_undefs = 0;
  // With -ROM the data symbols get addresses from rom_base while d_base still holds its own value,
  // which the header writers below run with; hence separate tmp_ bases and not an early exchange.
  if (rom_flag) {
    tmp_d_base = rom_base;
    tmp_sd_base = rom_base + size_sum(l8_size, l4_size, d_size);
    tmp_sb_base = sb_base;
  } else {
    tmp_d_base = d_base;
    tmp_sd_base = sd_base;
    tmp_sb_base = sb_base;
  }
  values_by_storage_class();
  if (sharable > 0) dso_second_layout(hdrsize);
  static_stubs();
  if (ELFflag != 0) unwind_build();
  if (ELFflag == 0)
    mcoff_hdr(hdrsize, num_undefs, nscns);
  else
    melf_hdr(hdrsize, num_undefs, nscns);

  // Done after the headers are written. The new sd_base equals tmp_sd_base, and after the exchange
  // d_base is the base the data symbols were given, so later users of these globals agree with the
  // symbol values.
  if (rom_flag) {
    rom_table_start = d_base - uint32_t(rom_table_size);
    l8_base = rom_base + uint32_t(d_size);
    l4_base = l8_base + uint32_t(l8_size);
    sd_base = l4_base + uint32_t(l4_size);
    sc_base = sb_base + uint32_t(sc_size);
    const uint32_t old = d_base;
    d_base = rom_base;
    rom_base = old;
  }
}

// Lets another link run in the same process: the pointers in ld refer to symbols of the finished
// link, and the heading flag would otherwise suppress the next link's undefined-symbol error.
void reset_layout() {
  reset_got();
  reset_dynrel();
  reset_dynscn();
  reset_dso_layout();
  rpss.clear();
  reset_coffhdr();
  reset_elfhdr();
  reset_unwind();
  reset_rsplit();
  static_heading_done = false;
  ld = ldsyms{};
}
