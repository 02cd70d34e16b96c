// Warnings and internal errors of the code generator.  Every module reports
// through report_error; an internal error ends the run with status 1.
#pragma once

#include <cstdint>
#include <string_view>

enum err_kind : int { err_fix = 0, err_info, err_warning, err_error, err_internal };
inline constexpr int err_kind_count = 5;

// Kind words, blank-padded to the full width of 10 that the report shows.
inline constexpr std::string_view err_tab[err_kind_count] = {
    "fix       ", "info      ", "warning   ", "error     ", "internal  "};

// Messages shared by several modules.
inline constexpr std::string_view msg_no_memory = "Insufficiant memory";
inline constexpr std::string_view msg_assertion = "Assertion failed";

// Reports per kind since the start of the run (warnings count even when
// -w keeps them quiet).
extern int32_t errors[err_kind_count];

// Ucode source line of the construct being compiled (from the last Uloc).
extern int32_t current_line;

// Writes the two-line report to the error stream and counts it.  Module and
// message are blank-padded texts; trailing blanks are not printed.  An
// internal error never returns.
void report_error(err_kind kind, int32_t position, std::string_view module,
                  std::string_view message);

// report_error for internal errors, for callers that must not fall through.
[[noreturn]] void internal_error(int32_t position, std::string_view module,
                                 std::string_view message);

// True when the run must end with status 1 at the given warning level
// (0-3): any internal error or error, and from level 2 upward any warning.
bool has_errors(int level);

void reset_errors();

[[noreturn]] void assertion_error();
