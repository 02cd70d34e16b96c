// The platform disassembler: the one-instruction printer the inspection tools
// drive, the line formatter the assembler listing and the profilers use, the
// mnemonic tables, and the pipeline-hazard test.  The instruction text is
// that of the MIPS IV level of mipsinsn.h, spelled as GNU objdump spells it
// so listings can be compared line by line.
#pragma once

#include <cstddef>
#include <cstdint>

// Register-name styles of `disassembler` and of the tables below.
enum : int { DIS_REG_NAMES = 0, DIS_REG_NUMERIC = 1 };

// The platform's register-name tables, by style: software names (zero, at,
// v0 ...) and numbers ($0, $1 ...).  Either row can be handed to dis_init.
extern const char *const *const dis_reg_names[2];

// Callbacks of `disassembler`.
using dis_symname_fn = const char *(*)(uint32_t address);        // null: no name
using dis_regvalue_fn = uint32_t (*)(unsigned reg);              // not consulted
using dis_getword_fn = uint32_t (*)();                           // next instruction word
using dis_header_fn = void (*)(uint32_t address, uint32_t word); // line prefix

// Prints one instruction on standard output: reads its word through
// get_word, lets print_header print the line's prefix, then writes the
// instruction text and a newline.  regstyle 0 prints software register
// names, any other value register numbers.  Branch and jump targets are
// offered to get_symname, and a name it returns follows the target as
// " <name>".  Returns the bytes consumed (4).
int disassembler(uint32_t address, int regstyle, dis_symname_fn get_symname,
                 dis_regvalue_fn get_regvalue, dis_getword_fn get_word,
                 dis_header_fn print_header);

// Sets the form of the lines `disasm` writes.  addr_format and value_format
// are printf-style formats of the address and of the instruction word, each
// with at most one integer conversion (anything else prints as it stands);
// a null addr_format selects "%8x:\t", a null value_format "%08x\t".
// reg_names is a table of 32 general-register names (null: software names).
// With print_targets zero, branches and jumps show their raw offset or
// index field instead of the target address.
void dis_init(const char *addr_format, const char *value_format, const char *const *reg_names,
              int print_targets);

// Longest line `disasm` writes, its NUL included; buffers handed to it must
// hold this many bytes.
constexpr size_t DIS_LINE_MAX = 256;

// Writes one line for the word at the address into buffer: address, word,
// instruction text, NUL-terminated, no newline.  When given, regmask
// receives the general registers the instruction reads (bit r for $r),
// symbol_value the branch or jump target or the memory offset, and
// ls_register the base register of a load or store (else -1).  Returns the
// bytes consumed (4).
int disasm(char *buffer, uint32_t address, uint32_t word, int *regmask, int *symbol_value,
           int *ls_register);

// How many nops the pipeline needs between `last` and `next` when
// `before_last` precedes `last`: a load, a coprocessor move or an FP
// compare whose result `next` uses (1), a read of HI or LO too close to a
// multiply, divide or HI/LO write in `next` (up to 2).  0 when none is
// needed.  A function of the three words alone.
int need_nop(uint32_t before_last, uint32_t last, uint32_t next);

// Mnemonic tables by field value: primary opcode, SPECIAL function, REGIMM
// rt, and coprocessor-1 function (without the format suffix).  Reserved
// values have a name of their own ("op28", "spec05", ...).
extern const char *const op_name[64];
extern const char *const spec_name[64];
extern const char *const bcond_name[32];
extern const char *const cop1func_name[64];
