// The unwind tables of the ELF inputs kept in an ELF program or shared
// object: every object's .eh_frame records and the LSDAs they name are read
// in pass 1 and written again once the layout is final, their pointers
// made relative to themselves (pcrel sdata4, so that nothing in them needs
// the run-time linker), the code of converted objects followed through the
// conversion's address map, and a sorted search table made for the
// unwinder of the C library (dl_iterate_phdr, PT_GNU_EH_FRAME).
#include "unwind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "conv_decode.h"
#include "conv_map.h"
#include "conv_process.h"
#include "conv_records.h"
#include "conv_symbols.h"
#include "diag.h"
#include "ehframe.h"
#include "elfhdr.h"
#include "elfinput.h"
#include "globals.h"
#include "libobj/obj.h"
#include "merge.h"
#include "objfile.h"
#include "output.h"
#include "pic.h"
#include "platform/ldfcn.h"
#include "platform/view.h"
#include "relocate.h"
#include "rsplit.h"
#include "tables.h"

namespace {

namespace text {
constexpr const char *kDamaged = "section %s: %s\n";
constexpr const char *kCannot = "%s: the unwind table in section %s cannot be kept: %s\n";
constexpr const char *kCoff = "section %s is not kept: a COFF output has no place for unwind tables\n";
constexpr const char *kRelocType = "a relocation of type %u";
constexpr const char *kRelocOutside = "a relocation at offset 0x%x lies outside the section";
constexpr const char *kRoom = "unwind tables: %zu bytes built in room for %zu\n";
}  // namespace text

constexpr const char *kFrameName = ".eh_frame";

// What a relocated field of a table points at, as pass 1 finds it.
struct Target {
  enum Kind : uint8_t { kNone, kSection, kExternal, kAbsolute } kind = kNone;
  int sn = 0;            // the COFF section kind of a section target
  uint32_t off = 0;      // its offset in the object's part of that kind (symbol value included)
  uint32_t shndx = 0;    // the ELF section the symbol lies in
  uint32_t value = 0;    // the symbol's value in that section (absolute: the value)
  MEXTR *ext = nullptr;  // an external
  std::string_view name; // for messages
  bool left_out = false; // a section of a group's copy the link leaves out
};

// A relocation of a table's field: its offset in the section, its type.
struct Fix {
  uint32_t at;
  uint32_t type;
  Target t;
};

// An ELF section the tables read: where its bytes lie in the object and the
// relocations of its fields.
struct Held {
  uint32_t shndx = 0;
  std::string name;
  uint32_t offset = 0, size = 0;
  std::vector<Fix> fixes;  // sorted by offset
  const Fix *at(uint32_t off) const {
    auto it = std::lower_bound(fixes.begin(), fixes.end(), off, [](const Fix &f, uint32_t o) { return f.at < o; });
    return it != fixes.end() && it->at == off ? &*it : nullptr;
  }
};

struct Frame {
  Held held;
  eh::Section sec;
};

struct ObjTables {
  obj_file *o = nullptr;
  bool verbatim = false;               // -r: the records as they are, their relocations kept
  std::vector<uint32_t> places;        // each ELF section's offset in its kind
  std::vector<Frame> frames;
  std::vector<Held> excepts;           // the sections holding the LSDAs the FDEs name
  std::vector<std::vector<uint32_t>> lsda_starts;  // per entry of excepts: the LSDAs' offsets, sorted
};

std::vector<ObjTables> tables;
bool room_taken = false;
bool keep_relocations = false;  // a relocatable output: .eh_frame with .rel.eh_frame
// A relocation of the output's .eh_frame: its offset there, its type, and
// the output symbol it names (a section's, or an external's).
struct OutRel {
  uint32_t at;
  uint32_t type;
  int section;       // COFF section number, 0: an external
  MEXTR *ext;
  int run = -1;      // the section kept apart it points into (rsplit)
};
std::vector<OutRel> out_rels;
OUTBUF *unwind_rel_outbuf;
size_t verbatim_bytes = 0;
size_t frame_room = 0, lsda_room = 0, nfde_total = 0;
// The output section whose end the tables take: .fini in a program or
// shared object (nothing follows it in the text segment, so the room can
// shrink once the converted code is known), .rodata in -r output; and that
// section's own bytes.
int host = 0;
int32_t host_size = 0;
int32_t &host_total() { return host == R_SN_FINI ? f_size : rd_size; }
uint32_t host_base() { return host == R_SN_FINI ? f_base : rd_base; }
uint32_t hdr_off = 0, frame_off = 0, lsda_off = 0, room = 0;  // offsets in the tables' room
std::vector<unsigned char> hdr_bytes, frame_bytes, lsda_bytes;
uint32_t room_addr = 0;     // the room's address, once built
int64_t room_file_off = 0;  // and its file offset, once written

// The call sites of converted code with a landing pad, per code section:
// byte offsets in the section of each site's range, and the pad's word.
struct LandingSite {
  uint64_t start, end;
  int pad;
};
struct SectionSites {
  bool sorted = true;
  std::vector<LandingSite> v;
};
std::unordered_map<const conv_section *, SectionSites> landing_sites;

int64_t round16(int64_t v) { return (v + 15) & ~int64_t(15); }
void fit_room();

std::string object_name(const obj_file *o) {
  std::string n = o && o->name ? o->name : "";
  if (o && o->ar_name) n += std::string("(") + o->ar_name + ")";
  return n;
}

[[noreturn]] void refuse(const obj_file *o, std::string_view section, const std::string &why) {
  error(1, text::kCannot, object_name(o).c_str(), std::string(section).c_str(), why.c_str());
  telmar_exit(1);
}

// The ELF sections of an input, their names checked to lie in the name table.
struct Sections {
  obj *e = nullptr;
  plat::Codec c = plat::kBigCodec;
  std::vector<Elf32_Shdr> sh;
  std::vector<std::string_view> names;
  uint32_t symtab = 0;

