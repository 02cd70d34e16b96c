// binasm2gas: prints a binasm file with its symbol table as GNU-assembler
// source, so that code the code generator writes can be assembled by the
// cross tools and run under qemu.  Test-only.
//
//   binasm2gas [-EL] [-s K=VALUE]... file.G file.T
//
// The source goes to standard output.  -EL: the code is for a little-endian
// target (the order of the two moves of mtc1.d/mfc1.d).
//
// Names: a global symbol of the table is written by its name; every other
// symbol number n as $$n, local label n as $Ln.  Binasm-only instructions
// are written as equivalent GNU-assembler instructions; directives GNU as
// rejects are dropped.
//
// .shift_addr: the next .half holds an address shifted right by one, which
// no relocation can express.  Each such halfword K is written as ".half 0"
// (or the value given by -s K=VALUE, the full address before the shift),
// preceded by a line "#@shift K NAME OFFSET" that tells the harness whose
// address it needs: NAME is a global symbol __shift_K equated to the target
// when the target is defined in this file, else the target's own name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "binasm.h"
#include "platform/symtab.h"
#include "testsupport/binasm_io.h"

namespace {

using binasm_io::Item;

class Printer {
 public:
  Printer(std::string path, bool little, std::map<long, int64_t> shift_values)
      : path_(std::move(path)), little_(little), shift_values_(std::move(shift_values)) {}

  void run(const std::vector<Item> &items);
  const std::string &text() const { return out_; }

 private:
  [[noreturn]] void fail(const std::string &msg) const {
    std::fprintf(stderr, "binasm2gas: %s: record %zu: %s\n", path_.c_str(), at_, msg.c_str());
    std::exit(1);
  }

  std::string name(int32_t symno) const;
  std::string expr(int32_t symno, int32_t offset) const;
  std::string reg(unsigned r) const;
  static std::string quoted(std::string_view text);

  void line(std::string_view s) {
    out_ += '\t';
    out_ += s;
    out_ += '\n';
  }
  void ins(std::string_view mn, const std::string &operands = {}) {
    std::string s(mn);
    if (!operands.empty()) s += '\t' + operands;
    line(s);
  }
  void label(const std::string &n) { out_ += n + ":\n"; }
  // One data directive repeated `count` times; only the first is written
  // as the directive itself, so GNU as aligns it as the binasm reader
  // would, and the copies follow it without gaps.
  void repeat(std::string_view dir, const std::string &value, int64_t count);
  void declare_file(int32_t number, std::string_view file_name);

  void code(const Item &it);
  void directive(const Item &it);
  void overflow_unsigned(const binasm_rec &r);
  void shifted_half(const binasm_rec &r);

  std::string path_;
  bool little_;
  std::map<long, int64_t> shift_values_;
  std::string out_;
  std::size_t at_ = 0;
  std::set<int32_t> defined_;  // symbols defined in this file
  std::set<int32_t> files_;    // file numbers given to .file
  bool shift_pending_ = false;
  long shift_count_ = 0;
  long local_count_ = 0;       // numeric labels of the expansions
};

std::string Printer::name(int32_t symno) const {
  if (symno < 0) return "$L" + std::to_string(-int64_t(symno));
  if (st_fglobal_idn(symno) == 1) {
    const char *n = st_str_idn(symno);
    if (n != nullptr && n != st_noname() && *n != '\0') return n;
  }
  return "$$" + std::to_string(symno);
}

std::string Printer::expr(int32_t symno, int32_t offset) const {
  if (symno == 0) return std::to_string(offset);
  std::string s = name(symno);
  if (offset > 0) s += "+" + std::to_string(offset);
  else if (offset < 0) s += std::to_string(offset);
  return s;
}

std::string Printer::reg(unsigned r) const {
  if (r < 32) return "$" + std::to_string(r);
  if (r < 64) return "$f" + std::to_string(r - 32);
  fail("register " + std::to_string(r) + " where a register is needed");
}

std::string Printer::quoted(std::string_view text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
      s += char(c);
    } else {
      char oct[8];
      std::snprintf(oct, sizeof oct, "\\%03o", unsigned(c));
      s += oct;
    }
  }
  return s + "\"";
}

void Printer::repeat(std::string_view dir, const std::string &value, int64_t count) {
  if (count <= 0) return;
  line(std::string(dir) + "\t" + value);
  if (count > 1) {
    line(".rept\t" + std::to_string(count - 1));
    line(std::string(dir) + "\t" + value);
    line(".endr");
  }
}

void Printer::declare_file(int32_t number, std::string_view file_name) {
  if (number <= 0 || files_.count(number)) return;
  files_.insert(number);
  line(".file\t" + std::to_string(number) + " " + quoted(file_name));
}

