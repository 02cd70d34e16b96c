// Shared-object information for pass 1.  ELF shared objects are read
// through the object library's descriptor, whose dynamic tables are already
// checked against the file; COFF ones by their section headers, each
// section checked before it is read.
#include "sharedinfo.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "diag.h"
#include "inputfile.h"
#include "libobj/obj.h"
#include "libobj/records.h"
#include "lists.h"

namespace {

// A null string stays null, so an absent name or version reaches the library list as absent. The
// copy is malloc'd and belongs to the list member that holds it; free_liblist_member releases it.
char *copy(const char *s) {
  if (!s) return nullptr;
  char *c = strdup(s);
  if (!c) error(1, "Ran out of memory.\n");
  return c;
}


// The descriptor of the input's `size` bytes at `offset`.
obj *descriptor(const input_file &f, long offset, long size) {
  if (f.bytes) {
    // Comparing size with what is left after offset, instead of adding the two, keeps the test
    // free of overflow. A range outside the bytes gives null, which get_shared_info reports as an
    // error.
    const bool inside = offset >= 0 && size >= 0 && uint64_t(offset) <= f.size &&
                        uint64_t(size) <= f.size - uint64_t(offset);
    return inside ? obj_read_from_memory(nullptr, f.bytes + offset, size_t(size)) : nullptr;
  }
  return obj_read_from_fd(nullptr, f.fd, offset, size);
}

void add_member(list_node **list, liblist_member *m) {
  list_add(list, m, "adding each liblist member to the list\n", 1);
}

// Loads up to six sections by name into info->owned, then points the table fields at those
// buffers. The index in kNames is also the index in owned and sizes, so the three must stay in
// step. Returns 1 when at least one section was found, even if it is not .dynamic.
int coff_info(const input_file &in, long offset, long size, const filehdr &fh, const plat::Codec &c,
              shared_info *info, list_node **list, const char *path) {
  static const char *const kNames[6] = {".dynamic", ".dynsym", ".dynstr", ".hash", ".liblist",
                                        ".conflict"};
  // The section headers follow the file header and the optional header; the sum is taken in 64
  // bits and checked before anything is allocated for them.
  uint64_t hdrs = FILHSZ + uint64_t(fh.f_opthdr) + uint64_t(fh.f_nscns) * SCNHSZ;
  if (hdrs > uint64_t(size)) error(1, "%s: get_dynamic_offset can't read section headers\n", path ? path : "");
  std::string raw(size_t(fh.f_nscns) * SCNHSZ, '\0');
  if (!input_read(in, offset + FILHSZ + fh.f_opthdr, raw.data(), raw.size()))
    error(1, "%s: get_dynamic_offset can't read section headers\n", path ? path : "");
  int found = 0;
  int32_t sizes[6] = {};
  for (int k = 0; k < fh.f_nscns; ++k) {
    scnhdr s;
    s.read(raw.data() + size_t(k) * SCNHSZ, c);
    for (int n = 0; n < 6; ++n) {
      // s_name holds 8 bytes and need not end in a null, so only 8 are compared: .conflict matches
      // on its first 8 characters. The first section of a name wins, later duplicates are skipped.
      if (std::strncmp(s.s_name, kNames[n], 8) != 0 || info->owned[n]) continue;
      // Offsets count from the start of this input. With size 1000 and s_scnptr 900, an s_size of
      // 200 is refused because only 100 bytes remain.
      if (s.s_size < 0 || uint32_t(s.s_scnptr) > uint64_t(size) ||
          uint32_t(s.s_size) > uint64_t(size) - uint32_t(s.s_scnptr))
        error(1, "%s: get_shared info: couldn't read .dynamic\n", path ? path : "");
      // The extra byte gives an empty section a buffer of its own, so it still counts as found,
      // and holds the null that ends the last string of .dynstr.
      auto *b = static_cast<unsigned char *>(std::malloc(size_t(s.s_size) + 1));
      if (!b) error(1, "get_shared_info ran out of memory\n");
      info->owned[n] = b;
      if (!input_read(in, offset + uint32_t(s.s_scnptr), b, size_t(s.s_size)))
        error(1, "%s: get_shared info: couldn't read .dynamic\n", path ? path : "");
      b[s.s_size] = '\0';
      sizes[n] = s.s_size;
      ++found;
    }
  }
  info->dynamic = info->owned[0];
  info->dynsym = info->owned[1];
  info->dynstr = reinterpret_cast<char *>(info->owned[2]);
  info->hash = info->owned[3];
  info->liblist = info->owned[4];
  info->conflict = info->owned[5];
  // Library entries take 20 bytes and conflict entries 4; a partial entry at the end is dropped,
  // so 50 bytes of .liblist give 2 entries.
  info->nliblist = sizes[4] / 20;
  info->nconflict = sizes[5] / 4;
  auto dynstr = [&](uint32_t off) -> const char * {
    return info->dynstr && off < uint32_t(sizes[2]) ? info->dynstr + off : nullptr;
  };
  // Entries are 8 bytes, a tag and then its value. The walk ends at DT_NULL or when less than a
  // whole entry is left: 20 bytes give the entries at 0 and 8. A repeated tag overwrites the
  // earlier value.
  for (int32_t at = 0; info->dynamic && at + 8 <= sizes[0]; at += 8) {
    const int32_t tag = int32_t(c.r32(info->dynamic + at));
    const uint32_t v = c.r32(info->dynamic + at + 4);
    if (tag == DT_NULL) break;
    switch (tag) {
      case DT_SONAME: info->soname = dynstr(v); break;
      case DT_RPATH: info->rpath = dynstr(v); break;
      case int32_t(DT_MIPS_TIME_STAMP): info->time_stamp = v; break;
      case int32_t(DT_MIPS_ICHECKSUM): info->ichecksum = v; break;
      case int32_t(DT_MIPS_IVERSION): info->iversion = v ? dynstr(v) : nullptr; break;
      default: break;
    }
  }
  if (info->soname && !*info->soname) info->soname = nullptr;
  if (list && info->liblist) {
    for (long k = 0; k < info->nliblist; ++k) {
      Elf32_Lib l;
      l.read(info->liblist + k * 20, c);
      auto str = [&](uint32_t off) -> const char * {
        return info->dynstr && off < uint32_t(sizes[2]) ? info->dynstr + off : nullptr;
      };
      auto *m = static_cast<liblist_member *>(std::calloc(1, sizeof(liblist_member)));
      if (!m) error(1, "Ran out of memory.\n");
      // The strings are copied because free_shared_info releases the buffers they lie in, while
      // the list member keeps its own.
      m->name = copy(str(l.l_name));
      m->time_stamp = l.l_time_stamp;
      m->checksum = l.l_checksum;
      m->version = l.l_version ? copy(str(l.l_version)) : nullptr;
      m->so_path = copy(path);
      add_member(list, m);
    }
  }
  return found ? 1 : 0;
}

}  // namespace