  bool load(obj *ob) {
    e = ob;
    if (!e || !e->o_praw || e->o_size < ELFHSZ || !e->o_psecthdr) return false;
    c = obj_codec(e);
    Elf32_Ehdr eh;
    eh.read(e->o_praw, c);
    const int n = obj_nsections(e);
    if (n <= 0) return false;
    const plat::View file(e->o_praw, e->o_size);
    if (!file.contains_array(uint64_t(e->o_psecthdr - e->o_praw), uint64_t(n), SHDRSZ)) return false;
    sh.resize(size_t(n));
    for (int k = 0; k < n; ++k) sh[size_t(k)].read(e->o_psecthdr + size_t(k) * SHDRSZ, c);
    names.assign(size_t(n), std::string_view());
    if (eh.e_shstrndx < uint32_t(n) && holds(eh.e_shstrndx)) {
      const plat::View strs(e->o_praw + sh[eh.e_shstrndx].sh_offset, sh[eh.e_shstrndx].sh_size);
      for (int k = 0; k < n; ++k)
        if (auto s = strs.cstr(sh[size_t(k)].sh_name)) names[size_t(k)] = *s;
    }
    for (int k = 1; k < n; ++k)
      if (sh[size_t(k)].sh_type == SHT_SYMTAB) symtab = uint32_t(k);
    return true;
  }
  bool holds(uint32_t i) const {
    return i < sh.size() && plat::View(e->o_praw, e->o_size).contains(sh[i].sh_offset, sh[i].sh_size);
  }
};

// Reads the relocations of section `i` into held.fixes, each with its target.
void read_fixes(obj_file *o, const Sections &s, uint32_t i, Held &held, const std::vector<uint32_t> &places) {
  const std::string_view name = held.name;
  for (uint32_t r = 1; r < s.sh.size(); ++r) {
    const Elf32_Shdr &rs = s.sh[r];
    if (rs.sh_info != i || (rs.sh_type != SHT_REL && rs.sh_type != SHT_RELA)) continue;
    if (rs.sh_type == SHT_RELA) refuse(o, name, "its relocations carry addends of their own (SHT_RELA)");
    if (!s.holds(r) || rs.sh_link >= s.sh.size() || !s.holds(rs.sh_link))
      error(4, text::kDamaged, std::string(name).c_str(), "its relocations lie outside the object");
    const Elf32_Shdr &st = s.sh[rs.sh_link];
    const uint64_t nsym = st.sh_size / Elf32_Sym::kSize;
    plat::View strs;
    if (st.sh_link < s.sh.size() && s.holds(st.sh_link))
      strs = plat::View(s.e->o_praw + s.sh[st.sh_link].sh_offset, s.sh[st.sh_link].sh_size);
    for (uint64_t q = 0; q < rs.sh_size / Elf32_Rel::kSize; ++q) {
      Elf32_Rel er;
      er.read(s.e->o_praw + rs.sh_offset + q * Elf32_Rel::kSize, s.c);
      Fix f{er.r_offset, ELF32_R_TYPE(er.r_info), {}};
      if (f.type == R_MIPS_NONE) continue;
      // A field outside the section: the word it would have relocated is
      // taken as holding no pointer at all, which names the wrong place.
      if (uint64_t(er.r_offset) + 4 > held.size) {
        char buf[96];
        std::snprintf(buf, sizeof buf, text::kRelocOutside, unsigned(er.r_offset));
        refuse(o, name, buf);
      }
      const uint32_t sym = ELF32_R_SYM(er.r_info);
      if (sym >= nsym) error(4, text::kDamaged, std::string(name).c_str(), "a relocation names no symbol");
      if (sym != 0) {
        Elf32_Sym es;
        es.read(s.e->o_praw + st.sh_offset + uint64_t(sym) * Elf32_Sym::kSize, s.c);
        if (auto nm = strs.cstr(es.st_name)) f.t.name = *nm;
        const bool local = ELF32_ST_BIND(es.st_info) == STB_LOCAL;
        const bool here = es.st_shndx != SHN_UNDEF && es.st_shndx < s.sh.size();
        if (!local) {
          f.t.kind = Target::kExternal;
          f.t.ext = elf_symbol_external(o, sym);
          if (!f.t.ext) error(4, text::kDamaged, std::string(name).c_str(), "a relocation's symbol is no external");
        } else if (es.st_shndx == SHN_ABS) {
          f.t.kind = Target::kAbsolute;
          f.t.value = es.st_value;
        }
        // A symbol of a section of this object: the place there, which
        // follows this object's code where the conversion moves it (an
        // external too, outside -r, where the relocation keeps its name).
        if (here && (local || (!rflag && obj_section_reloc_type(s.e, int(es.st_shndx)) != 0))) {
          f.t.kind = Target::kSection;
          f.t.shndx = es.st_shndx;
          f.t.value = ELF32_ST_TYPE(es.st_info) == STT_SECTION ? 0 : es.st_value;
          f.t.sn = obj_section_reloc_type(s.e, int(es.st_shndx));
          f.t.off = (es.st_shndx < places.size() ? places[es.st_shndx] : 0) + f.t.value;
          if (f.t.name.empty()) f.t.name = s.names[es.st_shndx];
          f.t.left_out = elf_left_out(s.e, es.st_shndx);
        }
      }
      held.fixes.push_back(f);
    }
  }
  std::sort(held.fixes.begin(), held.fixes.end(), [](const Fix &a, const Fix &b) { return a.at < b.at; });
}

bool code_kind(int sn) { return sn == R_SN_TEXT || sn == R_SN_INIT || sn == R_SN_FINI; }

// An FDE of code the link leaves out (a section group's copy that an
// earlier object brought) goes with that code.
bool left_out_fde(const Held &h, const eh::Fde &fde) {
  const Fix *fx = h.at(fde.pc.at);
  return fx && fx->t.kind == Target::kSection && fx->t.left_out;
}

// The conversion record of o's code kind sn, when its code was converted.
conv_section *converted(obj_file *o, int sn) {
  if (!o->conv_scns) return nullptr;
  for (int k = 0; k < 15; ++k) {
    conv_section &s = o->conv_scns[k];
    if (s.type == sn && s.p_scnhdr && s.map && s.change && s.nchange > 0) return &s;
  }
  return nullptr;
}

// The address a field's target has in the output (before any addend the
// caller adds): false with the reason when it has none the link knows.
bool resolve(obj_file *o, const Target &t, int64_t addend, uint32_t *out, std::string *why);

// The input address (in the kind's COFF view) of offset `off` of kind sn.
uint32_t kind_vaddr(const obj_file *o, int sn) {
  switch (sn) {
    case R_SN_TEXT: return uint32_t(o->scn[S_TEXT]->s_vaddr);
    case R_SN_INIT: return uint32_t(o->scn[S_INIT]->s_vaddr);
    case R_SN_FINI: return uint32_t(o->scn[S_FINI]->s_vaddr);
    case R_SN_RDATA: return uint32_t(o->scn[S_RDATA]->s_vaddr);
    case R_SN_DATA: return uint32_t(o->scn[S_DATA]->s_vaddr);
    case R_SN_SDATA: return uint32_t(o->scn[S_SDATA]->s_vaddr);
    case R_SN_SBSS: return uint32_t(o->scn[S_SBSS]->s_vaddr);
    case R_SN_BSS: return uint32_t(o->scn[S_BSS]->s_vaddr);
    default: return 0;
  }
}

// ---- converted code --------------------------------------------------------------

// Where the words of a converted code section went.  A row of a program
// (or a call site's bound, or a landing pad) that starts at input word b
// starts in the new code where the first of the words that run from b on
// (b and the words after it up to the end of its block) was placed: the
// rescheduler orders a block's words anew but keeps blocks apart, and the
// conversion puts the words it adds for a word before or after it.
struct Moved {
  obj_file *o;
  conv_section *s;
  int32_t disp;  // output address = map value - cum_extra + disp

