// The listing is built in one buffer and written in large pieces; the
// binasm file is read whole, so text continuation records are views into it.
#include "listing.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "binasm.h"
#include "globals.h"
#include "platform/symtab.h"
#include "report.h"

namespace {

// Turns a binasm file into a readable assembler listing, with source lines interleaved. The file
// is loaded whole and treated as an array of fixed-size records; run hands each one to
// write_instruction or write_directive by its type. A record that carries text is followed by
// continuation records, and both writers take the loop index by reference so that text_after can
// move it past them. Output collects in one string that goes to the listing stream when it grows
// large, before an error report and at the end.
constexpr std::string_view kModule = "aio";
constexpr std::string_view msg_orrr = "orrr type instruction";
constexpr std::string_view msg_null_file = "file name is null";
constexpr std::string_view msg_truncated = "binasm file ends inside a record";
constexpr std::size_t kFlushAt = 1 << 16;
constexpr char hex_tab[] = "0123456789ABCDEF";

class Lister {
 public:
  // Both arguments are kept by reference and must outlive the Lister. The views handed out by
  // text_after also point into data, so it must not be resized meanwhile. count_ rounds down,
  // leaving a partial last record to the check in run.
  Lister(const std::vector<unsigned char> &data, rt::Text &listing)
      : data_(data), count_(data.size() / kBinasmRecordSize), listing_(listing) {}
  ~Lister() {
    if (source_ != nullptr) std::fclose(source_);
    std::free(line_);
  }

  void run();

 private:
  binasm_rec record(std::size_t i) const {
    binasm_rec r;
    std::memcpy(r.bytes, data_.data() + i * kBinasmRecordSize, kBinasmRecordSize);
    return r;
  }
  // The text of `length` characters in the records after record i; moves i
  // past them.
  std::string_view text_after(std::size_t &i, uint32_t length);

  void write_instruction(const binasm_rec &r, std::size_t &i);
  void write_directive(const binasm_rec &r, std::size_t &i);
  void print_source(int32_t file, int32_t line);

  void put(std::string_view s) { out_ += s; }
  void put(char c) { out_ += c; }
  void put_integer(int64_t v) { out_ += std::to_string(v); }
  // Writes an offset to go behind a symbol: 8 gives +8, -4 gives -4, and 0 gives nothing.
  void put_integer_ws(int32_t v) {
    if (v > 0) put('+');
    if (v != 0) put_integer(v);
  }
  void put_sym(int32_t n);
  void put_reg(unsigned r) {
    if (r < std::size(reg_name_tab)) put(reg_name_tab[r]);
    else { put('$'); put_integer(r); }  // beyond the table: the number itself
  }
  // Always ten characters, with leading zeros: 31 gives 0x0000001F.
  void put_hex10(uint32_t v) {
    put("0x");
    for (int shift = 28; shift >= 0; shift -= 4) put(hex_tab[(v >> shift) & 0xF]);
  }
  void put_alpha(std::string_view s);
  void put_quoted(std::string_view s) { put('"'); put_alpha(s); put('"'); }
  void comma() { put(", "); }
  void end_line() {
    put('\n');
    if (out_.size() >= kFlushAt) flush();
  }
  // The buffer is emptied even when the listing has no stream, so without one the text is dropped
  // and does not pile up.
  void flush() {
    if (!out_.empty() && listing_.stream() != nullptr)
      std::fwrite(out_.data(), 1, out_.size(), listing_.stream());
    out_.clear();
  }
  // An unexpected value in a case: the run time's report, and the listing
  // goes on.
  void case_error(int line) { flush(); rt::caseerror(1, line, "listing"); }
  // Flushes first, so the listing up to the bad record is written before the error is reported.
  [[noreturn]] void fail(int32_t position, std::string_view message) {
    flush();
    internal_error(position, kModule, message);
  }

  const std::vector<unsigned char> &data_;
  std::size_t count_;
  rt::Text &listing_;
  std::string out_;

