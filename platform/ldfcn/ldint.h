// Library-private state of the object-reading routines.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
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
  std::shared_ptr<void> map_owner;   // the mapping, shared by the handles on one file
  FILE *file = nullptr;
  struct stat file_stat{};           // the file as opened
  bool archive = false;
  bool checked = false;              // every member of the archive reads as an object
  long first_hdr = -1;               // the archive's first member (its index)
  std::vector<ld_member> members;    // object-bearing members, in order
  // The COFF image of each ELF member, built once: the check of the whole
  // archive builds them all, and every handle on the same file shares them.
  std::shared_ptr<std::vector<std::vector<unsigned char>>> member_imgs;
  size_t cur = 0;                    // the member the handle designates
  std::string longnames;             // a System V archive's name table

  // The current object: its COFF image and how to read it.
  plat::View img;                    // the image (a slice of map, an ELF image)
  std::vector<unsigned char> elf_img;  // an ELF object's COFF image, when no member's
  FILE *mem = nullptr;               // stream over an ELF image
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
// `built` keeps the COFF image of an ELF object between loads (none: the
// state's own elf_img).
bool ld_load_object(ldfcn_state &s, long fileoff, size_t size,
                    std::vector<unsigned char> *built = nullptr);
void ld_drop_object(ldfcn_state &s);
bool ld_load_symbolic(ldfcn_state &s);

// ELF to COFF image (elfcoff.cpp).  Builds the image of the ELF object in
// the descriptor; false when the object is malformed.
bool ld_elf_image(obj *o, std::vector<unsigned char> &out);
