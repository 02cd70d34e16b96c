// ostrel's diagnostics and small shared services: the one writer of every
// message (with the worst severity it records), internal assertions, the
// option-name table, command-line arguments in fixed-width buffers, growing
// arrays, and the hooks through which the symbol-table library reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

enum Severity : uint8_t { kInternal = 0, kError = 1, kWarning = 2, kInfo = 3, kNoSeverity = 4 };

// Message texts: the 80-character messages of the assembler, without their
// padding (printing cuts trailing blanks anyway).
namespace msg {
inline constexpr std::string_view redefinition = "Redefinition of symbol";
inline constexpr std::string_view branch_not_multiple = "branch target should be a multiple of 4";
inline constexpr std::string_view branch_too_far = "branch target exceeds +/- 32K";
inline constexpr std::string_view building_gp_table = "Building gp-table";
inline constexpr std::string_view c0_noreorder = "C0 opcode must be inside .set noreorder section";
inline constexpr std::string_view jump_28_bits = "byte address of jump target must fit in 28 bits";
inline constexpr std::string_view jump_not_aligned = "jump target is not word-aligned";
inline constexpr std::string_view lhu_non_mips2 = "LHU option set with non mips2 processor";
inline constexpr std::string_view unknown_option = "unknown option";
inline constexpr std::string_view too_many_files = "too many file names on command line";
inline constexpr std::string_view out_of_memory_realloc = "Out of Memory reallocating\n";
inline constexpr std::string_view out_of_memory_first = "Out of Memory, default to bb optim\n";
inline constexpr std::string_view patt_macro = "ostrel - internal: PATT_MACRO\n";
}  // namespace msg

// The words printed for the severities.
extern const char *const sev_string[4];

// One report: the prefix, the message without trailing blanks, then ": " and
// the extra text when that is not empty.  Warning and Info are dropped while
// nowarnflag is set (they still count with warnexitflag).
void posterror(std::string_view message, const char *extra, int sev);
// The prefix of a report for a file name ("" when none) and a severity.
void name_and_line(const char *file, int sev);
// The name of currentfile, "" when there is none.
const char *get_filename();
void call_name_and_line(int sev);
// The prefix, then the text and a line end when the text is not empty.
void postcerror(const char *text, int sev);
// The prefix, then perror's form of the last system error for text.
void call_perror(int sev, const char *text);
// The report for exhausted memory.
void new_error();
// A failed consistency check: Internal prefix, "unit, line n: ", then the
// condition on a line of its own.  Returns; the run ends with status 1.
void assertion_failed(std::string_view condition, std::string_view unit, int line);

// The 80 option names; which_opt gives the index of an exact match, or 80.
inline constexpr int kNumOptions = 80;
extern const char opt_strings[kNumOptions + 1][32];
int which_opt(const char *name);

// Command-line argument i in a 32- or 1024-character buffer, cut at its first
// blank (so at most 31 or 1023 characters count).
void get_lstring(int i, char (&buf)[32]);
void get_sstring(int i, char (&buf)[1024]);
// The length of an 80-character message without trailing blanks (80 when all
// blank).
int eindex(const char *message);

// Makes a dynamic array hold element `index`: 1024 elements at first (or
// index + 1), doubling later (or index + 1 when more).  Out of memory is
// reported with the system's reason and ends the run with status 1: no caller
// can go on with a null array.
void *grow_array(int32_t &count, int32_t index, size_t element_size, void *old, bool zero_fill);
template <typename T>
T *grow(int32_t &count, int32_t index, T *old, bool zero_fill) {
  return static_cast<T *>(grow_array(count, index, sizeof(T), old, zero_fill));
}

// The size of an open file, -1 when it is not open or cannot be examined.
long filesize(FILE *f);
void ltoa(long n, char (&buf)[32]);
template <typename T> T *l_addr(T *x) { return x; }
template <typename T> T *e_addr(T *x) { return x; }
template <typename T> T *s_addr(T *x) { return x; }

// Ends the run: flushes every stream first.
[[noreturn]] void ostrel_exit(int status);
