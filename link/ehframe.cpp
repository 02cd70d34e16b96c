// .eh_frame records, call-frame programs and LSDAs: read with every length
// checked against the bytes that hold them, and written again.
#include "ehframe.h"

#include <algorithm>
#include <cstdio>

namespace eh {

namespace {

// Call-frame operations (DW_CFA_*).
enum : uint8_t {
  kNop = 0x00,
  kSetLoc = 0x01,
  kAdvance1 = 0x02,
  kAdvance2 = 0x03,
  kAdvance4 = 0x04,
  kOffsetExt = 0x05,
  kRestoreExt = 0x06,
  kUndefined = 0x07,
  kSameValue = 0x08,
  kRegister = 0x09,
  kRemember = 0x0a,
  kRestoreState = 0x0b,
  kDefCfa = 0x0c,
  kDefCfaReg = 0x0d,
  kDefCfaOffset = 0x0e,
  kDefCfaExpr = 0x0f,
  kExpression = 0x10,
  kOffsetExtSf = 0x11,
  // The plain CFA operations hold unsigned bytes; their Sf forms hold a signed number that is
  // multiplied by the data alignment.
  kDefCfaSf = 0x12,
  kDefCfaOffsetSf = 0x13,
  kValOffset = 0x14,
  kValOffsetSf = 0x15,
  kValExpression = 0x16,
  kMipsAdvance8 = 0x1d,
  kArgsSize = 0x2e,
  kNegOffsetExt = 0x2f,
  // The top two bits select one of these three and the low six carry the delta or register, so
  // 0x85 is kOffset for register 5. read_op must test those bits before it looks at the whole
  // byte.
  kAdvance = 0x40,
  kOffset = 0x80,
  kRestore = 0xc0,
};

// Returns false so that a caller can give its reason and leave in one statement; why may be null.
bool fail(std::string *why, const char *text) {
  if (why) *why = text;
  return false;
}

}  // namespace

// A read that does not fit returns 0, clears ok and leaves the position alone. No reader sets ok
// again, so a caller can make several reads and test once.
uint8_t Cursor::u8() {
  if (!has(1)) return ok = false, 0;
  return p[at++];
}
uint16_t Cursor::u16() {
  if (!has(2)) return ok = false, 0;
  const uint16_t v = c->r16(p + at);
  at += 2;
  return v;
}
uint32_t Cursor::u32() {
  if (!has(4)) return ok = false, 0;
  const uint32_t v = c->r32(p + at);
  at += 4;
  return v;
}
uint64_t Cursor::u64() {
  if (!has(8)) return ok = false, 0;
  const uint64_t v = c->r64(p + at);
  at += 8;
  return v;
}
// Seven bits per byte, lowest first, with the top bit set on all but the last: 0x80 0x01 gives
// 128.
uint64_t Cursor::uleb() {
  uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    const uint8_t b = u8();
    if (!ok) return 0;
    // Shifting by 64 or more is undefined, so the excess bytes of an overlong number are consumed
    // without effect.
    if (shift < 64) v |= uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
}
int64_t Cursor::sleb() {
  uint64_t v = 0;
  unsigned shift = 0;
  uint8_t b;
  do {
    b = u8();
    if (!ok) return 0;
    if (shift < 64) v |= uint64_t(b & 0x7f) << shift;
    shift += 7;
  } while (b & 0x80);
  // Bit 0x40 of the last byte is the sign. The single byte 0x7f leaves v at 127 and shift at 7;
  // setting the bits from 7 up makes it -1.
  if (shift < 64 && (b & 0x40)) v |= ~uint64_t(0) << shift;
  return int64_t(v);
}
void Cursor::skip(size_t n) {
  if (!has(n)) {
    ok = false;
    return;
  }
  at += n;
}

// width is a minimum, for fields whose size was settled beforehand; a larger value still takes the
// bytes it needs. 5 in width 3 becomes 0x85 0x80 0x00.
void put_uleb(std::vector<unsigned char> &out, uint64_t v, size_t width) {
  size_t n = 0;
  do {
    uint8_t b = v & 0x7f;
    v >>= 7;
    ++n;
    if (v != 0 || n < width) b |= 0x80;
    out.push_back(b);
  } while (v != 0);
  // Continuation bytes of nothing until the width is reached.
  while (n < width) {
    ++n;
    out.push_back(n < width ? 0x80 : 0x00);
  }
}

void put_sleb(std::vector<unsigned char> &out, int64_t v) {
  for (;;) {
    const uint8_t b = v & 0x7f;
    v >>= 7;
    // The last byte's bit 0x40 must agree with the sign of the rest. 64 therefore takes 0xc0 0x00,
    // since 0x40 alone would read back as -64, while -1 ends at once as 0x7f.
    const bool done = (v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40));
    out.push_back(done ? b : uint8_t(b | 0x80));
    if (done) return;
  }
}

// 127 takes one byte, 128 two. write_lsda sizes its fields with this before writing them.
size_t uleb_size(uint64_t v) {
  size_t n = 1;
  while (v >>= 7) ++n;
  return n;
}

