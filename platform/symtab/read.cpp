// Loading symbolic tables from a symbol-table file or from an object.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "internal.h"
#include "platform/view.h"

namespace symtab_detail {
namespace {

// One table of the image: where it starts and how many entries it has.
struct Extent {
  const unsigned char *p = nullptr;
  int64_t count = 0;
};

class Loader {
 public:
  Loader(const unsigned char *img, size_t size, int64_t filebase, const plat::Codec &c)
      : v_(img, size), base_(filebase), c_(c) {}

  bool ok() const { return ok_; }
  void fail() { ok_ = false; }

  // The table of `count` entries of `elem` bytes at header offset `off`;
  // an unsound table counts as empty.
  Extent table(int64_t off, int64_t count, size_t elem) {
    Extent e;
    if (count == 0) return e;
    int64_t abs = base_ + off;
    if (count < 0 || off < 0 || abs < 0 || !v_.contains_array(uint64_t(abs), uint64_t(count), elem)) {
      fail();
      return e;
    }
    e.p = v_.data() + abs;
    e.count = count;
    return e;
  }

  // A file's slice [first, first + n) of a table, also checked against
  // the entries that earlier files already took (`used`), so that a
  // hostile table cannot make the files copy one range many times over.
  bool slice(const Extent &t, int64_t first, int64_t n, int64_t &used) {
    if (n == 0) return true;
    if (n < 0 || first < 0 || first > t.count || n > t.count - first || n > t.count - used) {
      fail();
      return false;
    }
    used += n;
    return true;
  }

  template <class R>
  void decode(const Extent &t, int64_t first, int64_t n, std::vector<R> &out) {
    out.resize(size_t(n));
    for (int64_t i = 0; i < n; ++i) out[size_t(i)].read(t.p + (first + i) * int64_t(R::kSize), c_);
  }

  const plat::Codec &codec() const { return c_; }

