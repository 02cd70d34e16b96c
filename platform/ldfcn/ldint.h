// Library-private state of the object-reading routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ldfcn.h"
#include "platform/view.h"

// One member of an archive as the walk sees it.
struct ld_member {
  long hdr_off;   // its 60-byte header
  long data_off;  // its contents
  long size;
};

struct ldfcn_state {
  // The file.
  std::string path;
  unsigned char *map = nullptr;
  size_t map_len = 0;
  FILE *file = nullptr;
  bool archive = false;
  long first_hdr = -1;               // the archive's first member (its index)
  std::vector<ld_member> members;    // object-bearing members, in order
  size_t cur = 0;                    // the member the handle designates
  std::string longnames;             // a System V archive's name table

  // The current object: its COFF image and how to read it.
  plat::View img;                    // the image (a slice of map, or elf_img)
  std::vector<unsigned char> elf_img;  // an ELF object's COFF image
  FILE *mem = nullptr;               // stream over elf_img
  bool is_object = false;
  // What the handle's stream reads: the object, or after ldarsymread the
  // archive's index member.
  bool on_index = false;
  long view_len = 0;
  int order = plat::kBig;            // byte order of the image's records
  int target = plat::kBig;           // byte order of the section contents
  filehdr fh{};
  std::vector<scnhdr> scns;          // host order

  // Symbolic tables, decoded.
  CHDRR st{};
  bool have_st = false;
  std::vector<FDR> fdrs;
  std::vector<PDR> pdrs;
  std::vector<SYMR> syms;
  std::vector<EXTR> exts;
  std::vector<AUXU> auxs;
  std::vector<OPTR> opts;
  std::vector<RFDT> rfds;
  std::vector<DNR> dns;
  std::vector<char> ss, ssext;
  std::vector<LINER> lines;

  // The function ldlinit chose: its expanded lines and first address.
  bool lfunc = false;
  long lfirst = 0, lcount = 0;
  uint32_t ladr = 0;
};

// Opening helpers shared by the source files.
bool ld_load_object(ldfcn_state &s, long fileoff, size_t size);
void ld_drop_object(ldfcn_state &s);
bool ld_load_symbolic(ldfcn_state &s);

// ELF to COFF image (elfcoff.cpp).  Builds the image of the ELF object in
// the descriptor; false when the object is malformed.
bool ld_elf_image(obj *o, std::vector<unsigned char> &out);
