// The sections a relocatable ELF output keeps apart from their kind: kept
// section groups' members and LSDA tables, cut out of the kind's one
// section at the writer (see rsplit.h).
#include "rsplit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diag.h"
#include "elfhdr.h"
#include "globals.h"
#include "libobj/relocfield.h"
#include "merge.h"
#include "output.h"
#include "relocate.h"
#include "platform/ldfcn.h"
#include "tables.h"
#include "unwind.h"

namespace {

// One run of a kind: a kept section, or a stretch of the kind between them.
struct Run {
  int sn = 0;
  uint32_t start = 0, size = 0, align = 16;
  uint64_t nrel = 0;
  std::string name;  // a kept section's input name; empty for a stretch
  int group = -1;    // the output group it belongs to
  int ndx = 0, rel_ndx = 0;
  uint32_t sym = 0;  // its section symbol, for a run after the kind's first
  uint64_t written = 0;
};

struct Group {
  std::string signature;
  bool comdat = false;
  std::vector<size_t> runs;
  bool by_section = false;  // named by its first member's section symbol
  int ndx = 0;
};

constexpr int kKinds[] = {R_SN_RDATA, R_SN_TEXT, R_SN_INIT, R_SN_FINI, R_SN_DATA, R_SN_SDATA, R_SN_SBSS, R_SN_BSS};

bool planned = false;
std::vector<Run> runs;                 // by kind in kKinds' order, each kind's by offset
std::unordered_map<int, std::pair<size_t, size_t>> kind_runs;  // sn -> [first, end) of runs
std::vector<Group> groups;

uint32_t kind_size(int sn) {
  switch (sn) {
    case R_SN_TEXT: return uint32_t(t_size);
    case R_SN_INIT: return uint32_t(i_size);
    case R_SN_FINI: return uint32_t(f_size);
    case R_SN_RDATA: return uint32_t(unwind_host() == R_SN_RDATA ? unwind_host_size() : rd_size);
    case R_SN_DATA: return uint32_t(d_size);
    case R_SN_SDATA: return uint32_t(sd_size);
    case R_SN_SBSS: return uint32_t(sb_size);
    case R_SN_BSS: return uint32_t(b_size);
    default: return 0;
  }
}

// The output kind of an object's kind (-init's object puts its text in .init).
int out_kind(const obj_file *o, int sn) { return sn == R_SN_TEXT && o->init_flag ? int(R_SN_INIT) : sn; }

uint32_t object_start(const obj_file *o, int sn) {
  switch (sn) {
    case R_SN_TEXT: return uint32_t(o->text_start);
    case R_SN_INIT: return uint32_t(o->init_start);
    case R_SN_FINI: return uint32_t(o->fini_start);
    case R_SN_RDATA: return uint32_t(o->rdata_start);
    case R_SN_DATA: return uint32_t(o->data_start);
    case R_SN_SDATA: return uint32_t(o->sdata_start);
    case R_SN_SBSS: return uint32_t(o->sbss_start);
    case R_SN_BSS: return uint32_t(o->bss_start);
    default: return 0;
  }
}

bool lsda_table(std::string_view name) {
  constexpr std::string_view kLsda = ".gcc_except_table";
  return name.substr(0, kLsda.size()) == kLsda && (name.size() == kLsda.size() || name[kLsda.size()] == '.');
}

// One joined section of an input at its offset in the output kind.
struct Rec {
  uint32_t start, size, align;
  uint64_t nrel;
  bool kept_apart;
  std::string name;
  int group;
};

void plan() {
  if (planned) return;
  planned = true;
  if (!ELFflag || !rflag || telmar_type != 1) return;
  std::unordered_map<int, std::vector<Rec>> recs;
  bool any = false;
  for (int i = 0; i < iobj_fileMax; ++i) {
    obj_file *o = xobj_file(i);
    if (o->kind == K_SHARED || !o->elf || o->base_flag) continue;
    const std::vector<elf_joined_section> secs = elf_joined_sections(o->elf);
    // The groups this object brings: their members are all kept or all
    // left out.
    std::unordered_map<uint32_t, int> group_of;
    for (const elf_group &g : elf_section_groups(o->elf)) {
      if (g.members.empty() || elf_left_out(o->elf, g.members[0])) continue;
      for (uint32_t m : g.members) group_of[m] = int(groups.size());
      groups.push_back({g.signature, g.comdat, {}, false, 0});
    }
    // Pass 2 reads the object without the view's parse, which goes again.
    obj_keep_parse(o->elf, nullptr);
    for (const elf_joined_section &s : secs) {
      if (s.rsn == R_SN_LIT8 || s.rsn == R_SN_LIT4) continue;
      const int sn = out_kind(o, s.rsn);
      auto g = group_of.find(s.shndx);
      const int grp = g == group_of.end() ? -1 : g->second;
      const bool apart = s.size != 0 && (grp >= 0 || lsda_table(s.name));
      uint32_t align = s.align == 0 || (s.align & (s.align - 1)) ? 1 : s.align;
      if (align > 16) align = 16;
      recs[sn].push_back({object_start(o, sn) + s.place, s.size, align, s.nrel, apart, s.name, grp});
      any |= apart;
    }
  }
  if (!any) {
    groups.clear();
    return;
  }
  for (int sn : kKinds) {
    std::vector<Rec> &v = recs[sn];
    if (std::none_of(v.begin(), v.end(), [](const Rec &r) { return r.kept_apart; })) continue;
    std::stable_sort(v.begin(), v.end(), [](const Rec &a, const Rec &b) { return a.start < b.start; });
    const size_t first = runs.size();
    const uint32_t total = kind_size(sn);
    uint32_t pos = 0;
    uint64_t nrel = 0;
    auto stretch = [&](uint32_t end) {
      if (end > pos || nrel != 0) {
        Run r;
        r.sn = sn;
        r.start = pos;
        r.size = end - pos;
        r.nrel = nrel;
        // No more alignment than its place has: a later link that joins the
        // runs again, each on its alignment, finds every byte where it was.
        r.align = pos == 0 ? 16 : std::min<uint32_t>(16, pos & (0u - pos));
        runs.push_back(r);
      }
      nrel = 0;
    };
    for (const Rec &x : v) {
      if (!x.kept_apart) {
        nrel += x.nrel;
        continue;
      }
      if (x.start < pos || uint64_t(x.start) + x.size > total)
        error(1, "assertion failed: the kept sections of a kind overlap at %s line %d\n", __FILE_NAME__, __LINE__);
      stretch(x.start);
      Run r;
      r.sn = sn;
      r.start = x.start;
      r.size = x.size;
      r.align = x.align;
      r.nrel = x.nrel;
      r.name = x.name;
      r.group = x.group;
      if (x.group >= 0) groups[size_t(x.group)].runs.push_back(runs.size());
      runs.push_back(r);
      pos = x.start + x.size;
    }
    stretch(total > pos ? total : pos);
    kind_runs[sn] = {first, runs.size()};
  }
  // A group is named by its signature symbol: a global of the output, or
  // the section symbol of a member of that name (gas's form when the
  // signature is a section's name).  One the output cannot name keeps its
  // members apart, but as no group.
  for (Group &g : groups) {
    if (g.runs.empty()) continue;
    const MEXTR *m = slookup_mext(g.signature.c_str());
    if (!m && runs[g.runs[0]].name == g.signature) g.by_section = true;
    else if (!m) g.runs.clear();
  }
}

// The run of kind sn holding offset `value` (one at a run's end belongs
// to the run starting there, past the last to the last).
const Run *run_at(int sn, uint32_t value) {
  plan();
  auto k = kind_runs.find(sn);
  if (k == kind_runs.end()) return nullptr;
  const auto b = runs.begin() + long(k->second.first), e = runs.begin() + long(k->second.second);
  auto it = std::upper_bound(b, e, value, [](uint32_t v, const Run &r) { return v < r.start; });
  return it == b ? &*b : &*(it - 1);
}

uint32_t run_symbol(const Run &r) {
  const Run &first = runs[kind_runs[r.sn].first];
  return &r == &first ? uint32_t(elf_section_sym[r.sn]) : r.sym;
}

const plat::Codec &out_codec() { return headersex == 1 ? plat::kLittleCodec : plat::kBigCodec; }

}  // namespace

