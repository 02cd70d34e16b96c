// Pass 1 over the command line's inputs: the library search, the archive
// walk that loads exactly the members defining undefined symbols, and the
// merge of each object into the link's tables and running section sizes.
#include "pass1.h"

#include "abiflags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diag.h"
#include "dynlist.h"
#include "elfinput.h"
#include "fdmerge.h"
#include "globals.h"
#include "got.h"
#include "inputfile.h"
#include "liblist.h"
#include "merge.h"
#include "messages.h"
#include "pass1info.h"
#include "pass2info.h"
#include "platform/endian.h"
#include "platform/ldfcn.h"
#include "rlocals.h"
#include "sharedinfo.h"
#include "tables.h"
#include "unwind.h"
#include "dynlist.h"
#include "telmar.h"
#include "ucode.h"
#include "ucquery.h"

namespace {

constexpr const char *kABINames[] = {"-lc", "-lnsl", "-lX11"};
constexpr char kArMagic[] = "!<arch>\n";
constexpr int kArHdr = 60;

bool ucode_tables_ready;
// The archive at hand keeps its long member names in an ARFILENAMES/ member.
bool ecoff_longnames;

bool starts(const char *s, const char *p) { return std::strncmp(s, p, std::strlen(p)) == 0; }
int32_t round16(int32_t v) { return int32_t((uint32_t(v) + 15u) & ~15u); }

// The room an object's code takes in its output section.  Pass 2 rounds it
// to 16 bytes except in a sharable link, where the converted code of the
// next object follows at once; an assembler's code is a multiple of 16
// anyway, but gcc's .text.startup joined to .text need not be.
int32_t code_size(const scnhdr *s) { return sharable != 0 ? s->s_size : round16(s->s_size); }


int64_t file_size(const input_file &in) { return int64_t(in.size); }

// Whether the current object reads its bytes from the file's (a COFF
// object does, in pass 2 as well; an ELF one holds a copy).
bool reads_from(const input_file &in) {
  const obj_file *o = cur_obj;
  return in.bytes && o && o->image >= in.bytes && o->image < in.bytes + in.size;
}

const char *keep(const std::string &s) {
  name_store.push_back(s);
  return name_store.back().c_str();
}

// A member header's decimal size field, checked.
bool member_size(const unsigned char *h, int64_t *size) {
  long v;
  if (h[58] != '`' || h[59] != '\n' || !ar_decimal(h + 48, 10, &v)) return false;
  *size = v;
  return true;
}

bool name_is(const unsigned char *h, const char *name) {
  size_t n = std::strlen(name);
  return std::memcmp(h, name, n) == 0 && (h[n] == ' ' || h[n] == '\0');
}

// The record made for an input: kind, descriptor, start in the file.
obj_file *new_obj(const char *path, const input_file &in, int kind, int64_t offset, int64_t size) {
  obj_file *o = allo_obj_file();
  o->name = const_cast<char *>(path);
  o->fd = in.fd;
  o->image = in.bytes ? in.bytes + offset : nullptr;
  o->kind = uint8_t(kind);
  o->member_offset = int32_t(offset);
  o->member_size = size;
  o->init_flag = uint8_t(iflag != 0);
  o->extmap_base = o->fdmap_base = o->dnmap_base = -1;
  cur_obj = o;
  return o;
}

// Drops the record of an input that was not taken; the previous one becomes current.
void drop_obj(obj_file *o) {
  free_obj_file_data(o);
  std::free(o->ar_name);
  rm_obj_file(o);
  cur_obj = iobj_fileMax > 0 ? xobj_file(iobj_fileMax - 1) : nullptr;
}

// ---- library search ----

struct Found {
  int fd = -1;
  std::string path;
  std::string listname;  // the name for the library list, when one is recorded
};

Found search(const char *arg) {
  const bool plus = arg[0] == '+';
  const bool kl = !plus && starts(arg, "-kl");
  const std::string x = plus ? arg + 1 : (kl ? arg + 3 : arg + 2);
  const char *suffix = kl ? ".b"
                       : sharable == 0 ? ".a"
                       : (quon_minabi_flag && !is_ABI_library(arg)) ? ".a"
                                                                    : ".so";
  const std::string plain = plus ? x : "lib" + x + suffix;
  const std::string cand = plus ? x : plain + (Bstring ? Bstring : "");
  const std::string minabi = telmar_so1_flag ? "minabi/" : "";
  const bool archive_form = sharable > 0 && !kl && !plus && !no_archive;

  Found r;
  // The forms tried in the directory whose prefix is `dir`; true once one opens.
  auto in_dir = [&](const std::string &dir) {
    std::string forms[3];
    int n = 0;
    forms[n++] = dir + minabi + cand;
    if (Bstring && !plus) forms[n++] = dir + minabi + plain;
    if (archive_form) forms[n++] = dir + minabi + "lib" + x + ".a";
    for (int k = 0; k < n; ++k) {
      bool seen = false;
      for (int j = 0; j < k; ++j) seen |= forms[j] == forms[k];
      if (seen) continue;
      if (vflag) std::printf("Trying to open file %s\n", forms[k].c_str());
      int f = ::open(forms[k].c_str(), O_RDONLY | O_CLOEXEC);
      if (f < 0) continue;
      r.fd = f;
      r.path = forms[k];
      const bool library_form = k == 0 || (k == 1 && Bstring && !plus);
      if (library_form && sharable > 0 && !lib_so1_flag && !telmar_so1_flag) r.listname = plain;
      return true;
    }
    return false;
  };
  for (const auto &d : Ltab)
    if (!d.empty() && in_dir(d + "/")) return r;
  if (plus && Ltab.empty() && in_dir("")) return r;
  for (const auto &slot : default_dirs) {
    if (slot.empty()) break;
    if (in_dir(slot)) return r;
  }
  if (Bstring)
    error(1, "Can't locate file for: %s with -B%s\n", arg, Bstring);
  else
    error(1, "Can't locate file for: %s\n", arg);
  return r;
}

// ---- archives ----

// The table of contents, decoded into host order.
struct Toc {
  std::vector<ranlib> entries;
  std::vector<char> names;
};

bool still_undefined(const MEXTR *m) {
  const uint32_t sc = m->ext.asym.sc;
  return sc == scUndefined || sc == scSUndefined;
}

// The long name of a member whose name field is "/N" (or " N" as the ECOFF
// archiver writes it), a fresh copy; none otherwise.
char *long_name(const unsigned char *h) {
  char field[17];
  std::memcpy(field, h, 16);
  field[16] = '\0';
  if (field[0] == ' ' && ecoff_longnames && field[1] >= '0' && field[1] <= '9') field[0] = '/';
  return get_ar_name(field);
}

void read_toc(const input_file &f, const char *path, int64_t at, int64_t size, int order, Toc *t) {
  if (size < 8) error(1, "Archive: %s table of contents bad size\n", path);
  std::vector<unsigned char> raw;
  try {
    raw.resize(size_t(size));
  } catch (const std::bad_alloc &) {
    error(1, "Ran out of memory for archive table of contents\n");
  }
  if (!input_read(f, at, raw.data(), raw.size()))
    error(1, "Can't read archive table of contents for: %s (%s)\n", path,
          errno ? std::strerror(errno) : "end of file");
  const plat::Codec &c = plat::codec(order);
  const uint32_t n = c.r32(raw.data());
  // The count, the entries, the names' size and the names, all inside the member.
  const uint64_t entries_end = 4 + uint64_t(n) * 8;
  if (entries_end + 4 > uint64_t(size)) error(1, "Bad archive hash table in: %s\n", path);
  const uint32_t names_size = c.r32(raw.data() + entries_end);
  if (entries_end + 4 + names_size > uint64_t(size)) error(1, "Bad archive hash table in: %s\n", path);
  t->entries.resize(n);
  for (uint32_t k = 0; k < n; ++k) t->entries[k].read(raw.data() + 4 + 8 * uint64_t(k), c);
  const char *names = reinterpret_cast<const char *>(raw.data() + entries_end + 4);
  t->names.assign(names, names + names_size);
  const int64_t archive_size = file_size(f);
  for (const auto &e : t->entries)
    if (e.ran_off != 0 && (e.ran_off < 8 || int64_t(e.ran_off) > archive_size - kArHdr))
      error(1, "Bad archive hash table in: %s\n", path);
  if (ranhashinit(t->entries.data(), t->names.data(), long(n), names_size))
    error(1, "Bad archive hash table in: %s\n", path);
}

// The System V symbol index (the "/" member that GNU ar and Debian's ar
// write): a big-endian count, as many member header offsets, then the
// names, each ended by a NUL, in the same order.
void read_sysv_toc(const input_file &f, const char *path, int64_t at, int64_t size, Toc *t) {
  if (size < 4) error(1, "Archive: %s table of contents bad size\n", path);
  std::vector<unsigned char> raw;
  try {
    raw.resize(size_t(size));
  } catch (const std::bad_alloc &) {
    error(1, "Ran out of memory for archive table of contents\n");
  }
  if (!input_read(f, at, raw.data(), raw.size()))
    error(1, "Can't read archive table of contents for: %s (%s)\n", path,
          errno ? std::strerror(errno) : "end of file");
  const plat::Codec &c = plat::codec(plat::kBig);
  const uint32_t n = c.r32(raw.data());
  const uint64_t names_at = 4 + uint64_t(n) * 4;
  if (names_at > uint64_t(size)) error(1, "Bad archive hash table in: %s\n", path);
  const char *names = reinterpret_cast<const char *>(raw.data() + names_at);
  const size_t names_size = size_t(uint64_t(size) - names_at);
  t->entries.resize(n);
  t->names.assign(names, names + names_size);
  const int64_t archive_size = file_size(f);
  size_t strx = 0;
  for (uint32_t k = 0; k < n; ++k) {
    ranlib &e = t->entries[k];
    e.ran_off = int32_t(c.r32(raw.data() + 4 + 4 * uint64_t(k)));
    const void *end = strx < names_size ? std::memchr(names + strx, '\0', names_size - strx) : nullptr;
    if (!end || e.ran_off < 8 || int64_t(e.ran_off) > archive_size - kArHdr)
      error(1, "Bad archive hash table in: %s\n", path);
    e.ran_strx = int32_t(strx);
    strx = size_t(static_cast<const char *>(end) - names) + 1;
  }
  if (ranhashinit(t->entries.data(), t->names.data(), long(n), names_size))
    error(1, "Bad archive hash table in: %s\n", path);
}

void walk_archive(input_file &f, const char *path, int64_t at, bool &kept);

void archive(input_file &f, const char *path, const char *arg, bool from_search) {
  if (from_search && sharable > 0 && vflag) error(8, "Using archive %s for %s\n", path, arg);
  // The file's bytes stay while a member taken from it reads them (COFF
  // members do until pass 2; ELF ones hold a copy).
  bool kept = false;
  auto finish = [&]() {
    ::close(f.fd);
    if (!kept) drop_input_file(f);
  };
  if (used_list.next == &used_list && !all) {
    finish();
    return;
  }
  unsigned char h[kArHdr];
  int64_t at = 8, size = 0;
  auto header = [&]() {
    if (!input_read(f, at, h, kArHdr))
      error(1, "Can't read archive header in: %s (%s)\n", path,
            errno ? std::strerror(errno) : "end of file");
    if (!member_size(h, &size) || size > file_size(f) - at - kArHdr)
      error(1, "Can't read archive header in: %s (%s)\n", path, "bad member header");
  };
  auto next = [&]() { at += kArHdr + ((size + 1) & ~int64_t(1)); };
  header();
  ecoff_longnames = false;
  // The System V symbol index, searched when the archive has no table of
  // contents of our own after it.
  int64_t sysv_at = -1, sysv_size = 0;
  if (name_is(h, "/")) {
    sysv_at = at + kArHdr;
    sysv_size = size;
    next();
    header();
  } else if (name_is(h, "/SYM64/")) {
    error(8, "Archive: %s has a 64-bit symbol index (not searched)\n", path);
    finish();
    return;
  }
  if (name_is(h, "//")) {
    elf_read_ar_strtab(f, long(at + kArHdr), long(size));
    next();
    header();
  } else {
    elf_free_ar_strtab();
  }
  Toc toc;
  if (std::memcmp(h, "__________E", 11) != 0) {
    if (sysv_at < 0) {
      error(8, "Archive: %s has no table of contents (not searched)\n         add one with 'ar ts'\n",
            path);
      finish();
      return;
    }
    if (iflag) error(1, "-i specified for an archive: %s\n", path);
    read_sysv_toc(f, path, sysv_at, sysv_size, &toc);
    if (toc.entries.empty()) {
      finish();
      return;
    }
    // The members start at the header in hand.
    walk_archive(f, path, at, kept);
    finish();
    return;
  }
  const int order = h[11] == 'B' ? plat::kBig : plat::kLittle;
  if (h[14] == 'X') {
    error(8, "Archive: %s out of date (not searched)\n         update with 'ar ts'\n", path);
    finish();
    return;
  }
  if (telmar_type == 1 && h[12] == 'U') {
    error(8, "Archive: %s is not an object archive (not searched)\n", path);
    finish();
    return;
  }
  if (targetsex != 2 && targetsex != order) {
    error(8, "Archive: %s of wrong target sex (not searched)\n", path);
    finish();
    return;
  }
  if (iflag) error(1, "-i specified for an archive: %s\n", path);
  if (size == 8) {
    finish();
    return;
  }
  read_toc(f, path, at + kArHdr, size, order, &toc);
  next();
  // The ECOFF archiver keeps names over 15 characters in a member of its
  // own after the table; members name them by their offset there.
  unsigned char lh[kArHdr];
  int64_t lsize;
  if (input_read(f, at, lh, kArHdr) && member_size(lh, &lsize) && name_is(lh, "ARFILENAMES/") &&
      lsize <= file_size(f) - at - kArHdr) {
    elf_read_ar_strtab(f, long(at + kArHdr), long(lsize));
    ecoff_longnames = true;
  }
  walk_archive(f, path, at, kept);
  finish();
}

// Loads the members the table of contents in hand names for undefined
// symbols (every member from `at` on under -all).
void walk_archive(input_file &f, const char *path, int64_t at, bool &kept) {
  if (all) {
    int64_t pos = at;
    for (;;) {
      int r = load_member(path, f, &pos);
      if (r == 0) break;
      if (r < 0) continue;
      // merge may drop the member's record (not loaded): take its size first.
      const int64_t size = cur_obj->member_size;
      merge(path);
      kept |= reads_from(f);
      pos += kArHdr + ((size + 1) & ~int64_t(1));
    }
  } else {
    // The list grows at its end while it is walked: members loaded here
    // add their own undefined references, which this walk then reaches.
    for (extlink *n = used_list.next; n != &used_list;) {
      MEXTR *m = n->data;
      const bool temp = m->dyn_marks == DM_SO_UNDEF;
      if (!temp && (!still_undefined(m) || (sharable != 0 && mext_state(m) == MS_SHARED) ||
                    (telmar_type == 2 && (m->flags & MF_UDEF)))) {
        extlink *after = n->next;
        delete_mextlink(n);
        n = after;
        continue;
      }
      if (temp && found_so_undef(m->name)) {
        extlink *after = n->next;
        delete_mextlink(n);
        free_so_undef(m);
        n = after;
        continue;
      }
      // A weak reference loads no member: it is 0 unless something the
      // link takes anyway defines it (a strong reference made later
      // clears the weak mark, and the symbol stays listed for it).
      const ranlib *e = !temp && m->ext.weakext ? nullptr : ranlookup(m->name);
      if (!e || e->ran_off == 0) {
        n = n->next;
        continue;
      }
      int64_t pos = e->ran_off;
      load_member(path, f, &pos);
      merge(path);
      kept |= reads_from(f);
      if (!temp) {
        const bool ucode_member = cur_obj->objtype == T_UCODE;
        if (telmar_type == 1 || ucode_member) {
          if (still_undefined(m) && !(sharable != 0 && mext_state(m) == MS_SHARED))
            error(4, "Error in archive table of contents\n");
        } else if (!(m->flags & MF_UDEF)) {
          error(4, "Error in archive table of contents\n");
        }
      }
      extlink *after = n->next;
      delete_mextlink(n);
      if (temp) free_so_undef(m);
      n = after;
    }
  }
}

// ---- shared objects ----

void shared_object(input_file &f, const char *path, const std::string &listname, shared_info *info) {
  if (vflag) std::fprintf(stderr, "%s:\n", path);
  add_dyn_symtab(f.fd, info);
  add_liblist(f.fd, listname.empty() ? path : keep(listname), info);
  obj_file *o = new_obj(path, f, K_SHARED, 0, file_size(f));
  read_pass1_info();
  merge_so_undef();
  free_pass1_info();
  drop_obj(o);
  ::close(f.fd);
  drop_input_file(f);
  for (extlink *n = used_list.next; n != &used_list;) {
    MEXTR *m = n->data;
    if (still_undefined(m) && mext_state(m) != MS_SHARED) {
      if (is_dsosym(m)) set_mext_state(m, MS_SHARED);
      n = n->next;
      continue;
    }
    extlink *after = n->next;
    delete_mextlink(n);
    if (m->dyn_marks == DM_SO_UNDEF) free_so_undef(m);
    n = after;
  }
}

}  // namespace

