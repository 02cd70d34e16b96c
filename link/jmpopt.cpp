// Jump optimisation: a j or jal whose delay slot holds a nop gets a copy of
// its destination's first instruction in the slot and aims one instruction
// further.  Relocation has made every text relocation section-relative, so
// each jump shows as a local R_JMPADDR entry of its object.
#include "jmpopt.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "diag.h"
#include "globals.h"
#include "objfile.h"
#include "output.h"
#include "platform/endian.h"
#include "tables.h"

namespace {

int32_t round16(int32_t v) { return (v + 15) & ~15; }

// An object's share of the output text: [start, start + rounded size); the
// bytes past its own text are the zero padding the output holds there.
struct TextPart {
  int32_t start;
  int32_t size;
  const unsigned char *text;
};
std::vector<TextPart> parts;

bool ordinary(const obj_file *o) { return o->kind != K_SHARED && !o->init_flag && !o->base_flag; }

void collect_parts() {
  parts.clear();
  for (int i = Aflag ? 1 : 0; i < iobj_fileMax; ++i) {
    const obj_file *o = xobj_file(i);
    if (!ordinary(o) || o->scn[S_TEXT]->s_size <= 0) continue;
    parts.push_back(TextPart{o->text_start, o->scn[S_TEXT]->s_size, o->contents[C_TEXT]});
  }
  std::sort(parts.begin(), parts.end(), [](const TextPart &a, const TextPart &b) { return a.start < b.start; });
}

// Whether an instruction may sit in a delay slot, by its major opcode:
// 1 yes, 0 no, 2 by the function code (special), 3 by the rs field
// (coprocessor branches).
constexpr uint8_t kByOpcode[64] = {
    2, 0, 0, 0, 0, 0, 0, 0,  // special, regimm, j, jal, beq, bne, blez, bgtz
    1, 1, 1, 1, 1, 1, 1, 1,  // immediate arithmetic and logic, lui
    1, 3, 3, 3, 0, 0, 0, 0,  // cop0, cop1-3, branch-likely forms
    1, 1, 1, 1, 1, 1, 1, 1,  // loads and stores
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 1, 0, 1,  // 48-52 and 54 no; 53 and 55 yes
    1, 1, 1, 1, 1, 1, 1, 1,
};

}  // namespace

int jmpopt_instr(uint32_t w) {
  switch (kByOpcode[w >> 26]) {
    case 0: return 0;
    case 2: {
      const uint32_t fn = w & 0x3f;
      return (fn == 8 || fn == 9 || fn == 12 || fn == 13) ? 0 : 1;
    }
    case 3: return ((w >> 21) & 0x1a) == 8 ? 0 : 1;
    default: return 1;
  }
}

int get_text(uint32_t address, uint32_t *word) {
  if (address < t_base || address - t_base >= uint32_t(t_size)) return 0;
  const int64_t off = int64_t(address - t_base);
  auto it = std::upper_bound(parts.begin(), parts.end(), off,
                             [](int64_t v, const TextPart &p) { return v < p.start; });
  if (it == parts.begin() || off >= int64_t(std::prev(it)->start) + round16(std::prev(it)->size)) {
    error(3, "get_text(): can't find text for addr = 0x%x\n", address);
    return 0;
  }
  const TextPart &p = *std::prev(it);
  const int64_t at = off - p.start;
  unsigned char b[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k)
    if (at + k < p.size && p.text) b[k] = p.text[at + k];
  *word = plat::ub32(b);  // the bytes as they lie: target order
  return 1;
}

void jmpopt() {
  collect_parts();
  const plat::Codec &c = plat::codec(targetsex == 1 ? 1 : 0);
  for (int i = 0; i < iobj_fileMax; ++i) {
    obj_file *o = xobj_file(i);
    if (!ordinary(o)) continue;
    unsigned char *text = o->contents[C_TEXT];
    const int64_t size = o->scn[S_TEXT]->s_size;
    const reloc *rel = o->relocs[R_TEXT_I];
    if (!text || !rel) continue;
    for (int k = 0; k < o->nreloc[R_TEXT_I]; ++k) {
      const reloc &r = rel[k];
      if (r.r_extern || r.r_type != R_JMPADDR) continue;
      const int64_t off = int64_t(uint32_t(r.r_vaddr)) - int64_t(t_base) - o->text_start;
      if (off < 0 || off + 8 > size) {
        error(3, "bad relocation entry (r_vaddr) in jmpopt\n");
        continue;
      }
      if (c.r32(text + off + 4) != 0) continue;
      const uint32_t insn = c.r32(text + off);
      const uint32_t at = t_base + uint32_t(o->text_start + off);
      const uint32_t dest = ((insn & 0x03ffffffu) << 2) | ((at + 4) & 0xf0000000u);
      if ((dest & 0xf0000000u) != ((dest + 4) & 0xf0000000u)) continue;
      uint32_t raw;
      if (!get_text(dest, &raw)) continue;
      unsigned char b[4];
      plat::pb32(b, raw);
      const uint32_t first = c.r32(b);
      if (!jmpopt_instr(first)) continue;
      c.w32(text + off, (insn & 0xfc000000u) | ((insn + 1) & 0x03ffffffu));
      c.w32(text + off + 4, first);
    }
  }
  for (int i = 0; i < iobj_fileMax; ++i) {
    obj_file *o = xobj_file(i);
    if (o->kind == K_SHARED) continue;
    const int32_t size = o->scn[S_TEXT]->s_size;
    if (ordinary(o) && size > 0 && o->contents[C_TEXT]) {
      TELMAR_ASSERT(t_outbuf);
      if (!t_outbuf) return;
      write_outbuf(t_outbuf, o->contents[C_TEXT], size);
      lseek_outbuf(t_outbuf, round16(t_outbuf->offset + t_outbuf->nbytes));
    }
    // Pass 2 kept the text and its entries for this; nothing reads them now.
    if (o->contents_own[C_TEXT]) std::free(o->contents[C_TEXT]);
    o->contents[C_TEXT] = nullptr;
    o->contents_own[C_TEXT] = 0;
    std::free(o->relocs[R_TEXT_I]);
    o->relocs[R_TEXT_I] = nullptr;
  }
  parts.clear();
}
