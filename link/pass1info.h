// Reading an input's headers and the tables pass 1 merges.
#pragma once

#include <vector>

#include "objfile.h"

extern int telmar_magic;        // the strongest COFF variant linked so far
extern scnhdr zero_scnhdr;      // what absent sections point at
extern aouthdr default_aouthdr; // the optional header of an object without one

void read_pass1_info();
// The object's local symbols as its symbolic tables hold them (the values
// as read), for the passes that need them before pass 2.
std::vector<SYMR> read_local_symbols(obj_file *o);
void free_pass1_info();
void check_magic(int variant);
const char *FDISS_TO_STR(obj_file *o, const FDR *entry);
const char *EXTISS_TO_STR(obj_file *o, const EXTR *entry);
// Releases everything the record holds, the ELF descriptor included.
void free_obj_file_data(obj_file *o);
void reset_pass1info();
