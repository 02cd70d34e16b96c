// The library list of a dynamic output, its run-time search path, and the
// quickstart check of the libraries the linked shared objects need.
#include "liblist.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "diag.h"
#include "dsosym.h"
#include "dynscn.h"
#include "globals.h"
#include "libobj/obj.h"
#include "libobj/records.h"
#include "lists.h"
#include "pass1.h"
#include "platform/endian.h"
#include "sharedinfo.h"
#include "telmar.h"

// Builds the output's library records and its run-time search path, and compares those records
// with the libraries the linked shared objects need. add_liblist fills p_liblist_head; the
// quickstart check looks up each member of p_allliblist_head there and, in a transitive link, runs
// pass1 on one it cannot find. save_liblist_strings must come before write_liblist, which writes
// the string offsets it stores. rpath is either borrowed or a heap copy, and rpath_owned tells
// which, so each replacement and the reset know whether to free it.
list_node *p_liblist_head, *p_allliblist_head;
char *rpath;

namespace {

constexpr const char *kNoMemory = "Ran out of memory.\n";
// The first search path may be the command line's own string.
bool rpath_owned;

char *copy(const char *s) {
  if (!s) return nullptr;
  char *c = strdup(s);
  if (!c) error(1, "%s", kNoMemory);
  return c;
}

bool has_version(const char *v) { return v && *v; }

// The output's libc and the needed libc may go by different paths; compare_liblist takes a name
// accepted here and one accepted by libc_needed as the same library.
bool libc_mine(const char *n) { return std::strcmp(n, "/usr/lib/libc.so.1") == 0 || std::strcmp(n, "libc.so") == 0; }
bool libc_needed(const char *n) { return std::strcmp(n, "libc.so") == 0 || std::strcmp(n, "/usr/ccs/lib/libc.so") == 0; }

}  // namespace

// strtok_r writes into its input, so the split runs on a private copy. "1.0:1.1" with ":" gives
// "1.1"; empty components are skipped, and a string without any other component gives null. The
// caller frees the result.
char *get_last_version(const char *s, const char *separators) {
  char *work = copy(s);
  char *last = nullptr;
  char *save = nullptr;
  for (char *t = strtok_r(work, separators, &save); t; t = strtok_r(nullptr, separators, &save)) last = t;
  char *result = last ? copy(last) : nullptr;
  std::free(work);
  return result;
}

void add_liblist(int, const char *name, shared_info *info) {
  auto *e = static_cast<liblist_entry *>(std::calloc(1, sizeof(liblist_entry)));
  if (!e) error(1, "%s", kNoMemory);
  // The record owns its name and version; reset_liblist frees them.
  e->name = copy(info->soname ? info->soname : name);
  e->time_stamp = info->time_stamp;
  e->checksum = info->ichecksum;
  e->version = info->iversion ? get_last_version(info->iversion, ":") : nullptr;
  e->flags = uint32_t(liblist_flags);
  ++nliblist;
  list_add(&p_liblist_head, e, "adding liblist", 1);
}

// Borrows path without copying it, so the string must stay alive until rpath is replaced or reset.
void set_rpath(const char *path) {
  if (rpath_owned) std::free(rpath);
  rpath = const_cast<char *>(path);
  rpath_owned = false;
}

size_t walk_rpath(const char *path) {
  TELMAR_ASSERT(path && *path);
  const char *colon = std::strchr(path, ':');
  return colon ? size_t(colon - path) : std::strlen(path);
}

// Compares whole components, length first, so "/usr" does not match "/usr/lib". An empty component
// is never found.
int find_rpath(const char *component, size_t len) {
  if (!rpath || len == 0) return 0;
  for (const char *p = rpath;;) {
    const char *colon = std::strchr(p, ':');
    const size_t n = colon ? size_t(colon - p) : std::strlen(p);
    if (n == len && std::memcmp(p, component, len) == 0) return 1;
    if (!colon) return 0;
    p = colon + 1;
  }
}

void append_nrpath(const char *component, size_t len) {
  std::string s;
  if (rpath) {
    s = rpath;
    s += ':';
  }
  s.append(component, len);
  // The joined string is copied before the old rpath is freed, so component may point into rpath
  // itself.
  char *n = copy(s.c_str());
  if (rpath_owned) std::free(rpath);
  rpath = n;
  rpath_owned = true;
}

// With rpath "/a:/b", merging "/b:/c" skips "/b" and leaves "/a:/b:/c".
void merge_one_rpath(const char *p) {
  while (p && *p) {
    const size_t len = walk_rpath(p);
    if (!find_rpath(p, len)) append_nrpath(p, len);
    p += len;
    if (*p == ':') ++p;
  }
}

