// What the library's own units share and programs do not see.
#pragma once

#include <cstdint>
#include <string_view>

#include "ucode.h"

namespace ucode {

// Which view of the overlaid words an opcode's operand list names.
enum : uint8_t {
  kCallView = 1,    // word 2 from Pop, Push, Extrnal
  kType2View = 2,   // word 2 from Dtype2
  kConstView = 4,   // word 3 from Constval.Ival
  kLabel2View = 8,  // word 4 from Label2
};

// Framing of an opcode, from the table itself so that it holds whether or
// not uini has run; opcodes beyond the table read as one word, no constant.
struct OpInfo {
  uint8_t length;
  uint8_t hasconst;
  uint8_t views;
};
const OpInfo &op_info(unsigned opc);

// Ends the run with the message of a failure of the process-wide layers.
[[noreturn]] void die(Status s, std::string_view name, int err_no);

}  // namespace ucode
