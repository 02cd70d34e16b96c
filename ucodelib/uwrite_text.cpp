// The text ucode writer: one instruction per line, each operand the opcode
// table lists in its own notation.
#include <cstring>

#include "platform/rt.h"
#include "ucode.h"
#include "ucode_text.h"

namespace {

// Turns instruction records into lines of text, driven by the operand lists that getutabrec
// returns, so uini must have run first. inituwrite chooses between standard output and a named
// file, loads the type letters and opens the gate that uwrite checks; stopucode shuts it again. In
// between, uwrite prints one record per call, and ucoid and ucofname build comment records that
// take the same path. All state is file-wide, so there is one text output at a time.
rt::Text uout;
bool standardout = false;
// Works as the writer's on switch: inituwrite sets it, stopucode clears it, and while it is false
// uwrite returns without printing.
bool noerrorsyet = false;
int u_indent = 0;
char dtyname[kDatatypeCount];
char mtyname[kMemtypeCount];

rt::Text &out() { return standardout ? rt::output() : uout; }

// The type value is the index, so the letters must keep the order of the enumeration: value 2
// prints as F. The NUL in the string holds the place of Cdt, and dropping it would move Z one
// position down.
void fill_letters() {
  // Cdt has no letter of its own.
  static const char kD[kDatatypeCount + 1] = "AUFHJLMPQRSXGNIK\0Z";
  std::memcpy(dtyname, kD, kDatatypeCount);
  std::memcpy(mtyname, "ZMPRSTA", kMemtypeCount);
}

// The letter printed for a type: Cdt shows as C, a value beyond the
// enumeration as '?'.
char dtype_letter(unsigned t) {
  char c = getdtyname(t);
  if (c) return c;
  return t == Cdt ? 'C' : '?';
}

char mtype_letter(unsigned m) {
  char c = getmtyname(m);
  return c ? c : '?';
}

void put_blank_number(rt::Text &f, int64_t v) {
  rt::write_char(f, ' ');
  rt::write_integer(f, v, 0);
}

// A string constant between single quotes with its escapes.
void put_quoted(rt::Text &f, const unsigned char *c, int32_t n) {
  rt::write_char(f, '\'');
  for (int32_t i = 0; i < n; i++) {
    unsigned char ch = c[i];
    switch (ch) {
      case 8: rt::write_string(f, "\\b"); break;
      case 9: rt::write_string(f, "\\t"); break;
      case 10: rt::write_string(f, "\\n"); break;
      case 12: rt::write_string(f, "\\f"); break;
      case 13: rt::write_string(f, "\\r"); break;
      case '\'': rt::write_string(f, "''"); break;
      case '\\': rt::write_string(f, "\\\\"); break;
      default:
        if (ch < 32 || ch >= 128) {
          // Always writes three octal digits, so a digit that follows in the text cannot be taken
          // as part of the escape. Byte 200 gives 3, 1 and 0, printed as \310. The array has no
          // NUL, hence the explicit length of 4.
          char oct[4] = {'\\', char('0' + (ch >> 6)), char('0' + ((ch >> 3) & 7)), char('0' + (ch & 7))};
          rt::write_string(f, std::string_view(oct, 4));
        } else {
          rt::write_char(f, char(ch));
        }
    }
  }
  rt::write_char(f, '\'');
}

// Dtype decides how the value is read: for the integer cases Ival is the number itself, for the
// text cases it is the count of characters at Chars. Only Mdt text is quoted and escaped; Qdt, Rdt
// and Sdt are written as they stand.
void put_constant(rt::Text &f, const Bcrec &rec, const Valu &v) {
  rt::write_char(f, ' ');
  // A null Chars or a count of zero or less becomes an empty text, so a negative count never turns
  // into a huge size_t.
  int32_t n = v.Chars && v.Ival > 0 ? v.Ival : 0;
  switch (rec.Dtype) {
    case Adt: case Udt: case Fdt: case Hdt: case Jdt: case Ldt:
    case Gdt: case Ndt: case Idt: case Kdt:
      rt::write_integer(f, v.Ival, 0);
      break;
    case Mdt:
      put_quoted(f, reinterpret_cast<const unsigned char *>(v.Chars), n);
      break;
    case Qdt: case Rdt: case Sdt:
      rt::write_string(f, std::string_view(v.Chars ? v.Chars : "", size_t(n)));
      break;
    default:  // Pdt, Xdt, Cdt, Zdt and anything else have no text form
      rt::flush(f);
      rt::caseerror(3, 123, "uwri");
      break;
  }
}

}  // namespace

char getdtyname(unsigned t) { return t < unsigned(kDatatypeCount) ? dtyname[t] : '\0'; }
char getmtyname(unsigned m) { return m < unsigned(kMemtypeCount) ? mtyname[m] : '\0'; }

void inituwrite(const char *name) {
  noerrorsyet = true;
  u_indent = 0;
  fill_letters();
  // Only the first four characters are compared, so any name that starts with "out:" selects
  // standard output.
  if (std::strncmp(name, "out:", 4) == 0) {
    standardout = true;
  } else {
    standardout = false;
    rt::rewrite(uout, rt::padded(name, kFilenameLen));
  }
}

void set_u_indent(int n) { u_indent = n; }