 private:
  plat::View v_;
  int64_t base_;
  const plat::Codec &c_;
  bool ok_ = true;
};

// Expands a file's packed lines into one line per instruction word.  Each
// procedure's stream starts at its byte offset within the file's lines and
// covers the words up to the next procedure's first line (by line index);
// procedures that share a first line share one stream, the first of them
// giving its base line.  Lines before the first procedure's come from the
// bytes before every procedure's stream, counted from line 0.
void expand_lines(CFDR &f, const unsigned char *lines, int64_t nbytes) {
  int64_t cline = int64_t(f.line.size());
  std::vector<int32_t> starts;
  starts.reserve(f.pd.size());
  int64_t lead_bytes = nbytes;
  for (const PDR &p : f.pd)
    if (p.iline >= 0 && p.iline < cline) {
      starts.push_back(p.iline);
      lead_bytes = std::min<int64_t>(lead_bytes, std::max<int64_t>(p.cbLineOffset, 0));
    }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  int64_t lead = starts.empty() ? cline : starts[0];
  symrec::LineReader lr(lines, size_t(lead_bytes), 0);
  for (int64_t i = 0; i < lead; ++i) {
    int32_t line;
    if (!lr.next(line)) break;
    f.line[size_t(i)] = line;
  }
  std::vector<bool> done(starts.size());
  for (const PDR &p : f.pd) {
    if (p.iline < 0 || p.iline >= cline) continue;
    size_t k = size_t(std::lower_bound(starts.begin(), starts.end(), p.iline) - starts.begin());
    if (done[k]) continue;
    done[k] = true;
    if (p.cbLineOffset < 0 || p.cbLineOffset > nbytes) continue;
    int64_t end = k + 1 < starts.size() ? starts[k + 1] : cline;
    symrec::LineReader r(lines + p.cbLineOffset, size_t(nbytes - p.cbLineOffset), p.lnLow);
    for (int64_t i = p.iline; i < end; ++i) {
      int32_t line;
      if (!r.next(line)) break;
      f.line[size_t(i)] = line;
    }
  }
}

}  // namespace

long load_image(const unsigned char *img, size_t size, uint64_t hdrpos, int64_t filebase, Table &t) {
  plat::View v(img, size);
  if (!v.contains(hdrpos, HDRR::kSize)) return -1;
  const unsigned char *hp = img + hdrpos;
  int order;
  if (plat::ub16(hp) == magicSym)
    order = plat::kBig;
  else if (plat::ul16(hp) == magicSym)
    order = plat::kLittle;
  else
    return -1;
  const plat::Codec &c = plat::codec(order);
  HDRR h;
  h.read(hp, c);
  t.h.hdr = h;
  t.h.order = order;

  Loader L(img, size, filebase, c);
  Extent lines = L.table(h.cbLineOffset, h.cbLine, 1);
  Extent dns = L.table(h.cbDnOffset, h.idnMax, DNR::kSize);
  Extent pds = L.table(h.cbPdOffset, h.ipdMax, PDR::kSize);
  Extent syms = L.table(h.cbSymOffset, h.isymMax, SYMR::kSize);
  Extent opts = L.table(h.cbOptOffset, h.ioptMax, OPTR::kSize);
  Extent auxs = L.table(h.cbAuxOffset, h.iauxMax, AUXU::kSize);
  Extent ss = L.table(h.cbSsOffset, h.issMax, 1);
  Extent ssext = L.table(h.cbSsExtOffset, h.issExtMax, 1);
  Extent fds = L.table(h.cbFdOffset, h.ifdMax, FDR::kSize);
  Extent rfds = L.table(h.cbRfdOffset, h.crfd, cbRFDT);
  Extent exts = L.table(h.cbExtOffset, h.iextMax, EXTR::kSize);
  // Every line entry comes from a nibble of a packed byte.
  if (h.ilineMax < 0 || h.ilineMax > 16 * lines.count) L.fail();

  // The string areas are copied once; files refer into the local one (the
  // files of a linked object may share strings).
  auto copy = [](const Extent &e) {
    std::shared_ptr<char[]> b(new char[size_t(e.count) + 1]);
    if (e.count) std::memcpy(b.get(), e.p, size_t(e.count));
    return b;
  };
  std::shared_ptr<char[]> ssbuf = copy(ss), ssextbuf = copy(ssext);
  t.ssext.assign(ssextbuf, ssextbuf.get(), size_t(ssext.count));
  L.decode(exts, 0, exts.count, t.ext);
  L.decode(dns, 0, dns.count, t.dn);

  int64_t used_sym = 0, used_aux = 0, used_opt = 0, used_pd = 0, used_rfd = 0, used_line = 0,
          used_lbytes = 0;
  for (int64_t i = 0; i < fds.count; ++i) {
    CFDR &f = t.files.emplace_back();
    FDR &d = f.fd;
    d.read(fds.p + i * int64_t(FDR::kSize), c);

    if (L.slice(syms, d.isymBase, d.csym, used_sym)) L.decode(syms, d.isymBase, d.csym, f.sym);
    if (L.slice(auxs, d.iauxBase, d.caux, used_aux)) L.decode(auxs, d.iauxBase, d.caux, f.aux);
    if (L.slice(opts, d.ioptBase, d.copt, used_opt)) L.decode(opts, d.ioptBase, d.copt, f.opt);
    if (L.slice(pds, d.ipdFirst, d.cpd, used_pd)) L.decode(pds, d.ipdFirst, d.cpd, f.pd);
    if (L.slice(rfds, d.rfdBase, d.crfd, used_rfd)) {
      f.rfd.resize(size_t(d.crfd));
      for (int32_t k = 0; k < d.crfd; ++k) f.rfd[size_t(k)] = int32_t(c.r32(rfds.p + (d.rfdBase + k) * 4));
    }
    int64_t shared = 0;
    if (L.slice(ss, d.issBase, d.cbSs, shared)) f.ss->assign(ssbuf, ssbuf.get() + d.issBase, size_t(d.cbSs));
    // Lines: the file's packed bytes inside the table, and no more words
    // than its bytes can describe.
    if (d.cline != 0) {
      int64_t lused = used_lbytes;
      bool sound = d.cline > 0 && d.cbLine > 0 && int64_t(d.cline) <= 16 * int64_t(d.cbLine) &&
                   L.slice(lines, d.cbLineOffset, d.cbLine, lused) && int64_t(d.cline) <= h.ilineMax - used_line;
      if (!sound) {
        L.fail();
      } else {
        used_lbytes = lused;
        used_line += d.cline;
        f.line.assign(size_t(d.cline), 0);
        expand_lines(f, lines.p + d.cbLineOffset, d.cbLine);
      }
    }
    f.sync();
  }
  t.sync();
  return L.ok() ? 0 : -1;
}

}  // namespace symtab_detail

using namespace symtab_detail;

namespace {

// The whole file behind a descriptor; false when it cannot be read.
bool read_whole(int fd, std::vector<unsigned char> &out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  out.resize(size_t(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = pread(fd, out.data() + got, out.size() - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // the file shrank; what is there is all there is
    got += size_t(n);
  }
  out.resize(got);
  return true;
}

long load_into_new_table(const std::vector<unsigned char> &img, uint64_t hdrpos, int64_t filebase) {
  auto t = std::make_unique<Table>();
  long r = load_image(img.data(), img.size(), hdrpos, filebase, *t);
  install(std::move(t));
  st_feinit();
  return r;
}

}  // namespace

long st_readbinary(const char *path, int) {
  int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) return -2;
  std::vector<unsigned char> img;
  bool ok = read_whole(fd, img);
  int saved = errno;
  close(fd);
  if (!ok) {
    errno = saved;
    return -2;
  }
  return load_into_new_table(img, 0, 0) < 0 ? -1 : 0;
}

long st_readst(int fd, int, long filebase, CHDRR *, long) {
  off_t pos = lseek(fd, 0, SEEK_CUR);
  std::vector<unsigned char> img;
  if (pos < 0 || !read_whole(fd, img)) return -1;
  return load_into_new_table(img, uint64_t(pos), filebase) < 0 ? -1 : 0;
}
