/*
 * Tallies diagnostics by kind in shared counters that has_errors later reads, and writes each one
 * not silenced as a single two-line text; an internal error then ends the run.
 */
#include "report.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "globals.h"

int32_t errors[err_kind_count];
int32_t current_line;

namespace {

std::string_view trim_blanks(std::string_view s) {
  // The n > 0 test stops an empty or all-blank text from indexing before its start; the result is
  // then empty.
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

}  // namespace

void report_error(err_kind kind, int32_t position, std::string_view module,
                  std::string_view message) {
  // Counting precedes the quiet return, so has_errors(2) still sees a silenced warning.
  ++errors[kind];
  if (kind == err_warning && !print_warnings) return;

  std::string text = "palvin: ";
  text += err_tab[kind];
  text += ": line ";
  text += std::to_string(current_line);
  text += " : ";
  text += trim_blanks(module);
  text += ", line ";
  text += std::to_string(position);
  text += "\n                ";
  text += trim_blanks(message);
  text += '\n';

  // Pending standard output goes out first, so the report follows it when both streams share a
  // destination.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  if (kind == err_internal) palvin_exit(1);
}

void internal_error(int32_t position, std::string_view module, std::string_view message) {
  report_error(err_internal, position, module, message);
  palvin_exit(1);  // not reached: report_error ends the run
}

bool has_errors(int level) {
  if (errors[err_internal] > 0 || errors[err_error] > 0) return true;
  return level >= 2 && errors[err_warning] > 0;
}

void reset_errors() {
  for (auto &count : errors) count = 0;
  current_line = 0;
}

void assertion_error() { internal_error(73, "report", msg_assertion); }