// Clears *info without releasing what it held, so a used one must go through free_shared_info
// first. An ELF input without dynamic information returns 0 with its descriptor already in
// info->o, so free_shared_info is needed after that result too.
int get_shared_info(int file, long offset, long size, shared_info *info, list_node **list,
                    const char *path, const unsigned char *bytes) {
  *info = shared_info{};
  input_file in;
  in.fd = file;
  if (bytes) {
    in.bytes = bytes;
    in.size = uint64_t(offset) + uint64_t(size);
  }
  unsigned char head[FILHSZ];
  if (size < long(FILHSZ) || !input_read(in, offset, head, FILHSZ))
    error(1, "%s: get_dynamic_offset can't read file header\n", path ? path : "");
  // The magic is read big-endian whatever the file's order, so a little-endian 0x0162 shows up as
  // 0x6201. That is why the list holds both forms and values from 0x1000 up select the
  // little-endian codec.
  uint16_t magic = plat::ub16(head);
  if (magic == 0x180 || magic == 0x182) return 0;
  static const uint16_t kCoff[] = {0x140, 0x142, 0x160, 0x162, 0x163, 0x166,
                                   0x4001, 0x4201, 0x6001, 0x6201, 0x6301, 0x6601};
  for (uint16_t m : kCoff)
    if (m == magic) {
      // Swapped magics: the headers are stored in the other order.
      const plat::Codec &c = plat::codec(magic >= 0x1000 ? plat::kLittle : plat::kBig);
      filehdr fh;
      fh.read(head, c);
      if (!coff_info(in, offset, size, fh, c, info, list, path)) return 0;
      // The look-ups walk its tables through a descriptor, as for ELF.
      if (info->dynamic && info->dynsym) {
        obj *o = descriptor(in, offset, size);
        if (!o || obj_otype(o) != OT_COFF || !obj_dynsym(o)) {
          if (o) obj_close(o);
          error(1, "%s: get_shared info: couldn't read .dynamic\n", path ? path : "");
        }
        obj_set_path(o, const_cast<char *>(path));
        info->o = o;
      }
      return 1;
    }
  // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
  // escape.
  if (std::memcmp(head, "\x7f" "ELF", 4) != 0) return 0;
  obj *o = descriptor(in, offset, size);
  if (!o || obj_otype(o) != OT_ELF) {
    if (o) obj_close(o);
    error(1, "%s: get_shared_info can't read Elf header\n", path ? path : "");
  }
  // Messages about its tables, read long after this input, name it.
  obj_set_path(o, const_cast<char *>(path));
  info->o = o;
  info->dynamic = obj_dynamic(o);
  if (!info->dynamic) return 0;
  info->hash = obj_hash(o);
  info->dynstr = obj_dynstr(o);
  info->dynsym = obj_dynsym(o);
  info->conflict = obj_conflict(o);
  info->liblist = obj_liblist(o);
  info->nliblist = info->liblist ? obj_liblistcount(o) : 0;
  info->nconflict = info->conflict ? obj_conflictcount(o) : 0;
  // The bucket count is the first word of the hash table, in the input's byte order.
  info->nbucket = info->hash ? obj_codec(o).r32(info->hash) : 0;
  info->soname = obj_soname(o);
  if (info->soname && !*info->soname) info->soname = nullptr;
  info->time_stamp = obj_timestamp(o);
  info->ichecksum = obj_ichecksum(o);
  info->iversion = obj_iversion(o) ? obj_interface_version(o) : nullptr;
  info->rpath = obj_rpath(o);
  if (info->rpath && !*info->rpath) info->rpath = nullptr;
  if (list && info->liblist) {
    const plat::Codec &c = obj_codec(o);
    for (long k = 0; k < info->nliblist; ++k) {
      Elf32_Lib l;
      l.read(info->liblist + k * 20, c);
      auto *m = static_cast<liblist_member *>(std::calloc(1, sizeof(liblist_member)));
      if (!m) error(1, "Ran out of memory.\n");
      m->name = copy(obj_dynstring(o, long(l.l_name)));
      m->time_stamp = l.l_time_stamp;
      m->checksum = l.l_checksum;
      m->version = l.l_version ? copy(obj_dynstring(o, long(l.l_version))) : nullptr;
      // Set for ELF inputs as well as COFF ones.
      m->so_path = copy(path);
      add_member(list, m);
    }
  }
  return 1;
}

// The strings and tables in *info point into these buffers or the descriptor and end with them.
// Clearing the struct afterwards makes a second call harmless.
void free_shared_info(shared_info *info) {
  for (auto *p : info->owned) std::free(p);
  if (info->o) obj_close(info->o);
  *info = shared_info{};
}

// Frees the member and its strings, any of which may be null, but not the list node that refers to
// it.
void free_liblist_member(liblist_member *m) {
  std::free(m->name);
  std::free(m->version);
  std::free(m->so_path);
  std::free(m);
}