// Gives the value as stored: a pc-relative one is not resolved, but at and width tell the caller
// where its field lies. The indirect bit is not examined here; callers that allow it put the full
// encoding back into enc afterwards.
bool read_pointer(Cursor &k, uint8_t enc, Pointer *out, std::string *why) {
  out->enc = enc;
  const uint8_t app = enc & 0x70;
  if (app != 0 && app != kPcrel) return fail(why, "a pointer relative to text, data, its function or aligned");
  out->at = uint32_t(k.at);
  switch (enc & 0x0f) {
    // An absolute pointer is read as four bytes, the pointer size of a 32-bit target.
    case kAbsptr: case kUdata4: out->width = 4, out->raw = k.u32(); break;
    // The cast extends the sign: 0xfffffff0 becomes -16.
    case kSdata4: out->width = 4, out->raw = int32_t(k.u32()); break;
    case kUdata2: out->width = 2, out->raw = k.u16(); break;
    case kSdata2: out->width = 2, out->raw = int16_t(k.u16()); break;
    case kUdata8: case kSdata8: out->width = 8, out->raw = int64_t(k.u64()); break;
    // Width 0 marks a field of variable length.
    case kUleb128: out->width = 0, out->raw = int64_t(k.uleb()); break;
    case kSleb128: out->width = 0, out->raw = k.sleb(); break;
    default: return fail(why, "a pointer of an unknown encoding");
  }
  return k.ok || fail(why, "a pointer passes the record's end");
}

namespace {

// Expects the cursor just past the length and id. On success insns is the start of the initial
// program, which runs up to cie.end.
bool parse_cie(Cursor &k, Cie &cie, std::string *why) {
  cie.version = k.u8();
  if (k.ok && cie.version != 1 && cie.version != 3) {
    if (why) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "a CIE of version %u", unsigned(cie.version));
      *why = buf;
    }
    return false;
  }
  std::string aug;
  for (;;) {
    const uint8_t ch = k.u8();
    if (!k.ok) return fail(why, "a CIE's augmentation passes the record's end");
    if (ch == 0) break;
    aug.push_back(char(ch));
  }
  cie.code_align = k.uleb();
  cie.data_align = k.sleb();
  // Version 1 stores the return-address register as a plain byte, version 3 as ULEB128.
  cie.ra = cie.version == 1 ? k.u8() : uint32_t(k.uleb());
  if (!k.ok) return fail(why, "a CIE passes the record's end");
  // rewrite_program divides by this value.
  if (cie.code_align == 0) return fail(why, "a CIE with a code alignment of 0");
  // Without an augmentation z stays unset, and parse_fde then expects no augmentation length in
  // the FDEs.
  if (aug.empty()) {
    cie.insns = uint32_t(k.at);
    return true;
  }
  if (aug[0] != 'z') return fail(why, "a CIE whose augmentation does not begin with 'z'");
  cie.z = true;
  const uint64_t len = k.uleb();
  if (!k.has(len)) return fail(why, "a CIE's augmentation data passes the record's end");
  const size_t data_end = k.at + size_t(len);
  // A second cursor ends with the augmentation data, so a letter's operand cannot run into the
  // program. k itself moves to data_end afterwards, past bytes that no letter used.
  Cursor d{k.p, data_end, k.at, k.c};
  for (size_t i = 1; i < aug.size(); ++i) {
    switch (aug[i]) {
      case 'R': cie.fde_enc = d.u8(); break;
      case 'L': cie.lsda_enc = d.u8(); break;
      case 'S': cie.signal = true; break;
      case 'P': {
        const uint8_t enc = d.u8();
        if (!d.ok || !read_pointer(d, enc & ~kIndirect, &cie.personality, why)) {
          // The pointer's own reason gets a prefix while the data sufficed; when the data ran out,
          // the overrun is reported instead.
          if (why && d.ok) *why = "a CIE's personality: " + *why;
          return d.ok ? false : fail(why, "a CIE's augmentation data passes its length");
        }
        cie.personality.enc = enc;
        break;
      }
      default:
        if (why) *why = std::string("a CIE's augmentation letter '") + aug[i] + "'";
        return false;
    }
    if (!d.ok) return fail(why, "a CIE's augmentation data passes its length");
    // Letters are kept in input order because their operands follow that order; 'S' has no operand
    // and goes last.
    if (aug[i] != 'S') cie.aug.push_back(aug[i]);
  }
  if (cie.signal) cie.aug.push_back('S');
  // Only the encodings are judged here; the FDEs read the values.
  for (uint8_t e : {cie.fde_enc, cie.lsda_enc}) {
    if (e == kOmit) continue;
    if ((e & 0x70) != 0 && (e & 0x70) != kPcrel)
      return fail(why, "a CIE's pointer encoding relative to text, data, its function or aligned");
    switch (e & 0x0f) {
      case kAbsptr: case kUdata2: case kUdata4: case kUdata8: case kSdata2: case kSdata4: case kSdata8:
      case kUleb128: case kSleb128: break;
      default: return fail(why, "a CIE's pointer encoding is unknown");
    }
  }
  // Each FDE's start and range are read with this encoding.
  if (cie.fde_enc == kOmit) return fail(why, "a CIE without an FDE pointer encoding");
  k.at = data_end;
  cie.insns = uint32_t(k.at);
  return true;
}

