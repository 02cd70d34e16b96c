// Binasm: the binary assembly language the code generator writes and the
// assembler reads.  A file is a plain run of 16-byte records, big-endian
// whatever the host, with no header but its first record.
//
// A record is kept in memory exactly as it lies in the file (the byte image),
// so the instruction buffer can be written out without conversion; every
// field is reached through the accessors below, which read and write the
// big-endian containers bit by bit.  Nothing here casts bytes to a struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/endian.h"

// ---------------------------------------------------------------------------
// The record

// Fields as (accessor type, byte offset, container width in bytes, lowest
// bit, bit count).  Bits count from 0 = least significant within the
// big-endian container.  Several fields overlay one container: the register
// word of `code` records shares offset 8 with value1, and halfword 6 carries
// the opcode, the .alias registers or the .option type depending on the kind.
#define BINASM_FIELDS(X)                                                   \
  X(symno, int32_t, 0, 4, 0, 32)       /* symbol; local label n is -n */   \
  X(itype, unsigned, 5, 1, 0, 6)       /* record kind, binasm_kind */      \
  X(opcode, unsigned, 6, 2, 1, 9)      /* code: binasm_op */               \
  X(alias_reg1, unsigned, 6, 2, 9, 7)  /* .alias/.noalias first reg */     \
  X(alias_reg2, unsigned, 6, 2, 2, 7)  /* .alias/.noalias second reg */    \
  X(option_type, unsigned, 6, 2, 14, 2) /* .option: binasm_option_type */  \
  X(value1, int32_t, 8, 4, 0, 32)      /* first value of directives */     \
  X(reg1, unsigned, 8, 4, 25, 7)       /* code: first register */          \
  X(reg2, unsigned, 8, 4, 18, 7)       /* code: second (base) register */  \
  X(form, unsigned, 8, 4, 14, 4)       /* code: binasm_form */             \
  X(reg3, unsigned, 8, 4, 7, 7)        /* code, frrr: third register */    \
  X(mem_tag, unsigned, 8, 4, 0, 14)    /* code, frob: memory tag */        \
  X(reg4, unsigned, 8, 4, 0, 7)        /* four-register fp operations */   \
  X(value2, int32_t, 12, 4, 0, 32)     /* second value of directives */    \
  X(immediate, int32_t, 12, 4, 0, 32)  /* code: immediate, offset, length */

inline constexpr std::size_t kBinasmRecordSize = 16;

struct binasm_rec {
  unsigned char bytes[kBinasmRecordSize];

  void clear() { std::memset(bytes, 0, sizeof bytes); }

  // Raw field access; the named accessors below are the ones to use.
  uint32_t get(unsigned off, unsigned width, unsigned shift, unsigned bits) const {
    uint32_t word = width == 4 ? plat::ub32(bytes + off)
                  : width == 2 ? plat::ub16(bytes + off)
                               : bytes[off];
    uint32_t mask = bits == 32 ? 0xffffffffu : (1u << bits) - 1;
    return (word >> shift) & mask;
  }
  void put(unsigned off, unsigned width, unsigned shift, unsigned bits, uint32_t v) {
    uint32_t mask = (bits == 32 ? 0xffffffffu : (1u << bits) - 1) << shift;
    uint32_t word = get(off, width, 0, width * 8);
    word = (word & ~mask) | ((v << shift) & mask);
    if (width == 4) plat::pb32(bytes + off, word);
    else if (width == 2) plat::pb16(bytes + off, uint16_t(word));
    else bytes[off] = uint8_t(word);
  }

#define BINASM_ACCESSOR(name, type, off, width, shift, bits)                 \
  type name() const { return type(get(off, width, shift, bits)); }           \
  void set_##name(type v) { put(off, width, shift, bits, uint32_t(v)); }
  BINASM_FIELDS(BINASM_ACCESSOR)
#undef BINASM_ACCESSOR
};
static_assert(sizeof(binasm_rec) == kBinasmRecordSize);

