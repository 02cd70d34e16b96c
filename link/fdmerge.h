// The merged file descriptors (one per source file of the output, a header
// shared by the objects that include it) and, in the ucode link, the merged
// dense numbers.
#pragma once

#include <cstdint>

#include "objfile.h"
#include "output.h"

void merge_fd();
int lookup_mfd(const FDR &fdr, const char *name);
int enter_mfd(const FDR &fdr, const char *name);
int32_t FDSTR_TO_ISS(const FDR *fdr);
void write_mfi(int swap);
void merge_dn();
int enter_mdn(int32_t rfd, int32_t index);
void write_mdn();

extern OUTBUF *fi_outbuf, *dn_outbuf;

void reset_fdmerge();
