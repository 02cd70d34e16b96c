// The binasm files of a run: the temporary file that collects each
// procedure's records as soon as it is compiled, the final binasm file that
// starts with the declarations, the join of the two, and the optional ucode
// dump of each procedure's trees (-u).
//
// Every failure here is final: one line "palvin: internal: ..." (or the
// short-copy message of cat_files) on the error stream, status 1.  A binasm
// file is never left silently short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "binasm.h"

struct tree_node;

// Where the temporary file goes unless -temp names one.  mkstemp completes
// the six X's; tests point it into their own directory.
inline constexpr const char *kDefaultTempTemplate = "/tmp/palvintmpXXXXXX";
extern std::string temp_template;

// Creates (or truncates) the named file and makes it the binasm output.
void open_bin_file(std::string_view name);
// Creates a new file from temp_template with mkstemp (the name is made and
// the file created in one step, never guessed first) and makes it the
// binasm output; returns its name, or an empty string when no file could be
// created (errno tells why).
std::string open_temp_bin_file();
// Flushes and closes the binasm output; a failed flush is a write error.
void close_bin_file();

// Writes prefix_count records walking backward from *last (the prefix in
// the order it was emitted), then body_count records from *body in one
// block, to the binasm output.
void output_inst_bin(const binasm_rec *body, int32_t body_count, const binasm_rec *last,
                     int32_t prefix_count);

// Appends the whole of the source file to the destination file.
void cat_files(std::string_view destination, std::string_view source);

// Writes a procedure's statement chain as ucode, operands before their
// operators, through uwrite (the caller has called inituwrite).
void u_tree(tree_node *chain);