bool parse_fde(Cursor &k, const Cie &cie, Fde &fde, std::string *why) {
  if (!read_pointer(k, cie.fde_enc & ~kIndirect, &fde.pc, why)) return false;
  if (cie.fde_enc & kIndirect) return fail(why, "an FDE whose start is an indirect pointer");
  // The range is a length in the start's format, so the part of the encoding that makes it
  // relative is dropped.
  if (!read_pointer(k, cie.fde_enc & 0x0f, &fde.range, why)) return false;
  if (cie.z) {
    const uint64_t len = k.uleb();
    if (!k.has(len)) return fail(why, "an FDE's augmentation data passes the record's end");
    const size_t data_end = k.at + size_t(len);
    // Other augmentation data is stepped over: k goes to data_end whether or not an LSDA pointer
    // was read.
    if (cie.lsda_enc != kOmit) {
      Cursor d{k.p, data_end, k.at, k.c};
      if (!read_pointer(d, cie.lsda_enc & ~kIndirect, &fde.lsda, why)) return false;
      fde.lsda.enc = cie.lsda_enc;
    }
    k.at = data_end;
  }
  fde.insns = uint32_t(k.at);
  return k.ok || fail(why, "an FDE passes the record's end");
}

}  // namespace

// Offsets in the result count from p. On failure out keeps the records read before the damaged
// one.
bool parse(const unsigned char *p, size_t n, const plat::Codec &c, Section *out, std::string *why) {
  out->cies.clear();
  out->fdes.clear();
  size_t off = 0;
  while (off < n) {
    if (n - off < 4) return fail(why, "bytes after the last record that make none");
    const uint32_t len = c.r32(p + off);
    if (len == 0) {
      // The end: only zeros may follow.
      for (size_t k = off; k < n; ++k)
        if (p[k] != 0) return fail(why, "a record of length 0 before the section's end");
      break;
    }
    if (len == 0xffffffffu) return fail(why, "a record of 64-bit DWARF");
    // A record must at least hold its id. The subtraction cannot wrap, since four bytes were found
    // to remain above.
    if (len < 4 || len > n - off - 4) return fail(why, "a record's length passes the section's end");
    const size_t end = off + 4 + len;
    const uint32_t id = c.r32(p + off + 4);
    Cursor k{p, end, off + 8, &c};
    if (id == 0) {
      Cie cie;
      cie.offset = uint32_t(off);
      cie.end = uint32_t(end);
      if (!parse_cie(k, cie, why)) return false;
      out->cies.push_back(cie);
    } else {
      // The CIE pointer counts back from its own field at off + 4: an FDE at 0x40 with 0x44 there
      // names the CIE at 0.
      if (id > off + 4) return fail(why, "an FDE whose CIE lies before the section");
      const uint32_t at = uint32_t(off + 4 - id);
      // CIEs are appended in rising offset, which the binary search needs; it also means that a
      // CIE must precede its FDEs.
      auto it = std::lower_bound(out->cies.begin(), out->cies.end(), at,
                                 [](const Cie &x, uint32_t o) { return x.offset < o; });
      if (it == out->cies.end() || it->offset != at) return fail(why, "an FDE whose CIE pointer names no CIE");
      Fde fde;
      fde.offset = uint32_t(off);
      fde.end = uint32_t(end);
      // Kept as an index, because cies may still grow and move.
      fde.cie = uint32_t(it - out->cies.begin());
      if (!parse_fde(k, *it, fde, why)) return false;
      out->fdes.push_back(fde);
    }
    off = end;
  }
  return true;
}

// ---- records written anew --------------------------------------------------------

namespace {

void put_pcrel(std::vector<unsigned char> &out, uint32_t target, uint32_t field_at, const plat::Codec &c) {
  const size_t at = out.size();
  out.resize(at + 4);
  // Unsigned wrap gives a backward distance its two's complement form: target 0x1000 from a field
  // at 0x1010 stores 0xfffffff0. The data pointer is taken after the resize, which may move the
  // bytes.
  c.w32(out.data() + at, target - field_at);
}

// Pads a record that started at `start` in out to 4 bytes and sets its length.
void close_record(std::vector<unsigned char> &out, size_t start, const plat::Codec &c) {
  while ((out.size() - start) % 4 != 0) out.push_back(0);  // DW_CFA_nop
  // The length leaves out its own four bytes: a record of 30 bytes is padded to 32 and stores 28.
  c.w32(out.data() + start, uint32_t(out.size() - start - 4));
}

}  // namespace