bool rsplit_active() {
  plan();
  return !runs.empty();
}

void rsplit_group_headers() {
  if (!rsplit_active()) return;
  for (Group &g : groups) {
    if (g.runs.empty()) continue;
    uint32_t members = 0;
    for (size_t r : g.runs) members += runs[r].nrel ? 2 : 1;
    g.ndx = new_section(strtab(".group"), SHT_GROUP, 0, 0, 0, 4 * (1 + members), 0, 0, 4, 4);
  }
}

int rsplit_sections(int sn, const char *name, uint32_t type, uint32_t flags, int64_t off) {
  if (!rsplit_active()) return -1;
  auto k = kind_runs.find(sn);
  if (k == kind_runs.end()) return -1;
  int first = -1;
  for (size_t i = k->second.first; i < k->second.second; ++i) {
    Run &r = runs[i];
    const bool grouped = r.group >= 0 && !groups[size_t(r.group)].runs.empty();
    r.ndx = new_section(strtab(r.name.empty() ? name : r.name.c_str()), type, flags | (grouped ? uint32_t(SHF_GROUP) : 0u), 0,
                        uint32_t(off + r.start), r.size, 0, 0, r.align, 0);
    if (first < 0) first = r.ndx;
  }
  return first;
}

bool rsplit_rel_sections(int sn, const char *relname, int64_t at, int64_t count, std::vector<int> &relsecs) {
  if (!rsplit_active()) return false;
  auto k = kind_runs.find(sn);
  if (k == kind_runs.end()) return false;
  int64_t total = 0;
  for (size_t i = k->second.first; i < k->second.second; ++i) total += int64_t(runs[i].nrel);
  TELMAR_ASSERT(total == count);
  for (size_t i = k->second.first; i < k->second.second; ++i) {
    Run &r = runs[i];
    if (r.nrel == 0) continue;
    const bool grouped = r.group >= 0 && !groups[size_t(r.group)].runs.empty();
    const std::string name = r.name.empty() ? std::string(relname) : ".rel" + r.name;
    r.rel_ndx = new_section(strtab(name.c_str()), SHT_REL, grouped ? uint32_t(SHF_GROUP) : 0u, 0, uint32_t(at),
                            uint32_t(8 * r.nrel), 0, uint32_t(r.ndx), 4, 8);
    relsecs.push_back(r.rel_ndx);
    at += int64_t(8 * r.nrel);
  }
  return true;
}

