// The binasm input and the statement reader of ostrel: records are taken from
// the file one at a time, checked, and dispatched on their kind; text
// blocks collect instruction and pseudo records, data segments get their
// bytes at once.
#include "reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bbinst.h"
#include "blocks.h"
#include "diag.h"
#include "directives.h"
#include "memmacros.h"
#include "fplit.h"
#include "emit.h"
#include "globals.h"
#include "objwriter.h"
#include "opcodes.h"
#include "operands.h"
#include "platform/rt.h"
#include "platform/symtab.h"
#include "reloc.h"
#include "symbols.h"
#include "threereg.h"
#include "writeback.h"

// Turns a binasm file into basic blocks. The binasm_ functions keep one current record in the
// shared input state, and parsestmt loops over it: it copies the record, lets dispatch pass it to
// a handler, then calls binasm_get, which loads and checks the next one. Handlers either append to
// the block that bbindex counts or change segment and symbol state. A record that has to open a
// new block is left current, with endofbasicb set, so the next parsestmt call meets it again. An
// unsound record moves the position to the end, which stops the loop.
bool pendinginstr;
int32_t lastinstr, lastsymno, lastdata;
bool endofbasicb;
bool ignore_frames;
int32_t currentent;
uint8_t lastsegment;
int32_t lastic;
// Pseudo record kinds written for ient (1) and iaent (10). all_swaps_ok tests for the same two
// numbers as literals, so the two places must change together.
const int32_t which_ent[2] = {1, 10};