  uint32_t vaddr() const { return uint32_t(s->p_scnhdr->s_vaddr); }
  // The end of the converted code: after the place of the section's last
  // word (what the rescheduler saves leaves filler after it, no code).
  uint32_t end_value() const { return s->map[s->nchange] + 4; }
  // The map value of a row starting at word b (b == nchange: the end).
  uint32_t at_word(int b) const {
    const int n = s->nchange;
    if (b >= n) return end_value();
    uint32_t best = s->map[b];
    for (int k = b; k < n && k < b + 256; ++k) {
      best = std::min(best, s->map[k]);
      if (s->change[k].cls & BRANCH) {
        if (k + 1 < n) best = std::min(best, s->map[k + 1]);
        break;
      }
    }
    return best;
  }
  // The map value where the code of words [first, last) ends: the place
  // of the first word after them that lies past every place they took.  A
  // word the rescheduler dropped (a nop filling the space up to the next
  // procedure) keeps the place of the word before it, and the words of
  // the last one may run on past that (a delay slot's word moved before
  // its call takes the call's place, the call and what follows it come
  // after): neither ends the code.
  uint32_t end_of(int first, int last) const {
    const int n = s->nchange;
    uint32_t top = 0;
    for (int k = std::max(first, 0); k < last && k < n; ++k) top = std::max(top, s->map[k]);
    for (int k = last; k < n; ++k)
      if (s->map[k] > top) return at_word(k);
    return end_value();
  }
  uint32_t out(uint32_t value) const { return value - uint32_t(s->cum_extra) + uint32_t(disp); }
};

class MovedLocations final : public eh::Locations {
 public:
  MovedLocations(const Moved &m, uint32_t in_start, uint32_t in_end, uint32_t new_start, uint32_t new_end)
      : m_(m), in_start_(in_start), in_end_(in_end), new_start_(new_start), new_end_(new_end) {}
  bool moved(uint64_t old, uint64_t *now, std::string *why) const override {
    const uint64_t a = uint64_t(in_start_) + old;
    if (old % 4 != 0 || a > in_end_) {
      if (why) *why = "a row of its call-frame program lies outside its code or inside an instruction";
      return false;
    }
    if (a == in_end_) {
      *now = new_end_ - new_start_;
      return true;
    }
    *now = m_.out(m_.at_word(int((uint32_t(a) - m_.vaddr()) / 4))) - new_start_;
    return true;
  }

 private:
  const Moved &m_;
  uint32_t in_start_, in_end_, new_start_, new_end_;
};

// ---- pass 1 --------------------------------------------------------------------

// The LSDA an FDE names: its section among `ot.excepts` and its offset
// there; false when the FDE names none.
bool lsda_of(const ObjTables &ot, const Frame &f, const eh::Fde &fde, size_t *which, uint32_t *at) {
  if (fde.lsda.enc == eh::kOmit) return false;
  const Fix *fx = f.held.at(fde.lsda.at);
  if (!fx) {
    if (fde.lsda.raw == 0) return false;
    refuse(ot.o, kFrameName, "an FDE's LSDA pointer has no relocation");
  }
  if (fx->t.kind != Target::kSection || fx->type != R_MIPS_32 || (fde.lsda.enc & 0x70) != 0)
    refuse(ot.o, kFrameName, "an FDE's LSDA pointer does not name a section of the object");
  for (size_t k = 0; k < ot.excepts.size(); ++k)
    if (ot.excepts[k].shndx == fx->t.shndx) {
      *which = k;
      *at = fx->t.value + uint32_t(fde.lsda.raw);
      return true;
    }
  return false;
}

// The end of the LSDA at `at`: the next one's start or its section's end.
uint32_t lsda_end(const ObjTables &ot, size_t which, uint32_t at) {
  const std::vector<uint32_t> &v = ot.lsda_starts[which];
  auto it = std::upper_bound(v.begin(), v.end(), at);
  return it == v.end() ? ot.excepts[which].size : *it;
}

// The code an FDE covers: its kind and its offset there, when pass 1 can
// tell (a symbol of a section of the object).
bool fde_code(const Frame &f, const eh::Fde &fde, int *sn, uint32_t *off) {
  const Fix *fx = f.held.at(fde.pc.at);
  if (!fx || fx->t.kind != Target::kSection || !code_kind(fx->t.sn)) return false;
  *sn = fx->t.sn;
  *off = fx->t.off + uint32_t(fde.pc.raw);
  return true;
}

// The conversion state of o's code kind sn, made in pass 1 (none in a link
// that converts nothing).
conv_section *conversion_of(obj_file *o, int sn) {
  for (int k = 0; k < 15 && o->conv_scns; ++k)
    if (o->conv_scns[k].type == sn && o->conv_scns[k].change) return &o->conv_scns[k];
  return nullptr;
}

// The object's .eh_frame sections read, checked and their relocations
// resolved as far as pass 1 can.
void read_frames(obj_file *o, const Sections &s, ObjTables &ot) {
  bool have_places = false, leaves_out = false;
  for (uint32_t i = 1; i < s.sh.size() && !leaves_out; ++i) leaves_out = elf_left_out(s.e, i);
  for (uint32_t i = 1; i < s.sh.size(); ++i) {
    if (s.names[i] != kFrameName || s.sh[i].sh_type == SHT_NOBITS || s.sh[i].sh_size == 0) continue;
    if (!s.holds(i)) error(4, text::kDamaged, kFrameName, "its bytes lie outside the object");
    if (!have_places) {
      ot.places = elf_joined_places(o->elf);
      have_places = true;
    }
    Frame f;
    f.held.shndx = i;
    f.held.name = kFrameName;
    f.held.offset = s.sh[i].sh_offset;
    f.held.size = s.sh[i].sh_size;
    std::string why;
    // A relocatable output passes the records on as they are, for a later
    // link to read, but for the FDEs of code it leaves out.
    if ((!rflag || leaves_out) && !eh::parse(s.e->o_praw + f.held.offset, f.held.size, s.c, &f.sec, &why))
      error(4, text::kDamaged, kFrameName, why.c_str());
    read_fixes(o, s, i, f.held, ot.places);
    if (rflag) verbatim_bytes += (f.held.size + 3) & ~size_t(3);
    ot.frames.push_back(std::move(f));
  }
}

// The sections that hold the LSDAs the FDEs name, and where each LSDA starts.
void find_lsdas(obj_file *o, const Sections &s, ObjTables &ot) {
  for (const Frame &f : ot.frames)
    for (const eh::Fde &fde : f.sec.fdes) {
      if (fde.lsda.enc == eh::kOmit || left_out_fde(f.held, fde)) continue;
      const Fix *fx = f.held.at(fde.lsda.at);
      if (!fx || fx->t.kind != Target::kSection) continue;
      size_t k = 0;
      while (k < ot.excepts.size() && ot.excepts[k].shndx != fx->t.shndx) ++k;
      if (k == ot.excepts.size()) {
        const uint32_t i = fx->t.shndx;
        if (!s.holds(i) || s.sh[i].sh_type == SHT_NOBITS)
          error(4, text::kDamaged, std::string(s.names[i]).c_str(), "an LSDA's bytes lie outside the object");
        Held h;
        h.shndx = i;
        h.name = std::string(s.names[i]);
        h.offset = s.sh[i].sh_offset;
        h.size = s.sh[i].sh_size;
        read_fixes(o, s, i, h, ot.places);
        ot.excepts.push_back(std::move(h));
        ot.lsda_starts.emplace_back();
      }
      ot.lsda_starts[k].push_back(fx->t.value + uint32_t(fde.lsda.raw));
    }
  for (auto &v : ot.lsda_starts) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  }
}

