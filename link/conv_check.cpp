// The conversion's checks of an object's code as it is read: every word an
// instruction its scheduler knows, every branch inside its section, no load
// in a branch's delay slot read by the branch's target, and every
// relocation entry of a code section on a word of the kind its type names.
// What fails is the object's damage, told as a format error of the object,
// never an assertion further on.
#include "conv_check.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "conv_decode.h"
#include "conv_map.h"
#include "conv_records.h"
#include "conv_symbols.h"
#include "diag.h"
#include "globals.h"
#include "platform/mipsinsn.h"

namespace {

// The relocation types by number, for the messages.
constexpr const char *kTypeNames[] = {"R_ABS",   "R_REFHALF", "R_REFWORD", "R_JMPADDR",
                                      "R_REFHI", "R_REFLO",   "R_GPREL",   "R_LITERAL"};
const char *type_name(uint32_t t) { return t < std::size(kTypeNames) ? kTypeNames[t] : "?"; }

constexpr uint32_t kOpJ = 2, kOpJal = 3, kOpCop0 = 16, kOpCop1 = 17, kOpCop2 = 18, kOpCop3 = 19, kOpJalx = 29,
                   kOpLwc2 = 50, kOpLwc3 = 51, kOpSwc2 = 58, kOpSwc3 = 59;

// Where word i of s lies, for the messages: "section+offset (procedure p)".
std::string place(const conv_section *s, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.8s+0x%x", s->p_scnhdr->s_name, unsigned(4 * i));
  return std::string(buf) + " (procedure " + conv_proc_name(s, i) + ")";
}

[[noreturn]] void damaged(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void damaged(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  error(4, "%s\n", buf);
  telmar_exit(1);  // reached only when a test's exit hook returns
}

// The MIPS I instructions of a program's code: no jalx (a change of
// instruction set), no words of coprocessors 0, 2 and 3, and of coprocessor
// 1 the moves, branches and arithmetic of the formats s, d and w.
bool known_word(uint32_t w) {
  // ll, sc, sync and the branch-likely words were taken, and the other
  // words past MIPS I refused, by the screen that runs first.
  if (word_kind(w) != WORD_MIPS1) return true;
  const uint32_t op = mips::op(w);
  switch (op) {
    case kOpJalx: case kOpCop0: case kOpCop2: case kOpCop3:
    case kOpLwc2: case kOpLwc3: case kOpSwc2: case kOpSwc3:
      return false;
    case kOpCop1: {
      const uint32_t fmt = mips::rs(w), f = mips::funct(w);
      if (fmt < 16) return fmt == 0 || fmt == 2 || fmt == 4 || fmt == 6 || fmt == 8;
      if (fmt != 16 && fmt != 17 && fmt != 20) return false;
      return f <= 7 || (f >= 12 && f <= 15) || f == 32 || f == 33 || f == 36 || f >= 48;
    }
    default: return true;
  }
}

// The words of each code section of the object under conversion that read
// a register inside the load delay of the word before them (MIPS I's load
// delay gives them its old value): the conversion parts some (a return's
// load of ra), so only a converted text that still holds one tells that
// the input brought it.
struct InputHazard {
  const conv_section *s;
  int at;
  uint32_t word;
};
std::vector<InputHazard> hazards;

void check_words(const conv_section *s) {
  const int n = section_count(s);
  uint32_t last = 0, before_last = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t w = get_inst(s, i);
    if (i > 0 && read_in_load_delay(before_last, last, w)) hazards.push_back({s, i, w});
    if (!known_word(w))
      damaged("word 0x%08x at %s is no instruction of MIPS I code the conversion knows", unsigned(w),
              place(s, i).c_str());
    if ((inst_class(w) & PCREL) && mips::simm16(w) != 0) {
      const int64_t t = int64_t(i) + 1 + mips::simm16(w);
      if (t < 0 || t >= n)
        damaged("branch 0x%08x at %s leads to %.8s%c0x%llx, outside its section (0x%x bytes)", unsigned(w),
                place(s, i).c_str(), s->p_scnhdr->s_name, t < 0 ? '-' : '+',
                static_cast<unsigned long long>(t < 0 ? -4 * t : 4 * t), unsigned(s->p_scnhdr->s_size));
    }
    // A load in a branch's delay slot: the branch's target is the next
    // word when the branch is taken, and the conversion keeps the two so.
    if (i > 0 && (inst_class(last) & PCREL) && op_is_load(w) && mips::rt(w) != 0) {
      const int64_t t = int64_t(i) + mips::simm16(last);
      if (t >= 0 && t < n) {
        const uint32_t target = get_inst(s, int(t));
        const int r = int(mips::rt(w));
        if (uses_reg(target, nullptr, r, false) && !only_sets_reg(target, nullptr, r, false))
          damaged("load 0x%08x at %s in a branch's delay slot is read by the branch's target at %.8s+0x%x",
                  unsigned(w), place(s, i).c_str(), s->p_scnhdr->s_name, unsigned(4 * t));
      }
    }
    before_last = last;
    last = w;
  }
}

void check_relocations(const conv_section *s) {
  const int n = section_count(s);
  const char *name = s->p_scnhdr->s_name;
  for (int i = 0; i < s->nrel; ++i) {
    const reloc &r = s->rel[i];
    if (!r.r_extern && r.r_symndx == 0) continue;  // names no section: relocation passes over it
    const int64_t off = int64_t(r.r_vaddr) - s->p_scnhdr->s_vaddr;
    if (off < 0 || off / 4 >= n) error(4, "bad relocation entry (r_vaddr)\n");
    const int k = int(off / 4);
    const uint32_t w = get_inst(s, k), op = mips::op(w);
    switch (r.r_type) {
      case R_JMPADDR:
        if (op != kOpJ && op != kOpJal)
          damaged("jump relocation entry %d in %.8s section applies to 0x%08x at %s, which is no jump", i, name,
                  unsigned(w), place(s, k).c_str());
        // A call of a symbol of the program goes to the converted entry
        // of its procedure: there is no converted place for an addend.
        if (linking_main && r.r_extern && op == kOpJal && (w & 0x03ffffffu) != 0) {
          const MEXTR *m = external_index_to_pmext(int(r.r_symndx));
          damaged("jump relocation entry %d in %.8s section: the call at %s goes to %s plus 0x%x", i, name,
                  place(s, k).c_str(), m && m->name ? m->name : "?", unsigned((w & 0x03ffffffu) << 2));
        }
        break;
      case R_REFHI:
      case R_REFLO:
      case R_GPREL:
      case R_LITERAL:
        if (inst_class(w) & BRANCH)
          damaged("relocation entry %d in %.8s section (%s) applies to the branch or jump 0x%08x at %s", i, name,
                  type_name(r.r_type), unsigned(w), place(s, k).c_str());
        break;
      case R_REFWORD:
      case R_REFHALF:
        damaged("relocation entry %d in %.8s section (%s) relocates the instruction 0x%08x at %s as data", i, name,
                type_name(r.r_type), unsigned(w), place(s, k).c_str());
      default: break;
    }
  }
}

}  // namespace

void check_code(obj_file *o) {
  hazards.clear();
  if (!o || !o->conv_scns) return;
  for (int k = 0; k < 15; ++k) {
    const conv_section &s = o->conv_scns[k];
    if (!s.p_scnhdr || !is_code_section(s.type) || !s.raw || !s.change) continue;
    check_words(&s);
    if (s.rel && s.nrel > 0) check_relocations(&s);
  }
}

void refuse_input_hazard(const conv_section *s, int at) {
  for (const InputHazard &h : hazards)
    if (h.s == s && (at < 0 || h.at == at))
      damaged("word 0x%08x at %s reads the register the load before it loads, inside its delay", unsigned(h.word),
              place(s, h.at).c_str());
}
