// Reading objects into descriptors and releasing them, and the small
// helpers that go with the descriptor: names, hashes, kinds.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "libobj/symrec.h"
#include "objint.h"

namespace {

// Loads an object's bytes into a descriptor, lets obj_init parse them, and later releases both.
// The image lives in o_praw as either a malloc block or a private mapping, and the mapped flag in
// o_extra decides how it is given back. That is why the image has to be freed before o_extra.
// Loaders that build their own descriptor mark it owned_desc, so closing deletes it as well. The
// remaining functions answer questions from the parsed headers, shorten symbol names inside the
// image, or split strings.
bool read_all(int fd, unsigned char *buf, size_t n, off_t at) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, buf + done, n - done, at + off_t(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

// Reads mapped and map_len from o_extra, so it must run before free_extra. The cached parse and
// left_out describe the image and are dropped with it. Clearing o_praw makes a second call
// harmless.
void free_image(obj *o) {
  obj_extra *x = o->o_extra;
  if (!o->o_praw) return;
  if (x && x->mapped) munmap(o->o_praw, x->map_len);
  else std::free(o->o_praw);
  o->o_praw = nullptr;
  o->o_size = 0;
  if (x) {
    x->mapped = false;
    x->parse.reset();
    x->left_out.clear();
  }
}

void free_extra(obj *o) {
  if (!o->o_extra) return;
  for (unsigned char *p : o->o_extra->mallocs) std::free(p);
  delete o->o_extra;
  o->o_extra = nullptr;
}

}  // namespace

// o_name points into name_store, so it is refreshed after each assignment and lasts no longer than
// o_extra.
void obj_set_name(obj *o, const char *s) {
  obj_extra *x = objx(o);
  x->name_store = s ? s : "";
  o->o_name = x->name_store.data();
}

// The descriptor is zeroed without looking at its old contents, so one that still holds an image
// must be closed first or that image leaks. On failure nothing stays allocated, and o remains the
// caller's.
obj *obj_open(obj *o, const char *path) {
  if (!o || !path) return nullptr;
  std::memset(static_cast<void *>(o), 0, sizeof *o);
  int fd = open(path, O_RDONLY);
  if (fd < 0) return nullptr;
  if (fstat(fd, &o->o_statb) != 0 || o->o_statb.st_size < 0) {
    close(fd);
    return nullptr;
  }
  size_t n = size_t(o->o_statb.st_size);
  // At least one byte is requested, so a null result means only that allocation failed, even for
  // an empty file.
  auto *buf = static_cast<unsigned char *>(std::malloc(n ? n : 1));
  if (!buf || !read_all(fd, buf, n, 0)) {
    std::free(buf);
    close(fd);
    return nullptr;
  }
  close(fd);
  o->o_praw = buf;
  o->o_size = n;
  if (!obj_init(o, OM_READ)) {
    free_image(o);
    free_extra(o);
    return nullptr;
  }
  obj_set_name(o, path);
  return o;
}

// The image is mapped private: the library writes into it (names cut by
// change_fortran_names), which must never reach the file.
obj *trovan_obj_open(obj *o, const char *path) {
  if (!o || !path) return nullptr;
  std::memset(static_cast<void *>(o), 0, sizeof *o);
  int fd = open(path, O_RDONLY);
  if (fd < 0) return nullptr;
  if (fstat(fd, &o->o_statb) != 0) {
    close(fd);
    return nullptr;
  }
  size_t n = size_t(o->o_statb.st_size);
  void *m = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  // A failed mapping ends the process, unlike the other failures here, which return null.
  if (m == MAP_FAILED) {
    std::printf("Cannot mmap %s, errno is %d\n", path, errno);
    std::fflush(nullptr);
    std::exit(1);
  }
  close(fd);
  o->o_praw = static_cast<unsigned char *>(m);
  o->o_size = n;
  // Recorded before obj_init, because the failure path calls free_image, which would otherwise
  // pass a mapped address to free.
  objx(o)->mapped = true;
  objx(o)->map_len = n;
  if (!obj_init(o, OM_READ)) {
    free_image(o);
    free_extra(o);
    return nullptr;
  }
  obj_set_name(o, path);
  return o;
}

namespace {

// A descriptor (o, or a fresh one when o is null) over `size` bytes that
// `fill` puts into its image.
template <class Fill>
obj *read_image(obj *o, size_t size, bool keep_damaged, Fill fill) {
  bool fresh = !o;
  if (fresh) {
    o = new (std::nothrow) obj();
    if (!o) return nullptr;
    objx(o)->owned_desc = true;
  }
  // Only a descriptor made here is torn down. A caller's descriptor survives a failed read with
  // whatever image it then has, and the caller still has to close it.
  auto fail = [&]() -> obj * {
    if (fresh) {
      free_image(o);
      free_extra(o);
      delete o;
    }
    return nullptr;
  };
  // realloc cannot take a mapped address. free_image unmaps it and leaves o_praw null, so the
  // realloc below acts as a plain malloc.
  if (o->o_extra && o->o_extra->mapped) free_image(o);
  // Whatever becomes of the read, the image is no longer the one parsed.
  if (o->o_extra) {
    o->o_extra->parse.reset();
    o->o_extra->left_out.clear();
  }
  auto *buf = static_cast<unsigned char *>(std::realloc(o->o_praw, size ? size : 1));
  if (!buf) return fail();
  o->o_praw = buf;
  o->o_size = size;
  // Drops the file status of the earlier image. The descriptor reader fills it in again, while an
  // image copied from memory keeps zeros.
  std::memset(&o->o_statb, 0, sizeof o->o_statb);
  if (!fill(o, buf)) return fail();
  objx(o)->keep_damaged = keep_damaged;
  if (!obj_init(o, OM_READ)) return fail();
  return o;
}

}  // namespace

// Reads exactly size bytes starting at offset. If the file ends sooner, read_all reports failure
// and so does this call. The use of pread leaves the file position of fd alone, and fd stays open.
obj *obj_read_from_fd(obj *o, int fd, long offset, long size, bool keep_damaged) {
  if (offset < 0 || size < 0) return nullptr;
  return read_image(o, size_t(size), keep_damaged, [&](obj *d, unsigned char *buf) {
    fstat(fd, &d->o_statb);
    return read_all(fd, buf, size_t(size), off_t(offset));
  });
}

// The bytes are copied, so p may be freed afterwards. It must not point into o's current image,
// which is resized or unmapped before the copy.
obj *obj_read_from_memory(obj *o, const unsigned char *p, size_t size, bool keep_damaged) {
  if (!p && size) return nullptr;
  return read_image(o, size, keep_damaged, [&](obj *, unsigned char *buf) {
    if (size) std::memcpy(buf, p, size);
    return true;
  });
}

namespace {

// Frees what the object holds, and the descriptor when the library made it.
void release(obj *o) {
  // Read first, since free_extra deletes the structure that holds the flag.
  bool owned = o->o_extra && o->o_extra->owned_desc;
  free_image(o);
  free_extra(o);
  o->o_name = nullptr;
  obj_bump_generation();
  if (owned) delete o;
}

}  // namespace

// Only an object in write mode is written out here. The descriptor is released even when writing
// fails, so after a -1 it must not be closed again.
int obj_close(obj *o) {
  if (!o) return 0;
  int rc = 0;
  if (o->o_mode == OM_WRITE && o->o_extra) {
    obj_extra *x = o->o_extra;
    bool ok = obj_write(o) != nullptr;
    // An object that replaces one of the inputs takes its place only whole.
    if (ok && !x->tmp_name.empty() && rename(x->tmp_name.c_str(), x->final_name.c_str()) != 0) ok = false;
    // With the temporary removed, a failed write or rename leaves the file under final_name as it
    // was.
    if (!ok) {
      if (!x->tmp_name.empty()) unlink(x->tmp_name.c_str());
      obj_msg_error("obj_write failed\n");
      rc = -1;
    }
  }
  release(o);
  return rc;
}

void obj_discard(obj *o) {
  if (!o) return;
  // The temporary of an object that was to replace its input is never
  // renamed now.
  if (o->o_mode == OM_WRITE && o->o_extra && !o->o_extra->tmp_name.empty()) unlink(o->o_extra->tmp_name.c_str());
  release(o);
}

int obj_nsections(obj *o) {
  if (o->o_type == OT_COFF) {
    filehdr fh;
    return obj_get(o, o->o_pfilehdr, fh) ? fh.f_nscns : 0;
  }
  if (o->o_type == OT_ELF) {
    Elf32_Ehdr eh;
    return obj_get(o, o->o_pelfhdr, eh) ? eh.e_shnum : 0;
  }
  return 0;
}

// The first dynamic section decides the result; no later one is tried if it fails the bounds
// check. COFF goes through the section's virtual address, ELF in read mode through its file
// offset.
unsigned char *obj_dynamic(obj *o) {
  if (o->o_type != OT_COFF && o->o_type != OT_ELF) {
    obj_msg_error("obj_dynamic:Bad obj type %d\n", o->o_type);
    return nullptr;
  }
  int n = obj_section_count(o);
  for (int i = 0; i < n; ++i) {
    unsigned char *h = obj_shdr_at(o, i);
    if (o->o_type == OT_COFF) {
      scnhdr s;
      if (obj_get(o, h, s) && (s.s_flags & STYP_DYNAMIC)) return obj_vtop(o, uint32_t(s.s_vaddr));
    } else {
      Elf32_Shdr s;
      if (obj_get(o, h, s) && s.sh_type == SHT_DYNAMIC) {
        if (o->o_mode == OM_WRITE) return obj_vtop(o, s.sh_addr);
        unsigned char *p = o->o_praw + s.sh_offset;
        return obj_contains(o, p, s.sh_size) ? p : nullptr;
      }
    }
  }
  return nullptr;
}

// The System V ELF hash. Each step shifts in four bits and folds the top nibble back into bits 4
// to 7, then clears it, so h stays below 2^28 between characters. For "ab": 0x61, then 0x610 +
// 0x62 = 0x672. A null name hashes to 0.
uint32_t elfhash(const char *name) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); p && *p; ++p) {
    h = (h << 4) + *p;
    uint32_t g = h & 0xf0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// Entry 0 is the reserved null symbol, so it yields 0 and leaves the msym table untouched. For
// other entries the computed hash is also stored there when the table exists.
uint32_t get_dynsym_hash_value(obj *o, int i) {
  if (i == 0) return 0;
  const char *name = obj_dynsym_name(o, i);
  uint32_t h = name ? elfhash(name) : 0;
  if (o->o_msym) obj_set_msym_ms_hash_value(o, i, h);
  return h;
}

// For COFF the two bits are compared as one field: 0x2000 passes here, while 0x3000 passes only
// obj_call_shared. Testing the 0x2000 bit alone would accept both. The ELF flags are separate
// bits, so an ELF object can satisfy both functions.
int obj_shared(obj *o) {
  if (o->o_type == OT_COFF) {
    filehdr fh;
    return obj_get(o, o->o_pfilehdr, fh) && (fh.f_flags & 0x3000) == 0x2000;
  }
  if (o->o_type == OT_ELF) {
    Elf32_Ehdr eh;
    return obj_get(o, o->o_pelfhdr, eh) && (eh.e_flags & EF_MIPS_PIC) != 0;
  }
  return 0;
}

int obj_call_shared(obj *o) {
  if (o->o_type == OT_COFF) {
    filehdr fh;
    return obj_get(o, o->o_pfilehdr, fh) && (fh.f_flags & 0x3000) == 0x3000;
  }
  if (o->o_type == OT_ELF) {
    Elf32_Ehdr eh;
    return obj_get(o, o->o_pelfhdr, eh) && (eh.e_flags & EF_MIPS_CPIC) != 0;
  }
  return 0;
}

// The interpreter's path, NUL-terminated in a static buffer.  It is read
// from the named file as it stands on disk; a path that does not end inside
// the buffer, or inside the segment, gives 0.
char *elf_get_pt_interp(obj *o) {
  static char buf[4096];
  if (o->o_type != OT_ELF || !o->o_pproghdr || !o->o_name) return nullptr;
  Elf32_Ehdr eh;
  if (!obj_get(o, o->o_pelfhdr, eh)) return nullptr;
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    if (!obj_get(o, o->o_pproghdr + size_t(i) * PHDRSZ, ph)) return nullptr;
    if (ph.p_type != PT_INTERP) continue;
    // Keeps the read within buf, and rejects an empty segment, which could hold no terminator.
    if (ph.p_filesz == 0 || ph.p_filesz > sizeof buf) return nullptr;
    int fd = open(o->o_name, O_RDONLY);
    if (fd < 0) return nullptr;
    bool ok = read_all(fd, reinterpret_cast<unsigned char *>(buf), ph.p_filesz, off_t(ph.p_offset));
    close(fd);
    if (!ok || !std::memchr(buf, 0, ph.p_filesz)) return nullptr;
    return buf;
  }
  return nullptr;
}