// An FDE gives its procedure's bounds as the compiler knew them: the
// conversion takes them as it takes a symbol's size (an object that has
// lost its local symbols, as -r output may, still tells them).
void bound_procedures(obj_file *o, const Frame &f) {
  for (const eh::Fde &fde : f.sec.fdes) {
    int sn;
    uint32_t off;
    if (!fde_code(f, fde, &sn, &off)) continue;
    conv_section *cs = conversion_of(o, sn);
    const uint64_t end = uint64_t(off) + uint64_t(fde.range.raw);
    if (!cs || off % 4 != 0 || end % 4 != 0 || end > 4 * uint64_t(cs->nchange) || end <= off) continue;
    change_rec *c = &cs->change[off / 4];
    c->sym_proc |= SYM_START;
    set_chg_is_target(c, 1);
    if (!chg_proc_start(c)) {
      set_chg_proc_start(c, 1);
      ++o->num_procs;
    }
    for (uint64_t k = off / 4 + 1; k < end / 4; ++k) cs->change[k].sym_proc |= SYM_INSIDE;
  }
}

// The landing pads an FDE's LSDA names: ways into the procedure the
// conversion must know (the unwinder enters them with the frame of the
// calls that throw); the LSDA's copy's room.
void mark_landing_pads(obj_file *o, const Sections &s, const ObjTables &ot, const Frame &f, const eh::Fde &fde) {
  size_t which;
  uint32_t at;
  if (!lsda_of(ot, f, fde, &which, &at)) return;
  const Held &h = ot.excepts[which];
  eh::Lsda l;
  std::string why;
  if (!eh::parse_lsda(s.e->o_praw + h.offset, h.size, at, s.c, &l, &why))
    error(4, text::kDamaged, h.name.c_str(), why.c_str());
  // A copy with its call sites moved: each of their three offsets may take
  // up to five bytes, the header's numbers padding for alignment.
  lsda_room += (lsda_end(ot, which, at) - at) + 12 * l.sites.size() + 32;
  int sn;
  uint32_t off;
  conv_section *cs = fde_code(f, fde, &sn, &off) ? conversion_of(o, sn) : nullptr;
  if (!cs) return;
  for (const eh::CallSite &site : l.sites) {
    if (site.landing_pad == 0) continue;
    const uint64_t pad = uint64_t(off) + site.landing_pad;
    if (pad % 4 != 0 || pad / 4 >= uint64_t(cs->nchange))
      refuse(o, h.name, "a landing pad lies outside its code or inside an instruction");
    change_rec *c = &cs->change[pad / 4];
    c->landing_pad = 1;
    set_chg_is_target(c, 1);
    unwind_note_landing_site(cs, uint64_t(off) + site.start, uint64_t(off) + site.start + site.length, int(pad / 4));
  }
}

}  // namespace

void unwind_merge(obj_file *o) {
  if (telmar_type != 1 || !o || !o->elf || o->base_flag) return;
  Sections s;
  if (!s.load(o->elf)) return;
  if (!ELFflag) {
    for (uint32_t i = 1; i < s.sh.size(); ++i)
      if (s.names[i] == kFrameName && s.sh[i].sh_size != 0) {
        error(6, text::kCoff, kFrameName);
        break;
      }
    return;
  }
  ObjTables ot;
  ot.o = o;
  read_frames(o, s, ot);
  if (ot.frames.empty()) return;
  if (rflag) {
    ot.verbatim = true;
    tables.push_back(std::move(ot));
    return;
  }
  find_lsdas(o, s, ot);
  // The room the records take at most, and what the conversion must know.
  const bool converting = sharable != 0;
  for (const Frame &f : ot.frames) {
    const unsigned char *bytes = s.e->o_praw + f.held.offset;
    std::string why;
    if (converting) bound_procedures(o, f);
    for (const eh::Cie &cie : f.sec.cies) {
      size_t bound = 0;
      if (!eh::program_bound(bytes + cie.insns, cie.end - cie.insns, &bound, &why))
        error(4, text::kDamaged, kFrameName, why.c_str());
      // (A CIE with an LSDA pointer may be written twice: its FDEs
      // without an LSDA name a copy without it.)
      frame_room += (eh::kCieOverhead + cie.end - cie.offset + bound) * (cie.lsda_enc != eh::kOmit ? 2 : 1);
    }
    for (const eh::Fde &fde : f.sec.fdes) {
      if (left_out_fde(f.held, fde)) continue;
      size_t bound = 0;
      if (!eh::program_bound(bytes + fde.insns, fde.end - fde.insns, &bound, &why))
        error(4, text::kDamaged, kFrameName, why.c_str());
      // The rows kept around a gp set-up that lends ra to t9.
      frame_room += eh::kFdeOverhead + bound + (converting ? 16 : 0);
      ++nfde_total;
      if (converting) mark_landing_pads(o, s, ot, f, fde);
    }
  }
  tables.push_back(std::move(ot));
}

void unwind_reserve() {
  room_taken = false;
  keep_relocations = false;
  host = 0;
  if (tables.empty() || !ELFflag || telmar_type != 1) return;
  if (rflag) {
    host = R_SN_RDATA;
    host_size = rd_size;
    frame_off = lsda_off = room = uint32_t(round16(int64_t(verbatim_bytes)));
    rd_size = int32_t(uint32_t(rd_size) + room);
    room_taken = keep_relocations = true;
    return;
  }
  // A static link that leaves symbols undefined makes no program.
  if (relocatable) return;
  hdr_off = 0;
  frame_off = uint32_t(round16(eh::hdr_size(nfde_total)));
  // The .eh_frame records, then the terminator.
  lsda_off = frame_off + uint32_t(round16(frame_room + 4));
  room = lsda_off + uint32_t(round16(lsda_room));
  host = R_SN_FINI;
  host_size = f_size;
  f_size = int32_t(uint32_t(f_size) + room);
  room_taken = true;
  // Code that is not converted keeps its rows where they are: the tables'
  // size is known now.  A dynamic link knows it once the code is converted.
  if (sharable == 0) fit_room();
}

bool unwind_kept() { return room_taken; }
bool unwind_search_table() { return room_taken && !keep_relocations; }
int unwind_host() { return room_taken ? host : 0; }
int32_t unwind_host_size() { return host_size; }

