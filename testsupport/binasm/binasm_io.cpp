/*
 * Converts between flat 16-byte records and structured data, in both directions. read_file loads a
 * whole file for parse, which walks the records by index and folds continuation records into the
 * item that needs them. Writer goes the other way: its building methods append through add, and
 * bytes joins records and tail for write. Since parse finds a text only by the length its first
 * record announces, length and text must agree; text_directive sets both.
 */
#include "testsupport/binasm_io.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace binasm_io {

bool announces_text(const binasm_rec &r, uint32_t &length) {
  return binasm_announces_text(r, length);
}

// On failure items keeps what was parsed before the bad record, so callers must go by the return
// value.
bool parse(const unsigned char *data, std::size_t size, std::vector<Item> &items,
           std::string &error) {
  items.clear();
  if (size % kBinasmRecordSize != 0) {
    error = "file size " + std::to_string(size) + " is not a whole number of 16-byte records";
    return false;
  }
  const std::size_t count = size / kBinasmRecordSize;
  for (std::size_t i = 0; i < count; ++i) {
    Item item;
    item.index = i;
    std::memcpy(item.rec.bytes, data + i * kBinasmRecordSize, kBinasmRecordSize);
    uint32_t length = 0;
    if (announces_text(item.rec, length)) {
      uint64_t records = binasm_text_records(length);
      // Since i is below count, the subtraction cannot wrap. In a three-record file, a record 0
      // announcing 33 characters needs three more records but only two are left, so it is refused.
      if (records > count - 1 - i) {
        error = "record " + std::to_string(i) + " announces " + std::to_string(length) +
                " characters that run past the end of the file";
        return false;
      }
      // Taking length bytes rather than whole records drops the padding: 17 characters span two
      // records, and the last 15 bytes are left out.
      item.text.assign(reinterpret_cast<const char *>(data + (i + 1) * kBinasmRecordSize), length);
      item.has_text = true;
      i += records;
    } else if (binasm_has_second_record(item.rec)) {
      if (i + 1 >= count) {
        error = "record " + std::to_string(i) + ": " +
                (item.rec.itype() == idword ? ".dword without its continuation record"
                                            : "dli without its second record");
        return false;
      }
      std::memcpy(item.extra.bytes, data + (i + 1) * kBinasmRecordSize, kBinasmRecordSize);
      item.has_extra = true;
      ++i;
    }
    items.push_back(std::move(item));
  }
  return true;
}

bool read_file(const std::string &path, std::vector<Item> &items, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return parse(data.data(), data.size(), items, error);
}

// The reference points into recs_, so a later add may invalidate it; finish filling one record
// before appending the next.
binasm_rec &Writer::add() {
  recs_.emplace_back();
  recs_.back().clear();
  return recs_.back();
}

binasm_rec &Writer::directive(unsigned kind, int32_t symno, int32_t value1, int32_t value2) {
  binasm_rec &r = add();
  r.set_itype(kind);
  r.set_symno(symno);
  r.set_value1(value1);
  r.set_value2(value2);
  return r;
}

binasm_rec &Writer::code(unsigned op, unsigned form, unsigned reg1, unsigned reg2) {
  binasm_rec &r = add();
  r.set_itype(icode);
  r.set_opcode(op);
  r.set_form(form);
  r.set_reg1(reg1);
  r.set_reg2(reg2);
  return r;
}

void Writer::text(std::string_view t) {
  for (std::size_t at = 0; at < t.size(); at += kBinasmRecordSize)
    binasm_put_text(add(), t.substr(at, kBinasmRecordSize));
}

void Writer::text_directive(unsigned kind, std::string_view t, int32_t symno, int32_t value2) {
  directive(kind, symno, int32_t(t.size()), value2);
  text(t);
}

std::vector<unsigned char> Writer::bytes() const {
  std::vector<unsigned char> out(recs_.size() * kBinasmRecordSize);
  for (std::size_t i = 0; i < recs_.size(); ++i)
    std::memcpy(out.data() + i * kBinasmRecordSize, recs_[i].bytes, kBinasmRecordSize);
  out.insert(out.end(), tail_.begin(), tail_.end());
  return out;
}

bool Writer::write(const std::string &path) const {
  std::vector<unsigned char> b = bytes();
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // fclose runs first so the file is closed even after a short write. Its result counts too,
  // because buffered bytes may be written only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace binasm_io
