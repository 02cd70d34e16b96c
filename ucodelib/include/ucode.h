// Ucode: the instruction record, its enumerations, the opcode table, binary
// ucode reading and writing, and the buffered word layer under them.
//
// In memory a record is the plain struct Bcrec below.  On disk it is a
// sequence of big-endian 32-bit words (word 0 = Opc, Dtype, Mtype, Lexlev from
// the most significant byte down; word 1 = I1; words 2 to 7 the operand
// union).  The union's overlaid views are separate fields here; the rule that
// ties them to the words is:
//   - decoding a word fills every view of it (word 2: Length and the bytes
//     Dtype2 / Pop, Push, Extrnal; word 3: offset and Constval.Ival; word 4:
//     offset2 and Label2; word 5: aryoff; word 6: initval.Ival);
//   - encoding a word takes the view the opcode's operand list names (word 2
//     from Pop/Push/Extrnal for calls and entries, from Dtype2 for two-type
//     opcodes, else Length; word 3 from Constval.Ival for opcodes with a
//     constant or comment operand, else offset; word 4 from Label2 for case
//     jumps, else offset2).  Bytes a byte view does not name come from Length,
//     so decode followed by encode gives back the same words.
// Constval.Chars and initval.Chars are pointers kept beside the words: they
// never reach a file (word 4 of a three-word constant and word 7 are never
// part of a record in the stream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt.h"

// ---- enumerations ----

enum Uopcode : uint8_t {
  Uabs, Uadd, Uadj, Uand, Ubgn, Uchkh, Uchkl, Uchkn, Uchkt, Uclab, Ucomm, Ucsym, Ucup, Ucvt,
  Ucvtl, Ucia, Udec, Udef, Udif, Udiv, Udup, Uend, Uent, Ueof, Uequ, Uesym, Ufjp, Ugeq, Ufill,
  Ugrt, Ugsym, Uicuf, Uidx, Uiequ, Uigeq, Uigrt, Uilda, Uileq, Uiles, Uildv, Uilod, Uinc,
  Uineq, Uinit, Uinn, Uint, Uior, Uisld, Uisst, Uistr, Uistv, Uixa, Ulab, Ulca, Ulda, Uldc,
  Ubsub, Uleq, Ules, Ulex, Ulnot, Uloc, Ulod, Ulsym, Umax, Umin, Umod, Umov, Umpy, Umst, Umus,
  Uneg, Uneq, Unot, Uopar, Uodd, Uoptn, Upar, Upmov, Upop, Uregs, Uret, Urlod, Urnd, Urstr,
  Usdef, Usgs, Ushl, Ushr, Usqr, Ustp, Ustr, Usub, Uswp, Utjp, Uujp, Uuni, Ulbgn, Ulbdy, Ultrm,
  Ulend, Uclbd, Ucubd, Ulbd, Uubd, Umovv, Uvreg, Uxjp, Uxor, Ubgnb, Uendb, Updef, Urem, Usqrt,
  Urldc, Urlda, Uijp, Ucg1, Ucg2, Uaent, Urpar, Umpmv, Uaos, Uldsp, Ustsp, Uasym, Uldap, Uldef,
  Ufsym, Uunal, Utpeq, Utpne, Utplt, Utpgt, Utple, Utpge, Utyp, Uctrl, Ustep, Uhsym, Unop
};
inline constexpr int kUopcodeCount = 141;

enum Datatype : uint8_t {
  Adt, Udt, Fdt, Hdt, Jdt, Ldt, Mdt, Pdt, Qdt, Rdt, Sdt, Xdt, Gdt, Ndt, Idt, Kdt, Cdt, Zdt
};
inline constexpr int kDatatypeCount = 18;

enum Memtype : uint8_t { Zmt, Mmt, Pmt, Rmt, Smt, Tmt, Amt };
inline constexpr int kMemtypeCount = 7;

// Operand descriptors: which Bcrec field holds an operand.
enum uoperand : uint8_t {
  Sdtype, Smtype, Slexlev, Slabel0, Slabel1, Sblockno, Sdtype2, Spname0, Spname1, Spop, Spush,
  Sexternal, Scheckval, Slength, Sconstval, Scomment, Sareaname, Soffset, Svname0, Ssomenumber,
  Soffset2, Sinitval, Slabel2, SarrayOffset, Sdtypenum, Smtypenum, Send
};

// ---- fixed-width names ----

