#include "binasm_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "globals.h"
#include "tree.h"
#include "ucode.h"

std::string temp_template = kDefaultTempTemplate;

namespace {

constexpr std::size_t kCopyChunk = 8192;

FILE *bin_file;
std::string bin_name;

[[gnu::format(printf, 1, 2)]] [[noreturn]] void fail(const char *fmt, ...) {
  std::fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fflush(stderr);
  palvin_exit(1);
}

// "<system text>, <what> <name>", or the numbered form for an error number
// the system has no text for.
[[noreturn]] void fail_errno(int err, const char *what, std::string_view name) {
  std::string n(name);
  if (const char *text = strerrordesc_np(err))
    fail("palvin: internal: %s, %s %s\n", text, what, n.c_str());
  fail("palvin: internal: unknown error %d, %s %s\n", err, what, n.c_str());
}

void adopt(FILE *f, std::string_view name) {
  if (bin_file != nullptr) close_bin_file();
  bin_file = f;
  bin_name = name;
}

// write(2) of the whole buffer, retrying after signals; the bytes written.
std::size_t write_all(int fd, const char *p, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += std::size_t(w);
  }
  return done;
}

}  // namespace

void open_bin_file(std::string_view name) {
  std::string n(name);
  FILE *f = std::fopen(n.c_str(), "w");
  if (f == nullptr) fail_errno(errno, "opening", name);
  adopt(f, name);
}

std::string open_temp_bin_file() {
  std::string name = temp_template;
  int fd = ::mkstemp(name.data());
  if (fd < 0) return {};
  FILE *f = ::fdopen(fd, "w");
  if (f == nullptr) {
    int err = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = err;
    return {};
  }
  adopt(f, name);
  return name;
}

void close_bin_file() {
  if (bin_file == nullptr) return;
  FILE *f = bin_file;
  bin_file = nullptr;
  bool bad = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || bad) fail_errno(errno ? errno : EIO, "writing", bin_name);
}

void output_inst_bin(const binasm_rec *body, int32_t body_count, const binasm_rec *last,
                     int32_t prefix_count) {
  if (bin_file == nullptr) fail("palvin: internal: binasm decls write error\n");
  // The prefix lies backward in the buffer: turned around a block at a time.
  constexpr int32_t kBlock = 256;
  binasm_rec block[kBlock];
  const binasm_rec *r = last;
  for (int32_t left = prefix_count; left > 0;) {
    const int32_t n = left < kBlock ? left : kBlock;
    for (int32_t i = 0; i < n; ++i, --r) block[i] = *r;
    if (std::fwrite(block, kBinasmRecordSize, std::size_t(n), bin_file) != std::size_t(n))
      fail("palvin: internal: binasm decls write error\n");
    left -= n;
  }
  if (body_count > 0 &&
      std::fwrite(body, kBinasmRecordSize, std::size_t(body_count), bin_file) != std::size_t(body_count))
    fail("palvin: internal: binasm stms write error\n");
}

void cat_files(std::string_view destination, std::string_view source) {
  std::string dst(destination), src(source);
  int out = ::open(dst.c_str(), O_WRONLY | O_APPEND);
  if (out < 0) fail("palvin: internal: cannot open %s\n", dst.c_str());
  int in = ::open(src.c_str(), O_RDONLY);
  if (in < 0) fail("palvin: internal: cannot open %s\n", src.c_str());
  if (::lseek(out, 0, SEEK_END) < 0) fail("palvin: internal: error in seek\n");

  char buf[kCopyChunk];
  for (;;) {
    ssize_t got = ::read(in, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    // A failed read would otherwise end the copy as if the file were done.
    if (got < 0) fail_errno(errno, "reading", src);
    if (got == 0) break;
    std::size_t put = write_all(out, buf, std::size_t(got));
    if (put != std::size_t(got))
      fail("palvin: error in write, writing %d bytes in %s instead of %d bytes read from %s\n",
           int(put), dst.c_str(), int(got), src.c_str());
  }
  ::close(in);
  if (::close(out) != 0) fail_errno(errno, "writing", dst);
}

// ---------------------------------------------------------------------------
// The ucode dump

void u_tree(tree_node *chain) {
  for (tree_node *s = chain; s != nullptr; s = s->next) {
    unsigned opc = s->u.Opc;
    if (opc == Unop) continue;
    // Only real operands are followed: the label of a Ucg2, like the target
    // of a jump, is a statement of the chain, and following its next links
    // from here would write the procedure again from that label on (and
    // never end when the label comes before the statement).
    if (s->op1 != nullptr && op1_is_operand(opc)) u_tree(s->op1);
    if (s->op2 != nullptr && op2_is_operand(opc)) u_tree(s->op2);
    uwrite(s->u);
    if (opc == Uend) {
      Bcrec ret;
      ret.Opc = Uret;
      ret.Dtype = Datatype(0);
      ret.Mtype = Memtype(0);
      ret.Lexlev = 0;
      uwrite(ret);
    }
  }
}