// Rewriting the file under its own name discards what was written so far. Text already sent to
// standard output cannot be taken back, so there only the gate is closed.
void stopucode() {
  if (!standardout && uout.is_open()) {
    std::string name = uout.name();
    rt::rewrite(uout, name);
  }
  noerrorsyet = false;
}

// Writes an optional label, a blank, the mnemonic and then the operands, each with its own leading
// blank. Uadd with type value 2 and Lexlev 0 gives " ADD  F", with two blanks because the mnemonic
// is padded.
void uwrite(const Bcrec &rec) {
  if (!noerrorsyet) return;
  rt::Text &f = out();
  if (u_indent > 0) rt::write_blanks(f, size_t(u_indent));
  utabrec t;
  getutabrec(rec.Opc, t);
  if (t.opcname[0] == '\0') {
    // Ueof, Umovv and values beyond the table have no mnemonic or operands.
    rt::write_string(f, " ????");
    put_blank_number(f, rec.Opc);
    rt::writeln(f);
    return;
  }
  // A defining label goes in front of the mnemonic, so the operand loop later skips Slabel0. Ulab
  // with I1 5 and zero Lexlev and Length gives "L5 LAB  0 0".
  if (t.format[0] == Slabel0) {
    rt::write_char(f, 'L');
    rt::write_integer(f, rec.I1, 0);
  }
  rt::write_char(f, ' ');
  rt::write_string(f, std::string_view(t.opcname, 4));
  bool done = false;
  for (int i = 0; i < 10 && !done; i++) {
    switch (t.format[i]) {
      case Sdtype: rt::write_char(f, ' '); rt::write_char(f, dtype_letter(rec.Dtype)); break;
      case Smtype: rt::write_char(f, ' '); rt::write_char(f, mtype_letter(rec.Mtype)); break;
      case Slexlev: put_blank_number(f, rec.Lexlev); break;
      case Slabel0: break;
      case Slabel1: rt::write_string(f, " L"); rt::write_integer(f, rec.I1, 0); break;
      case Sblockno:
      case Ssomenumber: put_blank_number(f, rec.I1); break;
      case Sdtype2: rt::write_char(f, ' '); rt::write_char(f, dtype_letter(rec.Dtype2)); break;
      case Spop: put_blank_number(f, rec.Pop); break;
      case Spush: put_blank_number(f, rec.Push); break;
      case Sexternal: put_blank_number(f, rec.Extrnal); break;
      case Slength: put_blank_number(f, rec.Length); break;
      case Sconstval: put_constant(f, rec, rec.Constval); break;
      case Scomment: {
        rt::write_char(f, ' ');
        int32_t n = rec.Constval.Chars && rec.Constval.Ival > 0 ? rec.Constval.Ival : 0;
        rt::write_string(f, std::string_view(rec.Constval.Chars ? rec.Constval.Chars : "", size_t(n)));
        break;
      }
      case Soffset: put_blank_number(f, rec.offset); break;
      case Soffset2: put_blank_number(f, rec.offset2); break;
      case Sinitval: put_constant(f, rec, rec.initval); break;
      case Slabel2: rt::write_string(f, " L"); rt::write_cardinal(f, rec.Label2, 0); break;
      case SarrayOffset: put_blank_number(f, rec.aryoff); break;
      case Sdtypenum: put_blank_number(f, rec.Dtype); break;
      case Smtypenum: put_blank_number(f, rec.Mtype); break;
      default:  // Send and the descriptors no opcode uses end the list
        done = true;
        break;
    }
  }
  // Here Lexlev holds attribute bits. Bit 0 wins over bit 1, so a value of 3 prints only \v.
  // Uilod, Uistr and Umov list Lexlev as an operand and have already printed its number, so other
  // bits are not reported as garbage for them.
  if (t.hasattr && rec.Lexlev != 0) {
    if (rec.Lexlev & 1)
      rt::write_string(f, " \\v");
    else if (rec.Lexlev & 2)
      rt::write_string(f, " \\o");
    else if (rec.Opc != Uilod && rec.Opc != Uistr && rec.Opc != Umov)
      rt::write_string(f, " \\garbage");
  }
  rt::writeln(f);
}

size_t idlen(const char *id) { return rt::trimmed_len(id, kIdentnameLen); }

size_t fnamelen(const char *name) { return rt::trimmed_len(name, kFilenameLen); }

namespace {

// Copies cap bytes whatever count says, so text must have that many readable bytes and cap must
// not exceed kStringtextLen. The buffer is released only after uwrite, because the record merely
// points to it.
void write_comment(const char *text, size_t cap, int32_t count) {
  char *buf = static_cast<char *>(rt::newrec(kStringtextLen));
  std::memcpy(buf, text, cap);
  Bcrec r;
  r.Opc = Ucomm;
  r.Dtype = Mdt;
  r.Constval.Ival = count;
  r.Constval.Chars = buf;
  uwrite(r);
  rt::dispose(buf);
}

}  // namespace

// Prints the full identifier width, trailing blanks included, whereas ucofname trims the name
// first.
void ucoid(const char *id) { write_comment(id, kIdentnameLen, int32_t(kIdentnameLen)); }

void ucofname(const char *name) { write_comment(name, kFilenameLen, int32_t(fnamelen(name))); }