// at is the address the record's first byte will have, while start is its index in out, so a byte
// at index i has the address at + i - start.
void write_cie(const Cie &cie, const CieOut &how, const std::vector<unsigned char> &program, uint32_t at,
               const plat::Codec &c, std::vector<unsigned char> &out) {
  const size_t start = out.size();
  // Room for the length, which close_record sets last, and for the id, which is 0 for a CIE.
  out.resize(start + 8);
  c.w32(out.data() + start + 4, 0);
  out.push_back(cie.version);
  // The letters in their order, 'R' added where the input had none.
  std::string aug = "z";
  for (char ch : cie.aug)
    if (ch != 'S') aug.push_back(ch);
  // parse_cie accepts a CIE without 'R', but the FDEs written here have pc-relative starts, which
  // need the letter to say so.
  if (aug.find('R') == std::string::npos) aug.push_back('R');
  if (cie.signal) aug.push_back('S');
  out.insert(out.end(), aug.begin(), aug.end());
  out.push_back(0);
  put_uleb(out, cie.code_align);
  put_sleb(out, cie.data_align);
  if (cie.version == 1) out.push_back(uint8_t(cie.ra));
  else put_uleb(out, cie.ra);
  std::vector<unsigned char> data;
  for (char ch : aug) {
    switch (ch) {
      case 'P': {
        // Pointers come out as four pc-relative bytes whatever encoding the input used; only the
        // indirect bit depends on the caller.
        data.push_back(uint8_t(how.personality_indirect ? (kPcrelSdata4 | kIndirect) : kPcrelSdata4));
        // Its address is known once the length before it is.
        data.resize(data.size() + 4);
        break;
      }
      case 'L': case 'R': data.push_back(kPcrelSdata4); break;
      default: break;
    }
  }
  put_uleb(out, data.size());
  const size_t data_at = out.size();
  out.insert(out.end(), data.begin(), data.end());
  if (how.personality) {
    // k follows the letters through the data, one byte for each 'L' or 'R', until it stands on the
    // personality's encoding byte; the pointer begins one byte later. For "zLPR" with data_at 20
    // the encoding is at 21 and the pointer at 22.
    size_t k = data_at;
    for (char ch : aug) {
      if (ch == 'P') {
        const uint32_t field = at + uint32_t(k + 1 - start);
        c.w32(out.data() + k + 1, how.personality_target - field);
        break;
      }
      if (ch == 'L' || ch == 'R') ++k;
    }
  }
  out.insert(out.end(), program.begin(), program.end());
  close_record(out, start, c);
}

void write_fde(const FdeOut &how, const std::vector<unsigned char> &program, uint32_t at, const plat::Codec &c,
               std::vector<unsigned char> &out) {
  const size_t start = out.size();
  out.resize(start + 8);
  // Distance back from this field to the CIE: an FDE at 0x2040 with its CIE at 0x2000 stores 0x44,
  // the form parse() undoes.
  c.w32(out.data() + start + 4, at + 4 - how.cie_at);
  put_pcrel(out, how.start, at + 8, c);
  const size_t range_at = out.size();
  out.resize(range_at + 4);
  // The field holds a length, so how.end is the address just past the function.
  c.w32(out.data() + range_at, how.end - how.start);
  // The augmentation length, a ULEB128 of one byte. An FDE whose CIE has an 'L' needs the field
  // even without an LSDA, because a reader expects a pointer there.
  out.push_back(how.lsda_field ? 4 : 0);
  if (how.lsda_field) {
    if (how.lsda_target) {
      // The field's address comes from the bytes written so far, so it must be computed before
      // put_pcrel appends to them.
      put_pcrel(out, how.lsda_target, at + uint32_t(out.size() - start), c);
    } else {
      out.resize(out.size() + 4);  // no LSDA: a pointer of 0
    }
  }
  out.insert(out.end(), program.begin(), program.end());
  close_record(out, start, c);
}

// ---- call-frame programs ---------------------------------------------------------

void put_advance(std::vector<unsigned char> &out, uint64_t delta, const plat::Codec &c) {
  // delta is in code units and must fit in 32 bits. The shortest form is chosen: 0x3f takes one
  // byte, 0x40 two, 0x100 three and 0x10000 five.
  if (delta == 0) return;
  const size_t at = out.size();
  if (delta < 0x40) {
    out.push_back(uint8_t(kAdvance | delta));
  } else if (delta <= 0xff) {
    out.push_back(kAdvance1);
    out.push_back(uint8_t(delta));
  } else if (delta <= 0xffff) {
    out.resize(at + 3);
    out[at] = kAdvance2;
    c.w16(out.data() + at + 1, uint16_t(delta));
  } else {
    out.resize(at + 5);
    out[at] = kAdvance4;
    c.w32(out.data() + at + 1, uint32_t(delta));
  }
}

namespace {

// One decoded operation. Encodings that differ only in size share a code, so rewrite_program
// handles each rule once and the writers pick the size anew.
struct Op {
  uint8_t code = 0;     // the operation, with the register of the compact forms taken out
  uint32_t reg = 0, reg2 = 0;
  int64_t val = 0;      // offsets and sizes as written (factored where the operation factors)
  uint64_t advance = 0; // code units
  // An offset into the program that was read, not a copy: write_op must be given the same bytes.
  size_t block = 0, block_len = 0;  // an expression's bytes
};

// Reads one operation; false at a damaged or unknown one.
bool read_op(Cursor &k, Op &op, std::string *why) {
  const uint8_t b = k.u8();
  op = Op{};
  const uint8_t high = b & 0xc0;
  if (high == kAdvance) {
    op.code = kAdvance;
    op.advance = b & 0x3f;
    return k.ok;
  }
  if (high == kOffset) {
    // Becomes the extended form; write_op returns to the compact one when the register is below
    // 64.
    op.code = kOffsetExt;
    op.reg = b & 0x3f;
    op.val = int64_t(k.uleb());
    return k.ok;
  }
  if (high == kRestore) {
    op.code = kRestoreExt;
    op.reg = b & 0x3f;
    return k.ok;
  }
  op.code = b;
  switch (b) {
    case kNop: case kRemember: case kRestoreState: break;
    // The four explicit sizes become the same kAdvance as the compact form, since the distance may
    // change before it is written.
    case kAdvance1: op.code = kAdvance, op.advance = k.u8(); break;
    case kAdvance2: op.code = kAdvance, op.advance = k.u16(); break;
    case kAdvance4: op.code = kAdvance, op.advance = k.u32(); break;
    case kMipsAdvance8: op.code = kAdvance, op.advance = k.u64(); break;
    case kOffsetExt: case kValOffset: case kNegOffsetExt: case kDefCfa:
      op.reg = uint32_t(k.uleb());
      op.val = int64_t(k.uleb());
      break;
    case kOffsetExtSf: case kValOffsetSf: case kDefCfaSf:
      op.reg = uint32_t(k.uleb());
      op.val = k.sleb();
      break;
    case kRestoreExt: case kUndefined: case kSameValue: case kDefCfaReg:
      op.reg = uint32_t(k.uleb());
      break;
    case kRegister:
      op.reg = uint32_t(k.uleb());
      op.reg2 = uint32_t(k.uleb());
      break;
    case kDefCfaOffset: case kArgsSize: op.val = int64_t(k.uleb()); break;
    case kDefCfaOffsetSf: op.val = k.sleb(); break;
    case kDefCfaExpr:
      op.block_len = size_t(k.uleb());
      // Taken after the length has been read, so it is the expression's first byte; skip() then
      // catches a length that passes the end.
      op.block = k.at;
      k.skip(op.block_len);
      break;
    case kExpression: case kValExpression:
      op.reg = uint32_t(k.uleb());
      op.block_len = size_t(k.uleb());
      op.block = k.at;
      k.skip(op.block_len);
      break;
    // Its operand is an address in the CIE's pointer encoding, which this function is not given.
    case kSetLoc: return fail(why, "DW_CFA_set_loc");
    default: {
      if (why) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "the call-frame operation 0x%02x", unsigned(b));
        *why = buf;
      }
      return false;
    }
  }
  return k.ok || fail(why, "a call-frame operation passes the program's end");
}