int exclude(const char *name) {
  for (list_node *p = exclude_object; p; p = p->next)
    if (std::strcmp(static_cast<const char *>(p->element), name) == 0) return 1;
  return 0;
}

int is_ABI_library(const char *arg) {
  for (const char *n : kABINames)
    if (std::strcmp(n, arg) == 0) return 1;
  return 0;
}

char *mkstr(const char *first, ...) {
  va_list ap;
  size_t len = 0;
  va_start(ap, first);
  for (const char *s = first; s; s = va_arg(ap, const char *)) len += std::strlen(s);
  va_end(ap);
  char *r = static_cast<char *>(std::malloc(len + 1));
  if (!r) error(1, "Ran out of memory in mkstr()\n");
  char *p = r;
  va_start(ap, first);
  for (const char *s = first; s; s = va_arg(ap, const char *)) {
    size_t n = std::strlen(s);
    std::memcpy(p, s, n);
    p += n;
  }
  va_end(ap);
  *p = '\0';
  return r;
}

int load_member(const char *path, const input_file &f, int64_t *offset) {
  unsigned char h[kArHdr];
  for (;;) {
    if (!input_read(f, *offset, h, kArHdr)) {
      if (all) return 0;
      error(1, "Can't read archive header from: %s (%s)\n", path,
            errno ? std::strerror(errno) : "end of file");
    }
    int64_t size = 0;
    if (!member_size(h, &size) || size > file_size(f) - *offset - kArHdr)
      error(1, "Can't read archive header from: %s (%s)\n", path, "bad member header");
    // The long-name table of the ECOFF archiver is not an object.
    if (all && name_is(h, "ARFILENAMES/")) {
      *offset += kArHdr + ((size + 1) & ~int64_t(1));
      continue;
    }
    char field[17];
    std::memcpy(field, h, 16);
    int n = 16;
    while (n > 0 && field[n - 1] == ' ') --n;
    if (n > 0 && field[n - 1] == '/' && n > 1) --n;
    field[n] = '\0';
    char *lname = long_name(h);
    if (all && exclude(lname ? lname : field)) {
      std::free(lname);
      *offset += kArHdr + ((size + 1) & ~int64_t(1));
      return -1;
    }
    obj_file *o = new_obj(path, f, K_MEMBER, *offset + kArHdr, size);
    std::memcpy(o->ar_hdr, h, kArHdr);
    o->ar_name = lname ? lname : mkstr(field, nullptr);
    return 1;
  }
}