// addou / subou: add or subtract, trapping (break 6) when the unsigned
// result does not fit.  $at holds the test; the operand that is an
// immediate goes through the destination, or through $at again when the
// destination is the source.
void Printer::overflow_unsigned(const binasm_rec &r) {
  bool add = r.opcode() == zaddou;
  std::string rd = reg(r.reg1()), rs = reg(r.reg2());
  std::string done = std::to_string(++local_count_ + 1000);
  std::string op = add ? "addu" : "subu";
  std::string rt;
  bool reload = false;
  std::string value;
  line(".set\tpush");
  line(".set\tnoat");
  if (r.form() == frrr) {
    rt = reg(r.reg3());
  } else if (r.form() == frri) {
    value = std::to_string(r.immediate());
    if (r.reg1() != r.reg2()) {
      ins("li", rd + ", " + value);
      rt = rd;
    } else {
      ins("li", "$1, " + value);
      rt = "$1";
      reload = true;
    }
  } else {
    fail(std::string(opcode_tab[r.opcode()]) + " in an operand form it does not take");
  }
  if (add) {
    // rs + rt overflows when rt > ~rs.
    if (rt == "$1") {
      ins("nor", "$1, $1, $0");
      ins("sltu", "$1, $1, " + rs);
    } else {
      ins("nor", "$1, " + rs + ", $0");
      ins("sltu", "$1, $1, " + rt);
    }
  } else {
    ins("sltu", "$1, " + rs + ", " + rt);  // rs - rt borrows when rs < rt
  }
  ins("beq", "$1, $0, " + done + "f");
  ins("break", "6");
  out_ += done + ":\n";
  if (reload) ins("li", "$1, " + value);
  ins(op, rd + ", " + rs + ", " + rt);
  line(".set\tpop");
}

void Printer::code(const Item &it) {
  const binasm_rec &r = it.rec;
  unsigned op = r.opcode();
  unsigned form = r.form();
  if (op >= binasm_named_op_count) fail("opcode " + std::to_string(op) + " has no mnemonic");
  std::string mn(opcode_tab[op]);

  switch (op) {
    case zcia:
      out_ += std::string(it.text) + "\n";
      return;
    case zaddou:
    case zsubou:
      overflow_unsigned(r);
      return;
    case zmtc1_d:
    case zmfc1_d: {
      // General registers r, r+1 and the floating pair f, f+1; the big-endian
      // target keeps the high word in r and f+1.
      unsigned g = r.reg1(), f = form == fr ? r.reg1() : r.reg2();
      std::string m = op == zmtc1_d ? "mtc1" : "mfc1";
      if (little_) {
        ins(m, reg(g) + ", " + reg(f));
        ins(m, reg(g + 1) + ", " + reg(f + 1));
      } else {
        ins(m, reg(g) + ", " + reg(f + 1));
        ins(m, reg(g + 1) + ", " + reg(f));
      }
      return;
    }
    case ztrunc_w_s: case ztrunc_w_d: case zround_w_s: case zround_w_d:
    case ztruncu_w_s: case ztruncu_w_d: case zroundu_w_s: case zroundu_w_d:
    case zceil_w_s: case zceil_w_d: case zceilu_w_s: case zceilu_w_d:
    case zfloor_w_s: case zfloor_w_d: case zflooru_w_s: case zflooru_w_d: {
      // The unsigned forms run the same machine conversion; any third
      // (integer) register only serves the MIPS I expansion.
      std::size_t u = mn.find("u.");
      if (u != std::string::npos) mn.erase(u, 1);
      ins(mn, reg(r.reg1()) + ", " + reg(r.reg2()));
      return;
    }
    default:
      break;
  }

  std::string rd = r.reg1() != xnoreg ? reg(r.reg1()) : std::string();
  switch (form) {
    case frob: {
      std::string address = expr(r.symno(), r.immediate());
      if (r.reg2() != xnoreg) address += "(" + reg(r.reg2()) + ")";
      ins(mn, reg(r.reg1()) + ", " + address);
      break;
    }
    case fra:
      ins(mn, reg(r.reg1()) + ", " + expr(r.symno(), r.immediate()));
      break;
    case fri:
      if (op == znop) ins("nop");
      else if (op == zli_s || op == zli_d) ins(mn, reg(r.reg1()) + ", " + it.text);
      else if (op == zlui && r.immediate() != 0) ins("li", reg(r.reg1()) + ", " + std::to_string(r.immediate()));
      else ins(mn, reg(r.reg1()) + ", " + std::to_string(r.immediate()));
      break;
    case frrr:
      ins(mn, (rd.empty() ? "" : rd + ", ") + reg(r.reg2()) + ", " + reg(r.reg3()));
      break;
    case frri:
      ins(mn, reg(r.reg1()) + ", " + reg(r.reg2()) + ", " + std::to_string(r.immediate()));
      break;
    case frr:
      ins(mn, reg(r.reg1()) + ", " + reg(r.reg2()));
      break;
    case fa:
      ins(mn, expr(r.symno(), r.immediate()));
      break;
    case fr:
      if (op == zjal) {
        // The link register defaults to $31.
        ins("jalr", r.reg2() == xnoreg ? reg(r.reg1()) : reg(r.reg2()) + ", " + reg(r.reg1()));
      } else if (op == zj) {
        ins("jr", reg(r.reg1()));
      } else {
        ins(mn, reg(r.reg1()));
      }
      break;
    case frrl:
      ins(mn, reg(r.reg1()) + ", " + reg(r.reg2()) + ", " + name(r.symno()));
      break;
    case frl:
      ins(mn, reg(r.reg1()) + ", " + name(r.symno()));
      break;
    case fl:
      ins(mn, name(r.symno()));
      break;
    case fril:
      ins(mn, reg(r.reg1()) + ", " + std::to_string(r.immediate()) + ", " + name(r.symno()));
      break;
    case fi:
      ins(mn, std::to_string(r.immediate()));
      break;
    default:
      fail("operand form " + std::to_string(form) + " is not printable");
  }
}