  // Source state for .loc.
  int32_t current_filen = -2;
  // The number of the line that the next read from source_ returns. With 64 bits it can step past
  // the largest int32_t line number.
  int64_t current_linen = 0;
  std::string source_file_name;
  FILE *source_ = nullptr;
  char *line_ = nullptr;
  std::size_t line_cap_ = 0;
};

std::string_view Lister::text_after(std::size_t &i, uint32_t length) {
  // The check comes before the view is made, so a length that runs past the last whole record
  // cannot lead to reading outside the data. The subtraction cannot wrap, because i is below
  // count_. With i at 4 and two text records, i becomes 6 and the loop in run goes on with 7.
  uint64_t records = binasm_text_records(length);
  if (records > count_ - 1 - i) fail(0, msg_truncated);
  std::string_view text(reinterpret_cast<const char *>(data_.data()) + (i + 1) * kBinasmRecordSize,
                        length);
  i += records;
  return text;
}

void Lister::put_sym(int32_t n) {
  if (n == 0) return;
  // Negative numbers print without the sign, so -5 gives $5; widening first keeps the smallest
  // int32_t from overflowing. A positive number prints its name if st_fglobal_idn returns 1 and
  // the name is not empty; otherwise 12 gives $$12.
  if (n < 0) {
    put('$');
    put_integer(-int64_t(n));
    return;
  }
  if (st_fglobal_idn(n) == 1) {
    const char *name = st_str_idn(n);
    if (name != nullptr && name != st_noname() && *name != '\0') {
      put(name);
      return;
    }
  }
  put("$$");
  put_integer(n);
}

void Lister::put_alpha(std::string_view s) {
  // The quote and the backslash are escaped too, so quoted text cannot end early: a quote becomes
  // \X22 and a newline \X0A. The unsigned type keeps bytes above 0x7F from giving a negative index
  // into hex_tab.
  for (unsigned char c : s) {
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
      put(char(c));
    } else {
      put("\\X");
      put(hex_tab[c >> 4]);
      put(hex_tab[c & 0xF]);
    }
  }
}

void Lister::write_instruction(const binasm_rec &r, std::size_t &i) {
  unsigned op = r.opcode();
  unsigned form = r.form();
  put('\t');
  // The immediate is a text length here, and the text replaces mnemonic and operands alike, so
  // this must be handled before the opcode name is written.
  if (form == fri && op == zcia) {
    put(text_after(i, uint32_t(r.immediate())));  // raw assembler text
    end_line();
    return;
  }
  put(op < binasm_named_op_count ? opcode_tab[op] : std::string_view("bad"));
  put('\t');
  switch (form) {
    case frob:
      put_reg(r.reg1());
      comma();
      // With a symbol a zero offset is left out; without one the number is always written, so that
      // 0 still shows before the parenthesis.
      if (r.symno() != 0) {
        put_sym(r.symno());
        put_integer_ws(r.immediate());
      } else {
        put_integer(r.immediate());
      }
      put('(');
      put_reg(r.reg2());
      put(')');
      if (r.mem_tag() != 0) {
        comma();
        put_integer(r.mem_tag());
      }
      break;
    case fra:
      put_reg(r.reg1());
      comma();
      put_sym(r.symno());
      put_integer_ws(r.immediate());
      break;
    case fri:
      if (op == znop) break;
      put_reg(r.reg1());
      comma();
      // For these two opcodes the immediate is the length of a constant kept as text. Printing it
      // as a number would also leave the continuation records to be listed as records.
      if (op == zli_s || op == zli_d) put_alpha(text_after(i, uint32_t(r.immediate())));
      else put_integer(r.immediate());
      break;
    case frrr:
      if (r.reg1() != xnoreg) {
        put_reg(r.reg1());
        comma();
      }
      put_reg(r.reg2());
      comma();
      put_reg(r.reg3());
      break;
    case frri:
      put_reg(r.reg1());
      comma();
      put_reg(r.reg2());
      comma();
      put_integer(r.immediate());
      break;
    case frr:
      put_reg(r.reg1());
      comma();
      put_reg(r.reg2());
      break;
    case fa:
      put_sym(r.symno());
      put_integer_ws(r.immediate());
      break;
    case fr:
      put_reg(r.reg1());
      break;
    case frrl:
      put_reg(r.reg1());
      comma();
      put_reg(r.reg2());
      comma();
      put_sym(r.symno());
      break;
    case frl:
      put_reg(r.reg1());
      comma();
      put_sym(r.symno());
      break;
    case fl:
      put_sym(r.symno());
      break;
    case forrr:
      fail(874, msg_orrr);
    case fril:
      put_reg(r.reg1());
      comma();
      put_integer(r.immediate());
      comma();
      put_sym(r.symno());
      break;
    case fi:
      put_integer(r.immediate());
      break;
    default:
      case_error(__LINE__);
      break;
  }
  end_line();
}

