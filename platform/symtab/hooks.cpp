// The hooks a program may define, with the library's defaults, the
// program name of the library's messages, and the name tables.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/gptab.h"
#include "platform/symtab.h"

namespace {

void say(const char *severity, const char *fmt, va_list ap) {
  // Flushing stdout first puts the message after output the program has already produced.
  std::fflush(stdout);
  const char *name = plat::msgname();
  // With an empty program name the severity is left out along with it, and only the message is
  // printed. No newline is added, so the format has to bring its own.
  if (*name) std::fprintf(stderr, "%s: %s: ", name, severity);
  std::vfprintf(stderr, fmt, ap);
  std::fflush(stderr);
}

}  // namespace

void st_setmsgname(const char *name) { plat::set_msgname(name); }

// Weak definitions give way at link time to a program's own ordinary definition of the same name,
// with no registration call. This holds for every hook below.
__attribute__((weak)) int st_lang = 0;
__attribute__((weak)) int st_merge = 0;

__attribute__((weak)) void st_feinit() {}

__attribute__((weak)) void st_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  say("Error", fmt, ap);
  va_end(ap);
  // std::exit, unlike abort, still runs atexit handlers and flushes open streams.
  std::exit(1);
}

// A program's own version may return, and the library then goes on; this default never does.
__attribute__((weak)) void st_internal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  say("Internal", fmt, ap);
  va_end(ap);
  std::exit(1);
}

__attribute__((weak)) void st_warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  say("Warning", fmt, ap);
  va_end(ap);
}

// Prints the text bare: no program name, no severity, and no flush of stdout beforehand.
__attribute__((weak)) void st_printf_2(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

__attribute__((weak)) void st_printf_3(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

// ------------------------------------------------------------ name tables ----

const char *const st_msc_ascii[32] = {
    "Nil",      "Text",      "Data",    "Bss",         "Register", "Abs",      "Undefined",
    "CdbLocal", "Bits",      "CdbSystem", "RegImage",  "Info",     "UserStruct", "SData",
    "SBss",     "RData",     "Var",     "Common",      "SCommon",  "VarRegister", "Variant",
    "SUndefined", "Init",    "BasedVar", "XData",      "PData",    "Fini",     "sc27",
    "sc28",     "sc29",      "sc30",    "sc31",
};

// Indexed directly by symbol type, so position is meaning. The numbered names fill the unnamed
// values, which keeps later entries such as "Struct" at 26 in place and leaves no null for a
// printing caller.
const char *const st_mst_ascii[64] = {
    "Nil",    "Global", "Static", "Param",  "Local",  "Label",  "Proc",   "Block",
    "End",    "Member", "Typedef", "File",  "RegReloc", "Forward", "StaticProc", "Constant",
    "StaParam", "st17", "st18",  "st19",   "st20",   "st21",   "st22",   "st23",
    "st24",   "st25",   "Struct", "Union",  "Enum",   "st29",   "st30",   "st31",
    "st32",   "st33",   "st34",   "st35",   "st36",   "st37",   "st38",   "st39",
    "st40",   "st41",   "st42",   "st43",   "st44",   "st45",   "st46",   "st47",
    "st48",   "st49",   "st50",   "st51",   "st52",   "st53",   "st54",   "st55",
    "st56",   "st57",   "st58",   "st59",   "Str",    "Number", "Expr",   "Type",
};

// The extern declaration in symtab.h is what gives this const array external linkage; without it
// the table would be private to this source file.
const char *const st_mlang_ascii[32] = {
    "C",      "Pascal", "Fortran", "Assembler", "Machine", "Nil",    "Ada",    "Pl1",
    "Cobol",  "lang9",  "lang10",  "lang11",    "lang12",  "lang13", "lang14", "lang15",
    "lang16", "lang17", "lang18",  "lang19",    "lang20",  "lang21", "lang22", "lang23",
    "lang24", "lang25", "lang26",  "lang27",    "lang28",  "lang29", "lang30", "lang31",
};
