// Combined shared objects: load an object with every library it needs,
// directly or through other libraries, bind the undefined functions of
// each to their definitions in the set, and write new copies of the
// objects that gained direct dependencies.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "globals.h"
#include "marlish.h"
#include "messages.h"
#include "profmsg.h"

namespace {

// A list of library names.  The trace names a list by a number of its own
// (the order in which the lists were made), where a host address would
// tell a reader nothing.
struct NameList {
  list_node *head = nullptr;
  unsigned id;
};
unsigned g_next_list = 0;
NameList new_list() { return NameList{nullptr, ++g_next_list}; }

long same_name(void *element, void *name, list_node *) {
  return std::strcmp(static_cast<const char *>(element), static_cast<const char *>(name)) == 0 ? 0 : -1;
}
bool holds(const NameList &l, const char *name) {
  return foreach(l.head, same_name, const_cast<char *>(name)) == 0;
}
void put_first(NameList &l, const char *name) { list_add(&l.head, const_cast<char *>(name), "library name", 0); }
void free_list(NameList &l) {
  while (l.head) {
    list_node *n = l.head->next;
    std::free(l.head);
    l.head = n;
  }
}

[[noreturn]] void stop() {
  std::fflush(nullptr);
  std::exit(1);
}

// ------------------------------------------------------- so_ext records ----
so_ext_rec *ext_of(obj *o) {
  for (int i = 0; i < so_ext_count; ++i)
    if (so_ext[i].o == o) return &so_ext[i];
  return nullptr;
}

so_ext_rec &give_ext(obj *o) {
  if (so_ext_rec *r = ext_of(o)) return *r;
  if (so_ext_count == kMaxObjs) {
    profmsg::error(msg::kTooManyObjects, kMaxObjs, obj_name(o));
    stop();
  }
  so_ext_rec &r = so_ext[so_ext_count++];
  r = so_ext_rec{};
  r.o = o;
  return r;
}

obj *loaded_as(const char *path) {
  for (objList *l = obj_list; l; l = l->next) {
    obj *o = static_cast<obj *>(l->data);
    if (obj_name(o) && std::strcmp(obj_name(o), path) == 0) return o;
  }
  return nullptr;
}

obj *loaded_soname(const char *soname) {
  for (objList *l = obj_list; l; l = l->next) {
    obj *o = static_cast<obj *>(l->data);
    if (obj_soname(o) && std::strcmp(obj_soname(o), soname) == 0) return o;
  }
  return nullptr;
}

const char *soname_of(obj *o) { return obj_soname(o) ? obj_soname(o) : ""; }

// The library list's address as the object states it (0 when it has no
// library list of its own).
uint32_t liblist_address(obj *o) {
  unsigned char *e = dyn_entry(o, DT_MIPS_LIBLIST);
  return e ? obj_codec(o).r32(e + 4) : 0;
}

int liblist_count(obj *o) { return obj_liblistcount(o) > 0 ? obj_liblistcount(o) : 0; }

// Records a name this object must now list itself.
void record(obj *o, const char *name) {
  so_ext_rec &r = give_ext(o);
  for (int k = 0; k < r.count; ++k)
    if (std::strcmp(r.names[k], name) == 0) return;
  if (r.count == kMaxAdded) {
    profmsg::error(msg::kTooManyNames, kMaxAdded, soname_of(o));
    stop();
  }
  Elf32_Lib lib{};
  if (obj *l = loaded_soname(name)) {
    lib.l_checksum = obj_ichecksum(l);
    lib.l_time_stamp = obj_timestamp(l);
  }
  std::printf(msg::kAdding, name, soname_of(o), unsigned(lib.l_checksum));
  r.names[r.count] = name;
  r.libs[r.count] = lib;
  ++r.count;
  r.namelen += int(std::strlen(name)) + 1;
}

void add_dependents(obj *o, NameList &names);

// Everything a library whose dependencies were worked out once needs: the
// answer a second descent would give, without descending again.
void put_known(obj *o, NameList &names) {
  for (int i = 0; i < liblist_count(o); ++i)
    if (const char *n = obj_liblist_name(o, i)) put_first(names, n);
  if (so_ext_rec *r = ext_of(o))
    for (int k = 0; k < r->count; ++k)
      if (!holds(names, r->names[k])) put_first(names, r->names[k]);
}

// ------------------------------------------------------- the search ----
void do_obj(const char *name, const char *path_list, NameList &added) {
  std::vector<std::string> candidates;
  const char *root = std::getenv("_RLD_ROOT");
  std::string prefix = root ? std::string(root) + "/" : "";
  candidates.push_back(prefix + usr_lib_dir + name);
  candidates.push_back(prefix + cmplrs_lib_dir + name);
  if (path_list) {
    std::string p = path_list;
    for (size_t at = 0;;) {
      size_t colon = p.find(':', at);
      candidates.push_back(p.substr(at, colon == std::string::npos ? std::string::npos : colon - at) + "/" + name);
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
  }
  obj *found = nullptr;
  for (const std::string &c : candidates) {
    std::printf(msg::kTrying, c.c_str());
    if ((found = loaded_as(c.c_str()))) {
      std::printf(msg::kAlreadyLoaded, c.c_str());
      break;
    }
    if ((found = add_obj(&obj_list, c.c_str()))) break;
  }
  if (!found) {
    std::fflush(stdout);
    std::fprintf(stderr, msg::kCannotFind, name);
    stop();
  }
  so_ext_rec &r = give_ext(found);
  if (r.done && !r.busy) put_known(found, added);
  else add_dependents(found, added);
  std::printf(msg::kWorkingOn, name, soname_of(found));
}

void add_dependents(obj *o, NameList &names) {
  so_ext_rec &rec = give_ext(o);
  // A library met again while its own dependencies are being added needs
  // itself: the descent would never end.
  if (rec.busy) {
    profmsg::error(msg::kCycle, soname_of(o));
    stop();
  }
  rec.busy = true;
  int n = liblist_count(o);
  std::printf(msg::kAddDep, soname_of(o), obj_liblistcount(o), unsigned(liblist_address(o)));
  for (int i = 0; i < n; ++i) {
    const char *lib = obj_liblist_name(o, i);
    if (!lib) continue;
    put_first(names, lib);
    std::printf(msg::kAddedLibhead, lib, names.id);
  }
  for (int i = 0; i < n; ++i) {
    const char *lib = obj_liblist_name(o, i);
    if (!lib) continue;
    NameList collected = new_list();
    std::printf(msg::kDoObj, lib, collected.id);
    do_obj(lib, telmar_path, collected);
    std::printf(msg::kAfterDoObj, lib, collected.id);
    for (list_node *c = collected.head; c; c = c->next) {
      const char *name = static_cast<const char *>(c->element);
      if (holds(names, name)) continue;
      put_first(names, name);
      record(o, name);
    }
    std::printf(msg::kDoing, soname_of(o), lib);
    free_list(collected);
  }
  rec.busy = false;
  rec.done = true;
}

// ------------------------------------------------------------- binding ----
long first_rel_of(obj *o, uint32_t sym, int count, int ent) {
  // The msym table names each symbol's first relocation; without one the
  // relocations are searched for it.
  if (obj_msym(o)) return long(obj_dynsym_rel_index(o, int(sym)));
  const plat::Codec &c = obj_codec(o);
  for (int r = 0; r < count; ++r) {
    unsigned char *p = obj_dynrel(o) + size_t(r) * size_t(ent);
    if (!obj_contains(o, p, Elf32_Rel::kSize)) break;
    if (ELF32_R_SYM(c.r32(p + 4)) == sym) return r;
  }
  return count;
}

// The words a relocation of the bound symbol points at hold its old GOT
// value; they follow the new one.  Only relocations of kDynRelType, the one
// dynamic relocation the check accepts, carry a symbol's address in a
// data word; other types are left alone.
void adjust_relocations(obj *o, uint32_t sym, uint32_t delta) {
  int ent = obj_dynrelent(o);
  if (ent <= 0 || !obj_dynrel(o)) return;
  int count = obj_dynrelsz(o) / ent;
  const plat::Codec &c = obj_codec(o), &t = text_codec(o);
  for (long r = first_rel_of(o, sym, count, ent); r >= 0 && r < count; ++r) {
    unsigned char *p = obj_dynrel(o) + size_t(r) * size_t(ent);
    if (!obj_contains(o, p, Elf32_Rel::kSize)) break;
    uint32_t off = c.r32(p), info = c.r32(p + 4);
    if (ELF32_R_SYM(info) != sym) break;
    if (ELF32_R_TYPE(info) != kDynRelType) continue;
    if (off < obj_data_start(o) || off - obj_data_start(o) >= obj_data_size(o)) continue;
    unsigned char *w = obj_map_address(o) + o->o_data_fileoff + (off - obj_data_start(o));
    if (!obj_contains(o, w, 4)) continue;
    t.w32(w, t.r32(w) + delta);
  }
}

void resolve_lazy(obj *o) {
  for (int i = 0; i < obj_dynsymcount(o); ++i) {
    if (obj_sym_shndx(o, i) != SHN_UNDEF || ELF32_ST_TYPE(obj_sym_info(o, i)) != STT_FUNC) continue;
    const char *name = obj_dynsym_name(o, i);
    if (!name) continue;
    bool found = false;
    uint32_t value = 0;
    for (objList *l = obj_list; l && !found; l = l->next) {
      obj *d = static_cast<obj *>(l->data);
      long k = lookup_dynsym(d, name);
      if (k < 0) continue;
      unsigned shndx = obj_sym_shndx(d, int(k));
      if (shndx == SHN_UNDEF || shndx == SHN_COMMON) continue;
      value = obj_dynsym_value(d, int(k));
      found = true;
    }
    if (!found) {
      std::fflush(stdout);
      std::fprintf(stderr, msg::kCannotFindSymbol, name);
      stop();
    }
    // Only symbols with a GOT entry have an old value to move from.
    if (i < obj_gotsym(o)) continue;
    uint32_t old = obj_dynsym_got(o, i);
    obj_set_dynsym_got(o, i, value);
    adjust_relocations(o, uint32_t(i), value - old);
  }
}

// ------------------------------------------------------------- writing ----
bool safe_output_name(const char *soname) {
  return !std::strchr(soname, '/') && !std::strstr(soname, "..");
}

// Entries the dynamic section will have room for in the written copy: its
// own, and in a COFF object also those of a moved table whose bytes
// followed it (update_scnhdr gives them to .dynamic).
size_t dynamic_room(obj *o, bool moves_liblist) {
  DynSpan d = dyn_span(o);
  size_t slots = d.slots;
  unsigned char *dh = obj_find_section(o, ".dynamic");
  if (obj_otype(o) != OT_COFF || !dh) return slots;
  scnhdr dyn;
  dyn.read(dh, obj_codec(o));
  for (const char *name : {".liblist", ".dynstr"}) {
    if (std::strcmp(name, ".liblist") == 0 && !moves_liblist) continue;
    unsigned char *h = obj_find_section(o, name);
    if (!h) continue;
    scnhdr s;
    s.read(h, obj_codec(o));
    if (dyn.s_scnptr != 0 && uint64_t(uint32_t(dyn.s_scnptr)) + uint32_t(dyn.s_size) == uint32_t(s.s_scnptr)) {
      slots += uint32_t(s.s_size) / 8;
      dyn.s_size += s.s_size;
    }
  }
  return slots;
}

// Index of the terminating entry, or the slot count when there is none.
size_t terminator(obj *o, const DynSpan &d) {
  const plat::Codec &c = obj_codec(o);
  size_t end = 0;
  while (end < d.slots && int32_t(c.r32(d.p + 8 * end)) != DT_NULL) ++end;
  return end;
}

void make_new_obj(obj *newobj, obj *o, const char *output) {
  so_ext_rec &r = give_ext(o);
  if (r.count == 0) return;
  const plat::Codec &c = obj_codec(o);
  // The string table with the added names after it.
  const char *tab = obj_dynstr(o);
  size_t tsize = size_t(obj_dynstrsz(o) > 0 ? obj_dynstrsz(o) : 0);
  std::vector<char> strtab;
  if (tab && obj_contains(o, tab, tsize)) strtab.assign(tab, tab + tsize);
  for (int k = 0; k < r.count; ++k) {
    r.libs[k].l_name = uint32_t(strtab.size());
    strtab.insert(strtab.end(), r.names[k], r.names[k] + std::strlen(r.names[k]) + 1);
    std::printf(msg::kNewlib, int(r.libs[k].l_name), int(strtab.size()));
  }
  // The library list, when the object has one of its own, one entry longer
  // per name.
  std::vector<unsigned char> liblist;
  bool has_liblist = dyn_entry(o, DT_MIPS_LIBLIST) != nullptr && obj_liblistcount(o) >= 0;
  if (has_liblist) {
    size_t old = size_t(obj_liblistcount(o)) * Elf32_Lib::kSize;
    if (old && obj_contains(o, obj_liblist(o), old)) liblist.assign(obj_liblist(o), obj_liblist(o) + old);
    else liblist.assign(old, 0);
    for (int k = 0; k < r.count; ++k) {
      size_t at = liblist.size();
      liblist.resize(at + Elf32_Lib::kSize);
      r.libs[k].write(liblist.data() + at, c);
    }
  }

  // The new DT_NEEDED takes the terminating entry's place, and a new
  // terminator follows it: that needs a spare entry inside the section.
  if (terminator(o, dyn_span(o)) + 1 >= dynamic_room(o, has_liblist)) {
    profmsg::error(msg::kNoSpareDynamic, name_of(o), output);
    exit_code = 1;
    return;
  }

  note_output(output);
  if (!obj_rewrite(newobj, o, output)) die(msg::kCannotCreate, output);
  cur_obj = newobj;
  uint32_t need = ((uint32_t(liblist.size()) + 3) & ~3u) + ((uint32_t(strtab.size()) + 3) & ~3u);
  TextRoom room = grow_text(newobj, need);
  if (has_liblist) {
    unsigned char *e = dyn_entry(newobj, DT_MIPS_LIBLIST);
    uint32_t old_addr = e ? obj_codec(newobj).r32(e + 4) : 0;
    if (!dyn_entry(newobj, DT_MIPS_LIBLISTNO)) die(msg::kMissingDynTag, name_of(newobj), "DT_MIPS_LIBLISTNO");
    uint32_t at = take_room(room, uint32_t(liblist.size()));
    std::printf(msg::kP1, unsigned(at));
    unsigned char *p = obj_vtop(newobj, at);
    if (!obj_contains(newobj, p, liblist.size())) die(msg::kNoRoomInText, name_of(newobj), unsigned(liblist.size()));
    std::memcpy(p, liblist.data(), liblist.size());
    update_scnhdr(newobj, ".liblist", uint32_t(liblist.size()), at);
    move_elf_section(newobj, ".liblist", old_addr, uint32_t(liblist.size()), at);
    set_dyn(newobj, DT_MIPS_LIBLIST, at, "DT_MIPS_LIBLIST");
    obj_set_liblist_address(newobj, p);
    obj_set_liblistcount(newobj, int(liblist.size() / Elf32_Lib::kSize));
  }
  install_strtab(newobj, strtab, room);

  obj_set_dynflags(newobj, obj_dynflags(newobj) | 1);
  DynSpan d = dyn_span(newobj);
  const plat::Codec &nc = obj_codec(newobj);
  size_t end = terminator(newobj, d);
  if (end + 1 >= d.slots) die(msg::kNoSpareDynamic, name_of(o), output);
  nc.w32(d.p + 8 * end, uint32_t(DT_NEEDED));
  nc.w32(d.p + 8 * end + 4, r.libs[r.count - 1].l_name);
  nc.w32(d.p + 8 * end + 8, uint32_t(DT_NULL));
  nc.w32(d.p + 8 * end + 12, 0);
  close_output(newobj, output);
  cur_obj = nullptr;
}

}  // namespace

int makesuper(const char *name) {
  obj *top = add_obj(&obj_list, name);
  if (!top) {
    profmsg::error(msg::kCannotOpen, name);
    return 1;
  }
  give_ext(top);
  NameList names = new_list();
  for (objList *l = obj_list; l; l = l->next) add_dependents(static_cast<obj *>(l->data), names);
  free_list(names);
  for (objList *l = obj_list; l; l = l->next) resolve_lazy(static_cast<obj *>(l->data));
  for (objList *l = obj_list; l; l = l->next) {
    obj *o = static_cast<obj *>(l->data);
    so_ext_rec &r = give_ext(o);
    if (r.count == 0) continue;
    const char *soname = soname_of(o);
    std::string output = std::string("./") + (*soname ? soname : "main");
    if (!safe_output_name(soname)) {
      profmsg::error(msg::kUnsafeName, soname, output.c_str());
      exit_code = 1;
      continue;
    }
    std::printf(msg::kAnnounce, output.c_str(), int(o->o_statb.st_size));
    obj n{};
    make_new_obj(&n, o, output.c_str());
  }
  for (int i = 0; i < so_ext_count; ++i) {
    so_ext_rec &r = so_ext[i];
    std::printf(msg::kSoName, soname_of(r.o));
    std::printf(msg::kNeeds, r.count);
    for (int k = 0; k < r.count; ++k) std::printf(msg::kNeed, r.names[k], unsigned(r.libs[k].l_checksum));
  }
  std::fflush(nullptr);
  return exit_code;
}
