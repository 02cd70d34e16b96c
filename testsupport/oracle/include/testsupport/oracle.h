// Test helpers that ask the GNU cross tools: assemble instruction words or
// source lines into an object and read objdump's disassembly of it back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace oracle {

inline std::string run(const std::string &cmd, int *status = nullptr) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

struct Line {
  uint32_t address;
  uint32_t word;
  std::string text;  // mnemonic, tab, operands
};

// objdump -d lines of one object: "   4:\t27bdffe8 \taddiu\tsp,sp,-24".
inline std::vector<Line> parse_objdump(const std::string &out) {
  std::vector<Line> lines;
  static const std::regex re(R"(^ *([0-9a-f]+):\t([0-9a-f]{8}) \t(.*)$)");
  std::istringstream in(out);
  std::string s;
  std::smatch m;
  while (std::getline(in, s))
    if (std::regex_match(s, m, re))
      lines.push_back({uint32_t(std::stoul(m[1], nullptr, 16)), uint32_t(std::stoul(m[2], nullptr, 16)),
                       m[3]});
  return lines;
}

// Assembles `body` (assembler source for .text) for an ISA level and byte
// order into base.o and returns objdump's lines for .text.  `ok` reports
// whether both tools ran.
inline std::vector<Line> objdump_of(const std::string &base, const std::string &body, int isa,
                                    bool numeric, bool little, bool &ok) {
  {
    std::ofstream s(base + ".s");
    s << "\t.set noreorder\n\t.set noat\n\t.set nomacro\n\t.text\n" << body;
  }
  const std::string as = little ? "mipsel-linux-gnu-as" : "mips-linux-gnu-as";
  int st = 0;
  std::string err = run(as + " -march=mips" + std::to_string(isa) + " -mabi=32 -o " + base + ".o " +
                            base + ".s 2>&1",
                        &st);
  if (st != 0) {
    std::fprintf(stderr, "assembler failed: %s\n", err.c_str());
    ok = false;
    return {};
  }
  std::string out = run(std::string("mips-linux-gnu-objdump -d ") +
                            (numeric ? "-M gpr-names=numeric " : "") + base + ".o",
                        &st);
  ok = st == 0;
  return parse_objdump(out);
}

inline std::string words_body(const std::vector<uint32_t> &words) {
  std::string body;
  char line[32];
  for (uint32_t w : words) {
    std::snprintf(line, sizeof line, "\t.word 0x%08x\n", w);
    body += line;
  }
  return body;
}

// One relocation objdump -r lists: its offset in the section, its type
// ("R_MIPS_HI16") and its symbol.
struct Reloc {
  uint32_t offset;
  std::string type;
  std::string symbol;
};

// Assembles `body` inside .set noreorder at -G 0, GNU's own macros and $at
// allowed, for an ISA level and byte order; the words of .text and its
// relocations.  False (with GNU's messages in `err`) when a tool failed.
inline bool macro_object(const std::string &base, const std::string &body, int isa, bool little,
                         std::vector<uint32_t> &words, std::vector<Reloc> &relocs, std::string &err) {
  {
    std::ofstream s(base + ".s");
    s << "\t.set noreorder\n\t.text\n" << body;
  }
  const std::string as = little ? "mipsel-linux-gnu-as" : "mips-linux-gnu-as";
  int st = 0;
  err = run(as + " -march=mips" + std::to_string(isa) + " -mabi=32 -G 0 -o " + base + ".o " + base + ".s 2>&1",
            &st);
  if (st != 0) return false;
  const std::string out =
      run("mips-linux-gnu-objdump -d -r -z -M no-aliases,gpr-names=numeric " + base + ".o", &st);
  if (st != 0) return false;
  words.clear();
  relocs.clear();
  for (const Line &l : parse_objdump(out)) words.push_back(l.word);
  static const std::regex re(R"(^\s+([0-9a-f]+): (R_\S+)\s+(\S+)$)");
  std::istringstream in(out);
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_match(line, m, re)) relocs.push_back({uint32_t(std::stoul(m[1], nullptr, 16)), m[2], m[3]});
  return true;
}

}  // namespace oracle