void Printer::shifted_half(const binasm_rec &r) {
  long k = ++shift_count_;
  if (r.symno() == 0) {
    uint32_t v = uint32_t(r.value1()) >> 1;
    repeat(".half", std::to_string(v & 0xFFFF), r.value2());
    return;
  }
  std::string target = expr(r.symno(), r.value1());
  std::string needed;
  int32_t offset = 0;
  if (defined_.count(r.symno())) {
    needed = "__shift_" + std::to_string(k);
    line(".globl\t" + needed);
    line(needed + " = " + target);
  } else {
    needed = name(r.symno());
    offset = r.value1();
  }
  out_ += "#@shift " + std::to_string(k) + " " + needed + " " + std::to_string(offset) + "\n";
  auto given = shift_values_.find(k);
  uint32_t v = given == shift_values_.end() ? 0 : uint32_t(given->second) >> 1;
  repeat(".half", std::to_string(v & 0xFFFF), r.value2());
}

void Printer::directive(const Item &it) {
  const binasm_rec &r = it.rec;
  unsigned kind = r.itype();
  switch (kind) {
    case ilabel:
    case ilab:
      if (r.symno() != 0) label(name(r.symno()));
      break;
    case iglobal:
      line(".globl\t" + name(r.symno()));
      break;
    case ialign:
      line(".align\t" + std::to_string(r.value1()));
      break;
    case iascii:
    case iasciiz:
      line(std::string(kind == iascii ? ".ascii" : ".asciiz") + "\t" + quoted(it.text));
      break;
    case ibyte:
    case ihalf:
    case iword: {
      if (kind == ihalf && shift_pending_) {
        shift_pending_ = false;
        shifted_half(r);
        break;
      }
      std::string_view dir = kind == ibyte ? ".byte" : kind == ihalf ? ".half" : ".word";
      repeat(dir, expr(r.symno(), r.value1()), r.value2());
      break;
    }
    case icomm:
      line(".comm\t" + name(r.symno()) + ", " + std::to_string(r.value1()));
      break;
    case ilcomm:
      line(".lcomm\t" + name(r.symno()) + ", " + std::to_string(r.value1()));
      break;
    case iextern:
      line(".extern\t" + name(r.symno()) + ", " + std::to_string(r.value1()));
      break;
    case idata: line(".data"); break;
    case itext: line(".text"); break;
    case isdata: line(".sdata"); break;
    case irdata: line(".rdata"); break;
    case ifloat:
    case idouble:
      repeat(kind == ifloat ? ".float" : ".double", it.text, r.value2());
      break;
    case ifile:
      declare_file(r.symno(), it.text);
      break;
    case iweakext:
      line(".weakext\t" + name(r.symno()) + (r.value1() != 0 ? ", " + name(r.value1()) : ""));
      break;
    case ispace:
      line(".space\t" + std::to_string(r.value1()));
      break;
    case iend:
      line(".end\t" + name(r.symno()));
      break;
    case ient:
      line(".ent\t" + name(r.symno()));
      break;
    case iaent:
      line(".aent\t" + name(r.symno()));
      break;
    case iloc: {
      int32_t file = r.value1();
      if (file <= 0) break;  // GNU as numbers its files from 1
      if (!files_.count(file)) {
        const char *n = st_str_idn(file);
        if (n == nullptr || n == st_noname()) fail(".loc of file " + std::to_string(file) + ", which has no name");
        declare_file(file, n);
      }
      line(".loc\t" + std::to_string(file) + " " + std::to_string(r.value2()));
      break;
    }
    case iset: {
      unsigned code = uint32_t(r.value1()) & 0xFF;
      if (code > 0 && code < binasm_set_option_count) line(".set\t" + std::string(iopt_tab[code]));
      break;
    }
    case imask:
    case ifmask: {
      char mask[16];
      std::snprintf(mask, sizeof mask, "0x%08x", uint32_t(r.value1()));
      line(std::string(kind == imask ? ".mask" : ".fmask") + "\t" + mask + ", " +
           std::to_string(r.value2()));
      break;
    }
    case iframe: {
      uint32_t v2 = uint32_t(r.value2());
      unsigned frame_reg = v2 >> 25, ra = (v2 >> 18) & 0x7F;
      line(".frame\t" + reg(frame_reg) + ", " + std::to_string(r.value1()) + ", " +
           (ra == xnoreg ? std::string("$0") : reg(ra)));
      break;
    }
    case iverstamp:
      line(".verstamp\t" + std::to_string(r.value1()) + " " + std::to_string(r.value2()));
      break;
    case ioption:
      if (r.option_type() == option_O) line(".option\tO" + std::to_string(r.value2()));
      break;
    case ilivereg: {
      char masks[32];
      std::snprintf(masks, sizeof masks, "0x%08x,0x%08x", uint32_t(r.value1()), uint32_t(r.value2()));
      line(std::string(".livereg\t") + masks);
      break;
    }
    case ibgnb:
    case iendb:
      line(std::string(kind == ibgnb ? ".bgnb" : ".endb") + "\t" + std::to_string(r.symno()));
      break;
    case ishift_addr:
      shift_pending_ = true;
      break;
    case idword: {
      if (r.symno() != 0) fail(".dword of a symbol address is not printable");
      uint64_t v = (uint64_t(uint32_t(r.value1())) << 32) | uint32_t(it.extra.value1());
      char value[24];
      std::snprintf(value, sizeof value, "0x%016llx", static_cast<unsigned long long>(v));
      repeat(".dword", value, it.extra.value2());
      break;
    }
    // Directives GNU as rejects, with no effect on the code that runs.
    case iloopno: case ivreg: case inoalias: case ialias:
    case irestext: case iprologue: case iedata: case igjaldef: case igjallive: case igjrlive:
      break;
    default:
      fail(std::string("record kind ") + std::string(kind < binasm_kind_count ? itype_tab[kind] : "?") +
           " (" + std::to_string(kind) + ") is not written by the code generator");
  }
}