namespace {

bool resolve(obj_file *o, const Target &t, int64_t addend, uint32_t *out, std::string *why) {
  switch (t.kind) {
    case Target::kAbsolute: *out = uint32_t(t.value + addend); return true;
    case Target::kExternal: {
      const MEXTR *m = t.ext;
      const uint32_t sc = m->ext.asym.sc;
      if (sc == scUndefined || sc == scSUndefined || sc == scCommon || sc == scSCommon) {
        if (sharable == 0 && m->ext.weakext && (sc == scUndefined || sc == scSUndefined)) {
          *out = uint32_t(addend);
          return true;
        }
        *why = std::string("it points at ") + (m->name ? m->name : "a symbol") +
               ", which the link leaves to the run-time linker";
        return false;
      }
      *out = uint32_t(int64_t(m->ext.asym.value) + addend);
      return true;
    }
    case Target::kSection: {
      int32_t d = 0;
      if (!section_displacement(o, uint32_t(t.sn), &d)) {
        *why = "it points into " + std::string(t.name) + ", which the link does not place";
        return false;
      }
      const uint32_t in = kind_vaddr(o, t.sn) + t.off + uint32_t(addend);
      if (conv_section *s = code_kind(t.sn) ? converted(o, t.sn) : nullptr) {
        const Moved m{o, s, d};
        const uint32_t i = (in - m.vaddr()) / 4;
        if (i >= uint32_t(s->nchange)) *out = m.out(m.end_value() + (in - m.vaddr() - 4u * uint32_t(s->nchange)));
        else *out = m.out(s->map[i]);
        return true;
      }
      *out = in + uint32_t(d);
      return true;
    }
    default: *why = "it has no relocation"; return false;
  }
}

// The target of a pointer field: its relocation's, or for a field without
// one an absolute value of 0 (none).
bool pointer_target(obj_file *o, const Held &h, const eh::Pointer &p, uint32_t *out, std::string *why) {
  const Fix *fx = h.at(p.at);
  if (!fx) {
    if (p.raw == 0 && (p.enc & 0x70) == 0) {
      *out = 0;
      return true;
    }
    *why = "a pointer without relocation";
    return false;
  }
  const bool abs = (p.enc & 0x70) == 0;
  if (p.width != 4 || !((fx->type == R_MIPS_32 && abs) || (fx->type == R_MIPS_PC32 && !abs))) {
    *why = "a pointer whose relocation does not match its encoding";
    return false;
  }
  return resolve(o, fx->t, p.raw, out, why);
}

const plat::Codec &target_codec() { return targetsex == 1 ? plat::kLittleCodec : plat::kBigCodec; }

struct Builder {
  obj_file *o;
  const ObjTables &ot;
  std::vector<std::pair<uint32_t, uint32_t>> &table;
  uint32_t frame_at, lsda_at;  // addresses of the two areas

  // A converted procedure's frame as the conversion made it.
  struct Facts {
    eh::FrameGrowth growth;
    int32_t frame = 0;  // the input frame's size
    bool ra_in_t9 = false;
  };

  // The CIEs of the frame being built: where each was written, and where
  // its copy without an LSDA pointer was (0: not yet), which the FDEs of a
  // CIE with one name when they have no LSDA; what either copy says of the
  // personality routine.
  struct CiePlace {
    uint32_t at = 0, bare_at = 0;
    eh::CieOut how;
    std::vector<unsigned char> program;
  };
  std::vector<CiePlace> cies;

