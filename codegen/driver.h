// The driver of palvin: the command line, the start-up checks, the loop
// that compiles one procedure at a time into the temporary file, and the
// final join of declarations and procedures into the binasm file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the command line gives the driver itself; the program-wide settings
// it sets live in globals.h.
struct DriverOptions {
  std::string input;     // the ucode file (the last operand wins)
  std::string binasm;    // -o
  std::string udump;     // -u
  std::string listing;   // -l
  std::string dumpfile;  // -e
  std::string temp;      // -temp: the temporary file, which is then kept
  std::string symtab;    // -t
  int32_t olevel = 1;
  int32_t glevel = 0;
  int32_t warn_level = 0;
  bool dumping = false;
  bool verbose = false;
  bool keep_temp = false;
  bool cross_jump = false;
};

// Longest names: every file name, and the symbol-table name.
inline constexpr std::size_t kMaxFileName = 1024;
inline constexpr std::size_t kMaxSymtabName = 127;

// The tree arena's mark for the procedure being compiled.
extern void *tree_heap_mark;

inline constexpr const char *kUsage =
    "Usage is: palvin [-o binfile] [-l listfile] [-e dumpfile] [-t symbolfilename] [-d] "
    "[-trapuv] [-G smallsize] [-p] file.F";

// Reads the options in order into o and the settings (which the caller has
// reset to their defaults).  Messages go to the error stream; false when the
// command line ends the run with status 1.
bool parse_options(int argc, char **argv, DriverOptions &o);

// The optimisation flags for optimisation level o and debugging level g.
void set_opts(int32_t o, int32_t g);
// -reg<c> n and -freg<c> n.
void process_reg(char c, int32_t n);
void process_fp_reg(char c, int32_t n);

// The input name with its last character replaced (".F" -> ".G", ".T").
std::string derive_name(std::string_view input, char last);

// The whole run; returns the exit status.  Internal errors end the process.
int palvin_main(int argc, char **argv);