void Printer::run(const std::vector<Item> &items) {
  for (const Item &it : items) {
    unsigned kind = it.rec.itype();
    if ((kind == ilabel || kind == ilab || kind == icomm || kind == ilcomm) && it.rec.symno() != 0)
      defined_.insert(it.rec.symno());
  }
  out_ += "# GNU-assembler form of " + path_ + "\n";
  for (const Item &it : items) {
    at_ = it.index;
    if (it.rec.itype() == icode) code(it);
    else directive(it);
  }
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: binasm2gas [-EL] [-s K=VALUE]... file.G file.T\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
  bool little = false;
  std::map<long, int64_t> shifts;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-EL") {
      little = true;
    } else if (a == "-EB") {
      little = false;
    } else if (a == "-s" && i + 1 < argc) {
      std::string_view kv = argv[++i];
      std::size_t eq = kv.find('=');
      if (eq == std::string_view::npos) usage();
      char *end = nullptr;
      long k = std::strtol(std::string(kv.substr(0, eq)).c_str(), &end, 10);
      int64_t v = std::strtoll(std::string(kv.substr(eq + 1)).c_str(), &end, 0);
      shifts[k] = v;
    } else if (!a.empty() && a[0] == '-') {
      usage();
    } else {
      files.emplace_back(a);
    }
  }
  if (files.size() != 2) usage();

  std::vector<Item> items;
  std::string error;
  if (!binasm_io::read_file(files[0], items, error)) {
    std::fprintf(stderr, "binasm2gas: %s: %s\n", files[0].c_str(), error.c_str());
    return 1;
  }
  st_setmsgname("binasm2gas");
  if (st_readbinary(files[1].c_str(), 'r') < 0) {
    std::fprintf(stderr, "binasm2gas: %s: cannot read the symbol table\n", files[1].c_str());
    return 1;
  }
  Printer p(files[0], little, std::move(shifts));
  p.run(items);
  std::fwrite(p.text().data(), 1, p.text().size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