inline constexpr size_t kIdentnameLen = 32;
inline constexpr size_t kFilenameLen = 1024;
inline constexpr size_t kStringtextLen = 1024;  // 256 words
using Identname = char[kIdentnameLen];
using Filename = char[kFilenameLen];
using Stringtext = char[kStringtextLen];

// ---- the record ----

// A constant: for the character-carrying types Ival counts the characters at
// Chars; otherwise Ival is the value and Chars is unused.
struct Valu {
  int32_t Ival = 0;
  char *Chars = nullptr;
};

struct Bcrec {
  // word 0
  Uopcode Opc = Uabs;
  Datatype Dtype = Adt;
  Memtype Mtype = Zmt;
  uint8_t Lexlev = 0;  // lexical level, or attribute bits (1 volatile, 2 checked)
  // word 1
  int32_t I1 = 0;
  // word 2: uiequ1 / secondty / uent views
  int32_t Length = 0;
  Datatype Dtype2 = Adt;  // byte 0
  uint8_t Pop = 0;        // byte 0
  uint8_t Push = 0;       // byte 1
  uint8_t Extrnal = 0;    // byte 2
  // word 3
  int32_t offset = 0;
  Valu Constval;  // Ival is word 3; Chars is kept beside word 4
  // word 4
  int32_t offset2 = 0;
  uint32_t Label2 = 0;
  // word 5
  int32_t aryoff = 0;
  // word 6 (Ival); Chars is kept beside word 7
  Valu initval;
};

// The eight-word image of a record, word by word.
struct Bcode {
  int32_t intarray[8] = {};
};

// Word i (0..7) of the record as the file holds it; word 7 reads 0.
int32_t bcrec_word(const Bcrec &rec, int i);
// Sets every view of word i (0..6; word 7 holds no integer and is ignored).
void bcrec_set_word(Bcrec &rec, int i, int32_t w);
Bcode to_bcode(const Bcrec &rec);
Bcrec from_bcode(const Bcode &code);

// ---- the opcode table ----

struct utabrec {
  uoperand format[10];  // operands in print order, closed by Send when fewer than ten
  char opcname[4];      // mnemonic, blank-padded; four NULs for Ueof and Umovv
  uint8_t hasattr;      // Lexlev carries attribute bits
  uint8_t hasconst;     // a constant word follows the instruction words
  uint8_t instlength;   // words in the binary form, word 0 included
  uint8_t stack_pops;
  uint8_t stack_pushes;
};
static_assert(sizeof(utabrec) == 19, "utabrec is 19 one-byte fields");

extern utabrec utab[kUopcodeCount];  // filled by uini, read-only afterwards
extern utabrec utabr;                // the entry of the record read last

void uini();
// Copies the table entry of opc; an opcode beyond the table copies the
// empty entry (no operands, length 1).
void getutabrec(unsigned opc, utabrec &rec);

// Mdt, Qdt, Rdt, Sdt, Xdt carry characters after their constant word.
inline bool is_chartype(unsigned dtype) {
  return dtype == Mdt || dtype == Qdt || dtype == Rdt || dtype == Sdt || dtype == Xdt;
}

// ---- word layer (the program interface: failures end the run, status 1) ----

void uputinit(const char *name);  // name ends at the first NUL or blank (1024 at most)
void uputinitfd(int fd);
void uputint(int32_t w);
void uputflush();
void uputclose();
void uputkill();
void ugetinit(const char *name);
void ugetinitfd(int fd);
void ugetbufinit(const void *address, size_t bytes);  // may be unaligned
int32_t ugetint();
int ugeteof();
void ugetclose();

// ---- binary ucode (the program interface: failures end the run, status 1) ----

void initur(const char *name);
// Reads the next record; chars must hold kStringtextLen characters.  At end
// of input rec.Opc becomes Ueof and nothing else changes.
void readuinstr(Bcrec &rec, char *chars);
void resetur();
void fix_infinity(char *chars, int32_t count);
void ubytetobit(Bcrec &rec);
// The writer: the binary one lives in the ucode library, the text one (same
// names) in ucode_text; a program links one of the two.
void inituwrite(const char *name);
void uwrite(const Bcrec &rec);

// ---- small routines ----

void openinput(rt::Text &file, const char *name);   // 1024-character padded name
void openoutput(rt::Text &file, const char *name);
int64_t getclock();
bool eopage(rt::Text &file);
void readpage(rt::Text &file);
void openstdout(rt::Text &file);
void opnstdin(rt::Text &file);
void printdate(rt::Text &file);
void printtime(rt::Text &file);