uint32_t rsplit_number_symbols(uint32_t first) {
  if (!rsplit_active()) return first;
  for (const auto &[sn, span] : kind_runs)
    for (size_t i = span.first + 1; i < span.second; ++i) runs[i].sym = first++;
  return first;
}

void rsplit_write_section_symbols(OUTBUF *symtab) {
  if (!rsplit_active() || !symtab) return;
  // In the order rsplit_number_symbols gave them.
  std::vector<const Run *> order;
  for (const auto &[sn, span] : kind_runs)
    for (size_t i = span.first + 1; i < span.second; ++i) order.push_back(&runs[i]);
  std::sort(order.begin(), order.end(), [](const Run *a, const Run *b) { return a->sym < b->sym; });
  for (const Run *r : order) {
    Elf32_Sym s{};
    s.st_info = uint8_t(STB_LOCAL * 16 + STT_SECTION);
    s.st_shndx = uint16_t(r->ndx);
    unsigned char img[Elf32_Sym::kSize];
    s.write(img, out_codec());
    write_outbuf(symtab, img, long(sizeof img));
  }
}

void rsplit_symbol(int sn, uint16_t *shndx, uint32_t *value) {
  const Run *r = run_at(sn, *value);
  if (!r) return;
  *shndx = uint16_t(r->ndx);
  *value -= r->start;
}

void rsplit_class_symbol(uint32_t sc, uint16_t *shndx, uint32_t *value) {
  static constexpr struct {
    uint32_t sc;
    int sn;
  } kClassKind[] = {{scText, R_SN_TEXT}, {scData, R_SN_DATA}, {scSData, R_SN_SDATA}, {scRData, R_SN_RDATA},
                    {scInit, R_SN_INIT}, {scFini, R_SN_FINI}, {scBss, R_SN_BSS},   {scSBss, R_SN_SBSS}};
  for (const auto &k : kClassKind)
    if (k.sc == sc) rsplit_symbol(k.sn, shndx, value);
}

uint32_t rsplit_target(int sn, uint32_t value, uint32_t *offset) {
  *offset = value;
  const Run *r = run_at(sn, value);
  if (!r) return 0;
  *offset = value - r->start;
  return run_symbol(*r);
}

int rsplit_run(int sn, uint32_t value, uint32_t *offset) {
  *offset = value;
  const Run *r = run_at(sn, value);
  if (!r) return -1;
  *offset = value - r->start;
  return int(r - runs.data());
}