void save_starts() {
  obj_file *o = cur_obj;
  if (o->init_flag) {
    o->text_start = i_size;
    o->init_start = i_size + code_size(o->scn[S_TEXT]);
  } else {
    o->text_start = t_size;
    o->init_start = i_size;
  }
  o->fini_start = f_size;
  o->rdata_start = rd_size;
  o->data_start = d_size;
  o->sdata_start = sd_size;
  o->sbss_start = sb_size;
  o->bss_start = b_size;
  o->xdata_start = seg_size[0];
  o->pdata_start = seg_size[1];
}

void merge(const char *path) {
  obj_file *o = cur_obj;
  if (vflag) {
    if (o->kind == K_MEMBER)
      std::fprintf(stderr, "%s(%s):\n", path, o->ar_name);
    else
      std::fprintf(stderr, "%s:\n", path);
  }
  read_pass1_info();
  if (telmar_type == 2) sharable = 0;
  o->hidden_flag = uint8_t(dsohidden != 0);
  if (sharable != 0 && o->ah->vstamp < 0x20b) error(6, "Using pre-2.11 object for shared linking\n");
  if (telmar_type == 1 && o->objtype != T_COFF) {
    error(6, "is not an object file (not loaded)\n");
    drop_obj(o);
    return;
  }
  if (targetsex == 2) {
    targetsex = o->target_order;
  } else if (o->target_order != targetsex) {
    error(6, "wrong target sex (not loaded)\n");
    drop_obj(o);
    return;
  }
  if (o->hdr.magic == 0) error(1, "No symbolic information for: %s\n", path);
  const int am = o->ah->magic;
  if (am != 0x107 && am != 0x108 && am != 0x10b) error(4, "Bad magic number\n");
  if (vflag) {
    const int av = uint16_t(o->ah->vstamp), sv = uint16_t(o->hdr.vstamp);
    if (o->objtype == T_COFF && av != sv)
      error(7, "version stamps in object inconsistent %d.%d and %d.%d\n", av >> 8, av & 0xff,
            sv >> 8, sv & 0xff);
    if (sv != 0x300)
      error(7, "version stamp: %d.%d, does not match %s's: %d.%d\n", sv >> 8, sv & 0xff, progname,
            3, 0);
  }
  if (o->ah->vstamp < 0x17 && o->ah->cprmask[1] != 0)
    error(7, "has old floating-point code, must be recompiled\n");
  if (iobj_fileMax == 1 && Aflag) o->base_flag = 1;

  const bool normal = telmar_type == 1;
  const bool ucode_obj = telmar_type == 2 && o->objtype == T_UCODE;
  if (normal && !o->base_flag) note_abiflags(o);
  if (normal) save_starts();
  if (normal || ucode_obj) merge_fd();
  merge_ext();
  if (normal && o->elf && !o->base_flag) elf_note_code_modes(o);
  // (After the externals: a procedure's size goes to its external.)
  if (normal && keeping_input_locals() && !o->base_flag)
    note_input_locals(o, o->elf ? std::vector<SYMR>() : read_local_symbols(o));
  if (ucode_obj) merge_dn();
  if (normal) {
    merge_gpts();
    merge_lits();
  }
  if (normal) {
    if (sharable != 0) {
      check_got_pages(o);
      read_pass2_info(0);
      got_reloc *relocs = nullptr;
      int local_count = 0;
      uint32_t *got = alloc_got(o, &relocs, &local_count);
      build_dyn_objlist(got, relocs, local_count);
    }
    if (!o->base_flag) {
      auto add = [](int32_t &total, const scnhdr *s) { total += round16(s->s_size); };
      auto add_code = [](int32_t &total, const scnhdr *s) { total += code_size(s); };
      add_code(o->init_flag ? i_size : t_size, o->scn[S_TEXT]);
      add_code(i_size, o->scn[S_INIT]);
      add_code(f_size, o->scn[S_FINI]);
      add(rd_size, o->scn[S_RDATA]);
      add(seg_size[0], o->xscn[0].hdr);
      seg_size[1] += o->xscn[1].hdr->s_size / 20 * 20;
      add(d_size, o->scn[S_DATA]);
      add(sd_size, o->scn[S_SDATA]);
      add(sb_size, o->scn[S_SBSS]);
      add(b_size, o->scn[S_BSS]);
      add(l_size, o->scn[S_LIB]);
      (o->init_flag ? i_nreloc : t_nreloc) += o->nreloc[R_TEXT_I];
      i_nreloc += o->nreloc[R_INIT_I];
      f_nreloc += o->nreloc[R_FINI_I];
      rd_nreloc += o->nreloc[R_RDATA_I];
      d_nreloc += o->nreloc[R_DATA_I];
      sd_nreloc += o->nreloc[R_SDATA_I];
      seg_nreloc[0] += o->xscn[0].nreloc;
      seg_nreloc[1] += o->xscn[1].nreloc;
    }
    s_paddr += o->scn[S_LIB]->s_paddr;
    gprmask |= o->ah->gprmask;
    for (int k = 0; k < 4; ++k) cprmask[k] |= o->ah->cprmask[k];
  }
  if (ucode_obj) {
    if (!ucode_tables_ready) {
      uini();
      ucode_tables_ready = true;
    }
    const int least = uopsize(Ubgn) + uopsize(Ustp);
    const int32_t size = o->scn[S_UCODE]->s_size;
    if (size < least) error(4, "bad size of ucode section\n");
    u_size += size - least;
  }
  if (normal && sharable != 0) {
    // The conversion keeps a record per word of the code and a mark per word
    // of .rdata: sections the object does not hold are refused before
    // anything is allocated for them.
    static constexpr struct {
      int scn;
      const char *name;
    } kConverted[] = {{S_TEXT, "text"}, {S_INIT, "init"}, {S_FINI, "fini"}, {S_RDATA, "rdata"}};
    for (const auto &c : kConverted) {
      const scnhdr *h = o->scn[c.scn];
      if (h && h->s_size != 0 && (h->s_size < 0 || !object_holds(o, uint32_t(h->s_scnptr), uint32_t(h->s_size))))
        error(4, "can't read 'raw data' for %s section (%s)\n", c.name, kBeyondObject);
    }
    telmar_foreach_section(initialize_change, o, nullptr);
    process_externals(o);
  }
  if (normal && !o->base_flag) unwind_merge(o);
  free_pass1_info();
}

