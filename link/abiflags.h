// The ABI-flags record of an ELF output: what the inputs say about their
// ISA and floating-point ABI, merged as pass 1 reads them.
#pragma once

#include "libobj/records.h"

struct obj_file;

// An input object's ABI flags: its .MIPS.abiflags record, or what its ISA
// flags imply.
Elf_MIPS_ABIFlags_v0 input_abiflags(const obj_file *o);
// Folds one input object's ABI flags (its .MIPS.abiflags record, or what its
// ISA flags imply) into the output's; conflicting FP ABIs end the link.
void note_abiflags(const obj_file *o);
// The record every ELF output carries: a program's loader and a later
// link of a relocatable output read it.
Elf_MIPS_ABIFlags_v0 output_abiflags();
// The ELF header flags of the output, merged from the ELF inputs' as GNU ld
// merges them: the architecture that includes every input's (inputs none
// of whose architectures includes the other's end the link, as do inputs
// of other ABIs or NaN encodings), the extensions, noreorder and 32-bit
// mode of any input, CPIC when any input has abicalls code and PIC when
// every input is PIC.  Shared objects and MIPS COFF inputs add nothing.
// A dynamic executable says CPIC and a shared object PIC, whatever the
// inputs say.
uint32_t output_eflags();
// MIPS16 or microMIPS code in an input object, as its ELF header or ABI
// flags say; the name of the extension, or none.
const char *compressed_code(const obj_file *o);
void reset_abiflags();