uint32_t rsplit_run_symbol(int run) {
  return run >= 0 && size_t(run) < runs.size() ? run_symbol(runs[size_t(run)]) : 0;
}

void rsplit_write_relocs(OUTBUF *buf, obj_file *o, int sn, unsigned char *contents, int32_t size, int32_t start,
                         const reloc *relocs, int n) {
  using relfield::Field;
  const plat::Codec &c = targetsex == 1 ? plat::kLittleCodec : plat::kBigCodec;
  const int kind = out_kind(o, sn);
  // Each local entry's target in its kind, from the fields as relocation
  // left them (a high half's with the low half it pairs with, a low half's
  // with the high half before it).
  auto field = [&](const reloc &r, Field f) -> unsigned char * {
    const int64_t at = int64_t(uint32_t(r.r_vaddr)) - start;
    if (!contents || at < 0 || at + relfield::field_width(f) > size) return nullptr;
    return contents + at;
  };
  auto local = [](const reloc &r) {
    return !r.r_extern && r.r_symndx >= R_SN_TEXT && r.r_symndx <= R_SN_FINI && r.r_symndx != R_SN_LIT8 &&
           r.r_symndx != R_SN_LIT4 && r.r_symndx != R_SN_XDATA && r.r_symndx != R_SN_PDATA && r.r_symndx != R_SN_NULL;
  };
  std::vector<int64_t> target(size_t(n), -1);
  std::vector<int> hi_of(size_t(n), -1);  // a low half's high half
  std::vector<int> last_hi(16, -1);
  for (int k = 0; k < n; ++k) {
    const reloc &r = relocs[k];
    if (!local(r)) continue;
    unsigned char *w;
    switch (r.r_type) {
      case R_REFWORD:
        if ((w = field(r, Field::Word))) target[size_t(k)] = c.r32(w);
        break;
      case R_JMPADDR:
        if ((w = field(r, Field::Jump26))) target[size_t(k)] = (c.r32(w) & 0x03ffffff) << 2;
        break;
      case R_REFHALF:
        if ((w = field(r, Field::Half))) target[size_t(k)] = uint16_t(relfield::sext16(c.r16(w)));
        break;
      case R_GPREL:
        if ((w = field(r, Field::Low16))) target[size_t(k)] = uint32_t(relfield::sext16(c.r32(w)));
        break;
      case R_REFHI: {
        last_hi[r.r_symndx] = k;
        const int lo = paired_lo(relocs, n, k);
        unsigned char *lw = lo < n && relocs[lo].r_type == R_REFLO ? field(relocs[lo], Field::Low16) : nullptr;
        if ((w = field(r, Field::Low16)) && lw) target[size_t(k)] = relfield::hilo_addend(c.r32(w), c.r32(lw));
        break;
      }
      case R_REFLO: {
        const int hi = last_hi[r.r_symndx];
        hi_of[size_t(k)] = hi;
        unsigned char *hw = hi >= 0 ? field(relocs[hi], Field::Low16) : nullptr;
        if ((w = field(r, Field::Low16)))
          target[size_t(k)] = hw ? relfield::hilo_addend(c.r32(hw), c.r32(w)) : uint32_t(relfield::sext16(c.r32(w)));
        break;
      }
      default: break;
    }
  }
  auto refuse = [&](const char *why) {
    const std::string name = std::string(o->name ? o->name : "") + (o->ar_name ? std::string("(") + o->ar_name + ")" : "");
    error(1, "%s: a relocation entry cannot follow its target into a section kept apart: %s\n", name.c_str(), why);
  };
  // The fields made relative to their target's run.
  std::vector<uint32_t> sym(size_t(n), 0);
  for (int k = 0; k < n; ++k) {
    const reloc &r = relocs[k];
    if (!local(r)) continue;
    const int tkind = out_kind(o, int(r.r_symndx));
    if (target[size_t(k)] < 0) {
      if (run_at(tkind, 0)) refuse("its field lies outside its section or its type is not one the output moves");
      continue;
    }
    uint32_t off = 0;
    sym[size_t(k)] = rsplit_target(tkind, uint32_t(target[size_t(k)]), &off);
    if (off == uint32_t(target[size_t(k)])) continue;
    unsigned char *w = nullptr;
    switch (r.r_type) {
      case R_REFWORD: c.w32(field(r, Field::Word), off); break;
      case R_JMPADDR:
        w = field(r, Field::Jump26);
        relfield::place_field(w, Field::Jump26, off >> 2, c);
        break;
      case R_REFHALF:
      case R_GPREL:
        if (!relfield::fits_s16(int64_t(off))) refuse("its 16-bit field cannot hold the offset");
        relfield::place_field(field(r, r.r_type == R_REFHALF ? Field::Half : Field::Low16),
                              r.r_type == R_REFHALF ? Field::Half : Field::Low16, off, c);
        break;
      case R_REFHI: relfield::place_field(field(r, Field::Low16), Field::Low16, relfield::hi16_carry(off), c); break;
      case R_REFLO: relfield::place_field(field(r, Field::Low16), Field::Low16, off, c); break;
      default: break;
    }
  }
  // A low half sharing its high half with another must agree with it.
  for (int k = 0; k < n; ++k) {
    const reloc &r = relocs[k];
    if (!local(r) || r.r_type != R_REFLO || hi_of[size_t(k)] < 0 || target[size_t(k)] < 0) continue;
    uint32_t off = 0;
    rsplit_target(out_kind(o, int(r.r_symndx)), uint32_t(target[size_t(k)]), &off);
    unsigned char *hw = field(relocs[hi_of[size_t(k)]], Field::Low16), *lw = field(r, Field::Low16);
    if (hw && lw && relfield::hilo_addend(c.r32(hw), c.r32(lw)) != off)
      refuse("a high half shared by low halves in sections kept apart");
  }
  // The entries, each in its run's table.
  const plat::Codec &hc = out_codec();
  for (int k = 0; k < n; ++k) {
    const reloc &r = relocs[k];
    Elf32_Rel e;
    Elf_Reloc(&r, 1, &e);
    if (Run *run = const_cast<Run *>(run_at(kind, uint32_t(r.r_vaddr)))) {
      // The entries come in the order of the runs: each run's table must
      // be whole before the next one's starts.
      auto span = kind_runs[kind];
      for (size_t i = span.first; i < span.second && &runs[i] != run; ++i)
        if (runs[i].written != runs[i].nrel) refuse("its entries are not in the order of its sections");
      if (++run->written > run->nrel) refuse("its entries are not in the order of its sections");
      e.r_offset -= run->start;
    }
    if (local(r) && sym[size_t(k)]) e.r_info = sym[size_t(k)] * 256 + (e.r_info & 0xff);
    unsigned char img[Elf32_Rel::kSize];
    e.write(img, hc);
    write_outbuf(buf, img, long(sizeof img));
  }
}