void pass1(const char *arg) {
  if (test_pass1_hook) {
    test_pass1_hook(arg);
    return;
  }
  const bool library = starts(arg, "-l") || starts(arg, "-kl") || arg[0] == '+';
  Found found;
  if (library) {
    found = search(arg);
  } else {
    found.fd = ::open(arg, O_RDONLY | O_CLOEXEC);
    if (found.fd < 0) error(1, msg::kCantOpen, arg, std::strerror(errno));
    found.path = arg;
  }
  const char *path = keep(found.path);
  const int f = found.fd;
  if (vflag) std::printf("Opened file %s\n", path);
  input_file in = open_input_file(f);
  char magic[8];
  ssize_t got = in.bytes ? ssize_t(std::min<uint64_t>(in.size, 8)) : ::pread(f, magic, 8, 0);
  if (in.bytes) std::memcpy(magic, in.bytes, size_t(got));
  if (got < 0) error(1, "Can't read file: %s (%s)\n", path, std::strerror(errno));
  if (got == 8 && std::memcmp(magic, kArMagic, 8) == 0) {
    archive(in, path, arg, library && arg[0] == '-');
    return;
  }
  shared_info info;
  list_node *libs = nullptr;
  if (get_shared_info(f, 0, long(file_size(in)), &info, &libs, path, in.bytes)) {
    if (sharable != 0) shared_object(in, path, found.listname, &info);
    free_shared_info(&info);
    // What a linked shared object needs is checked after the last input.
    for (list_node *p = libs; p;) {
      list_node *n = p->next;
      if (sharable != 0)
        list_add(&p_allliblist_head, p->element, "adding each liblist member to the list\n", 1);
      else
        free_liblist_member(static_cast<liblist_member *>(p->element));
      std::free(p);
      p = n;
    }
    if (sharable == 0) {
      ::close(f);
      error(1, "Can't link shared object %s in non-shared link\n", path);
    }
    return;
  }
  // The descriptor of an ELF object, read to look for its dynamic tables,
  // is the one the link reads it through.
  obj *elf = info.o;
  info.o = nullptr;
  if (elf) obj_set_path(elf, nullptr);
  free_shared_info(&info);
  obj_file *o = new_obj(path, in, K_OBJECT, 0, file_size(in));
  if (elf) {
    o->elf = elf;
    o->image = elf->o_praw;  // its bytes, even when the file's are not held
  }
  merge(path);
  // A COFF object reads the bytes again in pass 2; an ELF one holds a copy.
  if (!reads_from(in)) drop_input_file(in);
  ::close(f);
}

void release_member_names() {
  for (int i = 0; i < iobj_fileMax; ++i) {
    obj_file *o = xobj_file(i);
    std::free(o->ar_name);
    o->ar_name = nullptr;
  }
}

void release_objects() {
  for (int i = 0; i < iobj_fileMax; ++i) {
    obj_file *o = xobj_file(i);
    free_obj_file_data(o);
    std::free(o->ar_name);
    o->ar_name = nullptr;
  }
  // Temporary records of shared objects still waiting on the list.
  for (extlink *n = used_list.next; n && n != &used_list; n = n->next)
    if (n->data && n->data->dyn_marks == DM_SO_UNDEF) {
      free_so_undef(n->data);
      n->data = nullptr;
    }
  cur_obj = nullptr;
}

void reset_pass1() {
  release_input_files();
  ucode_tables_ready = false;
  ecoff_longnames = false;
  elf_free_ar_strtab();
}