// p must be the program op was read from, because expressions are copied out of it. Advances fall
// through to the default and write nothing: rewrite_program emits them through put_advance.
void write_op(std::vector<unsigned char> &out, const Op &op, const unsigned char *p) {
  auto reg_op = [&](uint8_t compact, uint8_t extended, uint32_t reg) {
    if (reg < 64) {
      out.push_back(uint8_t(compact | reg));
    } else {
      out.push_back(extended);
      put_uleb(out, reg);
    }
  };
  switch (op.code) {
    // Padding is dropped; close_record adds what the new record needs.
    case kNop: break;
    case kRemember: case kRestoreState: out.push_back(op.code); break;
    case kOffsetExt:
      // Moving a save slot can turn an offset negative, which the unsigned form cannot hold, so
      // the sign decides between the forms here.
      if (op.val >= 0) {
        reg_op(kOffset, kOffsetExt, op.reg);
        put_uleb(out, uint64_t(op.val));
      } else {
        out.push_back(kOffsetExtSf);
        put_uleb(out, op.reg);
        put_sleb(out, op.val);
      }
      break;
    case kValOffset:
      if (op.val >= 0) {
        out.push_back(kValOffset);
        put_uleb(out, op.reg);
        put_uleb(out, uint64_t(op.val));
      } else {
        out.push_back(kValOffsetSf);
        put_uleb(out, op.reg);
        put_sleb(out, op.val);
      }
      break;
    case kOffsetExtSf: case kValOffsetSf: case kDefCfaSf:
      out.push_back(op.code);
      put_uleb(out, op.reg);
      put_sleb(out, op.val);
      break;
    case kNegOffsetExt: case kDefCfa:
      out.push_back(op.code);
      put_uleb(out, op.reg);
      put_uleb(out, uint64_t(op.val));
      break;
    case kRestoreExt: reg_op(kRestore, kRestoreExt, op.reg); break;
    case kUndefined: case kSameValue: case kDefCfaReg:
      out.push_back(op.code);
      put_uleb(out, op.reg);
      break;
    case kRegister:
      out.push_back(op.code);
      put_uleb(out, op.reg);
      put_uleb(out, op.reg2);
      break;
    case kDefCfaOffset: case kArgsSize:
      out.push_back(op.code);
      put_uleb(out, uint64_t(op.val));
      break;
    case kDefCfaOffsetSf:
      out.push_back(op.code);
      put_sleb(out, op.val);
      break;
    case kDefCfaExpr:
      out.push_back(op.code);
      put_uleb(out, op.block_len);
      out.insert(out.end(), p + op.block, p + op.block + op.block_len);
      break;
    case kExpression: case kValExpression:
      out.push_back(op.code);
      put_uleb(out, op.reg);
      put_uleb(out, op.block_len);
      out.insert(out.end(), p + op.block, p + op.block + op.block_len);
      break;
    default: break;
  }
}

// A factored offset scaled to bytes and back; false when the new byte
// offset is no multiple of the factor.
bool refactor(int64_t factored, int64_t factor, int64_t delta_bytes, int64_t *out) {
  // With factor -4, factored 3 and delta -8 the slot goes from -12 to -20 bytes and gives 5. A
  // delta of -6 gives -18, which is refused.
  const int64_t bytes = factored * factor + delta_bytes;
  if (bytes % factor != 0) return false;
  *out = bytes / factor;
  return true;
}

}  // namespace

