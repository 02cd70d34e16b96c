// The MIPS symbolic-table records: the symbolic header and the file,
// procedure, symbol, external, auxiliary, optimization, dense-number,
// relative-file and run-time procedure records, and the packed line numbers.
//
// As in records.h every record exists as bytes in an image and as a decoded
// host struct; read()/write() go through a codec that names the byte order,
// and the swap_ routines turn record images in place into the other order.
// A word made of bit fields is rebuilt on conversion so that every field
// keeps its width and value: in big-endian form the first field holds the
// most significant bits, in little-endian form the least significant ones.
//
// The field list of each record is written once and gives the struct, its
// size check, its codec, its image conversion and the names the dumps print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libobj/records.h"
#include "platform/endian.h"

namespace symrec {

// Field access by width through a codec (the scalar part of records.h's).
template <class T>
inline T get(const unsigned char *p, const plat::Codec &c) { return objrec::get<T>(p, c); }
template <class T>
inline void put(unsigned char *p, T v, const plat::Codec &c) { objrec::put<T>(p, v, c); }

// One field of a bit-field word, `pos` bits after the start of the word in
// field order.  Values are masked to the width.
inline uint32_t bits_get(uint32_t word, int pos, int width, int order) {
  uint32_t mask = width >= 32 ? 0xffffffffu : ((1u << width) - 1);
  int shift = order == plat::kLittle ? pos : 32 - pos - width;
  return (word >> shift) & mask;
}
inline uint32_t bits_put(uint32_t value, int pos, int width, int order) {
  uint32_t mask = width >= 32 ? 0xffffffffu : ((1u << width) - 1);
  int shift = order == plat::kLittle ? pos : 32 - pos - width;
  return (value & mask) << shift;
}
inline int32_t sign_extend(uint32_t v, int width) {
  if (width >= 32) return int32_t(v);
  uint32_t sign = 1u << (width - 1);
  return int32_t((v ^ sign) - sign);
}

// Callback target of for_each_field: a field name and its value.
using FieldFn = void (*)(void *ctx, const char *name, long value);

}  // namespace symrec

// Field-list vocabulary.  F(type, name): a scalar of 1, 2 or 4 bytes.
// W(): a 32-bit word of bit fields starts; U(name, width) / S(name, width)
// are its fields, first field first, unsigned or signed; they must fill the
// word.  R(type, name): an embedded record of this header.
#define SYMREC_DECL_F(t, n) t n{};
#define SYMREC_DECL_W()
#define SYMREC_DECL_U(n, w) uint32_t n{};
#define SYMREC_DECL_S(n, w) int32_t n{};
#define SYMREC_DECL_R(t, n) t n{};

// Layout check: bytes covered; -1 when a bit-field word is not filled exactly.
#define SYMREC_SIZE_F(t, n) if (pos != 32) return -1; o += long(sizeof(t));
#define SYMREC_SIZE_W() if (pos != 32) return -1; o += 4; pos = 0;
#define SYMREC_SIZE_U(n, w) pos += (w);
#define SYMREC_SIZE_S(n, w) pos += (w);
#define SYMREC_SIZE_R(t, n) if (pos != 32) return -1; o += long(t::kSize);

#define SYMREC_RD_F(t, n) n = symrec::get<t>(b + o, c); o += sizeof(t);
#define SYMREC_RD_W() word = c.r32(b + o); o += 4; pos = 0;
#define SYMREC_RD_U(n, w) n = symrec::bits_get(word, pos, (w), c.order); pos += (w);
#define SYMREC_RD_S(n, w) n = symrec::sign_extend(symrec::bits_get(word, pos, (w), c.order), (w)); pos += (w);
#define SYMREC_RD_R(t, n) n.read(b + o, c); o += t::kSize;

#define SYMREC_WR_F(t, n) symrec::put<t>(b + o, n, c); o += sizeof(t);
#define SYMREC_WR_W() wo = o; word = 0; o += 4; pos = 0;
#define SYMREC_WR_U(n, w) word |= symrec::bits_put(uint32_t(n), pos, (w), c.order); pos += (w); \
  if (pos == 32) c.w32(b + wo, word);