#define BINASM_FIELD_CHECK(name, type, off, width, shift, bits)                \
  static_assert((width == 1 || width == 2 || width == 4) && off + width <= 16 && \
                shift + bits <= width * 8, "binasm field " #name " out of its container");
BINASM_FIELDS(BINASM_FIELD_CHECK)
#undef BINASM_FIELD_CHECK

// ---------------------------------------------------------------------------
// Registers: 0-31 general, 32 + n floating-point register n, 64 none.

inline constexpr unsigned xnoreg = 64;
inline constexpr unsigned binasm_fpreg(unsigned n) { return 32 + n; }

inline constexpr std::string_view reg_name_tab[65] = {
    "$0",   "$1",   "$2",   "$3",   "$4",   "$5",   "$6",   "$7",   "$8",   "$9",
    "$10",  "$11",  "$12",  "$13",  "$14",  "$15",  "$16",  "$17",  "$18",  "$19",
    "$20",  "$21",  "$22",  "$23",  "$24",  "$25",  "$26",  "$27",  "$gp",  "$sp",
    "$30",  "$31",  "$f0",  "$f1",  "$f2",  "$f3",  "$f4",  "$f5",  "$f6",  "$f7",
    "$f8",  "$f9",  "$f10", "$f11", "$f12", "$f13", "$f14", "$f15", "$f16", "$f17",
    "$f18", "$f19", "$f20", "$f21", "$f22", "$f23", "$f24", "$f25", "$f26", "$f27",
    "$f28", "$f29", "$f30", "$f31", "$0"};

// ---------------------------------------------------------------------------
// Record kinds (itype)

enum binasm_kind : unsigned {
  ilabel = 0, isym, iglobal, iabort, ialign, iascii, iasciiz, ibyte, icomm, ilcomm,
  idata = 10, idouble, ifile, ifloat, ihalf, iline, idead, inop, iweakext, iloopno,
  ispace = 20, itext, iword, icode, iend, isdata, irdata, ient, iloc, ibgnb,
  iendb = 30, iasm0, iset, iorg, irep, iendrep, ilab, ivreg, imask, ifmask,
  ierr = 40, iglobabs, iverstamp, iframe, iextended, iextern, iaent, ioption, inoalias, ialias,
  ifpmode0 = 50, ifpmode1, ifpmode2, ilivereg, igjaldef, igjallive, igjrlive, ishift_addr,
  irestext, idword,
  iprologue = 60, iedata,
  binasm_kind_count = 62
};

// Names the listing prints; kinds 50-52 and 59 show as ".comm".
inline constexpr std::string_view itype_tab[binasm_kind_count] = {
    "label",    "sym",       ".globl",   ".abort",    ".align",    ".ascii",
    ".asciiz",  ".byte",     ".comm",    ".lcomm",    ".data",     ".double",
    ".file",    ".float",    ".half",    ".line",     ".dead",     ".nop",
    ".weakext", ".loopno",   ".space",   ".text",     ".word",     "code",
    ".end",     ".sdata",    ".rdata",   ".ent",      ".loc",      ".bgnb",
    ".endb",    ".asm0",     ".set",     ".org",      ".rep",      ".endrep",
    ".lab",     ".vreg",     ".mask",    ".fmask",    ".err",      ".globabs",
    ".verstamp", ".frame",   ".extended", ".extern",  ".aent",     ".option",
    ".noalias", ".alias",    ".comm",    ".comm",     ".comm",     ".livereg",
    ".gjaldef", ".gjallive", ".gjrlive", ".shift_addr", ".restext", ".comm",
    ".prologue", ".edata"};

// The version stamp that opens every file the code generator writes.
inline constexpr int32_t binasm_major_version = 3;
inline constexpr int32_t binasm_minor_version = 0;

// ---------------------------------------------------------------------------
// Operand forms of `code` records

enum binasm_form : unsigned {
  frob = 0, fra, fri, frrr, frri, frr, fa, fr, frrl, frl, fl, forrr, fril, fi,
  binasm_form_count = 14
};

// ---------------------------------------------------------------------------
// .set option codes (value1 of kind .set) and .option types (halfword 6)

enum binasm_set_option : unsigned {
  set_undefined = 0, set_reorder, set_noreorder, set_macro, set_nomacro, set_at,
  set_noat, set_move, set_nomove, set_bopt, set_nobopt, set_volatile, set_novolatile,
  binasm_set_option_count = 13
};

inline constexpr std::string_view iopt_tab[binasm_set_option_count] = {
    "undefined", "reorder", "noreorder", "macro", "nomacro", "at", "noat",
    "move", "nomove", "bopt", "nobopt", "volatile", "novolatile"};

enum binasm_option_type : unsigned {
  option_undefined = 0, option_O, option_other, binasm_option_type_count = 3
};

inline constexpr std::string_view ioption_type_tab[binasm_option_type_count] = {
    "undefined", "O", "other"};

// ---------------------------------------------------------------------------
// Opcodes of `code` records (9 bits).  Enumerators are the mnemonics with a
// leading z and '.' written '_'; the slots the listing names z43, z50, z110,
// z114 and z218 are unassigned.  The listing names 282 "zbgtl" (the branch
// bgtl) and 336/340 "zround.l.s"/"zround.l.d"; 371 and 372 are both "bad".
// The assembler also knows 371 ulwu and 372-377 (four-register floating-point
// operations), 380 opcodes in all; the code generator never writes them.

enum binasm_op : unsigned {
  zabs = 0, zadd, zaddu, zand, zb, zbc0f, zbc0t, zbc1f, zbc1t, zbc2f,
  zbc2t = 10, zbc3f, zbc3t, zbeq, zbge, zbgeu, zbgez, zbgt, zbgtu, zbgtz,
  zble = 20, zbleu, zblez, zblt, zbltu, zbltz, zbne, zbreak, zc0, zc1,
  zc2 = 30, zc3, zdiv, zdivu, zj, zjal, zla, zlb, zlbu, zlh,
  zlhu = 40, zli, zlw, z43, zlwc1, zlwc2, zlwc3, zmfhi, zmflo, zmove,
  z50 = 50, zswc1, zswc2, zswc3, zmthi, zmtlo, zmul, zmulo, zmulou, zmult,
  zmultu = 60, zneg, znop, znor, zor, zrem, zremu, zrfe, zrol, zror,
  zsb = 70, zseq, zsge, zsgeu, zsgt, zsgtu, zsh, zsle, zsleu, zsll,
  zslt = 80, zsltu, zsne, zsra, zsrl, zsub, zsubu, zsw, zsyscall, zxor,
  znot = 90, zlwl, zlwr, zswl, zswr, zvcall, zmfc0, zmfc1, zmfc2, zmfc3,
  zmtc0 = 100, zmtc1, zmtc2, zmtc3, ztlbr, ztlbwi, ztlbwr, ztlbp, zld, zsd,
  z110 = 110, zldc1, zldc2, zldc3, z114, zsdc1, zsdc2, zsdc3, zl_s, zl_d,
  zl_e = 120, zs_s, zs_d, zs_e, zadd_s, zadd_d, zadd_e, zsub_s, zsub_d, zsub_e,
  zmul_s = 130, zmul_d, zmul_e, zdiv_s, zdiv_d, zdiv_e, zsqrt_s, zsqrt_d, zsqrt_e, zmov_s,
  zmov_d = 140, zmov_e, zabs_s, zabs_d, zabs_e, zcvt_s_d, zcvt_s_e, zcvt_s_w, zcvt_d_s, zcvt_d_e,
  zcvt_d_w = 150, zcvt_e_s, zcvt_e_d, zcvt_e_w, zcvt_w_s, zcvt_w_d, zcvt_w_e, zc_f_s, zc_f_d, zc_f_e,
  zc_un_s = 160, zc_un_d, zc_un_e, zc_eq_s, zc_eq_d, zc_eq_e, zc_ueq_s, zc_ueq_d, zc_ueq_e, zc_olt_s,
  zc_olt_d = 170, zc_olt_e, zc_ult_s, zc_ult_d, zc_ult_e, zc_ole_s, zc_ole_d, zc_ole_e, zc_ule_s, zc_ule_d,
  zc_ule_e = 180, zc_sf_s, zc_sf_d, zc_sf_e, zc_ngle_s, zc_ngle_d, zc_ngle_e, zc_seq_s, zc_seq_d, zc_seq_e,
  zc_ngl_s = 190, zc_ngl_d, zc_ngl_e, zc_lt_s, zc_lt_d, zc_lt_e, zc_nge_s, zc_nge_d, zc_nge_e, zc_le_s,
  zc_le_d = 200, zc_le_e, zc_ngt_s, zc_ngt_d, zc_ngt_e, zlui, zulw, zulh, zulhu, zusw,
  zush = 210, zaddi, zaddiu, zslti, zsltiu, zandi, zori, zxori, z218, znegu,
  zbeqz = 220, zbnez, zneg_s, zneg_d, zneg_e, zcfc1, zctc1, zbal, zbgezal, zbltzal,
  zmtc1_d = 230, zmfc1_d, ztrunc_w_s, ztrunc_w_d, ztrunc_w_e, zround_w_s, zround_w_d, zround_w_e, zaddou, zsubou,
  ztruncu_w_s = 240, ztruncu_w_d, ztruncu_w_e, zroundu_w_s, zroundu_w_d, zroundu_w_e, zcfc0, zcfc2, zcfc3, zctc0,
  zctc2 = 250, zctc3, zli_s, zli_d, zli_e, ztlt, ztltu, ztge, ztgeu, zteq,
  ztne = 260, zll, zsc, zceil_w_s, zceil_w_d, zceil_w_e, zceilu_w_s, zceilu_w_d, zceilu_w_e, zfloor_w_s,
  zfloor_w_d = 270, zfloor_w_e, zflooru_w_s, zflooru_w_d, zflooru_w_e, zbeql, zbeqzl, zbnel, zbnezl, zblel,
  zbleul = 280, zblezl, zbgtl, zbgtul, zbgtzl, zbltl, zbltul, zbltzl, zbltzall, zbgel,
  zbgeul = 290, zbgezl, zbgezall, zbc0fl, zbc0tl, zbc1fl, zbc1tl, zbc2fl, zbc2tl, zbc3fl,
  zbc3tl = 300, zldl, zldr, zlld, zlwu, zsdl, zsdr, zscd, zdaddi, zdaddiu,
  zdadd = 310, zdaddu, zdsub, zdsubu, zdsll, zdsrl, zdsra, zdsllv, zdsrlv, zdsrav,
  zdmult = 320, zdmultu, zddiv, zddivu, zlsc1, zssc1, zdmtc1, zdmfc1, zdmtc0, zdmfc0,
  zdmtc2 = 330, zdmfc2, zdli, zdla, zeret, ztrunc_l_s, zround_l_s, zceil_l_s, zfloor_l_s, ztrunc_l_d,
  zround_l_d = 340, zceil_l_d, zfloor_l_d, ztrunc_l_e, zround_l_e, zceil_l_e, zfloor_l_e, zcvt_l_s, zcvt_l_d, zcvt_l_e,
  zcvt_l_w = 350, zcvt_s_l, zcvt_d_l, zcvt_e_l, zcvt_w_l, zcache, zcia, zuld, zusd, zdabs,
  zdneg = 360, zdnegu, zdmul, zdmulo, zdmulou, zdrem, zdremu, zdrol, zdror, zdaddou,
  zdsubou = 370, zbad, zbad2,
  binasm_named_op_count = 373,
  // The assembler's numbers past the ones the listing names: 371 ulwu and
  // 372-377 the four-register multiply-add and multiply-subtract forms.
  zulwu = 371, zmad_s = 372, zmad_d, zmad_e, zmsb_s, zmsb_d, zmsb_e,
  binasm_op_count = 380
};

inline constexpr std::string_view opcode_tab[binasm_named_op_count] = {
    "abs", "add", "addu", "and", "b", "bc0f", "bc0t", "bc1f", "bc1t", "bc2f",
    "bc2t", "bc3f", "bc3t", "beq", "bge", "bgeu", "bgez", "bgt", "bgtu", "bgtz",
    "ble", "bleu", "blez", "blt", "bltu", "bltz", "bne", "break", "c0", "c1",
    "c2", "c3", "div", "divu", "j", "jal", "la", "lb", "lbu", "lh",
    "lhu", "li", "lw", "z43", "lwc1", "lwc2", "lwc3", "mfhi", "mflo", "move",
    "z50", "swc1", "swc2", "swc3", "mthi", "mtlo", "mul", "mulo", "mulou", "mult",
    "multu", "neg", "nop", "nor", "or", "rem", "remu", "rfe", "rol", "ror",
    "sb", "seq", "sge", "sgeu", "sgt", "sgtu", "sh", "sle", "sleu", "sll",
    "slt", "sltu", "sne", "sra", "srl", "sub", "subu", "sw", "syscall", "xor",
    "not", "lwl", "lwr", "swl", "swr", "vcall", "mfc0", "mfc1", "mfc2", "mfc3",
    "mtc0", "mtc1", "mtc2", "mtc3", "tlbr", "tlbwi", "tlbwr", "tlbp", "ld", "sd",
    "z110", "ldc1", "ldc2", "ldc3", "z114", "sdc1", "sdc2", "sdc3", "l.s", "l.d",
    "l.e", "s.s", "s.d", "s.e", "add.s", "add.d", "add.e", "sub.s", "sub.d", "sub.e",
    "mul.s", "mul.d", "mul.e", "div.s", "div.d", "div.e", "sqrt.s", "sqrt.d", "sqrt.e", "mov.s",
    "mov.d", "mov.e", "abs.s", "abs.d", "abs.e", "cvt.s.d", "cvt.s.e", "cvt.s.w", "cvt.d.s", "cvt.d.e",
    "cvt.d.w", "cvt.e.s", "cvt.e.d", "cvt.e.w", "cvt.w.s", "cvt.w.d", "cvt.w.e", "c.f.s", "c.f.d", "c.f.e",
    "c.un.s", "c.un.d", "c.un.e", "c.eq.s", "c.eq.d", "c.eq.e", "c.ueq.s", "c.ueq.d", "c.ueq.e", "c.olt.s",
    "c.olt.d", "c.olt.e", "c.ult.s", "c.ult.d", "c.ult.e", "c.ole.s", "c.ole.d", "c.ole.e", "c.ule.s", "c.ule.d",
    "c.ule.e", "c.sf.s", "c.sf.d", "c.sf.e", "c.ngle.s", "c.ngle.d", "c.ngle.e", "c.seq.s", "c.seq.d", "c.seq.e",
    "c.ngl.s", "c.ngl.d", "c.ngl.e", "c.lt.s", "c.lt.d", "c.lt.e", "c.nge.s", "c.nge.d", "c.nge.e", "c.le.s",
    "c.le.d", "c.le.e", "c.ngt.s", "c.ngt.d", "c.ngt.e", "lui", "ulw", "ulh", "ulhu", "usw",
    "ush", "addi", "addiu", "slti", "sltiu", "andi", "ori", "xori", "z218", "negu",
    "beqz", "bnez", "neg.s", "neg.d", "neg.e", "cfc1", "ctc1", "bal", "bgezal", "bltzal",
    "mtc1.d", "mfc1.d", "trunc.w.s", "trunc.w.d", "trunc.w.e", "round.w.s", "round.w.d", "round.w.e", "addou", "subou",
    "truncu.w.s", "truncu.w.d", "truncu.w.e", "roundu.w.s", "roundu.w.d", "roundu.w.e", "cfc0", "cfc2", "cfc3", "ctc0",
    "ctc2", "ctc3", "li.s", "li.d", "li.e", "tlt", "tltu", "tge", "tgeu", "teq",
    "tne", "ll", "sc", "ceil.w.s", "ceil.w.d", "ceil.w.e", "ceilu.w.s", "ceilu.w.d", "ceilu.w.e", "floor.w.s",
    "floor.w.d", "floor.w.e", "flooru.w.s", "flooru.w.d", "flooru.w.e", "beql", "beqzl", "bnel", "bnezl", "blel",
    "bleul", "blezl", "zbgtl", "bgtul", "bgtzl", "bltl", "bltul", "bltzl", "bltzall", "bgel",
    "bgeul", "bgezl", "bgezall", "bc0fl", "bc0tl", "bc1fl", "bc1tl", "bc2fl", "bc2tl", "bc3fl",
    "bc3tl", "ldl", "ldr", "lld", "lwu", "sdl", "sdr", "scd", "daddi", "daddiu",
    "dadd", "daddu", "dsub", "dsubu", "dsll", "dsrl", "dsra", "dsllv", "dsrlv", "dsrav",
    "dmult", "dmultu", "ddiv", "ddivu", "lsc1", "ssc1", "dmtc1", "dmfc1", "dmtc0", "dmfc0",
    "dmtc2", "dmfc2", "dli", "dla", "eret", "trunc.l.s", "zround.l.s", "ceil.l.s", "floor.l.s", "trunc.l.d",
    "zround.l.d", "ceil.l.d", "floor.l.d", "trunc.l.e", "round.l.e", "ceil.l.e", "floor.l.e", "cvt.l.s", "cvt.l.d", "cvt.l.e",
    "cvt.l.w", "cvt.s.l", "cvt.d.l", "cvt.e.l", "cvt.w.l", "cache", "cia", "uld", "usd", "dabs",
    "dneg", "dnegu", "dmul", "dmulo", "dmulou", "drem", "dremu", "drol", "dror", "daddou",
    "dsubou", "bad", "bad",
};

// ---------------------------------------------------------------------------
// Text continuation: a record that announces a text of length L is followed
// by ceil(L / 16) records of 16 characters each, the last padded with blanks.

inline constexpr uint32_t binasm_text_records(uint32_t length) {
  return length / 16 + (length % 16 != 0);
}

// Fills one continuation record with up to 16 characters, blanks after them.
inline void binasm_put_text(binasm_rec &r, std::string_view piece) {
  std::size_t n = piece.size() < kBinasmRecordSize ? piece.size() : kBinasmRecordSize;
  std::memset(r.bytes, ' ', kBinasmRecordSize);
  if (n) std::memcpy(r.bytes, piece.data(), n);
}

// ---------------------------------------------------------------------------
// Records that carry others with them: every reader of binasm (the assembler
// and the test tools) skips or takes these the same way.

// The text length a record announces, when it announces one: value1 of sym,
// .ascii, .asciiz, .file, .float, .double and .extended; immediate of the
// fri-form code records of li.s, li.d and cia.
inline bool binasm_announces_text(const binasm_rec &r, uint32_t &length) {
  switch (r.itype()) {
    case isym: case iascii: case iasciiz: case ifile: case ifloat: case idouble: case iextended:
      length = uint32_t(r.value1());
      return true;
    case icode:
      if (r.form() == fri && (r.opcode() == zli_s || r.opcode() == zli_d || r.opcode() == zcia)) {
        length = uint32_t(r.immediate());
        return true;
      }
      return false;
    default:
      return false;
  }
}

// True for a record followed by one second record of its own: a .dword
// (value1 of the second the low word, value2 its repeat count) and a dli
// (the second a code record of form fri: the target register and the low
// 32 bits).
inline bool binasm_has_second_record(const binasm_rec &r) {
  return r.itype() == idword || (r.itype() == icode && r.opcode() == zdli);
}