  void build();
  void one_fde(const Frame &f, const eh::Fde &fde);
  uint32_t cie_without_lsda(const eh::Cie &cie, CiePlace &place);
  uint32_t lsda_copy(const Frame &f, const eh::Fde &fde, const Moved &m, uint32_t in_start, uint32_t in_end,
                     uint32_t new_start, uint32_t new_end);
};

void Builder::build() {
  const plat::Codec &c = target_codec();
  for (const Frame &f : ot.frames) {
    const unsigned char *bytes = o->elf->o_praw + f.held.offset;
    cies.assign(f.sec.cies.size(), CiePlace{});
    size_t ci = 0, fi = 0;
    while (ci < f.sec.cies.size() || fi < f.sec.fdes.size()) {
      const bool cie_next =
          fi == f.sec.fdes.size() || (ci < f.sec.cies.size() && f.sec.cies[ci].offset < f.sec.fdes[fi].offset);
      if (!cie_next) {
        const eh::Fde &fde = f.sec.fdes[fi++];
        if (!left_out_fde(f.held, fde)) one_fde(f, fde);
        continue;
      }
      const eh::Cie &cie = f.sec.cies[ci];
      eh::CieOut &how = cies[ci].how;
      std::string why;
      if (cie.personality.enc != eh::kOmit) {
        how.personality = true;
        how.personality_indirect = (cie.personality.enc & eh::kIndirect) != 0;
        if (!pointer_target(o, f.held, cie.personality, &how.personality_target, &why))
          refuse(o, kFrameName, "a CIE's personality routine: " + why);
      }
      uint32_t reg;
      bool plain;
      if (!eh::initial_cfa_register(bytes, cie.end, cie, &reg, &plain, &why)) error(4, text::kDamaged, kFrameName, why.c_str());
      if (!plain && sharable != 0)
        refuse(o, kFrameName, "a CIE whose initial instructions save registers or set a frame (converted code)");
      cies[ci].program.assign(bytes + cie.insns, bytes + cie.end);
      cies[ci].at = frame_at + uint32_t(frame_bytes.size());
      eh::write_cie(cie, how, cies[ci].program, cies[ci].at, c, frame_bytes);
      ++ci;
    }
  }
}

// An FDE without an LSDA whose CIE gives one names a copy of the CIE
// without the 'L', written before its first such FDE: a pointer of 0 in the
// form every other pointer takes (relative to its field) would name the
// field itself, and the personality routine would read .eh_frame's bytes
// as call sites.
uint32_t Builder::cie_without_lsda(const eh::Cie &cie, CiePlace &place) {
  if (place.bare_at == 0) {
    eh::Cie bare = cie;
    bare.aug.erase(std::remove(bare.aug.begin(), bare.aug.end(), 'L'), bare.aug.end());
    bare.lsda_enc = eh::kOmit;
    place.bare_at = frame_at + uint32_t(frame_bytes.size());
    eh::write_cie(bare, place.how, place.program, place.bare_at, target_codec(), frame_bytes);
  }
  return place.bare_at;
}

void Builder::one_fde(const Frame &f, const eh::Fde &fde) {
  const plat::Codec &c = target_codec();
  const unsigned char *bytes = o->elf->o_praw + f.held.offset;
  const eh::Cie &cie = f.sec.cies[fde.cie];
  std::string why;
  const Fix *fx = f.held.at(fde.pc.at);
  if (!fx) refuse(o, kFrameName, "an FDE whose code has no relocation");
  if ((fx->type != R_MIPS_32 && fx->type != R_MIPS_PC32) || fde.pc.width != 4)
    refuse(o, kFrameName, "an FDE whose start's relocation does not match its encoding");
  const uint32_t range = uint32_t(fde.range.raw);
  eh::FdeOut out;
  out.cie_at = cies[fde.cie].at;
  out.lsda_field = cie.lsda_enc != eh::kOmit;
  std::vector<unsigned char> program;
  const unsigned char *prog = bytes + fde.insns;
  const size_t prog_size = fde.end - fde.insns;
  uint32_t initial_cfa;
  bool plain;
  if (!eh::initial_cfa_register(bytes, cie.end, cie, &initial_cfa, &plain, &why))
    error(4, text::kDamaged, kFrameName, why.c_str());

  conv_section *s = fx->t.kind == Target::kSection && code_kind(fx->t.sn) ? converted(o, fx->t.sn) : nullptr;
  if (!s) {
    if (!resolve(o, fx->t, fde.pc.raw, &out.start, &why)) refuse(o, kFrameName, "an FDE's code: " + why);
    out.end = out.start + range;
    if (!eh::rewrite_program(prog, prog_size, cie, initial_cfa, nullptr, eh::FrameGrowth{}, {}, c, program, &why))
      refuse(o, kFrameName, "an FDE's call-frame program: " + why);
    if (out.lsda_field) {
      if (!pointer_target(o, f.held, fde.lsda, &out.lsda_target, &why)) refuse(o, kFrameName, "an FDE's LSDA: " + why);
    }
  } else {
    int32_t d = 0;
    section_displacement(o, uint32_t(fx->t.sn), &d);
    const Moved m{o, s, d};
    const uint32_t in_start = kind_vaddr(o, fx->t.sn) + fx->t.off + uint32_t(fde.pc.raw);
    const uint32_t in_end = in_start + range;
    const uint32_t limit = m.vaddr() + 4u * uint32_t(s->nchange);
    if (in_start % 4 != 0 || range % 4 != 0 || in_start < m.vaddr() || in_end > limit || in_end < in_start)
      refuse(o, kFrameName, "an FDE whose code is not whole words of its section");
    out.start = m.out(m.at_word(int((in_start - m.vaddr()) / 4)));
    // The whole procedure, whatever the conversion moved inside it.
    out.end = m.out(m.end_of(int((in_start - m.vaddr()) / 4), int((in_end - m.vaddr()) / 4)));
    // The frame the conversion gave the procedure.
    eh::FrameGrowth growth;
    std::vector<eh::Insert> inserts;
    int32_t frame = 0;
    obj_file *saved = cur_obj;
    cur_obj = o;
    if (o->proc_table && o->num_procs > 0) {
      const proc_entry *p = addr_to_proc(in_start);
      frame = p->frame_size;
      if (p->frame_size > 0) {
        const int32_t slot = p->at_part1 ? p->gpoffset + p->part2 : p->gpoffset;
        if (slot < 0 || slot > p->frame_size)
          refuse(o, kFrameName, "the frame of " + conv_proc_name(s, int((in_start - m.vaddr()) / 4)) +
                                    " has its gp slot where its unwind table cannot follow");
        growth.grow = 16;
        growth.below = int64_t(slot) - p->frame_size;
      }
      // A gp set-up through bal lends ra to t9 for four words.
      if (p->scn == s && p->old_addr == in_start && p->prologue_len == 6) {
        eh::Insert lend{8, {0x0a, 0x09, 31, 25}};   // remember_state; register ra, t9
        eh::Insert back{24, {0x0b}};                 // restore_state
        inserts.push_back(lend);
        inserts.push_back(back);
      }
    }
    cur_obj = saved;
    const MovedLocations locs(m, in_start, in_end, out.start, out.end);
    // (The procedure's name, looked up only for a message.)
    auto proc = [&] { return conv_proc_name(s, int((in_start - m.vaddr()) / 4)); };
    int64_t deepest = 0;
    if (!eh::rewrite_program(prog, prog_size, cie, initial_cfa, &locs, growth, inserts, c, program, &why, &deepest))
      refuse(o, kFrameName, "the call-frame program of " + proc() + ": " + why);
    // The frame the program describes is the one the conversion grew (or
    // it describes none): another (a frame the procedure's code does not
    // make itself, as a part of a procedure laid out apart runs in) would
    // keep its old depths under the new code.
    if (deepest != 0 && deepest != frame)
      refuse(o, kFrameName, "the call-frame program of " + proc() + " describes a frame of " + std::to_string(deepest) +
                                " bytes, the conversion found " + std::to_string(frame));
    if (out.lsda_field) out.lsda_target = lsda_copy(f, fde, m, in_start, in_end, out.start, out.end);
  }
  if (out.lsda_field && out.lsda_target == 0) {
    out.cie_at = cie_without_lsda(cie, cies[fde.cie]);
    out.lsda_field = false;
  }
  const uint32_t at = frame_at + uint32_t(frame_bytes.size());
  eh::write_fde(out, program, at, c, frame_bytes);
  table.emplace_back(out.start, at);
}

// A converted procedure's LSDA written anew in the tables' room: its call
// sites and landing pads moved with the code; its action and type tables
// copied, each type entry made an indirect pointer to what the input's
// entry points at (to the input's entry itself when that holds the
// address: the link relocates it where it stands, for the run-time linker
// too).  Returns the copy's address, or 0 for an FDE without an LSDA.
uint32_t Builder::lsda_copy(const Frame &f, const eh::Fde &fde, const Moved &m, uint32_t in_start, uint32_t in_end,
                            uint32_t new_start, uint32_t new_end) {
  size_t which;
  uint32_t at;
  if (!lsda_of(ot, f, fde, &which, &at)) return 0;
  const Held &h = ot.excepts[which];
  const unsigned char *bytes = o->elf->o_praw + h.offset;
  const plat::Codec &c = target_codec();
  eh::Lsda l;
  std::string why;
  if (!eh::parse_lsda(bytes, h.size, at, c, &l, &why)) error(4, text::kDamaged, h.name.c_str(), why.c_str());
  // (An offset at the code's end is the FDE's end: a call site that runs
  // to the end covers every word the procedure's last ones became.)
  auto moved = [&](uint64_t off) -> uint32_t {
    const uint64_t a = uint64_t(in_start) + off;
    if (off % 4 != 0 || a > in_end) refuse(o, h.name, "a call site outside its code or inside an instruction");
    if (a == in_end) return new_end - new_start;
    return m.out(m.at_word(int((uint32_t(a) - m.vaddr()) / 4))) - new_start;
  };
  for (eh::CallSite &site : l.sites) {
    const uint32_t s0 = moved(site.start), s1 = moved(site.start + site.length);
    site.start = s0;
    site.length = s1 - s0;
    if (site.landing_pad != 0) site.landing_pad = moved(site.landing_pad);
  }
  const uint32_t end = lsda_end(ot, which, at);
  const uint32_t tail_from = at + l.actions;
  if (end < tail_from) refuse(o, h.name, "an LSDA whose call sites run into the next LSDA");
  while (lsda_bytes.size() % 4 != 0) lsda_bytes.push_back(0);
  const size_t copy = lsda_bytes.size();
  const size_t tail_at = eh::write_lsda(l, bytes + tail_from, end - tail_from, tail_from % 4, lsda_bytes);
  const uint32_t copy_addr = lsda_at + uint32_t(copy);
  // The type entries: every relocated field of the tail.
  bool retyped = false;
  for (const Fix &fx : h.fixes) {
    if (fx.at < tail_from || fx.at >= end) continue;
    if (l.ttype_enc == eh::kOmit || fx.type != R_MIPS_32 || fx.at + 4 > end ||
        !((l.ttype_enc & 0x0f) == eh::kAbsptr || (l.ttype_enc & 0x0f) == eh::kUdata4 ||
          (l.ttype_enc & 0x0f) == eh::kSdata4) || (l.ttype_enc & 0x70) != 0)
      refuse(o, h.name, "a relocated field of an LSDA that is no type entry of four bytes");
    const size_t field = copy + tail_at + (fx.at - tail_from);
    const uint32_t field_addr = lsda_at + uint32_t(field);
    uint32_t target;
    if (l.ttype_enc & eh::kIndirect) {
      if (!resolve(o, fx.t, int32_t(c.r32(bytes + fx.at)), &target, &why)) refuse(o, h.name, "a type entry: " + why);
    } else {
      Target self;
      self.kind = Target::kSection;
      self.sn = R_SN_RDATA;
      self.shndx = h.shndx;
      self.off = (h.shndx < ot.places.size() ? ot.places[h.shndx] : 0) + fx.at;
      if (obj_section_reloc_type(o->elf, int(h.shndx)) != R_SN_RDATA)
        refuse(o, h.name, "a type entry in a section the link does not keep as read-only data");
      if (!resolve(o, self, 0, &target, &why)) refuse(o, h.name, "a type entry: " + why);
    }
    c.w32(lsda_bytes.data() + field, target - field_addr);
    retyped = true;
  }
  if (retyped) lsda_bytes[copy + 1] = eh::kPcrelSdata4 | eh::kIndirect;
  return copy_addr;
}

}  // namespace

