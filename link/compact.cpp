// Compact relocations as the link editor makes them: each entry one to three
// words kept big-endian in a growing buffer, addresses stored as distances
// from the previous entry where they fit.
#include "compact.h"

#include <cstdlib>
#include <cstring>

#include "diag.h"
#include "output.h"
#include "platform/endian.h"

int32_t cm_rel_size_1;

namespace {

constexpr const char *kNoMemory = "Out of Memory doing compact relocation\n";
constexpr uint32_t kRel32 = 8;  // COFF type 8, the 32-bit address relative to the load address
constexpr int kGprel2Index = 16;

// The compact type of each COFF relocation type; index 16 is the second
// gp-relative form.
constexpr uint8_t reltype[17] = {0, 0, 3, 5, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 6};

unsigned char *p_cm_rel_head;
int32_t alloc_cm_rel_sz;
int32_t cm_rel_size;
int32_t cm_rel_count;
uint32_t prev_vaddr;
const reloc *prevhi_rlc;
uint32_t prevhi_ofs;
uint32_t prevhi_addr;
cm cm_internal;

void write_rlc(int index, uint32_t offset, uint32_t dist2lo, uint32_t address) {
  if (!p_cm_rel_head) {
    alloc_cm_rel_sz = 2048;
    p_cm_rel_head = static_cast<unsigned char *>(std::malloc(size_t(alloc_cm_rel_sz)));
    if (!p_cm_rel_head) error(1, kNoMemory);
    prev_vaddr = 0;
  } else if (alloc_cm_rel_sz < cm_rel_size + 12) {
    auto *p = static_cast<unsigned char *>(std::realloc(p_cm_rel_head, size_t(alloc_cm_rel_sz) * 2));
    if (!p) error(1, kNoMemory);
    p_cm_rel_head = p;
    alloc_cm_rel_sz *= 2;
  }
  uint32_t w0 = uint32_t(reltype[index] & 7) << cmrlc::kTypeShift;
  uint32_t d = (address - prev_vaddr) >> 2;
  if (d < 32768)
    w0 |= d;
  else
    w0 |= cmrlc::kAddrFollows;
  if (index == 4 || index == kGprel2Index) {
    TELMAR_ASSERT((dist2lo & 0xFFFFFFC0) == 0);
    w0 |= (dist2lo / 4) << cmrlc::kDist2loShift;
  }
  if (offset != 0) w0 |= cmrlc::kOffsetFollows;
  unsigned char *p = p_cm_rel_head + cm_rel_size;
  plat::pb32(p, w0);
  int n = 1;
  if (offset != 0) plat::pb32(p + 4 * n++, offset);
  if (w0 & cmrlc::kAddrFollows) plat::pb32(p + 4 * n++, address);
  ++cm_rel_count;
  cm_rel_size += 4 * n;
  prev_vaddr = address;
}

}  // namespace

void obj_cm_rlc_make(const reloc *r, uint32_t value, uint32_t address) {
  switch (r->r_type) {
    case R_REFWORD:
    case kRel32:
      write_rlc(int(r->r_type), value, 0, address);
      break;
    case R_JMPADDR:
      write_rlc(R_JMPADDR, (value & 0x3FFFFFFF) << 2, 0, address);
      break;
    case R_REFHI:
      prevhi_rlc = r;
      prevhi_ofs = value;
      prevhi_addr = address;
      break;
    case R_REFLO: {
      TELMAR_ASSERT(prevhi_rlc);
      if (!prevhi_rlc) return;  // reached only when a test's exit hook returns
      // The entry stands at the high half, as the two-half types define
      // dist2lo as the way from the entry's address to the low half.
      write_rlc(int(prevhi_rlc->r_type), prevhi_ofs * 65536 + (value & 0xFFFF),
                uint32_t(r->r_vaddr) - uint32_t(prevhi_rlc->r_vaddr), prevhi_addr);
      prevhi_rlc = nullptr;
      break;
    }
    default:
      break;
  }
}

void obj_cm_rlc_make_gprel(uint32_t address, uint32_t offset, uint32_t dist2lo) {
  write_rlc(4, offset, dist2lo, address);
}

void obj_cm_rlc_make_gprel2(uint32_t address, uint32_t offset, uint32_t dist2lo) {
  write_rlc(kGprel2Index, offset, dist2lo, address);
}

int32_t obj_cm_nrlc() { return cm_rel_count; }

int32_t obj_cm_size(int32_t n) {
  return int32_t(cmrlc::kHeaderSize) + cm_rel_size + 12 * (cm_rel_count + n);
}

void obj_cm_scn_write(const scnhdr *sh, OUTBUF *buf, int swap) {
  auto put = swap ? plat::pl32 : plat::pb32;
  unsigned char hdr[cmrlc::kHeaderSize];
  const uint32_t words[6] = {cmrlc::kTagCount, uint32_t(cm_rel_count), cmrlc::kTagEntries,
                             uint32_t(sh->s_scnptr) + cmrlc::kHeaderSize, cmrlc::kTagEnd, 0};
  for (int i = 0; i < 6; ++i) put(hdr + 4 * i, words[i]);
  write_outbuf(buf, hdr, sizeof hdr);
  TELMAR_ASSERT(cm_rel_size <= cm_rel_size_1);
  if (!swap) {
    write_outbuf(buf, p_cm_rel_head, cm_rel_size);
    return;
  }
  unsigned char chunk[1024];
  for (int32_t at = 0; at < cm_rel_size;) {
    int32_t n = cm_rel_size - at < int32_t(sizeof chunk) ? cm_rel_size - at : int32_t(sizeof chunk);
    for (int32_t i = 0; i < n; i += 4) plat::pl32(chunk + i, plat::ub32(p_cm_rel_head + at + i));
    write_outbuf(buf, chunk, n);
    at += n;
  }
}

cm *internal_rlc_reset() {
  cm_attach(&cm_internal, p_cm_rel_head, size_t(cm_rel_size), uint32_t(cm_rel_count), plat::kBig);
  TELMAR_ASSERT(cm_internal.rlc_ptr);
  obj_cm_rlc_reset(&cm_internal);
  return &cm_internal;
}

bool cm_have_entries() { return p_cm_rel_head != nullptr; }

void reset_compact() {
  std::free(p_cm_rel_head);
  p_cm_rel_head = nullptr;
  alloc_cm_rel_sz = cm_rel_size = cm_rel_count = 0;
  prev_vaddr = 0;
  prevhi_rlc = nullptr;
  prevhi_ofs = prevhi_addr = 0;
  cm_internal = cm{};
  cm_rel_size_1 = 0;
}