// Edits names in place in the image, touching only files whose lang is 2. It is not repeatable:
// "foo__" becomes "foo_" on the first call and "foo" on the second.
void change_fortran_names(obj *o) {
  if (!o->o_phdrr || !o->o_pfdr) return;
  const plat::Codec &c = obj_codec(o);
  long nfd = obj_hdr_word(o, HW_ifdMax), issmax = obj_hdr_word(o, HW_issMax);
  long next = obj_hdr_word(o, HW_iextMax), issext = obj_hdr_word(o, HW_issExtMax);
  for (long f = 0; f < nfd; ++f) {
    FDR fd;
    if (!obj_get(o, o->o_pfdr + size_t(f) * cbFDR, fd)) return;
    if (fd.lang != 2) continue;
    // Lone "_" local strings become empty.
    if (o->o_pss && fd.issBase >= 0 && fd.cbSs > 0 && fd.issBase <= issmax &&
        fd.cbSs <= issmax - fd.issBase) {
      char *s = o->o_pss + fd.issBase, *end = s + fd.cbSs;
      for (char *p = s; p < end;) {
        char *z = static_cast<char *>(std::memchr(p, 0, size_t(end - p)));
        if (!z) break;
        // Only the underscore is overwritten and z was found beforehand, so the walk still steps
        // to the right next string. In "x", "_", "y_" just the middle one changes.
        if (z - p == 1 && p[0] == '_') p[0] = '\0';
        p = z + 1;
      }
    }
    // External names of the file lose one trailing underscore.
    for (long e = 0; e < next && o->o_pextr && o->o_pssext; ++e) {
      EXTR x;
      if (!obj_get(o, o->o_pextr + size_t(e) * cbEXTR, x)) break;
      // Takes only externals that belong to file f, and whose string offset lies inside the
      // external string table.
      if (x.ifd != f || x.asym.iss < 0 || x.asym.iss >= issext) continue;
      char *name = obj_cstr(o, o->o_pssext + x.asym.iss);
      if (!name || std::strcmp(name, "MAIN__") == 0) continue;
      size_t len = std::strlen(name);
      if (len && name[len - 1] == '_') name[len - 1] = '\0';
    }
  }
  (void)c;
}

