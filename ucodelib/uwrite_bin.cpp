// The binary writer.  This file holds nothing but inituwrite and uwrite, so a
// program that links the text writer's units first never pulls it in.
#include <cstring>

#include "internal.h"
#include "ucode.h"

void inituwrite(const char *name) {
  ucode::WordOutput &out = ucode::word_output();
  if (std::strncmp(name, "out:", 4) == 0) {
    uputinitfd(1);
    return;
  }
  std::string_view n = rt::cut_at_blank(name, kFilenameLen);
  if (n.empty()) return;  // keep the descriptor given by uputinitfd
  // A program may prepare the same output before every procedure; the file
  // it already has open under that name keeps what was written to it.
  if (out.opened_by_name() && out.name() == n) return;
  uputinit(name);
}

void uwrite(const Bcrec &rec) {
  ucode::WordOutput &out = ucode::word_output();
  ucode::Status s = ucode::write_record(out, rec);
  if (s != ucode::Status::ok) ucode::die(s, out.name(), out.err_no());
}