namespace {

constexpr std::string_view kUnit = "ostrelparse";
constexpr std::string_view kCorrupt = "Obsolete or corrupt binasm file";

// The file is read through a window of records that slides forward as the
// records are taken, so the input costs the window's memory and not its own
// size again.
constexpr std::size_t kWindowRecords = std::size_t(1) << 14;

// State of the one open input. pos counts records over the whole file, while window holds only the
// bytes of window_count records from window_first on; pos equal to nrec means the end.
struct Input {
  int fd = -1;
  std::vector<unsigned char> window;
  std::size_t window_first = 0;  // record index of the window's first record
  std::size_t window_count = 0;
  std::size_t nrec = 0;
  std::size_t pos = 0;  // index of the current record
  bool whole = true;
  std::string name;
  // A copy and not a pointer into the window, so it outlives a slide of the window and may be
  // rewritten in place, as code_record lets parseafrrr do.
  binasm_rec cur{};
};
Input in;

void close_input() {
  if (in.fd >= 0) ::close(in.fd);
  in = Input{};
}

// The bytes of record k (k < nrec), reading the window that starts there when
// k lies outside the current one; nullptr when the file cannot give them.
const unsigned char *record_bytes(std::size_t k) {
  // The subtraction is unsigned: a k before the window wraps to a huge value and fails the test,
  // so one comparison covers both sides. The pointer returned holds only until a later call slides
  // the window.
  if (k - in.window_first < in.window_count) return in.window.data() + (k - in.window_first) * kBinasmRecordSize;
  const std::size_t n = std::min(kWindowRecords, in.nrec - k);
  // Sized for a full window even when fewer records remain, so the buffer keeps one size after the
  // first read.
  in.window.resize(kWindowRecords * kBinasmRecordSize);
  // The count is zero while the bytes are being replaced, so a failed read leaves an empty window
  // and not one that claims half-read records.
  in.window_first = k, in.window_count = 0;
  std::size_t got = 0;
  const std::size_t want = n * kBinasmRecordSize;
  while (got < want) {
    // pread may deliver less than asked, so the loop continues at the offset reached. A return of
    // 0 before want bytes means the file is shorter than it was at opening, and counts as failure.
    const ssize_t r = ::pread(in.fd, in.window.data() + got, want - got, off_t(k * kBinasmRecordSize + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return nullptr;
    got += std::size_t(r);
  }
  in.window_count = n;
  return in.window.data();
}

// Makes record pos current; a file that no longer gives its records is
// reported as corrupt and ends the input.
void load_current() {
  // Past the end the current record is cleared, so binasm_current never shows the bytes of an
  // earlier record there.
  if (in.pos >= in.nrec) {
    in.cur.clear();
    return;
  }
  const unsigned char *p = record_bytes(in.pos);
  if (!p) {
    binasm_corrupt();
    return;
  }
  std::memcpy(in.cur.bytes, p, kBinasmRecordSize);
}

// Symbol numbers the input can name: one label per record at most, and the
// dense numbers of the symbol table.  A larger one would only make the
// symbol tables grow without bound.
int64_t symno_limit() {
  int64_t dense = 0;
  if (const CHDRR *t = st_currentpchdr()) dense = t->cdn;
  return int64_t(in.nrec) + dense + 1;
}

// The tests go from general to particular: the kind must be known before the icode fields mean
// anything, and the opcode must be in range before it indexes asm2asmformat. Handlers index tables
// by kind and opcode relying on this.
bool sound(const binasm_rec &r) {
  const unsigned kind = r.itype();
  if (kind >= binasm_kind_count) return false;
  const int64_t n = r.symno();
  const int64_t limit = symno_limit();
  if (n > limit || n < -limit) return false;
  if (kind == icode) {
    const unsigned op = r.opcode();
    if (op >= binasm_op_count) return false;
    if (r.form() >= binasm_form_count) return false;
    if (r.reg1() > xnoreg || r.reg2() > xnoreg) return false;
    const unsigned cls = asm2asmformat[op];
    // The third and fourth registers are tested just for the forms and the class that use them; in
    // other records those fields are not judged.
    if ((r.form() == frrr || r.form() == forrr || cls == 13) && r.reg3() > xnoreg) return false;
    if (cls == 13 && r.reg4() > xnoreg) return false;
  }
  return true;
}

}  // namespace

// Opens without judging the first record, because the symbol limit depends on a symbol table that
// may not be known yet; the caller runs binasm_check_current later. An empty file opens
// successfully and is at its end at once.
bool binasm_open(const char *name) {
  close_input();
  in.name = name;
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // The descriptor is not yet in the input state, so it is closed by hand, and errno is kept
    // across the close for the caller.
    const int e = errno;
    ::close(fd);
    errno = e;
    return false;
  }
  in.fd = fd;
  const std::size_t size = std::size_t(st.st_size);
  // A file of 40 bytes gives 2 records and whole false, since 8 bytes are left over. The remainder
  // is only noted here, not refused.
  in.nrec = size / kBinasmRecordSize;
  in.whole = size % kBinasmRecordSize == 0;
  in.pos = 0;
  if (in.nrec > 0 && !record_bytes(0)) {
    // Taken before close_input, whose close could overwrite errno. A read that merely comes up
    // short sets no error, so a zero becomes EIO.
    const int e = errno ? errno : EIO;
    close_input();
    errno = e;
    return false;
  }
  load_current();
  return true;
}

const char *binasm_name() { return in.name.c_str(); }
std::size_t binasm_record_count() { return in.nrec; }
bool binasm_whole_records() { return in.whole; }
const binasm_rec &binasm_current() { return in.cur; }
bool binasm_eof() { return in.pos >= in.nrec; }

// Moves the position to the end but leaves the descriptor and the name in place, so later messages
// can still name the file; binasm_close releases them.
void binasm_stop() {
  in.pos = in.nrec;
  in.cur.clear();
}

void binasm_corrupt() {
  posterror(kCorrupt, in.name.c_str(), kError);
  binasm_stop();
}

bool binasm_check_current() {
  if (binasm_eof()) return true;
  if (sound(in.cur)) return true;
  binasm_corrupt();
  return false;
}

void binasm_get() {
  // The position stops at nrec, so calling this again at the end is harmless.
  if (in.pos < in.nrec) ++in.pos;
  load_current();
  binasm_check_current();
}

bool binasm_get_second() {
  if (in.pos + 1 >= in.nrec) {
    binasm_corrupt();
    return false;
  }
  ++in.pos;
  // Loaded without the soundness test, because the record carries data for the one before it and
  // its bytes need not form a valid kind or opcode.
  load_current();
  return true;
}

bool binasm_take_text(uint32_t length, std::string &out) {
  const uint64_t records = binasm_text_records(length);
  // Testing the position first keeps the unsigned subtraction from wrapping. With 10 records and
  // position 7, two records remain, so a text needing three is refused. This comes before the
  // reserve, so a corrupt length cannot ask for more memory than the file could fill.
  if (in.pos >= in.nrec || records > in.nrec - 1 - in.pos) {
    binasm_corrupt();
    return false;
  }
  out.clear();
  out.reserve(length);
  for (std::size_t k = in.pos + 1; out.size() < length; ++k) {
    const unsigned char *p = record_bytes(k);
    if (!p) {
      binasm_corrupt();
      return false;
    }
    // The last record is cut to the length: 20 characters take 16 bytes from the first record and
    // 4 from the second.
    const std::size_t n = std::min<std::size_t>(kBinasmRecordSize, length - out.size());
    out.append(reinterpret_cast<const char *>(p), n);
  }
  // Stops on the last text record, not after it, because the binasm_get in parsestmt takes the
  // step to the next real record.
  in.pos += records;
  load_current();
  return true;
}

void binasm_close() { close_input(); }

std::string binasm_kind_name(unsigned kind) {
  if (kind < binasm_kind_count) return std::string(itype_tab[kind]);
  return "kind " + std::to_string(kind);
}

std::string binasm_opcode_name(unsigned opcode) {
  // Opcodes past the named ones, and the two bad markers, are shown by number, so the result is
  // never an index outside opcode_tab.
  if (opcode < binasm_named_op_count && opcode != zbad && opcode != zbad2) return std::string(opcode_tab[opcode]);
  return "opcode " + std::to_string(opcode);
}

void not_handled_kind(unsigned kind) {
  posterror("binasm record not handled", binasm_kind_name(kind).c_str(), kInternal);
  binasm_stop();
}

void not_handled_opcode(unsigned opcode) {
  posterror("binasm opcode not handled", binasm_opcode_name(opcode).c_str(), kInternal);
  binasm_stop();
}

// Returns the reader to its state before any file, closing the input and resetting the directive
// and fplit state with it, so nothing carries over into another run.
void reset_reader() {
  pendinginstr = false;
  lastinstr = lastsymno = lastdata = 0;
  endofbasicb = false;
  ignore_frames = false;
  currentent = 0;
  lastsegment = 0;
  lastic = 0;
  binasm_close();
  reset_directives();
  reset_fplit();
}

namespace {

// Kind 25 is what dispatch writes for ilabel. With an empty block there is no record to look at,
// hence the test of bbindex first.
bool last_is_label() {
  if (bbindex <= 0) return false;
  const bb_inst &r = pinstruction(bbindex);
  return r.is_pseudo() && r.pseudo_kind() == 25;
}

// The pseudo entry a block-opening record left for this block.
void emit_pending() {
  // With fromas0 no entry is written, yet the pending flag is still cleared below, so the record
  // is not offered again to the next block.
  if (!fromas0) {
    const int32_t line = currentline, level = debugflag;
    switch (lastinstr) {
      case iedata: fill_pseudo(19, lastsymno, lastdata, 0, nullptr, nullptr); break;
      case iend: fill_pseudo(2, lastsymno, line, level, nullptr, nullptr); break;
      case ient: fill_pseudo(which_ent[0], lastsymno, line, level, nullptr, nullptr); break;
      case iaent: fill_pseudo(which_ent[1], lastsymno, line, level, nullptr, nullptr); break;
      case ibgnb: fill_pseudo(22, lastsymno, line, level, nullptr, nullptr); break;
      case iendb: fill_pseudo(23, lastsymno, line, level, nullptr, nullptr); break;
      case ilab:
        enterlabel(lastsymno);
        fill_pseudo(24, lastsymno, line, level, nullptr, nullptr);
        break;
      default:
        rt::caseerror(0, __LINE__, "reader.cpp");
        posterror("unknown pending binasm record", binasm_kind_name(unsigned(lastinstr)).c_str(), kInternal);
    }
  }
  pendinginstr = false;
}

// End of the input: the stubs of the far branches still outstanding.
void finish_input() {
  // When stubs are outstanding in a data segment, this call only switches to text and ends the
  // block. br2patch stays set, so a further call at the end of input goes on to the part below.
  if (br2patch == 0) return;
  if (currsegment == 1 || currsegment == 2) add_data_to_gp_table(currsegment, 1);
  if (currsegment != 0) {
    currsegment = 0;
    endofbasicb = true;
    aligning = true;
    return;
  }
  posterror("binasm record not handled", "far-branch stub", kInternal);
  br2patch = 0;
}

void frame_record(const binasm_rec &r) {
  // Set by an iaent record; from then on frame and mask records are dropped in both modes.
  if (ignore_frames) return;
  const unsigned kind = r.itype();
  if (!fromas0) {
    if (kind == imask) fill_pseudo(7, r.value1(), r.value2(), debugflag, nullptr, nullptr);
    else if (kind == ifmask) fill_pseudo(8, r.value1(), r.value2(), debugflag, nullptr, nullptr);
    else {
      // Two registers are packed in the top bits: 0x3A7C0000 gives frame register 29 from bits 31
      // to 25 and return register 31 from bits 24 to 18. The unsigned copy keeps the shift from
      // spreading the sign bit.
      const uint32_t v2 = uint32_t(r.value2());
      const int32_t framereg = int32_t(v2 >> 25 & 127);
      const int32_t ra = int32_t(v2 >> 18 & 127);
      fill_pseudo(9, framereg, r.value1(), debugflag, nullptr,
                  reinterpret_cast<const void *>(intptr_t(ra == int32_t(xnoreg) ? 0 : ra)));
    }
    return;
  }
  // In this mode the values go into the symbol of the procedure being read, so an ient or iaent
  // must have set currentent; otherwise the directive is reported and dropped.
  const int32_t rec = currentent ? stp(currentent) : 0;
  if (!rec) {
    posterror(kind == iframe ? ".frame without .ent" : kind == imask ? ".mask without .ent" : ".fmask without .ent",
              "", kError);
    return;
  }
  Symbol &s = sym(rec);
  if (kind == iframe) {
    const uint32_t v2 = uint32_t(r.value2());
    s.has_frame = true;
    s.frame_size = r.value1();
    s.frame_reg = uint8_t(v2 >> 25 & 127);
    s.return_reg = uint8_t(v2 >> 18 & 127);
  } else if (kind == imask) {
    s.has_mask = true;
    s.mask = r.value1();
    s.mask_offset = r.value2();
  } else {
    s.has_fmask = true;
    s.fmask = r.value1();
    s.fmask_offset = r.value2();
  }
}

void code_record(const binasm_rec &r) {
  if (currsegment != 0) posterror("Code can only be placed in text", "", kError);
  const unsigned opcode = r.opcode();
  if (opcode == zcia) {
    // Raw text for an instruction this assembler cannot place: reported,
    // and its text passed over so it is not read as records.
    posterror("instruction cannot be assembled", "cia", kError);
    std::string skipped;
    binasm_take_text(uint32_t(r.immediate()), skipped);
    return;
  }
  const unsigned cls = asm2asmformat[opcode];
  // Remembered so that the records added by the parse can be counted at the end.
  const int32_t before = bbindex;
  switch (cls) {
    case 0: parseaf(opcode); break;
    case 2: parseafri(opcode); break;
    case 4: parseafrr(opcode); break;
    case 5: parseafa(opcode); break;
    case 6: parseafrrl(opcode, false); break;
    case 7: parseafrl(opcode); break;
    case 8: parseafl(opcode); break;
    case 9: parseaforrr(opcode); break;
    case 10: parseafr(opcode); break;
    case 12: parseafrii(opcode); break;
    case 13: parseafrrrr(opcode); break;
    // A MIPS I trap rewrites the record in place into its branch.
    case 3: parseafrrr(in.cur); break;
    case 1: parseafra(opcode); break;
    case 11: parseafri_fp(opcode); break;
    default: assertion_failed("false", kUnit, 520); return;
  }
  if (liveset == 2) {
    fill_pseudo(28, int32_t(binlive), int32_t(fltlive), 0, nullptr, nullptr);
    liveset = 0;
  }
  // With macros turned off an instruction must add exactly one record to the block; any other
  // difference draws the warning.
  if (!macroflag && bbindex - before != 1) posterror("Macro instruction used", "", kWarning);
}

// Kinds that end a non-empty text block before they are handled.
bool data_in_text(unsigned kind) {
  switch (kind) {
    case ialign: case iascii: case iasciiz: case ibyte: case idouble: case ifloat: case ihalf:
    case iword: case iextended: case ifpmode0: case ifpmode1: case ifpmode2:
      return true;
    case ialias:
      return !(newreorg && optflag > 0);
    default:
      return false;
  }
}

// Handles one record; false when it stays for the next block.
bool dispatch(const binasm_rec &r) {
  const unsigned kind = r.itype();
  switch (kind) {
    case ilabel:
      // Labels in a row share a block, but a label after anything else starts a new one. For L1,
      // L2, add, L3 the first three records stay together and L3 is left for the next call.
      if (currsegment == 0 && bbindex > 0 && !last_is_label()) {
        endofbasicb = true;
        return false;
      }
      last_bb.after_call = false;
      enterlabel(r.symno());
      if (currsegment == 0) fill_pseudo(25, r.symno(), currentline, debugflag, nullptr, nullptr);
      else defineasym(r.symno(), currsegment);
      return true;
    case isym: {
      std::string name;
      if (binasm_take_text(uint32_t(r.value1()), name)) entersym(r.symno(), name);
      return true;
    }
    case ifile: {
      std::string name;
      // The name is not used; taking it moves the position over the text, which would otherwise be
      // read as records.
      binasm_take_text(uint32_t(r.value1()), name);
      return true;
    }
    case iabort: case iline: case idead: case iorg: case iasm0:
      return true;
    case ialign: parsealign(); return true;
    case iascii: parseascii(false); return true;
    case iasciiz: parseascii(true); return true;
    case ibyte: parsebyte(); return true;
    case ihalf: parseword(2); return true;
    case iword: parseword(4); return true;
    case idword: parseword(8); return true;
    case ispace: parsespace(); return true;
    case irep: parserepeat(); return true;
    case iendrep: parseendrep(); return true;
    case iglobal: parseglobl(); return true;
    case iweakext: parseweakext(); return true;
    case iglobabs: parseglobabs(); return true;
    case icomm: case ilcomm: case iextern: parsecomm(kind); return true;
    case itext: parseseg(0); return true;
    case isdata: parseseg(1); return true;
    case idata: parseseg(2); return true;
    case irdata: parseseg(9); return true;
    case ient:
      ent_pending = true;
      last_bb.after_call = false;
      parseend(kind);
      return true;
    case iaent:
      ignore_frames = true;
      if (ent_pending) {
        // The pending profiling sequence of the procedure goes in front of
        // one slot opened and closed again.
        ++bbindex;
        initbb(bbindex);
        --bbindex;
        --cur_pinst;
      }
      ent_pending = true;
      last_bb.after_call = false;
      parseend(kind);
      return true;
    case iend: case ibgnb: case iendb: case ilab:
      parseend(kind);
      return true;
    case iloc: {
      // When the handler keeps the record, the position does not advance, so endofbasicb must be
      // set as well or parsestmt would dispatch the same record again without end.
      bool keep = false;
      parseloc(keep);
      return !keep;
    }
    case iset: {
      bool keep = false;
      parseset(keep);
      return !keep;
    }
    case ioption: parse_option(); return true;
    case ifloat: case idouble: case iextended: parsefpconst(kind); return true;
    case inoalias: case ialias: parse_alias(kind); return true;
    case iprologue: parseprologue(); return true;
    case iedata: parseedata(); return true;
    case inop:
      parseaf(znop);
      return true;
    case iloopno:
      fill_pseudo(21, r.value1(), r.value2(), 0, nullptr, nullptr);
      return true;
    case icode:
      code_record(r);
      return true;
    case ivreg:
      if (debugflag > 0)
        st_pseudo(6, r.symno(), r.value2(), int32_t(uint32_t(r.value1()) >> 25 & 127), 0, debugflag);
      return true;
    case imask: case ifmask: case iframe:
      frame_record(r);
      return true;
    case ierr:
      assertion_failed("false", kUnit, 600);
      return true;
    case iverstamp:
      if (r.value1() != binasm_major_version) posterror("version stamps wrong in binasm file", "", kWarning);
      return true;
    case ifpmode0: case ifpmode1: case ifpmode2:
      // Gives 0, 1 or 2, which needs the three kinds to be numbered in a row. In text these
      // records first end a non-empty block, so the mode changes only between blocks.
      fp_coprocessor = int32_t(kind - ifpmode0);
      return true;
    case ilivereg:
      if (newreorg && reorderflag && optflag > 0) {
        liveset = 1;
        binlive = uint32_t(r.value1());
        fltlive = uint32_t(r.value2());
      }
      return true;
    case igjaldef:
      // The record's words are complemented here, unlike the two live sets below. With register 1
      // at bit 30, as in regsets.cpp, a first word of 0x40000000 becomes 0xBFFFFFFF, a set without
      // register 1.
      gjaldef = RegSet{{~uint32_t(r.value1()), ~uint32_t(r.value2())}};
      return true;
    case igjallive:
      gjallive = RegSet{{uint32_t(r.value1()), uint32_t(r.value2())}};
      return true;
    case igjrlive:
      gjrlive = RegSet{{uint32_t(r.value1()), uint32_t(r.value2())}};
      return true;
    case ishift_addr:
      shftaddr = 1;
      return true;
    case irestext:
      restext = true;
      return true;
    default:
      if (kind >= binasm_kind_count) {
        assertion_failed("false", kUnit, 640);
        binasm_stop();
      } else {
        not_handled_kind(kind);
      }
      return true;
  }
}

}  // namespace

void parsestmt() {
  endofbasicb = false;
  // Comes before the end test, so an opening record that was the last one in the file still gets
  // its entry.
  if (pendinginstr) emit_pending();
  if (binasm_eof()) {
    finish_input();
    return;
  }
  do {
    // A copy, because handlers that take text or a second record replace the current one, while
    // the kind and values are still needed after dispatch.
    const binasm_rec r = binasm_current();
    const unsigned kind = r.itype();
    if (r.symno() != 0 && kind != iend) enterstp(r.symno());
    bool consume = true;
    if (currsegment == 0 && bbindex > 0 && data_in_text(kind)) {
      // Runs before the block is closed, while its trailing labels can still be adjusted for the
      // data that follows. Only the low five bits of the value count, so 35 acts like 3.
      if (kind == ialign) fixup_preceding_labels(power2(r.value1() & 31));
      else if (kind == idouble || kind == iextended) fixup_preceding_labels(8);
      last_bb.after_call = false;
      endofbasicb = true;
      consume = false;
    } else {
      consume = dispatch(r);
      if ((currsegment == 1 || currsegment == 2) &&
          (kind == iascii || kind == iasciiz || kind == ibyte || kind == idouble || kind == ifloat ||
           kind == ihalf || kind == iword || kind == iextended))
        prev_sdata[currsegment].pending = false;
    }
    if (consume) binasm_get();
    // Limits the block to about 280 records beyond num_pseudo: with 10 of those it ends once
    // bbindex reaches 291. The test follows a whole record, so one that expands into several
    // instructions can overshoot the limit.
    if (bbindex > num_pseudo + 280) endofbasicb = true;
  } while (!endofbasicb && !binasm_eof());
}