// reg is the last CFA register the CIE's program sets, or 29 if it sets none. plain stays true
// only while the program does nothing beyond naming a register at offset 0; reading goes on after
// it turns false, so reg is still the final one.
bool initial_cfa_register(const unsigned char *p, size_t n, const Cie &cie, uint32_t *reg, bool *plain,
                          std::string *why) {
  const plat::Codec c = plat::kBigCodec;  // advances only: their values are not used here
  // Reads within the whole section's bytes, starting at the CIE's program; the loop stops at
  // cie.end.
  Cursor k{p, n, cie.insns, &c};
  *reg = 29;
  *plain = true;
  while (k.at < cie.end) {
    Op op;
    if (!read_op(k, op, why)) return false;
    switch (op.code) {
      case kNop: break;
      case kDefCfaReg: *reg = op.reg; break;
      case kDefCfa:
        *reg = op.reg;
        if (op.val != 0) *plain = false;
        break;
      case kDefCfaSf:
        *reg = op.reg;
        if (op.val != 0) *plain = false;
        break;
      default: *plain = false; break;
    }
  }
  return true;
}

// Estimates the room a rewritten program needs. Rows that the caller inserts are not counted and
// must be added by the caller.
bool program_bound(const unsigned char *p, size_t n, size_t *bound, std::string *why) {
  const plat::Codec c = plat::kBigCodec;  // advances only: their values are not used here
  Cursor k{p, n, 0, &c};
  size_t extra = 0;
  while (k.at < n) {
    const size_t at = k.at;
    Op op;
    if (!read_op(k, op, why)) return false;
    const size_t size = k.at - at;
    // An advance is taken at five bytes, the longest put_advance writes, so a one-byte advance
    // adds 4. The test keeps the unsigned subtraction from wrapping for the nine-byte form.
    if (op.code == kAdvance) extra += 5 > size ? 5 - size : 0;
    else extra += 3;  // a register's rule or a depth written a byte or two longer
  }
  *bound = n + extra;
  return true;
}

