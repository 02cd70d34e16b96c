// The unwind tables gcc and gas write (.eh_frame's CIE and FDE records,
// their call-frame programs, the LSDAs of .gcc_except_table) read with every
// length checked, and written again with moved addresses and, for converted
// code, a grown frame.  Link-level matters (symbols, sections, the output's
// addresses) stay with the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/endian.h"

namespace eh {

// Pointer encodings: the value's format in the low nibble, how it applies
// in the high one.
enum : uint8_t {
  kAbsptr = 0x00,
  kUleb128 = 0x01,
  kUdata2 = 0x02,
  kUdata4 = 0x03,
  kUdata8 = 0x04,
  kSleb128 = 0x09,
  kSdata2 = 0x0a,
  kSdata4 = 0x0b,
  kSdata8 = 0x0c,
  kPcrel = 0x10,
  kIndirect = 0x80,
  kOmit = 0xff,
};
// The form the link writes every pointer in: four bytes counted from the
// field itself, which needs no run-time relocation wherever the output is
// loaded.
constexpr uint8_t kPcrelSdata4 = kPcrel | kSdata4;

// A bounds-checked reader: a read past the end sets `ok` false and yields 0.
struct Cursor {
  const unsigned char *p;
  size_t end;
  size_t at;
  const plat::Codec *c;
  bool ok = true;