namespace {

// The object's offset in the output section of kind sn.
int32_t kind_start(const obj_file *o, int sn) {
  switch (sn) {
    case R_SN_TEXT: return o->text_start;
    case R_SN_INIT: return o->init_start;
    case R_SN_FINI: return o->fini_start;
    case R_SN_RDATA: return o->rdata_start;
    case R_SN_DATA: return o->data_start;
    case R_SN_SDATA: return o->sdata_start;
    case R_SN_SBSS: return o->sbss_start;
    case R_SN_BSS: return o->bss_start;
    default: return 0;
  }
}

// -r: each object's records copied whole; a relocation against a local
// symbol names the section symbol of its kind in the output instead, its
// addend (in the field) moved by the symbol's place there.
void build_verbatim() {
  const plat::Codec &c = target_codec();
  for (const ObjTables &ot : tables) {
    obj_file *o = ot.o;
    for (const Frame &f : ot.frames) {
      while (frame_bytes.size() % 4 != 0) frame_bytes.push_back(0);
      const uint32_t base = uint32_t(frame_bytes.size());
      const unsigned char *bytes = o->elf->o_praw + f.held.offset;
      // The records kept, each at its place in the copy (the removed bytes
      // of the FDEs left out before it taken off); a kept FDE's CIE pointer,
      // a distance back to its CIE, follows.
      std::vector<std::pair<uint32_t, uint32_t>> cut;  // removed [start, end)
      for (const eh::Fde &fde : f.sec.fdes)
        if (left_out_fde(f.held, fde)) cut.emplace_back(fde.offset, fde.end);
      auto moved = [&](uint32_t at) {
        uint32_t less = 0;
        for (const auto &[a, b] : cut)
          if (b <= at) less += b - a;
        return at - less;
      };
      auto removed = [&](uint32_t at) {
        for (const auto &[a, b] : cut)
          if (at >= a && at < b) return true;
        return false;
      };
      uint32_t from = 0;
      for (const auto &[a, b] : cut) {
        frame_bytes.insert(frame_bytes.end(), bytes + from, bytes + a);
        from = b;
      }
      frame_bytes.insert(frame_bytes.end(), bytes + from, bytes + f.held.size);
      if (!cut.empty())
        for (const eh::Fde &fde : f.sec.fdes) {
          if (left_out_fde(f.held, fde)) continue;
          const eh::Cie &cie = f.sec.cies[fde.cie];
          unsigned char *w = frame_bytes.data() + base + moved(fde.offset) + 4;
          c.w32(w, moved(fde.offset) + 4 - moved(cie.offset));
        }
      for (const Fix &fx : f.held.fixes) {
        if (removed(fx.at)) continue;
        OutRel r{base + moved(fx.at), fx.type, 0, nullptr};
        if (fx.t.kind == Target::kExternal) {
          r.ext = fx.t.ext;
        } else if (fx.t.kind == Target::kSection && fx.t.sn != 0 && fx.t.sn != R_SN_LIT8 && fx.t.sn != R_SN_LIT4 &&
                   fx.t.sn != R_SN_XDATA && fx.t.sn != R_SN_PDATA) {
          if ((fx.type != R_MIPS_32 && fx.type != R_MIPS_PC32) || uint64_t(fx.at) + 4 > f.held.size) {
            char buf[64];
            std::snprintf(buf, sizeof buf, text::kRelocType, unsigned(fx.type));
            refuse(o, kFrameName, buf);
          }
          r.section = fx.t.sn == R_SN_TEXT && o->init_flag ? int(R_SN_INIT) : fx.t.sn;
          unsigned char *w = frame_bytes.data() + r.at;
          uint32_t off = c.r32(w) + fx.t.off + uint32_t(kind_start(o, fx.t.sn));
          r.run = rsplit_run(r.section, off, &off);
          c.w32(w, off);
        } else {
          refuse(o, kFrameName, "a relocation against " + std::string(fx.t.name.empty() ? "a section" : fx.t.name) +
                                    ", which the output does not keep");
        }
        out_rels.push_back(r);
      }
    }
  }
}

}  // namespace

int32_t unwind_relocation_count() { return keep_relocations ? int32_t(out_rels.size()) : 0; }
OUTBUF **unwind_rel_buffer() { return &unwind_rel_outbuf; }

void unwind_write_relocations() {
  if (!keep_relocations || !unwind_rel_outbuf) return;
  const plat::Codec &c = headersex == 1 ? plat::kLittleCodec : plat::kBigCodec;
  unsigned char img[Elf32_Rel::kSize];
  for (const OutRel &r : out_rels) {
    uint32_t sym = 0;
    if (r.ext) {
      const int x = mextx(r.ext);
      sym = x >= 0 && size_t(x) < elf_symndx.size() ? elf_symndx[size_t(x)] : 0;
    } else {
      sym = r.run >= 0 ? rsplit_run_symbol(r.run) : uint32_t(elf_section_sym[r.section]);
    }
    if (sym == 0) error(1, "unwind tables: a relocation of .eh_frame names no symbol of the output\n");
    Elf32_Rel e{r.at, sym * 256 + r.type};
    e.write(img, c);
    write_outbuf(unwind_rel_outbuf, img, long(sizeof img));
  }
}

