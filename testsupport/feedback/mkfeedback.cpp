// mkfeedback: writes a feedback file (the big-endian summary of a profiled
// run) from a short text description, for the tests of the programs that
// read one.  Test-only.
//
//   mkfeedback description.txt out.fb
//
// One directive per line; "#" starts a comment.  Numbers are decimal
// (negative allowed) or 0x-hexadecimal.
//
//   arg TEXT                 an argument string
//   name FILE PROC           a procedure name string "FILE\0PROC" ("-" for an
//                            empty FILE); PROC may be a dotted path
//   rawname LEN TEXT         a name string whose length word is LEN, for
//                            damaged files (TEXT's "|" stands for a NUL)
//   proc INDEX CYCLES INSTRUCTIONS [GMASK FMASK LINE INVOCATIONS]
//                            a procedure entry; its call and block counts
//                            are those of the call and bb lines after it
//   call CALLER OFFSET COUNT a call entry of the last procedure entry
//   bb OFFSET COUNT          a block entry of the last procedure entry
//   tag HEX                  the tag of the next entry, in place of its own
//   word N                   one raw word at the end of the entry stream
//   procs N                  the header's procedure-entry count, in place
//                            of the number of proc lines
//   names N                  the header's name-string count, in place of
//                            the number of name lines
//   stamp HEX                the header's stamp (0x64656566 by default)
//
// The header's name and argument counts are those of the lines given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "mkfeedback: %s\n", what.c_str());
  std::exit(1);
}

uint32_t num(const std::string &s) {
  if (s.empty()) fail("missing number");
  return uint32_t(std::stoll(s, nullptr, 0));
}

void put(std::string &out, uint32_t w) {
  for (int sh = 24; sh >= 0; sh -= 8) out.push_back(char(w >> sh));
}

void put_string(std::string &out, const std::string &text, uint32_t len) {
  put(out, len);
  out += text;
  out.append(4 - text.size() % 4, '\0');
}

struct Entry {
  std::vector<uint32_t> head;  // tag and 13 words
  std::vector<std::vector<uint32_t>> calls, bbs;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) fail("usage: mkfeedback description.txt out.fb");
  std::ifstream in(argv[1]);
  if (!in) fail(std::string("cannot read ") + argv[1]);
  std::vector<std::string> args, names;
  std::vector<uint32_t> name_lens;
  std::vector<Entry> entries;
  std::vector<uint32_t> trailer;
  int64_t procs = -1;
  int64_t name_count = -1;
  uint32_t stamp = 0x64656566;
  int64_t next_tag = -1;
  auto tag = [&](uint32_t own) {
    uint32_t t = next_tag >= 0 ? uint32_t(next_tag) : own;
    next_tag = -1;
    return t;
  };
  for (std::string line; std::getline(in, line);) {
    if (auto h = line.find('#'); h != std::string::npos) line.erase(h);
    std::istringstream ws(line);
    std::vector<std::string> w;
    for (std::string t; ws >> t;) w.push_back(t);
    if (w.empty()) continue;
    const std::string &k = w[0];
    auto need = [&](size_t n) {
      if (w.size() < n) fail("too few fields: " + line);
    };
    if (k == "arg") {
      need(2);
      args.push_back(w[1]);
    } else if (k == "name") {
      need(3);
      std::string text = (w[1] == "-" ? "" : w[1]) + std::string(1, '\0') + w[2];
      names.push_back(text);
      name_lens.push_back(uint32_t(text.size()));
    } else if (k == "rawname") {
      need(3);
      std::string text = w[2];
      for (char &c : text)
        if (c == '|') c = '\0';
      names.push_back(text);
      name_lens.push_back(num(w[1]));
    } else if (k == "proc") {
      need(4);
      Entry e;
      e.head.assign(14, 0);
      e.head[0] = tag(0x636f7270);
      e.head[1 + 0] = num(w[1]);
      e.head[1 + 3] = num(w[2]);
      e.head[1 + 5] = num(w[3]);
      if (w.size() > 4) e.head[1 + 8] = num(w[4]);
      if (w.size() > 5) e.head[1 + 9] = num(w[5]);
      if (w.size() > 6) e.head[1 + 1] = num(w[6]);
      if (w.size() > 7) e.head[1 + 2] = num(w[7]);
      entries.push_back(e);
    } else if (k == "call" || k == "bb") {
      need(k == "call" ? 4 : 3);
      if (entries.empty()) fail(k + " before any proc");
      std::vector<uint32_t> v{tag(k == "call" ? 0x6c6c6163 : 0x6c6d5e2c)};
      for (size_t i = 1; i < w.size(); i++) v.push_back(num(w[i]));
      (k == "call" ? entries.back().calls : entries.back().bbs).push_back(v);
    } else if (k == "tag") {
      need(2);
      next_tag = num(w[1]);
    } else if (k == "word") {
      need(2);
      trailer.push_back(num(w[1]));
    } else if (k == "procs") {
      need(2);
      procs = num(w[1]);
    } else if (k == "names") {
      need(2);
      name_count = num(w[1]);
    } else if (k == "stamp") {
      need(2);
      stamp = num(w[1]);
    } else {
      fail("unknown directive: " + k);
    }
  }
  std::string out;
  put(out, stamp);
  put(out, procs >= 0 ? uint32_t(procs) : uint32_t(entries.size()));
  put(out, name_count >= 0 ? uint32_t(name_count) : uint32_t(names.size()));
  for (int i = 0; i < 4; i++) put(out, 0);
  put(out, uint32_t(args.size()));
  put(out, 3);
  put(out, 0);
  out.append(96 - out.size(), '\0');
  for (const std::string &a : args) put_string(out, a, uint32_t(a.size()));
  for (size_t i = 0; i < names.size(); i++) put_string(out, names[i], name_lens[i]);
  for (Entry &e : entries) {
    e.head[1 + 6] = uint32_t(e.calls.size());
    e.head[1 + 7] = uint32_t(e.bbs.size());
    for (uint32_t x : e.head) put(out, x);
    for (auto &c : e.calls)
      for (uint32_t x : c) put(out, x);
    for (auto &b : e.bbs)
      for (uint32_t x : b) put(out, x);
  }
  for (uint32_t x : trailer) put(out, x);
  std::ofstream o(argv[2], std::ios::binary);
  o.write(out.data(), std::streamsize(out.size()));
  if (!o) fail(std::string("cannot write ") + argv[2]);
  return 0;
}
