// What the conversion checker reads: the link's output (an ELF executable
// or shared object) and telmar's record of the converted code
// (TELMAR_CONV_DUMP).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace convcheck {

struct OutSection {
  std::string name;
  uint32_t type = 0, flags = 0, addr = 0, off = 0, size = 0, link = 0, entsize = 0;
};

struct DynSym {
  std::string name;
  uint32_t value = 0;
  uint16_t shndx = 0;
  uint8_t info = 0, other = 0;
};

// The output file.
struct Image {
  std::vector<unsigned char> bytes;
  bool little = false;
  std::vector<OutSection> scn;
  std::vector<DynSym> dynsym;
  uint32_t got_addr = 0, got_size = 0;
  int local_gotno = 0, gotsym = 0;
  bool shared = false;
  std::unordered_map<std::string, uint32_t> defined;  // global symbols defined in the output
  // Words the run-time linker relocates (R_MIPS_REL32): the symbol's value
  // the word gets added (the object's own load address taken as 0).
  std::unordered_map<uint32_t, uint32_t> rel32;

  bool load(const std::string &path, std::string *why);
  uint32_t r32(const unsigned char *p) const;
  // The section holding addr (allocated, with contents), or null.
  const OutSection *at(uint32_t addr) const;
  bool word(uint32_t addr, uint32_t *w) const;
  bool readonly(uint32_t addr) const;
  bool in_got(uint32_t addr) const { return addr - got_addr < got_size; }
};

struct Rel {
  int type = 0;
  bool ext = false;
  uint32_t sn = 0;     // section of a local relocation
  std::string name;    // an external's name
  int64_t def = -1;    // its input address when the object defines it in code
  long at = 0;         // word index (code) or byte offset (read-only data)
};

struct Proc {
  int first = 0, plen = 0, gpoff = 0, frame = 0, taken = 0, alloca = 0;
};

// M_BOUND: an address the original forms from sp at or above the gp slot
// that the conversion keeps with the locals (a bound past a local array).
enum WordMark : uint8_t { M_START = 1, M_TARGET = 2, M_TAKEN = 4, M_ENTRY = 8, M_TABLE = 16, M_BOUND = 32 };

struct Code {
  int type = 0;
  uint32_t vaddr = 0;
  std::vector<uint32_t> word, out;
  std::vector<uint8_t> marks, plen;
  std::vector<Proc> procs;
  std::vector<Rel> rel;              // in the object's order
  std::vector<int> rel_of;           // per word: its relocation, -1 when none
};

struct Obj {
  std::string name;
  bool little = false;
  uint32_t igp = 0;
  struct Placed { uint32_t vaddr, size, out; };
  std::map<uint32_t, Placed> scn;   // data sections by section number
  std::vector<Code> code;
  uint32_t rdata_vaddr = 0, rdata_words = 0;
  std::vector<Rel> drel;
};

struct Dump {
  bool shared = false;
  uint32_t gp = 0;
  std::vector<Obj> objs;
  bool load(const std::string &path, std::string *why);
};

}  // namespace convcheck
