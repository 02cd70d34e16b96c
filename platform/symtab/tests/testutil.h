// Small helpers of the symbol-table tests: files, commands, ELF sections
// found with the host's own arithmetic, and a MIPS COFF object to carry
// written tables.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/endian.h"

namespace st_test {

using Bytes = std::vector<unsigned char>;

inline std::string tmp(const std::string &name) {
  const char *d = std::getenv("TMPDIR");
  return std::string(d ? d : "/tmp") + "/" + name;
}

inline std::string fixture(const std::string &name) { return std::string(FIXTURE_DIR) + "/" + name; }

inline Bytes slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline void spit(const std::string &path, const Bytes &b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// Standard output of a shell command; *status gets its exit status.
inline std::string run(const std::string &cmd, int *status = nullptr) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

inline std::vector<std::string> lines_of(const std::string &s) {
  std::vector<std::string> v;
  size_t i = 0;
  while (i < s.size()) {
    size_t e = s.find('\n', i);
    if (e == std::string::npos) e = s.size();
    v.push_back(s.substr(i, e - i));
    i = e + 1;
  }
  return v;
}

// File offset and size of an ELF section by name; 0 offset when absent.
struct Section {
  uint32_t offset = 0, size = 0;
};
inline Section elf_section(const Bytes &d, const char *name) {
  Section s;
  if (d.size() < 52) return s;
  int o = d[5] == 2 ? plat::kBig : plat::kLittle;
  uint32_t shoff = plat::rd32(o, &d[32]);
  unsigned shnum = plat::rd16(o, &d[48]), shstr = plat::rd16(o, &d[50]);
  uint32_t strs = plat::rd32(o, &d[shoff + 40u * shstr + 16]);
  for (unsigned i = 0; i < shnum; ++i) {
    const unsigned char *sh = &d[shoff + 40u * i];
    if (std::strcmp(reinterpret_cast<const char *>(&d[strs + plat::rd32(o, sh)]), name) == 0) {
      s.offset = plat::rd32(o, sh + 16);
      s.size = plat::rd32(o, sh + 20);
    }
  }
  return s;
}

// A big-endian MIPS COFF relocatable object with one .text section of
// `text_words` zero words; the symbolic tables go right behind the text,
// at the offset the file header names (the file's size).
inline Bytes coff_object(unsigned text_words) {
  Bytes b(20 + 56 + 40);
  unsigned scnptr = unsigned(b.size()), tsize = 4 * text_words, symptr = scnptr + tsize;
  plat::pb16(&b[0], 0x160);  // big-endian MIPS I
  plat::pb16(&b[2], 1);
  plat::pb32(&b[8], symptr);
  plat::pb32(&b[12], 96);
  plat::pb16(&b[16], 56);
  plat::pb16(&b[20], 0x107);  // OMAGIC
  plat::pb16(&b[22], 0x300);
  plat::pb32(&b[24], tsize);
  unsigned char *s = &b[76];
  std::memcpy(s, ".text", 5);
  plat::pb32(s + 16, tsize);
  plat::pb32(s + 20, scnptr);
  plat::pb32(s + 36, 0x20);  // STYP_TEXT
  b.resize(b.size() + tsize);
  return b;
}

}  // namespace st_test