void Lister::write_directive(const binasm_rec &r, std::size_t &i) {
  unsigned kind = r.itype();
  if (kind == ilabel) {
    put_sym(r.symno());
    put(':');
    end_line();
    return;
  }
  // The text is not listed, but it has to be taken so that run does not read its records as
  // directives. The length is in the low 16 bits of value1, as for the other text directives.
  if (kind == isym) {
    text_after(i, uint32_t(r.value1()) & 0xFFFF);
    return;
  }
  // Must come before itype_tab is indexed; nothing has been written for the record yet, so it
  // leaves no half line.
  if (kind >= binasm_kind_count) {
    case_error(__LINE__);
    return;
  }
  put('\t');
  put(itype_tab[kind]);
  put('\t');
  uint32_t v2 = uint32_t(r.value2());
  switch (kind) {
    case ialign: case iline: case ispace: case ishift_addr: case iprologue:
      put_integer(r.value1());
      break;
    case ifloat: case idouble:
      put_alpha(text_after(i, uint32_t(r.value1()) & 0xFFFF));
      put(':');
      put_integer(r.value2());
      break;
    case iascii: case iasciiz:
      put_quoted(text_after(i, uint32_t(r.value1()) & 0xFFFF));
      break;
    case ifile: {
      put_integer(r.symno());
      put(' ');
      put_quoted(text_after(i, uint32_t(r.value1()) & 0xFFFF));
      break;
    }
    case ibyte: case ihalf: case iword:
      // Without a symbol both values are shown, as in 7 : 3. With one, value1 is the offset from
      // the symbol and value2 is not shown.
      if (r.symno() == 0) {
        put_integer(r.value1());
        put(" : ");
        put_integer(r.value2());
      } else {
        put_sym(r.symno());
        put_integer_ws(r.value1());
      }
      break;
    case icomm: case ilcomm: case iextern:
      put_sym(r.symno());
      put(' ');
      put_integer(r.value1());
      if (r.value2() != 0) put(" S");
      break;
    case iweakext:
      put_sym(r.symno());
      if (r.value1() != 0) {
        put(',');
        put_sym(r.value1());
      }
      break;
    case iglobal: case iend: case ilab:
      put_sym(r.symno());
      break;
    case iframe:
      // Two register numbers are packed into value2, one in the top seven bits and one in the
      // seven below. With 29 << 25 | 31 << 18 the shifts give 29 first and 31 last.
      put_reg(v2 >> 25);
      comma();
      put_integer(r.value1());
      comma();
      put_reg((v2 >> 18) & 0x7F);
      break;
    case ivreg:
      put_reg(uint32_t(r.value1()) >> 25);
      comma();
      put_integer(r.value2());
      comma();
      put_integer(r.symno());
      break;
    case iverstamp: case iloc: case iloopno:
      put_integer(r.value1());
      put(' ');
      put_integer(r.value2());
      break;
    case imask: case ifmask:
      put_hex10(uint32_t(r.value1()));
      comma();
      put_integer(r.value2());
      break;
    case ient: case iaent:
      put_sym(r.symno());
      put(' ');
      put_integer(r.value1());
      break;
    case ibgnb: case iendb:
      put_integer(r.symno());
      break;
    case iset: {
      put(' ');
      unsigned code = uint32_t(r.value1()) & 0xFF;  // the assembler reads the low byte
      if (code < binasm_set_option_count) put(iopt_tab[code]);
      else case_error(__LINE__);
      break;
    }
    case ioption: {
      unsigned type = r.option_type();
      if (type >= binasm_option_type_count) {
        case_error(__LINE__);
        break;
      }
      put(ioption_type_tab[type]);
      if (type == option_O) put_integer(r.value2());
      break;
    }
    case inoalias: case ialias:
      put_reg(r.alias_reg1());
      put(',');
      put_reg(r.alias_reg2());
      break;
    case ilivereg: case igjaldef: case igjallive: case igjrlive:
      put_hex10(uint32_t(r.value1()));
      put(',');
      put_hex10(v2);
      break;
    case iedata:
      put_integer(r.value1());
      put(' ');
      put_sym(r.symno());
      put(' ');
      put_sym(r.value2());
      break;
    case idata: case itext: case isdata: case irdata: case irestext:
      break;
    default:
      // Kinds only the assembler's first pass writes.  Their continuation
      // records are still taken, so they are not listed as records.
      if (kind == iextended) text_after(i, uint32_t(r.value1()) & 0xFFFF);
      else if (kind == idword) text_after(i, 1);
      case_error(__LINE__);
      break;
  }
  end_line();
  // Comes after end_line so that the source text starts on a line of its own below the directive.
  if (kind == iloc) print_source(r.value1(), r.value2());
}

