// pellow, the object dumper: opens every object or archive named on the
// command line and runs the selected listings over them, listing by listing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pellow.h"
#include "platform/gptab.h"

namespace pellow {
namespace {

// An open object in a singly linked list. It owns handle, so whoever unlinks an entry must
// ldaclose it before the delete; file points into argv.
struct Entry {
  const char *file;
  LDFILE *handle;
  Entry *next;
};

// The second four values are the first four with their bytes swapped, such as 0x0162 and 0x6201,
// so either byte order passes.
bool accepted_magic(uint16_t m) {
  switch (m) {
    case 0x0160: case 0x0162: case 0x0163: case 0x0166:
    case 0x6001: case 0x6201: case 0x6301: case 0x6601: return true;
    default: return false;
  }
}

Entry *openobject(const char *file) {
  LDFILE *h = ldopen(file, nullptr);
  if (!h) {
    std::fprintf(stderr, "%spellow:  cannot open %s\n", "", file);
    return nullptr;
  }
  if (!accepted_magic(HEADER(h).f_magic)) {
    std::fprintf(stderr, "%spellow:  bad magic %s\n", "", file);
    ldaclose(h);
    return nullptr;
  }
  auto *e = new (std::nothrow) Entry{file, h, nullptr};
  if (!e) {
    std::fprintf(stderr, "%spellow:  cannot allocate memory", "");
    std::exit(0);
  }
  return e;
}

// "file[member]", the member's name cut at 14 characters and the whole
// cut to the buffer, as snprintf's "%s[%.14s]" would give it.
void member_label(char *label, size_t room, const char *file, const char *member) {
  // n stays at or below room - 1, which leaves a byte for the terminator; room must therefore be
  // at least 1.
  size_t n = 0;
  auto add = [&](const char *p, size_t k) {
    if (k > room - 1 - n) k = room - 1 - n;
    std::memcpy(label + n, p, k);
    n += k;
  };
  add(file, std::strlen(file));
  add("[", 1);
  add(member, strnlen(member, 14));
  add("]", 1);
  label[n] = '\0';
}

// Runs one listing over one object, member by member for an archive.
int run(const Listing &l, Entry &e) {
  const char letter = l.letters[0];
  if (TYPE(e.handle) != ARTYPE) {
    if (l.needs_symtab && !SYMTAB(e.handle)) {
      plat::error("%s has no symbol table. '-%c' meaningless.\n", e.file, letter);
      return 0;
    }
    return l.print(e.handle, e.file);
  }
  // A second handle does the walking, so closing it leaves e.handle open for the next listing.
  LDFILE *m = ldaopen(e.file, e.handle);
  if (!m) {
    plat::error("cannot ldaopen %s\n", e.file);
    return 0;
  }
  for (;;) {
    ARCHDR ah;
    const int r = ldahread(m, &ah);
    if (r != LD_SUCCESS) {
      ldaclose(m);
      return r;
    }
    char label[4096];
    member_label(label, sizeof label, e.file, ah.ar_name);
    if (l.needs_symtab && !SYMTAB(m)) {
      plat::error("%s has no symbol table. '-%c' meaningless.\n", label, letter);
      ldaclose(m);
      return 0;
    }
    const int p = l.print(m, label);
    if (p != 1) {
      ldaclose(m);
      return p;
    }
    // While members remain, ldclose moves m to the next one and returns 0; a nonzero result means
    // that was the last and m is closed.
    if (ldclose(m) != 0) return 1;
  }
}

// Takes out every entry whose result was not 1.
template <class F>
void each(Entry *&list, F &&f) {
  // pp addresses the link that leads to the entry, so the head needs no special case. After a
  // removal it stays put, as *pp is already the next entry.
  for (Entry **pp = &list; *pp;) {
    Entry *e = *pp;
    if (f(*e) != 1) {
      ldaclose(e->handle);
      *pp = e->next;
      delete e;
    } else {
      pp = &e->next;
    }
  }
}

// Each listing covers all objects before the next one starts. An object that fails in one is
// closed and dropped, so it is missing from the later ones.
void process(Entry *&list) {
  if (g.gflag) {
    if (!g.pflag) out_str(gtitle);
    each(list, [](Entry &e) {
      g.origname = e.file;
      return ar_sym_read(e.handle, e.file);
    });
  }
  for (int i = 0; i < kListings; ++i) {
    if (flag[i].selected != 1) continue;
    if (!g.pflag) out_str(g.vflag ? prvtitle[i] : prtitle[i]);
    each(list, [i](Entry &e) {
      g.origname = e.file;
      return run(flag[i], e);
    });
  }
}

}  // namespace
}  // namespace pellow

int main(int argc, char **argv) {
  using namespace pellow;
  // Static because stdout still uses the buffer when exit() flushes; setvbuf must come before any
  // output.
  static char obuf[1 << 16];
  std::setvbuf(stdout, obuf, _IOFBF, sizeof obuf);
  if (argc > 0 && argv[0]) g.myname = argv[0];
  plat::set_msgname("pellow");
  const int files = setflags(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0));
  if (files == 0) {
    usage();
    std::fflush(stdout);
    std::exit(0);
  }
  Entry *list = nullptr, **tail = &list;
  for (int i = 0; i < files; ++i) {
    // setflags() has moved the file names to argv[1] up to argv[files]. One that fails to open is
    // left out and the others go on.
    if (Entry *e = openobject(argv[1 + i])) {
      *tail = e;
      tail = &e->next;
    }
  }
  if (list) process(list);
  while (list) {
    Entry *n = list->next;
    ldaclose(list->handle);
    delete list;
    list = n;
  }
  std::fflush(stdout);
  std::exit(0);
}
