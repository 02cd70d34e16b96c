// Input files read once: see inputfile.h.
#include "inputfile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "objfile.h"

namespace {

// Archives from this size on are mapped rather than read: the members the
// link does not take are then never read at all.  Other files that large
// (shared objects) are left to be read through the descriptor, straight
// into the object descriptor that holds them, not held twice.
constexpr uint64_t kMapFrom = 1 << 20;
constexpr char kArMagic[] = "!<arch>\n";

struct Held {
  unsigned char *p;
  size_t n;
  bool mapped;
};
std::vector<Held> held;

void release(const Held &h) {
  if (h.mapped)
    munmap(h.p, h.n);
  else
    std::free(h.p);
}

bool pread_all(int fd, uint64_t off, void *dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, static_cast<char *>(dst) + done, n - done, off_t(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) errno = 0;  // the end of the file, not a failed call
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

}  // namespace

input_file open_input_file(int fd) {
  input_file f;
  f.fd = fd;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return f;
  f.size = uint64_t(st.st_size);
  if (!S_ISREG(st.st_mode) || f.size == 0 || f.size != size_t(f.size)) return f;
  Held h{nullptr, size_t(f.size), false};
  if (f.size >= kMapFrom) {
    char magic[8];
    if (!pread_all(fd, 0, magic, sizeof magic) || std::memcmp(magic, kArMagic, sizeof magic) != 0) return f;
    void *m = mmap(nullptr, h.n, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) return f;
    h.p = static_cast<unsigned char *>(m);
    h.mapped = true;
  } else {
    h.p = static_cast<unsigned char *>(std::malloc(h.n));
    if (!h.p) return f;
    if (!pread_all(fd, 0, h.p, h.n)) {
      std::free(h.p);
      return f;
    }
  }
  held.push_back(h);
  f.bytes = h.p;
  return f;
}

void drop_input_file(input_file &f) {
  if (!f.bytes) return;
  for (size_t k = held.size(); k-- > 0;)
    if (held[k].p == f.bytes) {
      release(held[k]);
      held.erase(held.begin() + long(k));
      break;
    }
  f.bytes = nullptr;
}

void release_input_files() {
  for (const Held &h : held) release(h);
  held.clear();
}

bool input_read(const input_file &f, int64_t at, void *dst, size_t n) {
  if (at < 0) {
    errno = 0;
    return false;
  }
  const uint64_t off = uint64_t(at);
  if (!f.bytes) return pread_all(f.fd, off, dst, n);
  if (off > f.size || n > f.size - off) {
    errno = 0;
    return false;
  }
  if (n) std::memcpy(dst, f.bytes + off, n);
  return true;
}

bool object_read(const obj_file *o, uint64_t off, void *dst, size_t n) {
  if (!object_holds(o, off, n)) {
    errno = 0;
    return false;
  }
  if (n == 0) return true;
  if (const unsigned char *t = object_tail(o, off)) {
    std::memcpy(dst, t, n);
    return true;
  }
  if (o->image) {
    std::memcpy(dst, o->image + off, n);
    return true;
  }
  return pread_all(o->fd, uint64_t(o->member_offset) + off, dst, n);
}
