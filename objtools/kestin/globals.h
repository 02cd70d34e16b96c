// kestin's program state: set by the options, read by the disassembly.
#pragma once

#include <cstdint>
#include <string>

namespace kestin {

extern const char *const kProgram;  // the name messages begin with

extern std::string sname;   // section to disassemble
extern bool pflag;          // one procedure, by name
extern std::string pname;
extern bool sflag;          // -s: no procedure table, no headings
extern bool Aflag;          // an address range
extern uint32_t A_start, A_end;
extern int hflag;           // register-name style
extern bool dflag;          // no address or word before instructions
extern bool sourceflag;     // interleave source lines
extern std::string prefix;  // directory for relative source names (-I)
extern bool aflag;          // accepted, read by nothing
extern bool swap;           // the object's byte order differs from the host's

// Back to the defaults, so tests can run the program's logic twice.
void reset();

}  // namespace kestin