void merge_rpath() {
  TELMAR_ASSERT(p_dso_hash_symtab_head != nullptr);
  for (list_node *l = p_dso_hash_symtab_head; l; l = l->next) {
    dso_info info;
    getdsoinfo(static_cast<dso_symtab *>(l->element), &info);
    merge_one_rpath(info.rpath);
  }
}

// Results follow foreach's convention: -1 is another library and the search goes on, 0 is a match,
// 1 is the same library with a different stamp, checksum or version. The first record of the same
// name therefore decides.
long compare_liblist(void *mine_p, void *needed_p, list_node *) {
  const auto *mine = static_cast<liblist_entry *>(mine_p);
  const auto *needed = static_cast<liblist_member *>(needed_p);
  if (!mine->name || !needed->name) return -1;
  const bool same = std::strcmp(mine->name, needed->name) == 0 ||
                    (libc_mine(mine->name) && libc_needed(needed->name));
  if (!same) return -1;
  if (mine->time_stamp != needed->time_stamp || mine->checksum != needed->checksum) return 1;
  // Versions count only when both sides have one; a null or empty version matches anything.
  if (has_version(mine->version) && has_version(needed->version) &&
      std::strcmp(mine->version, needed->version) != 0)
    return 1;
  return 0;
}

// An information line about a library that a shared object's list names:
// it carries that shared object's name, not the name of whatever input
// the link read last.
void liblist_info(const char *fmt, const char *name, const char *so) {
  obj_file *const input = cur_obj;
  cur_obj = nullptr;
  error(7, fmt, so, name, so);
  cur_obj = input;
}

// Returns -1 to let the walk go on and 0 to end it as non-quickstart. A library found with other
// stamps ends it even in a transitive link; only a missing one can be linked in.
long obj_name_not_specified(void *needed_p, void *liblist, list_node *) {
  const auto *needed = static_cast<liblist_member *>(needed_p);
  const char *name = needed->name ? needed->name : "";
  const char *so = needed->so_path ? needed->so_path : "";
  switch (foreach(static_cast<list_node *>(liblist), compare_liblist, needed_p)) {
    case -1:
      if (transitive_link && *name) {
        liblist_info("%s: INFO: \"%s\" specified in the \"%s\"'s liblist was not specified in the link-line, will perform transitive-link \n",
                     name, so);
        // A bare name gets a "+" prefix, as "+libc.so"; a name with a slash is passed as it is.
        const std::string arg = std::strchr(name, '/') ? std::string(name) : "+" + std::string(name);
        pass1(arg.c_str());
        return -1;
      }
      liblist_info("%s: INFO: \"%s\" specified in the \"%s\"'s liblist was not specified in the link-line -- NON-QUICKSTART \n",
                   name, so);
      return 0;
    case 0:
      return -1;
    default:
      liblist_info("%s: INFO: \"%s\" specified in the \"%s\"'s liblist does not match the one specified in the link-line -- NON-QUICKSTART\n",
                   name, so);
      return 0;
  }
}

// Gives -1 when every needed library matched or was passed to pass1, also for an empty list, and 0
// at the first that fails.
int check_quickstart_liblist(list_node *, list_node *full_liblist) {
  // Transitive links append to both lists while the walk goes on, so each
  // step reads the current heads and the next node afresh.
  for (list_node *l = full_liblist; l; l = l->next)
    if (obj_name_not_specified(l->element, p_liblist_head, l) == 0) return 0;
  return -1;
}

void save_liblist_strings() {
  for (list_node *l = p_liblist_head; l; l = l->next) {
    auto *e = static_cast<liblist_entry *>(l->element);
    e->name_index = save_ssdso(e->name);
    e->version_index = e->version ? save_ssdso(e->version) : 0;
  }
}

// out needs 20 bytes per record: the third starts at offset 40.
void write_liblist(unsigned char *out, int sex) {
  const plat::Codec &c = plat::codec(sex == 1 ? 1 : 0);
  for (list_node *l = p_liblist_head; l; l = l->next, out += 20) {
    const auto *e = static_cast<liblist_entry *>(l->element);
    Elf32_Lib r{e->name_index, e->time_stamp, e->checksum, e->version_index, e->flags};
    r.write(out, c);
  }
}

void reset_liblist() {
  for (list_node *l = p_liblist_head; l;) {
    auto *e = static_cast<liblist_entry *>(l->element);
    std::free(e->name);
    std::free(e->version);
    std::free(e);
    // The successor is read before the node is freed.
    list_node *n = l->next;
    std::free(l);
    l = n;
  }
  p_liblist_head = nullptr;
  for (list_node *l = p_allliblist_head; l;) {
    free_liblist_member(static_cast<liblist_member *>(l->element));
    list_node *n = l->next;
    std::free(l);
    l = n;
  }
  p_allliblist_head = nullptr;
  if (rpath_owned) std::free(rpath);
  rpath = nullptr;
  rpath_owned = false;
}
