// libobj on arbitrary bytes: obj_init and every accessor the tools walk
// (sections, dynamic tables, symbolic-table navigation, the ELF-to-COFF view
// of the classic routines), as the inspection tools and marlish ask them.
#include <cstdlib>
#include <cstring>

#include "harness.h"
#include "libobj/obj.h"
#include "libobj/symnav.h"
#include "platform/ldfcn.h"

namespace {

// Feeds the raw input to libobj as an in-memory object and calls its accessors, discarding the
// results. run copies the bytes into an obj and, once obj_init accepts them, passes that one
// object through the section, dynamic, symbolic and COFF-view walks before closing it. The walks
// take their counts and bases from the object itself, so kCap and the other limits bound the work
// when a header claims huge tables. The whole run sits inside fuzz::guarded, which turns an exit
// into a return.
constexpr int kCap = 2048;  // entries visited per table: the fuzzer wants speed, not coverage of long tables

long visit(obj *, unsigned char *, void *) { return -1; }
int visit_rfd(obj *, long, void *, void *, void *) { return 0; }
int visit_proc(obj *, long, void *) { return 0; }

void sections(obj *o) {
  int n = obj_nsections(o);
  foreach_section(o, visit, nullptr);
  for (int i = 0; i < n && i < 64; ++i) {
    // Section headers are 40 bytes in both formats, so section 3 starts at byte 120 of the table.
    // An ELF object without a header table gives null, which ends the loop.
    unsigned char *h = o->o_type == OT_COFF ? o->o_pscnhdr + 40 * i : o->o_psecthdr ? o->o_psecthdr + 40 * i : nullptr;
    if (!h) break;
    (void)section_name(o, h);
    (void)section_raw(o, h);
    (void)section_rel(o, h);
    (void)section_nrel(o, h);
    (void)section_type(o, h);
    (void)obj_section_index_name(o, i);
    (void)obj_section_index_bits(o, i);
    (void)obj_section_reloc_type(o, i);
    Elf32_Shdr sh;
    obj_section(&sh, o, i);
    (void)obj_vtop(o, section_vaddr(o, h));
    (void)address_to_section(o, section_vaddr(o, h) + section_size(o, h));
  }
  (void)obj_find_section(o, ".text");
  (void)obj_raw_bits(o, ".text");
  (void)obj_raw_bits(o, ".data");
}

void dynamic(obj *o) {
  (void)obj_dynamic(o);
  (void)elf_get_pt_interp(o);
  // These loops go from -1 through the count itself, to try the accessors just outside the table
  // as well: a count of 5 gives the indexes -1 to 5.
  for (int i = -1; i <= obj_dynsymcount(o) && i < kCap; ++i) {
    (void)obj_dynsym_name(o, i);
    (void)obj_dynsym_value(o, i);
    (void)obj_sym_info(o, i);
    (void)obj_sym_shndx(o, i);
    (void)obj_dynsym_hash_value(o, i);
    (void)obj_dynsym_got(o, i);
    (void)obj_hash_chain(o, i);
    (void)obj_msym_ms_info(o, i);
  }
  for (int i = -1; i <= int(obj_nbucket(o)) && i < kCap; ++i) (void)obj_hash_bucket(o, i);
  for (int i = -1; i <= obj_locgotcount(o) && i < kCap; ++i) (void)obj_locgot(o, i);
  // A dynamic relocation entry takes 8 bytes, so a size of 24 means 3 entries and the indexes -1
  // to 3.
  for (int i = -1; i <= obj_dynrelsz(o) / 8 && i < kCap; ++i) (void)obj_rel_info(o, i), (void)obj_rel_off(o, i);
  for (int i = -1; i <= obj_liblistcount(o) && i < kCap; ++i) {
    (void)obj_liblist_name(o, i);
    (void)obj_liblist_version_str(o, i);
  }
  for (int i = -1; i <= obj_conflictcount(o) && i < kCap; ++i) (void)obj_conflict_symbol(o, i);
  (void)obj_rldversion_string(o);
  (void)obj_interface_version(o);
  (void)obj_soname(o);
  (void)obj_rpath(o);
  (void)obj_shared(o);
  (void)obj_call_shared(o);
}

void symbolic(obj *o) {
  (void)hdr_symptr(o);
  // Files, symbols and procedures are numbered from the object's own bases, so each loop below
  // adds its counter to a base. No count is consulted: a loop ends at the first index whose
  // accessor returns null, or at kCap.
  const long fb = obj_file_base(o), sb = obj_symbol_base(o), pb = obj_procedure_base(o);
  for (long f = 0; f < kCap && file_pfd(o, fb + f); ++f) {
    (void)file_name(o, fb + f);
    (void)file_symbol(o, fb + f);
    (void)file_lineindex(o, fb + f);
    (void)file_symbol_count(o, fb + f);
    foreach_rfd(o, fb + f, visit_rfd, nullptr, nullptr, nullptr);
    foreach_procedure(o, fb + f, visit_proc, nullptr);
  }
  for (long s = 0; s < kCap && symbol_name(o, sb + s); ++s) {
    (void)symbol_type(o, sb + s);
    (void)symbol_value(o, sb + s);
    (void)symbol_to_file(o, sb + s);
    (void)end_symbol(o, sb + s);
    (void)symbol_to_outer_scope_symbol(o, sb + s);
    (void)symbol_check_enum(o, sb + s);
  }
  for (long p = 0; p < kCap && procedure_ppd(o, pb + p); ++p) {
    (void)procedure_symbol(o, pb + p);
    (void)procedure_address(o, pb + p);
    (void)procedure_lnLow(o, pb + p);
    (void)procedure_lnHigh(o, pb + p);
    (void)procedure_to_file(o, pb + p);
  }
  (void)real_address_to_symbol(o, obj_text_start(o));
  (void)address_to_procedure(o, obj_text_start(o));
  (void)address_to_file(o, obj_text_start(o));
  (void)find_symbol(o, sb, "main", 1, 0);
  (void)search_externals(o, "main", 0);
  (void)search_procedures(o, "main", 0);
  (void)search_files(o, "fx1.c", 0, 0, 1);
}

void coff_view(obj *o) {
  filehdr fh;
  aouthdr ah;
  scnhdr sh[kSpoofSections];
  (void)elf_spoof_coffhdrs(o, &fh, &ah, sh);
  (void)elf_nreloc(o, 0x20);
  // The view again with the groups' members left out, as a link leaves out
  // a later copy.
  const std::vector<elf_group> groups = elf_section_groups(o);
  if (groups.empty()) return;
  // One flag per section, with a negative section count taken as zero. Member numbers come from
  // the input, so they are checked against the size before use: with 5 sections, a member 7 is
  // ignored.
  std::vector<bool> out(size_t(obj_nsections(o) > 0 ? obj_nsections(o) : 0), false);
  for (const elf_group &g : groups)
    for (uint32_t m : g.members)
      if (m < out.size()) out[m] = true;
  // The flags are moved into the call, so out must not be read afterwards. The calls below repeat
  // the earlier ones with those sections left out.
  obj_leave_out(o, std::move(out));
  (void)elf_spoof_coffhdrs(o, &fh, &ah, sh);
  (void)elf_joined_sections(o);
  (void)elf_nreloc(o, 0x20);
}

void quiet(const char *, ...) {}

struct Input {
  const uint8_t *data;
  size_t size;
};

int run(void *arg) {
  auto *in = static_cast<Input *>(arg);
  obj o{};
  // The object gets its own writable copy, as the fuzzer's input is const and must stay unchanged.
  // An empty input still allocates one byte, because malloc(0) may return null.
  o.o_praw = static_cast<unsigned char *>(std::malloc(in->size ? in->size : 1));
  if (in->size) std::memcpy(o.o_praw, in->data, in->size);
  o.o_size = in->size;
  obj_set_name(&o, "fuzz.o");
  if (!obj_init(&o, OM_READ)) {
    obj_close(&o);
    return 1;
  }
  sections(&o);
  dynamic(&o);
  symbolic(&o);
  coff_view(&o);
  change_fortran_names(&o);
  obj_close(&o);
  return 0;
}

}  // namespace

// Replaces the weak default in the harness library, so it has to call setup() itself; without that
// there would be no exit hook or working folder.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setup();
  obj_set_message_hooks(quiet, quiet, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  fuzz::guarded(run, &in);
  return 0;
}
