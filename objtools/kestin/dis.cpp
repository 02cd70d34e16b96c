// The listing of one object: section, relocations, range, procedure
// headings, and the three routines the platform disassembler calls back.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "globals.h"
#include "kestin.h"
#include "messages.h"
#include "platform/disasm.h"
#include "platform/ldfcn.h"

namespace kestin {
namespace {

struct Proc {
  long index;
  uint32_t adr;
};

// What the listing of the current object keeps; the disassembler's
// callbacks read it.
struct Listing {
  LDFILE *h = nullptr;
  const CHDRR *st = nullptr;
  int target = plat::kBig;
  std::vector<reloc> rels;     // sorted by address
  std::vector<Proc> procs;     // every procedure, by address
  bool chosen_set = false;     // -p
  Proc chosen{};
  uint32_t loc = 0;            // address of the instruction being listed
  // get_pd's last answer and the addresses it covers.
  long pd_at = -1;
  uint32_t pd_lo = 1, pd_hi = 0;
  // Source interleaving.
  long last_sym = LONG_MIN;
  std::string src_name;        // as the symbolic table names it
  std::string src_path;        // as opened
  FILE *src = nullptr;
  int src_read = 0;            // lines of it read so far
  bool src_dead = false;

  ~Listing() {
    if (src) std::fclose(src);
  }
};

Listing *cur;

int object_order(uint16_t magic) {
  switch (magic) {
    case 0x160: case 0x163: case 0x140: return plat::kBig;
    case 0x162: case 0x166: case 0x142: return plat::kLittle;
    default: return gethostsex();
  }
}

const char *symbol_name(long isym) {
  SYMR y;
  if (ldtbread(cur->h, isym, &y) != LD_SUCCESS) return nullptr;
  return ldgetname(cur->h, &y);
}

bool get_pdr(long index, PDR &pd) { return ldgetpd(cur->h, index, &pd) == LD_SUCCESS; }

const char *proc_name(const Proc &p) {
  PDR pd;
  if (!get_pdr(p.index, pd) || pd.isym < 0) return nullptr;
  return symbol_name(pd.isym);
}

// The procedure that holds an address: the greatest start not above it.
const Proc *get_pd(uint32_t addr) {
  if (cur->chosen_set) return &cur->chosen;
  if (cur->procs.empty()) return nullptr;
  if (cur->pd_at >= 0 && addr >= cur->pd_lo && addr <= cur->pd_hi) return &cur->procs[size_t(cur->pd_at)];
  auto it = std::upper_bound(cur->procs.begin(), cur->procs.end(), addr,
                             [](uint32_t a, const Proc &p) { return a < p.adr; });
  if (it == cur->procs.begin()) return nullptr;
  --it;
  cur->pd_at = long(it - cur->procs.begin());
  cur->pd_lo = it->adr;
  auto next = std::upper_bound(it, cur->procs.end(), it->adr,
                               [](uint32_t a, const Proc &p) { return a < p.adr; });
  cur->pd_hi = next == cur->procs.end() ? UINT32_MAX : next->adr - 1;
  return &*it;
}

// ---- The disassembler's callbacks ------------------------------------------

// Names an operand: the external symbol of a relocation at this
// instruction, else a procedure that starts at the operand's address.
const char *symname(uint32_t addr) {
  if (!cur->st) return nullptr;
  auto it = std::lower_bound(cur->rels.begin(), cur->rels.end(), cur->loc,
                             [](const reloc &r, uint32_t a) { return int32_t(r.r_vaddr) < int32_t(a); });
  for (; it != cur->rels.end() && uint32_t(it->r_vaddr) == cur->loc; ++it)
    if (it->r_extern) return symbol_name(long(cur->st->hdr.isymMax) + long(it->r_symndx));
  auto p = std::lower_bound(cur->procs.begin(), cur->procs.end(), addr,
                            [](const Proc &q, uint32_t a) { return q.adr < a; });
  if (p != cur->procs.end() && p->adr == addr) return proc_name(*p);
  return nullptr;
}

uint32_t getword() {
  unsigned char b[4] = {0, 0, 0, 0};
  ldfread(b, 1, 4, cur->h);
  uint32_t w = plat::ub32(b);
  return swap ? plat::bswap32(w) : w;
}

// The source file a procedure's symbol belongs to, opened when -S asks.
void change_source(long isym) {
  cur->last_sym = isym;
  const long ifd = ld_ifd_symnum(cur->h, isym);
  std::string name;
  if (ifd >= 0 && ifd < cur->st->hdr.ifdMax) {
    if (const char *n = ldgetfdname(cur->h, cur->st->pfd[ifd])) name = n;
  }
  if (name == cur->src_name) return;
  if (cur->src) std::fclose(cur->src);
  cur->src = nullptr;
  cur->src_read = 0;
  cur->src_dead = false;
  cur->src_name = name;
  if (!sourceflag || name.empty()) return;
  cur->src_path = name;
  cur->src = std::fopen(name.c_str(), "r");
  if (!cur->src && name[0] != '/' && !prefix.empty()) {
    cur->src_path = prefix + "/" + name;
    cur->src = std::fopen(cur->src_path.c_str(), "r");
  }
  if (cur->src) std::printf(msg::kFileAnnounce, name.c_str());
}

void show_source(int line) {
  char buf[1024];
  if (cur->src_read == 0 && line > 10) {
    int n = 0;
    while (n < line - 10 && std::fgets(buf, sizeof buf, cur->src)) ++n;
    cur->src_read = n;
    std::printf(msg::kSkipping, n);
  }
  while (cur->src_read < line) {
    if (!std::fgets(buf, sizeof buf, cur->src)) {
      report(msg::kCannotAccessLine, cur->src_path.c_str(), line);
      cur->src_dead = true;
      return;
    }
    ++cur->src_read;
    std::printf(msg::kSourceLine, cur->src_read, buf);
  }
}

void header(uint32_t addr, uint32_t word) {
  if (dflag) {
    std::fputs("\t", stdout);
    return;
  }
  const Proc *p = cur->st ? get_pd(addr) : nullptr;
  PDR pd;
  int line = 0;
  bool have_line = false;
  if (p && get_pdr(p->index, pd) && pd.isym >= 0 && pd.iline >= 0 && cur->st->hdr.ilineMax > 0) {
    const int64_t idx = int64_t(pd.iline) + int64_t((addr - pd.adr) / 4);
    if (idx >= 0 && idx < cur->st->hdr.ilineMax) {
      line = cur->st->pline[idx];
      have_line = true;
    }
  }
  if (!have_line) {
    std::printf(msg::kPlainPrefix, addr, word);
    return;
  }
  if (pd.isym != cur->last_sym) change_source(pd.isym);
  if (cur->src && !cur->src_dead) show_source(line);
  std::printf(msg::kLinePrefix, cur->src_name.c_str(), line, addr, word);
}

// ---- One object ----------------------------------------------------------------

bool find_section(LDFILE *h, unsigned &index, scnhdr &sh) {
  for (unsigned i = 1; i <= HEADER(h).f_nscns; ++i)
    if (ldshread(h, i, &sh) == LD_SUCCESS && std::strncmp(sh.s_name, sname.c_str(), 8) == 0) {
      index = i;
      return true;
    }
  return false;
}

reloc decode_reloc(LDFILE *h, unsigned char *img) {
  // Relocation records are stored in the byte order of the object's records.
  if (LDSWAP(h)) swap_reloc(img, 1, gethostsex());
  reloc r;
  r.read(img, plat::codec(gethostsex()));
  return r;
}

void read_relocations(Listing &l, unsigned index, const scnhdr &sh) {
  if (sh.s_relptr == 0) return;
  long count = sh.s_nreloc;
  if (sh.s_flags & S_NRELOC_OVFL) {
    unsigned char first[RELSZ];
    if (ldrseek(l.h, index) != LD_SUCCESS) fail(msg::kCannotLdrseek, sname.c_str());
    if (ldfread(first, RELSZ, 1, l.h) != 1) fail(msg::kCannotFreadReloc, sname.c_str());
    count = long(uint32_t(decode_reloc(l.h, first).r_vaddr));
  }
  if (count == 0) return;
  std::vector<unsigned char> raw;
  try {
    raw.resize(size_t(count) * RELSZ);
  } catch (...) {
    report(msg::kCannotAllocReloc, sname.c_str());
    return;
  }
  if (ldrseek(l.h, index) != LD_SUCCESS) {
    report(msg::kCannotSeekReloc, sname.c_str());
    return;
  }
  if (ldfread(raw.data(), RELSZ, size_t(count), l.h) != size_t(count)) {
    report(msg::kCannotReadReloc, 1);
    return;
  }
  l.rels.reserve(size_t(count));
  for (long i = 0; i < count; ++i) l.rels.push_back(decode_reloc(l.h, raw.data() + i * RELSZ));
  std::stable_sort(l.rels.begin(), l.rels.end(),
                   [](const reloc &a, const reloc &b) { return a.r_vaddr < b.r_vaddr; });
}

void dodis(LDFILE *h, const char *name) {
  Listing l;
  l.h = h;
  cur = &l;
  l.target = object_order(HEADER(h).f_magic);
  swap = l.target != gethostsex();

  // 1. The section.
  unsigned index = 0;
  scnhdr sh;
  if (!find_section(h, index, sh)) {
    report(msg::kNoSection, kProgram, name, sname.c_str());
    return;
  }
  // 2. Its relocations.
  read_relocations(l, index, sh);

  // Every procedure, by address, for lookups.
  l.st = SYMTAB(h);
  if (l.st) {
    for (long i = 0; i < l.st->hdr.ipdMax; ++i) {
      PDR pd;
      if (!get_pdr(i, pd)) {
        report(msg::kLdgetpdFailure, kProgram);
        continue;
      }
      l.procs.push_back({i, pd.adr});
    }
    std::stable_sort(l.procs.begin(), l.procs.end(),
                     [](const Proc &a, const Proc &b) { return a.adr < b.adr; });
  }

  // 3. The range.
  const uint32_t sec_lo = uint32_t(sh.s_vaddr), sec_hi = sec_lo + uint32_t(sh.s_size);
  uint32_t start = sec_lo, end = sec_hi;
  if (pflag) {
    // Tables without procedure descriptors (an ELF object's symbols shown
    // as symbolic tables) have no procedures to look in.
    if (!l.st || l.st->hdr.ifdMax == 0 || l.st->hdr.ipdMax == 0) {
      report(msg::kNoSymtab, kProgram, pname.c_str());
      return;
    }
    bool found = false;
    for (long i = 0; i < l.st->hdr.ipdMax && !found; ++i) {
      PDR pd;
      if (!get_pdr(i, pd) || pd.isym < 0) continue;
      const char *n = symbol_name(pd.isym);
      if (n && pname == n) {
        found = true;
        l.chosen = {i, pd.adr};
        l.chosen_set = true;
      }
    }
    if (!found) {
      report(msg::kNotFound, kProgram, pname.c_str());
      return;
    }
    start = l.chosen.adr;
    end = sec_hi;
    for (const Proc &p : l.procs)
      if (p.adr > start && p.adr < end) end = p.adr;
    // A procedure of another section lists nothing of this one.
    if (start < sec_lo || start > sec_hi) start = end = sec_lo;
  } else if (Aflag) {
    if (A_start < sec_lo || A_end > sec_hi) fail("%s", msg::kOutsideRange);
    start = A_start;
    end = A_end;
  }
  uint32_t length = end - start;
  // A section without contents in the file (.bss) has no words to list,
  // whatever its file pointer says.
  if (sh.s_scnptr == 0 || length == 0 || (sh.s_flags & (STYP_BSS | STYP_SBSS))) return;
  const long offset = long(uint32_t(sh.s_scnptr)) + long(start - sec_lo);
  // Only words the file holds are listed.
  if (ldfseek(h, 0, SEEK_END) != 0) return;
  const long object_end = std::ftell(IOPTR(h)) - OFFSET(h);
  if (object_end <= offset) return;
  if (uint64_t(length) > uint64_t(object_end - offset)) length = uint32_t(object_end - offset);

  // 4, 5. Procedure headings: which is due first.
  const bool table = !pflag && !sflag && l.st && !l.procs.empty();
  long due = -1;           // position in l.procs of the next heading
  bool due_chosen = false;
  const Proc *first_heading = nullptr;
  auto next_above = [&](uint32_t a) -> long {
    for (size_t k = 0; k < l.procs.size(); ++k)
      if (l.procs[k].adr > a) return long(k);
    return -1;
  };
  if (pflag) {
    due_chosen = true;
  } else if (table) {
    if (Aflag) {
      // The first instruction of a range names the procedure it lies in.
      first_heading = get_pd(start);
      due = next_above(start);
    } else {
      due = 0;
    }
  }

  // 6. Symbols in, stream at the range.
  if (l.st) ldreadst(h, -1);
  if (ldfseek(h, offset, SEEK_SET) != 0) return;

  // 7. The listing.
  auto heading = [&](const Proc &p) -> bool {
    PDR pd;
    const char *n = get_pdr(p.index, pd) && pd.isym >= 0 ? symbol_name(pd.isym) : nullptr;
    if (!n) {
      report(msg::kCannotFindSymbol, kProgram, get_pdr(p.index, pd) ? int(pd.isym) : int(p.index));
      return false;
    }
    if (!dflag) std::fputs("\t", stdout);
    std::printf(msg::kProcHeading, n);
    return true;
  };
  for (l.loc = start; l.loc - start < length;) {
    if (first_heading) {
      if (!heading(*first_heading)) return;
      first_heading = nullptr;
    } else if (due_chosen && l.loc == l.chosen.adr) {
      if (!heading(l.chosen)) return;
      due_chosen = false;
    } else if (due >= 0 && l.loc == l.procs[size_t(due)].adr) {
      if (!heading(l.procs[size_t(due)])) return;
      due = next_above(l.loc);
    }
    l.loc += uint32_t(disassembler(l.loc, hflag, symname, nullptr, getword, header));
  }
}

}  // namespace

void process(const char *file) {
  LDFILE *h = ldopen(file, nullptr);
  LDFILE *h2 = h ? ldaopen(file, h) : nullptr;
  if (!h || !h2) fail(msg::kCannotOpen, kProgram, file);
  if (TYPE(h) != ARTYPE) {
    dodis(h, file);
  } else {
    LDFILE *m = ldaopen(file, h);
    if (!m) {
      report(msg::kCannotLdaopen, kProgram, file);
    } else {
      do {
        ARCHDR ar;
        if (ldahread(m, &ar) != LD_SUCCESS) continue;
        std::printf(msg::kFileHeading, ar.ar_name);
        char label[4096];
        std::snprintf(label, sizeof label, msg::kMemberName, file, ar.ar_name);
        dodis(m, label);
      } while (ldclose(m) == 0);
    }
  }
  cur = nullptr;
  ldaclose(h2);
  ldaclose(h);
}

}  // namespace kestin