int64_t rsplit_write_groups(int64_t at, int symtab) {
  if (!rsplit_active()) return at;
  const plat::Codec &hc = out_codec();
  OUTBUF *buf = nullptr;
  for (const Group &g : groups) {
    if (g.runs.empty() || !g.ndx) continue;
    std::vector<unsigned char> bytes(4);
    hc.w32(bytes.data(), g.comdat ? uint32_t(GRP_COMDAT) : 0u);
    auto add = [&](uint32_t v) {
      bytes.resize(bytes.size() + 4);
      hc.w32(bytes.data() + bytes.size() - 4, v);
    };
    for (size_t r : g.runs) {
      add(uint32_t(runs[r].ndx));
      if (runs[r].rel_ndx) add(uint32_t(runs[r].rel_ndx));
    }
    uint32_t sig = 0;
    if (g.by_section) {
      sig = run_symbol(runs[g.runs[0]]);
    } else if (const MEXTR *m = slookup_mext(g.signature.c_str())) {
      const int x = mextx(m);
      sig = x >= 0 && size_t(x) < elf_symndx.size() ? elf_symndx[size_t(x)] : 0;
    }
    if (sig == 0) error(1, "section group %s: its signature symbol is not in the output\n", g.signature.c_str());
    Elf32_Shdr &h = section_header(g.ndx);
    h.sh_offset = uint32_t(at);
    h.sh_size = uint32_t(bytes.size());
    h.sh_link = uint32_t(symtab);
    h.sh_info = sig;
    if (!buf) mk_outbuf(&buf, int32_t(at));
    else lseek_outbuf(buf, int32_t(at));
    write_outbuf(buf, bytes.data(), long(bytes.size()));
    at += int64_t(bytes.size());
  }
  return at;
}

void reset_rsplit() {
  planned = false;
  runs.clear();
  kind_runs.clear();
  groups.clear();
}