bool rewrite_program(const unsigned char *p, size_t n, const Cie &cie, uint32_t initial_cfa,
                     const Locations *locs, const FrameGrowth &growth, const std::vector<Insert> &inserts,
                     const plat::Codec &c, std::vector<unsigned char> &out, std::string *why,
                     int64_t *deepest) {
  Cursor k{p, n, 0, &c};
  if (deepest) *deepest = 0;
  // Advances are not copied but owed: old_loc follows the input, new_loc is the same place after
  // the conversion, and written is how far the output has advanced. The difference is written just
  // before the next operation, so neighbouring advances merge and one with nothing after it
  // disappears.
  uint64_t old_loc = 0, new_loc = 0, written = 0;
  // Moves forward only, so inserts must be sorted by loc.
  size_t next_insert = 0;
  uint32_t cfa_reg = initial_cfa;
  int64_t cfa_off = 0;  // bytes, as the input has it
  bool cfa_known = true;
  struct Saved {
    uint32_t reg;
    int64_t off;
    bool known;
  };
  std::vector<Saved> stack;
  const bool grows = growth.grow != 0;
  // cfa_regs is a mask with one bit per register; the test for 32 keeps the shift within it.
  auto counts_from_sp = [&](uint32_t r) { return r < 32 && (growth.cfa_regs >> r) & 1; };
  auto advance_to = [&](uint64_t to) -> bool {
    // A call-frame program cannot go back, so a place already passed is written at the current
    // row.
    if (to <= written) return true;
    const uint64_t d = to - written;
    if (d % cie.code_align != 0) return fail(why, "a moved row that is no multiple of the code alignment");
    put_advance(out, d / cie.code_align, c);
    written = to;
    return true;
  };
  // Rows placed by the caller come first at their place.
  auto flush = [&](uint64_t to) -> bool {
    while (next_insert < inserts.size() && inserts[next_insert].loc <= to) {
      if (!advance_to(inserts[next_insert].loc)) return false;
      out.insert(out.end(), inserts[next_insert].ops.begin(), inserts[next_insert].ops.end());
      ++next_insert;
    }
    return advance_to(to);
  };
  // A depth of the frame above 0 grew with it.
  auto depth = [&](int64_t d, uint32_t reg) -> bool {
    // Measured on the input's depths, before growth, and also when the frame does not grow.
    if (deepest && counts_from_sp(reg) && d > *deepest) *deepest = d;
    // At a depth of 0 the frame is not set up yet, so there is nothing to enlarge.
    if (!grows || d <= 0) return true;
    if (!counts_from_sp(reg)) {
      if (why) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "a frame that grows, its CFA counted from register %u", unsigned(reg));
        *why = buf;
      }
      return false;
    }
    return true;
  };
  while (k.at < n) {
    Op op;
    if (!read_op(k, op, why)) return false;
    if (op.code == kAdvance) {
      old_loc += op.advance * cie.code_align;
      if (!locs) {
        new_loc = old_loc;
      } else {
        uint64_t now;
        if (!locs->moved(old_loc, &now, why)) return false;
        // Rows keep their order: a place that maps below the previous one is held at the previous
        // one.
        new_loc = std::max(now, new_loc);
      }
      continue;
    }
    if (op.code == kNop) continue;
    // The owed advance and the caller's rows up to this place must come out before the operation
    // itself.
    if (!flush(new_loc)) return false;
    switch (op.code) {
      case kDefCfa:
        // cfa_off keeps the input's depth and only op.val takes the growth; the later checks
        // compare input depths.
        if (!depth(op.val, op.reg)) return false;
        cfa_reg = op.reg, cfa_off = op.val, cfa_known = true;
        if (grows && op.val > 0) op.val += growth.grow;
        break;
      case kDefCfaSf: {
        const int64_t bytes = op.val * cie.data_align;
        if (!depth(bytes, op.reg)) return false;
        cfa_reg = op.reg, cfa_off = bytes, cfa_known = true;
        // With data alignment -4, a value of -8 is a depth of 32; growing by 16 makes 48, written
        // as -12.
        if (grows && bytes > 0 && !refactor(op.val, cie.data_align, growth.grow, &op.val))
          return fail(why, "a grown depth that is no multiple of the data alignment");
        break;
      }
      case kDefCfaOffset:
        if (!cfa_known && grows) return fail(why, "a frame that grows, its CFA given by an expression");
        if (!depth(op.val, cfa_reg)) return false;
        cfa_off = op.val;
        if (grows && op.val > 0) op.val += growth.grow;
        break;
      case kDefCfaOffsetSf: {
        const int64_t bytes = op.val * cie.data_align;
        if (!cfa_known && grows) return fail(why, "a frame that grows, its CFA given by an expression");
        if (!depth(bytes, cfa_reg)) return false;
        cfa_off = bytes;
        if (grows && bytes > 0 && !refactor(op.val, cie.data_align, growth.grow, &op.val))
          return fail(why, "a grown depth that is no multiple of the data alignment");
        break;
      }
      case kDefCfaReg:
        // The offset in force was already written with its growth, so nothing is adjusted here.
        // The call to depth() only reports a register that growth cannot follow.
        if (grows && cfa_known && cfa_off > 0 && !counts_from_sp(op.reg) && !depth(cfa_off, op.reg)) return false;
        cfa_reg = op.reg;
        break;
      case kDefCfaExpr:
        if (grows) return fail(why, "a frame that grows, its CFA given by an expression");
        cfa_known = false;
        break;
      case kOffsetExt: case kOffsetExtSf: case kValOffset: case kValOffsetSf: case kNegOffsetExt: {
        if (!grows) break;
        // This operation stores its offset with the sign reversed.
        const int64_t factored = op.code == kNegOffsetExt ? -op.val : op.val;
        const int64_t bytes = factored * cie.data_align;
        // Offsets count from the CFA. Slots under growth.below move away from it by the growth and
        // the others keep their distance. With data alignment -4, below 0 and growth 16, a
        // factored 2 (CFA - 8) becomes 6 (CFA - 24).
        if (bytes < growth.below) {
          int64_t moved;
          if (!refactor(factored, cie.data_align, -growth.grow, &moved))
            return fail(why, "a moved save slot that is no multiple of the data alignment");
          op.val = moved;
          // The moved value carries its true sign, so the reversed and signed forms become the
          // plain code, for which write_op chooses the encoding by sign.
          if (op.code == kNegOffsetExt) op.code = kOffsetExt;
          if (op.code == kOffsetExtSf) op.code = kOffsetExt;
          if (op.code == kValOffsetSf) op.code = kValOffset;
        }
        break;
      }
      case kExpression: case kValExpression:
        // The place is computed by code that is copied unchanged, so it could not follow the
        // growth.
        if (grows) return fail(why, "a frame that grows, a register's place given by an expression");
        break;
      // Saves the tracked input state to match the one a reader of the output saves, so that
      // depths after a restore are checked against the right register.
      case kRemember: stack.push_back({cfa_reg, cfa_off, cfa_known}); break;
      case kRestoreState:
        if (stack.empty()) return fail(why, "DW_CFA_restore_state without a state remembered");
        cfa_reg = stack.back().reg, cfa_off = stack.back().off, cfa_known = stack.back().known;
        stack.pop_back();
        break;
      default: break;
    }
    write_op(out, op, p);
  }
  // Rows placed after the program's last.
  for (; next_insert < inserts.size(); ++next_insert) {
    if (!advance_to(inserts[next_insert].loc)) return false;
    out.insert(out.end(), inserts[next_insert].ops.begin(), inserts[next_insert].ops.end());
  }
  return true;
}

// ---- LSDAs -----------------------------------------------------------------------

bool parse_lsda(const unsigned char *p, size_t n, size_t at, const plat::Codec &c, Lsda *out, std::string *why) {
  *out = Lsda{};
  // at is where the LSDA starts in p; the offsets stored in out count from there.
  Cursor k{p, n, at, &c};
  out->lpstart_enc = k.u8();
  if (!k.ok) return fail(why, "an LSDA past the section's end");
  // Without a base of its own, landing pads count from the function's start.
  if (out->lpstart_enc != kOmit) return fail(why, "an LSDA with a landing-pad base of its own");
  out->ttype_enc = k.u8();
  if (out->ttype_enc != kOmit) {
    const uint64_t off = k.uleb();
    if (!k.ok || off > n - k.at) return fail(why, "an LSDA whose type table passes the section's end");
    // The stored offset counts from the end of its own field: a field that ends 3 bytes into the
    // LSDA and holds 25 puts the base at 28.
    out->ttype_base = k.at - at + off;
  }
  out->cs_enc = k.u8();
  const uint64_t len = k.uleb();
  if (!k.ok || !k.has(len)) return fail(why, "an LSDA whose call-site table passes the section's end");
  if ((out->cs_enc & 0x70) != 0 || out->cs_enc == kOmit) return fail(why, "an LSDA's call sites in an encoding other than offsets");
  const size_t end = k.at + size_t(len);
  Cursor s{p, end, k.at, &c};
  while (s.ok && s.at < end) {
    CallSite site;
    Pointer v;
    if (!read_pointer(s, out->cs_enc, &v, why)) return false;
    site.start = uint64_t(v.raw);
    if (!read_pointer(s, out->cs_enc, &v, why)) return false;
    site.length = uint64_t(v.raw);
    if (!read_pointer(s, out->cs_enc, &v, why)) return false;
    site.landing_pad = uint64_t(v.raw);
    site.action = s.uleb();
    // An overrun leaves the loop and is reported by the check after it, so a partial site is not
    // kept.
    if (!s.ok) break;
    out->sites.push_back(site);
  }
  if (!s.ok || s.at != end) return fail(why, "an LSDA's call site passes the call-site table's end");
  // The action table begins right where the call sites end.
  out->actions = uint32_t(end - at);
  // write_lsda subtracts the two unsigned, which would wrap otherwise.
  if (out->ttype_enc != kOmit && out->ttype_base < out->actions)
    return fail(why, "an LSDA whose type table lies before its actions");
  return true;
}

