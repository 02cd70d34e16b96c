// pellow's archive symbol index (-g) and shared-library list (-L).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pellow.h"
#include "platform/gptab.h"

namespace pellow {

// Returns 1 when there is nothing to list, as for a file that isn't an archive, and 0 after an
// error message.
int ar_sym_read(LDFILE *h, const char *name) {
  if (TYPE(h) != ARTYPE) return 1;
  underline(name);
  ARCHDR a;
  if (ldarsymread(h, &a) != LD_SUCCESS) {
    plat::error("cannot read ar symbol table header");
    return 0;
  }
  // The member's name carries the flags: "__________EBEB_" has B at 11 for a big-endian table, B
  // at 13 for big-endian members, and no X at 14, so it is up to date.
  if (std::strncmp(a.ar_name, "__________E", 11) != 0) return 1;
  const bool table_big = a.ar_name[11] == 'B';
  out("\tthe sex of the archive hash table is %s,\n", table_big ? "big endian" : "little endian");
  out("\tthe target sex of the archive members is %s,\n", a.ar_name[13] == 'B' ? "big endian" : "little endian");
  out("\tthe symdef file is %s\n\n", a.ar_name[14] == 'X' ? "out of date" : "up to date");
  // 0 stands for big endian and 1 for little here; the table's own order decides the swap, not
  // that of the members.
  const bool convert = (table_big ? 0 : 1) != gethostsex();
  const plat::Codec &host = plat::codec(gethostsex());
  // Counts and sizes are checked against the member before any allocation.
  long left = a.ar_size;
  unsigned char word[4];
  if (left < 4 || ldfread(word, 4, 1, h) != 1) {
    plat::error("cannot read symbol table header\n");
    return 0;
  }
  left -= 4;
  if (convert) objrec::reverse(word, 4);
  const uint32_t n = host.r32(word);
  // The product is taken in 64 bits, since 0x20000000 slots of 8 bytes would wrap to 0 in 32.
  if (uint64_t(n) * ranlib::kSize > uint64_t(left)) {
    plat::error("cannot read archive symbol table\n");
    return 0;
  }
  std::vector<unsigned char> slots;
  try {
    slots.resize(size_t(n) * 8);
  } catch (const std::bad_alloc &) {
    plat::error("cannot allocate space for array\n");
    return 0;
  }
  if (n && ldfread(slots.data(), 8, n, h) != n) {
    plat::error("cannot read archive symbol table\n");
    return 0;
  }
  left -= long(n) * 8;
  if (convert) swap_ranlib(slots.data(), long(n), gethostsex());
  if (left < 4 || ldfread(word, 4, 1, h) != 1) {
    plat::error("cannot read symbol table header\n");
    return 0;
  }
  left -= 4;
  if (convert) objrec::reverse(word, 4);
  const uint32_t s = host.r32(word);
  if (uint64_t(s) > uint64_t(left)) {
    plat::error("cannot read archive string table\n");
    return 0;
  }
  // The extra NUL ends the last name even when the table doesn't.
  std::vector<char> strs(size_t(s) + 1, '\0');
  if (s && ldfread(strs.data(), 1, s, h) != s) {
    plat::error("cannot read archive string table\n");
    return 0;
  }
  out_str("index   name           offset\n\n");
  for (uint32_t i = 0; i < n; ++i) {
    ranlib r;
    r.read(slots.data() + size_t(i) * 8, host);
    // A zero offset marks an unused hash slot; skipping it leaves gaps in the printed indexes.
    if (r.ran_off == 0) continue;
    // A name offset outside the string table has no name to show.
    const char *sn = (r.ran_strx >= 0 && uint32_t(r.ran_strx) < s) ? strs.data() + r.ran_strx : "<<bad name>>";
    out("[%3d]   %-10s %10ld\n", int(i), sn, long(r.ran_off));
  }
  return 1;
}

int libread(LDFILE *h, const char *name) {
  underline(name);
  scnhdr s;
  if (!ldnshread(h, ".lib", &s)) return 1;
  to_host(h, s, swap_scnhdr);
  ldfseek(h, uint32_t(s.s_scnptr), SEEK_SET);
  const uint64_t size = uint32_t(s.s_size);
  uint64_t used = 0;
  std::string path;
  while (used < size) {
    unsigned char head[32];
    libscn e;
    bool ok = ldfread(head, 32, 1, h) == 1;
    if (ok) {
      if (LDSWAP(h)) swap_libscn(head, gethostsex());
      e.read(head, plat::codec(gethostsex()));
      // An entry must hold its head and path and end inside the section.
      ok = e.offset >= 8 && e.size >= e.offset && uint64_t(e.size) * 4 <= size - used;
    }
    // Offsets count 4-byte words and the 32-byte head is already read: offset 10 skips 8 more
    // bytes, offset 8 none.
    if (ok) ok = ldfseek(h, long(e.offset) * 4 - 32, SEEK_CUR) == 0;
    if (ok) {
      // Size 12 and offset 8 give a 16-byte path, padding included; c_str() prints it up to the
      // first NUL.
      path.assign(size_t(e.size - e.offset) * 4, '\0');
      ok = path.empty() || ldfread(path.data(), 1, path.size(), h) == path.size();
    }
    if (!ok) {
      plat::error("cannot FREAD .lib section for %s\n", name);
      return 0;
    }
    out("  %-20s %6d %6d %6d 0x%08x 0x%08x 0x%08x\n", path.c_str(), e.tsize, e.dsize, e.bsize,
        unsigned(e.text_start), unsigned(e.data_start), unsigned(e.bss_start));
    // The path read ended at the entry's end, so used and the stream agree; the size is at least 8
    // words, so the loop moves on.
    used += uint64_t(e.size) * 4;
  }
  return 1;
}

}  // namespace pellow
