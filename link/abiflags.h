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
// The record an executable or shared object carries.
Elf_MIPS_ABIFlags_v0 output_abiflags();
void reset_abiflags();