// tail is what follows the call sites, the actions and the type table, and is copied unchanged.
// The result is the tail's offset within the new LSDA, and tail_align is the address or offset
// whose remainder modulo 4 it has to match.
size_t write_lsda(const Lsda &l, const unsigned char *tail, size_t tail_size, uint32_t tail_align,
                  std::vector<unsigned char> &out) {
  std::vector<unsigned char> sites;
  for (const CallSite &s : l.sites) {
    // Sites come out as ULEB128 whatever cs_enc the input had, and the encoding byte written below
    // says so.
    put_uleb(sites, s.start);
    put_uleb(sites, s.length);
    put_uleb(sites, s.landing_pad);
    put_uleb(sites, s.action);
  }
  const bool types = l.ttype_enc != kOmit;
  // The distance from the tail's start to the type table's base does not change, because the tail
  // moves as one piece.
  const uint64_t types_after_tail = types ? l.ttype_base - l.actions : 0;
  // The tail keeps its offset modulo 4 (its type table stays aligned): the
  // call-site table's length takes padding bytes of ULEB128 to get there.
  const size_t cs_min = uleb_size(sites.size());
  // A padding byte moves the tail by one, or by two where it makes the type offset need another
  // byte. That can happen once in eight tries, so four neighbouring positions are among them and
  // one has the wanted remainder.
  for (size_t pad = 0; pad < 8; ++pad) {
    const size_t cs_width = cs_min + pad;
    size_t tt_width = 0;
    size_t tail_at = 0;
    if (types) {
      // The type table's offset counts from the end of its own field.
      for (tt_width = 1; tt_width <= 10; ++tt_width) {
        // Two encoding bytes, the type offset, the call-site encoding, the table's length and the
        // sites. With 10 bytes of sites and one-byte fields this is 15; for a remainder of 0 the
        // length is padded to two bytes and the tail lands at 16.
        tail_at = 2 + tt_width + 1 + cs_width + sites.size();
        const uint64_t value = tail_at + types_after_tail - (2 + tt_width);
        if (uleb_size(value) <= tt_width) break;
      }
    } else {
      tail_at = 1 + 1 + 1 + cs_width + sites.size();
    }
    if (tail_at % 4 != tail_align % 4 && pad < 7) continue;
    out.push_back(kOmit);
    out.push_back(l.ttype_enc);
    // Written at the width found above; a different size would shift the tail from tail_at.
    if (types) put_uleb(out, tail_at + types_after_tail - (2 + tt_width), tt_width);
    out.push_back(kUleb128);
    put_uleb(out, sites.size(), cs_width);
    out.insert(out.end(), sites.begin(), sites.end());
    out.insert(out.end(), tail, tail + tail_size);
    return tail_at;
  }
  return 0;
}

// ---- .eh_frame_hdr ---------------------------------------------------------------

void write_hdr(uint32_t hdr_at, uint32_t frame_at, std::vector<std::pair<uint32_t, uint32_t>> table,
               const plat::Codec &c, std::vector<unsigned char> &out) {
  // Readers search the table by binary search on the function's address. table is passed by value,
  // so the caller's order is untouched.
  std::stable_sort(table.begin(), table.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  const size_t at = out.size();
  // The writes below fill 12 bytes and 8 more per entry, so two entries take 28.
  out.resize(at + hdr_size(table.size()));
  unsigned char *h = out.data() + at;
  h[0] = 1;                       // version
  h[1] = kPcrelSdata4;            // the .eh_frame pointer
  h[2] = kUdata4;                 // the count
  h[3] = 0x30 | kSdata4;          // the table: offsets from this header
  // Relative to the field itself, four bytes into the header: a header at 0x1000 and a frame
  // section at 0x1020 store 0x1c.
  c.w32(h + 4, frame_at - (hdr_at + 4));
  c.w32(h + 8, uint32_t(table.size()));
  for (size_t k = 0; k < table.size(); ++k) {
    // Both halves of an entry, the function's address and its FDE's, count from the header's start
    // and not from their own fields.
    c.w32(h + 12 + 8 * k, table[k].first - hdr_at);
    c.w32(h + 16 + 8 * k, table[k].second - hdr_at);
  }
}

}  // namespace eh
