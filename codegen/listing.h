// The assembly listing (-l): the finished binasm file read back and written
// as one line per instruction, label and directive, with the names of the
// symbol-table file and, at each .loc, the source lines it refers to.
#pragma once

#include <string_view>

#include "platform/rt.h"

// Lists the binasm file on the listing file.  The symbol table is loaded.
void output_inst_ascii(std::string_view binasm_name, rt::Text &listing);