void Lister::print_source(int32_t file, int32_t line) {
  if (file != current_filen) {
    current_filen = file;
    const char *name = st_str_idn(file != 0 ? file : 2);
    if (name == nullptr || name == st_noname() || *name == '\0') fail(912, msg_null_file);
    source_file_name = name;
    // Set so high that the test below sees an ordinary line number as lying behind the current
    // position and opens the new file.
    current_linen = std::numeric_limits<int32_t>::max();
    if (source_ != nullptr) std::fclose(source_);
    source_ = nullptr;
  }
  // Going back means reopening and counting from 1 again. A request for the line just listed,
  // current_linen - 1, does not count as going back and prints nothing. If the open fails,
  // current_linen stays 1, so later requests for lines of this file return without another try.
  if (line < current_linen - 1) {
    if (source_ != nullptr) std::fclose(source_);
    // A source file that cannot be read lists like an empty one.
    source_ = std::fopen(source_file_name.c_str(), "r");
    current_linen = 1;
    if (source_ == nullptr) return;
    int c = std::getc(source_);
    if (c == EOF) return;
    std::ungetc(c, source_);
  }
  if (source_ == nullptr) return;
  auto next_line = [&]() -> ssize_t { return ::getline(&line_, &line_cap_, source_); };
  if (int64_t(line) - current_linen >= 6) {
    while (current_linen < line) {
      if (next_line() < 0) return;
      ++current_linen;
    }
  }
  if (line < current_linen) return;
  while (current_linen <= line) {
    ssize_t n = next_line();
    if (n < 0) return;
    // Only a newline that is there is dropped, since the last line of a file may lack one.
    if (n > 0 && line_[n - 1] == '\n') --n;
    char number[16];
    std::snprintf(number, sizeof number, "%4lld", static_cast<long long>(current_linen));
    put(" #");
    put(number);
    put('\t');
    put(std::string_view(line_, std::size_t(n)));
    end_line();
    ++current_linen;
  }
}

void Lister::run() {
  for (std::size_t i = 0; i < count_; ++i) {
    binasm_rec r = record(i);
    if (r.itype() == icode) write_instruction(r, i);
    else write_directive(r, i);
  }
  // Tested after the loop, so all whole records are listed before a file with a partial last
  // record is reported.
  if (data_.size() % kBinasmRecordSize != 0) fail(0, msg_truncated);
  flush();
}

// The whole file, read in large blocks.
std::vector<unsigned char> read_whole(std::string_view name) {
  std::string n(name);
  auto fail_open = [&]() {
    std::fflush(stdout);
    std::fprintf(stderr, "palvin: internal: cannot open %s\n", n.c_str());
    std::fflush(stderr);
    palvin_exit(1);
  };
  int fd = ::open(n.c_str(), O_RDONLY);
  if (fd < 0) fail_open();
  std::vector<unsigned char> data;
  std::size_t size = 0;
  // A regular file is read in one block of its size (one byte more, to see
  // its end); anything else grows from 64 KB.
  struct stat st;
  // The size is never 0, which the doubling below depends on. For a regular file of 100 bytes it
  // is 101: after 100 bytes there is still room, so the next read can return 0 without the buffer
  // growing.
  std::size_t first = 1 << 16;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<unsigned long long>(st.st_size) < std::numeric_limits<std::size_t>::max() / 2)
    first = std::size_t(st.st_size) + 1;
  data.resize(first);
  for (;;) {
    if (size == data.size()) data.resize(data.size() * 2);
    ssize_t got = ::read(fd, data.data() + size, data.size() - size);
    // A read interrupted by a signal is simply tried again; size has not moved.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "palvin: internal: %s, reading %s\n", std::strerror(errno), n.c_str());
      std::fflush(stderr);
      palvin_exit(1);
    }
    if (got == 0) break;
    size += std::size_t(got);
  }
  ::close(fd);
  // Cuts off the spare room, because Lister derives the record count and the partial-record check
  // from the size.
  data.resize(size);
  return data;
}

}  // namespace

void output_inst_ascii(std::string_view binasm_name, rt::Text &listing) {
  // Declared before the Lister, which refers to it, and so destroyed after it.
  std::vector<unsigned char> data = read_whole(binasm_name);
  Lister lister(data, listing);
  lister.run();
  rt::flush(listing);
}