char *newstr(const char *s) {
  size_t n = std::strlen(s) + 1;
  auto *p = static_cast<char *>(std::malloc(n));
  if (!p) obj_msg_fatal("newstr: unable to malloc for new \n");
  std::memcpy(p, s, n);
  return p;
}

// out receives the token pointers (into one fresh copy of s, which the
// caller frees through out[skip_first] when a token was found) and a null
// pointer after them.
int split(const char *s, char **out, const char *delimiters, int skip_first) {
  // n counts the reserved null slot too. Splitting "a,,b" at "," gives "a" and "b" and returns 2,
  // or 3 with skip_first set to 1. Runs of delimiters produce no empty tokens. The caller must
  // give out room for every token, the reserved slot and the closing null.
  int n = 0;
  if (skip_first) out[n++] = nullptr;
  char *copy = newstr(s);
  for (char *p = copy; *p;) {
    p += std::strspn(p, delimiters);
    if (!*p) break;
    out[n++] = p;
    p += std::strcspn(p, delimiters);
    if (*p) *p++ = '\0';
  }
  if (n == (skip_first ? 1 : 0)) std::free(copy);
  out[n] = nullptr;
  return n;
}

// Returns 0 when some whole token of s equals name and -1 otherwise, so the result must not be
// used as a truth value. "ab,c" matches "c" but not "a".
int match_string(const char *s, const char *name, const char *delimiters) {
  size_t n = std::strlen(s) + 1;
  // Tokens need a delimiter between them, so there are always fewer than n + 2 entries. "a,b" has
  // n = 4, giving 6 slots for two tokens and the closing null.
  auto **list = static_cast<char **>(std::malloc(sizeof(char *) * (n + 2)));
  if (!list) obj_msg_fatal("match_string: unable to malloc for NAME list\n");
  int cnt = split(s, list, delimiters, 0);
  int r = -1;
  for (int i = 0; i < cnt; ++i)
    if (std::strcmp(list[i], name) == 0) r = 0;
  if (cnt) std::free(list[0]);
  std::free(list);
  return r;
}

void catch_unrecognized(int) { obj_msg_fatal("Unrecognized binary\n"); }