#define SYMREC_WR_S(n, w) SYMREC_WR_U(n, w)
#define SYMREC_WR_R(t, n) n.write(b + o, c); o += t::kSize;

#define SYMREC_SW_F(t, n) objrec::reverse(b + o, sizeof(t)); o += sizeof(t);
#define SYMREC_SW_W() wo = o; word = plat::rd32(from, b + o); nword = 0; o += 4; pos = 0;
#define SYMREC_SW_U(n, w) nword |= symrec::bits_put(symrec::bits_get(word, pos, (w), from), pos, (w), destsex); \
  pos += (w); if (pos == 32) plat::wr32(destsex, b + wo, nword);
#define SYMREC_SW_S(n, w) SYMREC_SW_U(n, w)
#define SYMREC_SW_R(t, n) t::convert(b + o, destsex); o += t::kSize;

#define SYMREC_EACH_F(t, n) fn(ctx, #n, long(n));
#define SYMREC_EACH_W()
#define SYMREC_EACH_U(n, w) fn(ctx, #n, long(n));
#define SYMREC_EACH_S(n, w) fn(ctx, #n, long(n));
#define SYMREC_EACH_R(t, n) n.for_each_field(fn, ctx);

#define SYMREC_DEFINE(name, LIST, bytes)                                                   \
  struct name {                                                                          \
    LIST(SYMREC_DECL_F, SYMREC_DECL_W, SYMREC_DECL_U, SYMREC_DECL_S, SYMREC_DECL_R)      \
    static constexpr size_t kSize = bytes;                                               \
    static constexpr long field_bytes() {                                                \
      long o = 0; int pos = 32;                                                          \
      LIST(SYMREC_SIZE_F, SYMREC_SIZE_W, SYMREC_SIZE_U, SYMREC_SIZE_S, SYMREC_SIZE_R)    \
      return pos == 32 ? o : -1;                                                         \
    }                                                                                    \
    void read(const void *src, const plat::Codec &c) {                                   \
      auto b = static_cast<const unsigned char *>(src);                                  \
      size_t o = 0; uint32_t word = 0; int pos = 0;                                      \
      LIST(SYMREC_RD_F, SYMREC_RD_W, SYMREC_RD_U, SYMREC_RD_S, SYMREC_RD_R)              \
      (void)o; (void)word; (void)pos;                                                    \
    }                                                                                    \
    void write(void *dst, const plat::Codec &c) const {                                  \
      auto b = static_cast<unsigned char *>(dst);                                        \
      size_t o = 0, wo = 0; uint32_t word = 0; int pos = 0;                              \
      LIST(SYMREC_WR_F, SYMREC_WR_W, SYMREC_WR_U, SYMREC_WR_S, SYMREC_WR_R)              \
      (void)o; (void)wo; (void)word; (void)pos;                                          \
    }                                                                                    \
    /* Turns one image of the record into the order destsex. */                         \
    static void convert(void *img, int destsex) {                                        \
      auto b = static_cast<unsigned char *>(img);                                        \
      int from = destsex == plat::kLittle ? plat::kBig : plat::kLittle;                   \
      size_t o = 0, wo = 0; uint32_t word = 0, nword = 0; int pos = 0;                    \
      LIST(SYMREC_SW_F, SYMREC_SW_W, SYMREC_SW_U, SYMREC_SW_S, SYMREC_SW_R)              \
      (void)o; (void)wo; (void)word; (void)nword; (void)pos; (void)from;                 \
    }                                                                                    \
    void for_each_field(symrec::FieldFn fn, void *ctx) const {                           \
      LIST(SYMREC_EACH_F, SYMREC_EACH_W, SYMREC_EACH_U, SYMREC_EACH_S, SYMREC_EACH_R)    \
    }                                                                                    \
  };                                                                                     \
  static_assert(name::field_bytes() == long(name::kSize), #name " layout")

// ----------------------------------------------------------- the records ----

// Symbolic header: magic, version stamp, then a count (or byte size) and a
// file offset for every table.
#define SYMREC_HDRR(F, W, U, S, R)                                               \
  F(uint16_t, magic) F(int16_t, vstamp)                                          \
  F(int32_t, ilineMax) F(int32_t, cbLine) F(int32_t, cbLineOffset)               \
  F(int32_t, idnMax) F(int32_t, cbDnOffset) F(int32_t, ipdMax) F(int32_t, cbPdOffset) \
  F(int32_t, isymMax) F(int32_t, cbSymOffset) F(int32_t, ioptMax) F(int32_t, cbOptOffset) \
  F(int32_t, iauxMax) F(int32_t, cbAuxOffset) F(int32_t, issMax) F(int32_t, cbSsOffset) \
  F(int32_t, issExtMax) F(int32_t, cbSsExtOffset) F(int32_t, ifdMax) F(int32_t, cbFdOffset) \
  F(int32_t, crfd) F(int32_t, cbRfdOffset) F(int32_t, iextMax) F(int32_t, cbExtOffset)
SYMREC_DEFINE(HDRR, SYMREC_HDRR, 96);

// File descriptor.  Bases are indices into the object-wide tables; a base
// of -1 (0xffff for ipdFirst) means none.
#define SYMREC_FDR(F, W, U, S, R)                                                \
  F(uint32_t, adr) F(int32_t, rss) F(int32_t, issBase) F(int32_t, cbSs)          \
  F(int32_t, isymBase) F(int32_t, csym) F(int32_t, ilineBase) F(int32_t, cline)  \
  F(int32_t, ioptBase) F(int32_t, copt) F(uint16_t, ipdFirst) F(int16_t, cpd)    \
  F(int32_t, iauxBase) F(int32_t, caux) F(int32_t, rfdBase) F(int32_t, crfd)     \
  W() U(lang, 5) U(fMerge, 1) U(fReadin, 1) U(fBigendian, 1) U(glevel, 2) U(reserved, 22) \
  F(int32_t, cbLineOffset) F(int32_t, cbLine)
SYMREC_DEFINE(FDR, SYMREC_FDR, 72);

// Procedure descriptor.  isym and iline are relative to the file's first
// symbol and first line; cbLineOffset to the file's packed lines.
#define SYMREC_PDR(F, W, U, S, R)                                                \
  F(uint32_t, adr) F(int32_t, isym) F(int32_t, iline) F(uint32_t, regmask)       \
  F(int32_t, regoffset) F(int32_t, iopt) F(uint32_t, fregmask) F(int32_t, fregoffset) \
  F(int32_t, frameoffset) F(int16_t, framereg) F(int16_t, pcreg)                 \
  F(int32_t, lnLow) F(int32_t, lnHigh) F(int32_t, cbLineOffset)
SYMREC_DEFINE(PDR, SYMREC_PDR, 52);

// Local symbol: string index, value, and type, class and index packed.
#define SYMREC_SYMR(F, W, U, S, R)                                               \
  F(int32_t, iss) F(int32_t, value)                                              \
  W() U(st, 6) U(sc, 5) U(reserved, 1) U(index, 20)
SYMREC_DEFINE(SYMR, SYMREC_SYMR, 12);

// External symbol: flags and file index, then the symbol itself.
#define SYMREC_EXTR(F, W, U, S, R)                                               \
  W() U(jmptbl, 1) U(cobol_main, 1) U(weakext, 1) U(reserved, 13) S(ifd, 16)     \
  R(SYMR, asym)
SYMREC_DEFINE(EXTR, SYMREC_EXTR, 16);

// Relative index: a relative file (4095: the file is in the next entry)
// and an index within that file.
#define SYMREC_RNDXR(F, W, U, S, R) W() U(rfd, 12) U(index, 20)
SYMREC_DEFINE(RNDXR, SYMREC_RNDXR, 4);

// Type information word of an auxiliary entry.
#define SYMREC_TIR(F, W, U, S, R)                                                \
  W() U(fBitfield, 1) U(continued, 1) U(bt, 6) U(tq4, 4) U(tq5, 4)               \
  U(tq0, 4) U(tq1, 4) U(tq2, 4) U(tq3, 4)
SYMREC_DEFINE(TIR, SYMREC_TIR, 4);

// Optimization entry.
#define SYMREC_OPTR(F, W, U, S, R)                                               \
  W() U(ot, 8) U(value, 24) R(RNDXR, rndx) F(uint32_t, offset)
SYMREC_DEFINE(OPTR, SYMREC_OPTR, 12);

// Dense number: a file index (kExtIfd for an external) and an index in it.
#define SYMREC_DNR(F, W, U, S, R) F(int32_t, rfd) F(int32_t, index)
SYMREC_DEFINE(DNR, SYMREC_DNR, 8);

// Run-time procedure descriptor.
#define SYMREC_RPDR(F, W, U, S, R)                                               \
  F(uint32_t, adr) F(uint32_t, regmask) F(int32_t, regoffset) F(uint32_t, fregmask) \
  F(int32_t, fregoffset) F(int32_t, frameoffset) F(int16_t, framereg) F(int16_t, pcreg) \
  F(int32_t, irpss) F(int32_t, reserved) F(uint32_t, exception_info)
SYMREC_DEFINE(RPDR, SYMREC_RPDR, 40);

// Relative file descriptor: one file index.
typedef int32_t RFDT;

// Expanded line number: one per instruction word.
typedef int32_t LINER;

// Auxiliary entry: one word that is read by kind, as type information, as a
// relative index, or as a plain value (isym, iss, dnLow, dnHigh, width,
// count).  In memory the word is kept in host form: the fields of a type or
// relative-index word are laid out as in big-endian images.  read() of a
// big-endian image gives host form directly; a little-endian image gives
// the right plain value, and from_image() with the entry's kind gives host
// form for the other kinds.
struct AUXU {
  uint32_t w;
  static constexpr size_t kSize = 4;

  void read(const void *src, const plat::Codec &c) { w = c.r32(src); }
  void write(void *dst, const plat::Codec &c) const { c.w32(dst, w); }
  // kind: 0 type information, 1 relative index, anything else plain.
  static AUXU from_image(const void *src, int order, int kind);

  int32_t value() const { return int32_t(w); }
  void set_value(int32_t v) { w = uint32_t(v); }
  TIR ti() const;
  void set_ti(const TIR &t);
  RNDXR rndx() const;
  void set_rndx(const RNDXR &r);
};

// ------------------------------------------------------------ constants ----

constexpr uint16_t magicSym = 0x7009;   // symbolic header magic
constexpr int32_t kExtIfd = 0x7fffffff; // DNR file field of an external
constexpr int32_t indexNil = 0xfffff;   // no symbol / no type (20-bit index)
constexpr int32_t issNull = -1;
constexpr uint16_t ipdFirstNil = 0xffff;
constexpr size_t cbHDRR = 96, cbFDR = 72, cbPDR = 52, cbSYMR = 12, cbEXTR = 16, cbAUXU = 4,
                 cbOPTR = 12, cbDNR = 8, cbRFDT = 4, cbRPDR = 40;

// Symbol types (st).
enum : uint32_t {
  stNil = 0, stGlobal = 1, stStatic = 2, stParam = 3, stLocal = 4, stLabel = 5, stProc = 6,
  stBlock = 7, stEnd = 8, stMember = 9, stTypedef = 10, stFile = 11, stRegReloc = 12,
  stForward = 13, stStaticProc = 14, stConstant = 15, stStaParam = 16, stStruct = 26,
  stUnion = 27, stEnum = 28, stStr = 60, stNumber = 61, stExpr = 62, stType = 63,
};
// Storage classes (sc).
enum : uint32_t {
  scNil = 0, scText = 1, scData = 2, scBss = 3, scRegister = 4, scAbs = 5, scUndefined = 6,
  scCdbLocal = 7, scBits = 8, scCdbSystem = 9, scRegImage = 10, scInfo = 11, scUserStruct = 12,
  scSData = 13, scSBss = 14, scRData = 15, scVar = 16, scCommon = 17, scSCommon = 18,
  scVarRegister = 19, scVariant = 20, scSUndefined = 21, scInit = 22, scBasedVar = 23,
  scXData = 24, scPData = 25, scFini = 26, scMax = 32,
};

// ------------------------------------------------------ byte-order swaps ----
// In-place conversion of record images; `destsex` is the order they end
// in.  Records without bit fields convert the same way in both directions
// and take no order.  A count of 0 or less converts nothing.

void swap_hdr(void *p, int destsex = 0);
void swap_fd(void *p, long count, int destsex);
void swap_fi(void *p, long count, int destsex = 0);
void swap_sym(void *p, long count, int destsex);
void swap_ext(void *p, long count, int destsex);
void swap_pd(void *p, long count, int destsex = 0);
void swap_dn(void *p, long count, int destsex = 0);
void swap_rpd(void *p, long count, int destsex = 0);
void swap_opt(void *p, long count, int destsex);
// One auxiliary entry of a kind (0 type information, 1 relative index, any
// other a plain word).  It converts only into the host's order; asked for
// the other order it says so on standard error and leaves the entry alone.
void swap_aux(void *p, int kind, int destsex);

// -------------------------------------------------- packed line numbers ----
// A procedure's lines are one byte stream: each entry's high nibble is a
// signed line delta (-7..7) and its low nibble the number of instruction
// words minus one (0..15) that carry the resulting line; a delta nibble of
// -8 means the delta follows as a signed big-endian 16-bit number.  The
// first delta is relative to the procedure's lowest line.

namespace symrec {

// Appends the packed form of n expanded lines, starting from `base`, and
// returns the number of bytes added.  A step too large for 16 bits is
// clamped to the nearest representable line; later steps are computed from
// the clamped line, so only that run is off.
size_t pack_lines(const LINER *lines, size_t n, int32_t base, std::vector<unsigned char> &out);

// Walks a packed stream one instruction word at a time.
class LineReader {
 public:
  LineReader() = default;
  LineReader(const unsigned char *p, size_t len, int32_t base) : p_(p), end_(p + len), line_(base) {}
  // The line of the next word; false when the stream is used up or an
  // escape is cut off by the end of the stream.
  bool next(int32_t &line);
  // Where the next entry starts.
  const unsigned char *position() const { return p_; }

 private:
  const unsigned char *p_ = nullptr, *end_ = nullptr;
  int32_t line_ = 0;
  int left_ = 0;  // words still to report for the current entry
};

}  // namespace symrec

// ------------------------------------------- a whole table in memory ----
// The symbolic tables of one object or symbol-table file, decoded into host
// order: what the classic object-reading routines hand out as a handle's
// tables, and what the symbol-table routines give as the current table.
// One definition serves both, so a program may use the two together.
//
// The object-reading routines fill the table pointers: each points at the
// count of entries the header names (pss and pssext end in a NUL; locals'
// string indices are absolute in pss, externals' count on from hdr.issMax;
// pline holds one source line per instruction word, hdr.ilineMax entries).
// The symbol-table routines fill pdn and pext and keep the running counts
// below current as the table grows; the other pointers stay null there
// (their files' tables are reached through st_pcfd_ifd).
struct CHDRR {
  HDRR hdr{};
  FDR *pfd = nullptr;
  PDR *ppd = nullptr;
  SYMR *psym = nullptr;
  EXTR *pext = nullptr;
  AUXU *paux = nullptr;
  OPTR *popt = nullptr;
  RFDT *prfd = nullptr;
  DNR *pdn = nullptr;
  char *pss = nullptr;
  char *pssext = nullptr;
  LINER *pline = nullptr;
  int32_t cfd = 0;      // files
  int32_t cdn = 0;      // dense numbers
  int32_t cext = 0;     // externals
  int32_t cbssext = 0;  // bytes of external strings
  int32_t order = 0;    // byte order of the tables last read (plat::kBig/kLittle)
};
using pCHDRR = CHDRR *;