namespace {

// Every table built for the room at address `at`.  Their sizes do not
// depend on it: every pointer takes four bytes wherever it points.
void build_all(uint32_t at) {
  room_addr = at;
  frame_bytes.clear();
  lsda_bytes.clear();
  hdr_bytes.clear();
  std::vector<std::pair<uint32_t, uint32_t>> table;
  table.reserve(nfde_total);
  obj_file *saved = cur_obj;
  for (const ObjTables &ot : tables) {
    cur_obj = ot.o;
    Builder b{ot.o, ot, table, room_addr + frame_off, room_addr + lsda_off, {}};
    b.build();
  }
  cur_obj = saved;
  frame_bytes.resize(frame_bytes.size() + 4, 0);  // the terminator
  eh::write_hdr(room_addr + hdr_off, room_addr + frame_off, std::move(table), target_codec(), hdr_bytes);
}

// The room made as large as the tables: built once at a stand-in address.
// Only ever smaller than the room given before (an upper bound), so that
// what the first layout placed by it still fits.
void fit_room() {
  build_all(0);
  const uint32_t frame = uint32_t(round16(int64_t(frame_bytes.size())));
  const uint32_t fitted = frame_off + frame + uint32_t(round16(int64_t(lsda_bytes.size())));
  TELMAR_ASSERT(fitted <= room);
  host_total() = int32_t(uint32_t(host_total()) - (room - fitted));
  lsda_off = frame_off + frame;
  room = fitted;
}

}  // namespace

void unwind_fit() {
  if (room_taken && !keep_relocations) fit_room();
}

void unwind_build() {
  if (!room_taken) return;
  if (keep_relocations) {
    frame_bytes.clear();
    out_rels.clear();
    build_verbatim();
    return;
  }
  build_all(host_base() + uint32_t(host_size));
  if (frame_bytes.size() > lsda_off - frame_off) error(3, text::kRoom, frame_bytes.size(), size_t(lsda_off - frame_off));
  if (lsda_bytes.size() > room - lsda_off) error(3, text::kRoom, lsda_bytes.size(), size_t(room - lsda_off));
}

int unwind_sections(int64_t off, uint32_t addr) {
  if (!room_taken) return 0;
  room_file_off = off;
  if (keep_relocations) {
    const int ndx = new_section(strtab(".eh_frame"), SHT_PROGBITS, SHF_ALLOC, 0, uint32_t(off),
                                uint32_t(frame_bytes.size()), 0, 0, 4, 0);
    mk_outbuf(&eh_outbuf, int32_t(off));
    write_outbuf(eh_outbuf, frame_bytes.data(), long(frame_bytes.size()));
    lseek_outbuf(eh_outbuf, int32_t(off + room));
    return ndx;
  }
  TELMAR_ASSERT(addr == room_addr);
  new_section(strtab(".eh_frame_hdr"), SHT_PROGBITS, SHF_ALLOC, addr + hdr_off, uint32_t(off + hdr_off),
              uint32_t(hdr_bytes.size()), 0, 0, 4, 0);
  const int ndx = new_section(strtab(".eh_frame"), SHT_PROGBITS, SHF_ALLOC, addr + frame_off,
                              uint32_t(off + frame_off), uint32_t(frame_bytes.size()), 0, 0, 4, 0);
  if (!lsda_bytes.empty())
    new_section(strtab(".gcc_except_table"), SHT_PROGBITS, SHF_ALLOC, addr + lsda_off, uint32_t(off + lsda_off),
                uint32_t(lsda_bytes.size()), 0, 0, 4, 0);
  mk_outbuf(&eh_outbuf, int32_t(off));
  write_outbuf(eh_outbuf, hdr_bytes.data(), long(hdr_bytes.size()));
  lseek_outbuf(eh_outbuf, int32_t(off + frame_off));
  write_outbuf(eh_outbuf, frame_bytes.data(), long(frame_bytes.size()));
  lseek_outbuf(eh_outbuf, int32_t(off + lsda_off));
  write_outbuf(eh_outbuf, lsda_bytes.data(), long(lsda_bytes.size()));
  lseek_outbuf(eh_outbuf, int32_t(off + room));
  return ndx;
}

bool unwind_hdr_place(uint32_t *offset, uint32_t *vaddr, uint32_t *size) {
  if (!room_taken || keep_relocations) return false;
  *offset = uint32_t(room_file_off + hdr_off);
  *vaddr = room_addr + hdr_off;
  *size = uint32_t(hdr_bytes.size());
  return true;
}

long unwind_reload_gp(conv_section *s, void *) {
  if (!s || !is_code_section(s->type) || !s->change) return -1;
  const uint32_t vaddr = uint32_t(s->p_scnhdr->s_vaddr);
  for (int k = 0; k < s->nchange; ++k) {
    change_rec *c = &s->change[k];
    if (!c->landing_pad) continue;
    const proc_entry *p = addr_to_proc(vaddr + 4u * uint32_t(k));
    if (!(p->needs_gp || (p->regs_used & (1u << GP)))) continue;
    if (p->frame_size <= 0 || p->alloca_state == ALLOCA_REGIN)
      conv_refuse(s, k, "a landing pad of a procedure without a frame of fixed size to reload gp from");
    if (k > 0 && (s->change[k - 1].cls & BRANCH))
      conv_refuse(s, k, "a landing pad in the delay slot of a branch");
    const int32_t slot = p->at_part1 ? p->gpoffset + p->part2 : p->gpoffset;
    uint32_t words[3];
    const int n = gp_slot_load(SP, slot, words);
    // Before every word the conversion put before the pad's own, the load
    // and its delay.
    insert_before(c, _nop);
    for (int w = n - 1; w >= 0; --w) insert_before(c, words[w]);
  }
  return -1;
}

void unwind_note_landing_site(const conv_section *s, uint64_t start, uint64_t end, int pad) {
  SectionSites &x = landing_sites[s];
  if (!x.v.empty() && x.v.back().start > start) x.sorted = false;
  x.v.push_back({start, end, pad});
}

int unwind_landing_pad(const conv_section *s, int call) {
  auto it = landing_sites.find(s);
  if (it == landing_sites.end() || call < 0) return -1;
  SectionSites &x = it->second;
  if (!x.sorted) {
    std::stable_sort(x.v.begin(), x.v.end(), [](const LandingSite &a, const LandingSite &b) { return a.start < b.start; });
    x.sorted = true;
  }
  // The unwinder looks up the return address less one: a byte of the call's
  // delay slot.
  const uint64_t ip = 4 * uint64_t(call) + 7;
  // (The sites of an LSDA do not overlap, pass 1 refuses those that do;
  // those of two procedures lie in their own code.)
  auto at = std::upper_bound(x.v.begin(), x.v.end(), ip, [](uint64_t a, const LandingSite &b) { return a < b.start; });
  if (at == x.v.begin()) return -1;
  --at;
  return ip < at->end ? at->pad : -1;
}

void reset_unwind() {
  landing_sites.clear();
  tables.clear();
  room_taken = keep_relocations = false;
  out_rels.clear();
  unwind_rel_outbuf = nullptr;
  verbatim_bytes = 0;
  frame_room = lsda_room = nfde_total = 0;
  host = 0;
  host_size = 0;
  hdr_off = frame_off = lsda_off = room = 0;
  hdr_bytes.clear();
  frame_bytes.clear();
  lsda_bytes.clear();
  room_addr = 0;
  room_file_off = 0;
}