namespace ucode {

// Ends the program with status 255 through the flushing exit.
[[noreturn]] void abort();

// ---- the core, usable without ending the run ----

enum class Status : uint8_t {
  ok,
  eof,               // no word (or record) left
  no_input,          // "uget: input file not initialized"
  no_output,         // "uput: output file not initialized"
  open_failed,       // system error text for the name
  read_error,        // system error text for "reading in file"
  non_int_boundary,  // "input buffer on non-int boundry"
  past_memory_end,   // "read too much from get buffer"
  write_error,       // system error text for "writing out file"
  unlink_fd,         // "uput: cannot unlink because uputinitfd was used" (a notice)
  bad_opcode,        // a record whose opcode is beyond the table
  bad_count,         // a count word or character count that cannot be right
  truncated,         // the input ends inside a record
};

// The message for a failure as the programs print it, newline included.
// name and err_no fill the system-error forms.
std::string message(Status s, std::string_view name = {}, int err_no = 0);

inline constexpr size_t kBufferWords = 4096;  // 16384 bytes

// One buffered source of big-endian words: a file, a descriptor or memory.
class WordInput {
 public:
  WordInput() = default;
  WordInput(const WordInput &) = delete;
  WordInput &operator=(const WordInput &) = delete;
  ~WordInput();

  // The name ends at the first NUL or blank; empty opens nothing.
  Status open(std::string_view name);
  void set_fd(int fd);
  void set_memory(const void *address, size_t bytes);
  Status close();
  bool is_open() const { return mode_ != Mode::none; }
  bool is_memory() const { return mode_ == Mode::memory; }

  // The next word, or eof when none is left.  On memory input the first
  // look past the end answers eof and any later one past_memory_end.
  Status get(int32_t &w);
  // at_end is true when no word is left; nothing is consumed.
  Status at_eof(bool &at_end);

  const std::string &name() const { return name_; }
  int err_no() const { return err_no_; }

 private:
  enum class Mode : uint8_t { none, fd, memory };
  Status refill();  // file input: fill buf_ until full or end of input

  Mode mode_ = Mode::none;
  int fd_ = -1;
  bool own_fd_ = false;
  const unsigned char *mem_ = nullptr;
  size_t pos_ = 0;    // next word
  size_t count_ = 0;  // words available at mem_ or buf_
  bool past_end_ = false;
  int err_no_ = 0;
  std::string name_;
  unsigned char buf_[kBufferWords * 4];
};

// One buffered sink of big-endian words: a file, a descriptor, or a byte
// vector (for tests and in-memory use).
class WordOutput {
 public:
  WordOutput() = default;
  WordOutput(const WordOutput &) = delete;
  WordOutput &operator=(const WordOutput &) = delete;
  ~WordOutput();

  // Creates or truncates the file (mode 0666); the name ends at the first
  // NUL or blank; an empty name changes nothing.
  Status open(std::string_view name);
  void set_fd(int fd);
  void set_vector(std::vector<unsigned char> *v);
  Status put(int32_t w);
  Status flush();
  Status close();
  Status kill();  // removes the file by its name
  bool is_open() const { return mode_ != Mode::none; }
  // True while the output is a file this object opened by name.
  bool opened_by_name() const { return mode_ == Mode::fd && own_fd_; }
  const std::string &name() const { return name_; }
  int err_no() const { return err_no_; }

 private:
  enum class Mode : uint8_t { none, fd, vector };
  Status write_out(size_t bytes);

  Mode mode_ = Mode::none;
  int fd_ = -1;
  bool own_fd_ = false;
  std::vector<unsigned char> *vec_ = nullptr;
  size_t count_ = 0;  // words in buf_
  int err_no_ = 0;
  std::string name_;
  unsigned char buf_[kBufferWords * 4];
};

// Reads one record framed by the opcode table.  Answers eof at a record
// boundary when the input is used up; chars receives the characters and must
// hold cap bytes (at most 256 words are ever stored).
Status read_record(WordInput &in, Bcrec &rec, char *chars, size_t cap = kStringtextLen);
// Writes one record (a Ueof record writes nothing).
Status write_record(WordOutput &out, const Bcrec &rec);
// Appends the record's stream bytes to a vector.
void encode_record(const Bcrec &rec, std::vector<unsigned char> &out);

// True when a record of this opcode and type carries a count and characters.
bool carries_chars(const Bcrec &rec);
// The record's character count and text (Constval, or initval for Ucia and
// Uinit).
const Valu &char_valu(const Bcrec &rec);

// The process-wide word input and output the program interface uses.
WordInput &word_input();
WordOutput &word_output();

}  // namespace ucode