  bool has(size_t n) const { return ok && at <= end && n <= end - at; }
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  uint64_t u64();
  uint64_t uleb();
  int64_t sleb();
  void skip(size_t n);
};

// Appends LEB128 values; `width` pads a ULEB128 with continuation bytes to
// that many bytes (0: as few as it needs).
void put_uleb(std::vector<unsigned char> &out, uint64_t v, size_t width = 0);
void put_sleb(std::vector<unsigned char> &out, int64_t v);
size_t uleb_size(uint64_t v);

// An encoded pointer as it stands in a record: where its field lies, how
// wide it is, and its raw value (sign-extended for the signed formats).
struct Pointer {
  uint8_t enc = kOmit;
  uint32_t at = 0;
  uint8_t width = 0;
  int64_t raw = 0;
};
// Reads a pointer of encoding `enc` at the cursor; false (with the reason)
// for an encoding the link does not place: relative to text, data, the
// function or aligned.
bool read_pointer(Cursor &k, uint8_t enc, Pointer *out, std::string *why);

struct Cie {
  uint32_t offset = 0, end = 0;  // the record's bytes in the section
  uint8_t version = 1;
  std::string aug;               // the augmentation letters after 'z'
  bool z = false;
  bool signal = false;           // 'S': the frames of signal handlers
  uint64_t code_align = 1;
  int64_t data_align = 1;
  uint32_t ra = 0;
  uint8_t fde_enc = kAbsptr;     // 'R'
  uint8_t lsda_enc = kOmit;      // 'L'
  Pointer personality;           // 'P' (enc kOmit when none)
  uint32_t insns = 0;            // the initial instructions: [insns, end)
};

struct Fde {
  uint32_t offset = 0, end = 0;
  uint32_t cie = 0;              // index into Section::cies
  Pointer pc;                    // pc_begin
  Pointer range;                 // pc_range (read in the format of pc_begin, applied as is)
  Pointer lsda;                  // enc kOmit when none
  uint32_t insns = 0;
};

struct Section {
  std::vector<Cie> cies;
  std::vector<Fde> fdes;
};

// Reads an .eh_frame section of n bytes; false with the reason when a
// record does not lie inside it, names no CIE, or says what the link
// cannot write again (64-bit DWARF, an unknown version or augmentation).
// A zero length ends the records.
bool parse(const unsigned char *p, size_t n, const plat::Codec &c, Section *out, std::string *why);

// Records written anew: every pointer pcrel sdata4, 'z' always (so that an
// FDE's LSDA pointer has its length), padded with DW_CFA_nop to 4 bytes.
// `at` is the address the record starts at; the targets are addresses.
struct CieOut {
  bool personality = false;
  bool personality_indirect = false;
  uint32_t personality_target = 0;
};
void write_cie(const Cie &cie, const CieOut &how, const std::vector<unsigned char> &program, uint32_t at,
               const plat::Codec &c, std::vector<unsigned char> &out);
struct FdeOut {
  uint32_t cie_at = 0;           // the address of its CIE
  uint32_t start = 0, end = 0;   // the code it covers
  bool lsda_field = false;       // its CIE has 'L'
  uint32_t lsda_target = 0;      // 0: none
};
void write_fde(const FdeOut &how, const std::vector<unsigned char> &program, uint32_t at, const plat::Codec &c,
               std::vector<unsigned char> &out);
// The bytes write_cie and write_fde take beyond the program's, at most.
constexpr size_t kCieOverhead = 4 + 4 + 1 + 6 + 10 + 10 + 5 + 5 + 1 + 5 + 1 + 1 + 3;
constexpr size_t kFdeOverhead = 4 + 4 + 4 + 4 + 1 + 4 + 3;

// ---- call-frame programs -------------------------------------------------------

// How a program's locations and frame moved.  Locations are bytes from the
// start of the FDE's code; `moved(old)` gives the new offset of a row that
// started at `old`.
class Locations {
 public:
  virtual ~Locations() = default;
  virtual bool moved(uint64_t old, uint64_t *now, std::string *why) const = 0;
};

// The frame of converted code: the CFA is a register plus the frame's
// depth; every depth above 0 grew by `grow`, and the words saved below
// `below` (an offset from the CFA) moved down by `grow` with it.
struct FrameGrowth {
  int64_t grow = 0;
  int64_t below = 0;
  // Registers whose value the CFA counts from (sp and its copy in s8).
  uint32_t cfa_regs = (1u << 29) | (1u << 30);
};

// Extra rows placed into a program: at offset `loc` (bytes from the code's
// start), the given operations, before the rows the program has there.
struct Insert {
  uint64_t loc;
  std::vector<unsigned char> ops;
};

// Rewrites a program: rows at their moved locations, advances encoded
// anew, depths and save offsets per `growth`.  `initial_cfa` is the CFA
// register the CIE leaves.  False with the reason for an operation the
// link cannot move (an expression where the frame grows, DW_CFA_set_loc,
// an operation it does not know) or a damaged program.  `deepest`, when
// given, gets the greatest depth of a CFA counted from sp or its copy that
// the input program gives.
bool rewrite_program(const unsigned char *p, size_t n, const Cie &cie, uint32_t initial_cfa,
                     const Locations *locs, const FrameGrowth &growth, const std::vector<Insert> &inserts,
                     const plat::Codec &c, std::vector<unsigned char> &out, std::string *why,
                     int64_t *deepest = nullptr);
// The CFA register a CIE's initial instructions leave (29 when they set none).
bool initial_cfa_register(const unsigned char *p, size_t n, const Cie &cie, uint32_t *reg, bool *plain,
                          std::string *why);
// An upper bound of the bytes rewrite_program may write for a program of n
// bytes when every location moves and the frame grows (each advance may
// take its longest form, any other operation a byte or two more), inserts
// not counted.
bool program_bound(const unsigned char *p, size_t n, size_t *bound, std::string *why);

// Appends an advance of `delta` code units in its shortest form.
void put_advance(std::vector<unsigned char> &out, uint64_t delta, const plat::Codec &c);

// ---- LSDAs ---------------------------------------------------------------------

struct CallSite {
  uint64_t start = 0, length = 0, landing_pad = 0, action = 0;
};

struct Lsda {
  uint8_t lpstart_enc = kOmit;
  uint8_t ttype_enc = kOmit;
  uint64_t ttype_base = 0;       // the type table's base: bytes from the LSDA's start
  uint8_t cs_enc = kUleb128;
  std::vector<CallSite> sites;
  uint32_t actions = 0;          // where the action table starts (the call sites end)
};

// Reads the LSDA that starts at `at` in n bytes.  The call-site table must
// lie inside; the action and type tables that follow are left as bytes.
bool parse_lsda(const unsigned char *p, size_t n, size_t at, const plat::Codec &c, Lsda *out, std::string *why);

// Writes `l` anew with its call sites given in ULEB128 and the bytes after
// the call-site table (`tail`: actions and types) copied after them, padded
// so that the tail lands on the same offset modulo 4 as `tail_align` says.
// Returns where the tail starts in the new bytes.
size_t write_lsda(const Lsda &l, const unsigned char *tail, size_t tail_size, uint32_t tail_align,
                  std::vector<unsigned char> &out);

// ---- the search table --------------------------------------------------------------

// .eh_frame_hdr of `eh_frame` at address `frame_at`, itself at `hdr_at`,
// with one (start, FDE address) pair per FDE, sorted here.
void write_hdr(uint32_t hdr_at, uint32_t frame_at, std::vector<std::pair<uint32_t, uint32_t>> table,
               const plat::Codec &c, std::vector<unsigned char> &out);
constexpr size_t hdr_size(size_t nfde) { return 12 + 8 * nfde; }

}  // namespace eh
