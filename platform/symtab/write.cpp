// Writing the current table: the symbolic header and its tables, laid out
// one after the other behind the header, big-endian, with file offsets.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "internal.h"

using namespace symtab_detail;

namespace {

constexpr int16_t kVstamp = 0x0300;

void pad4(std::vector<unsigned char> &b) {
  while (b.size() % 4) b.push_back(0);
}

template <class R>
void put_all(std::vector<unsigned char> &b, const std::vector<R> &v) {
  size_t at = b.size();
  b.resize(at + v.size() * R::kSize);
  for (size_t i = 0; i < v.size(); ++i) v[i].write(&b[at + i * R::kSize], plat::kBigCodec);
}

// Packs a file's lines procedure by procedure (see expand_lines for the
// reading side) and sets each procedure's byte offset; procedures without
// lines get offset 0.  Lines before the first procedure's (or all of them
// when no procedure has lines) go first, as a stream of their own from
// line 0, so that every line entry the file counts is in its bytes.
void pack_file_lines(CFDR &f, std::vector<unsigned char> &out) {
  int64_t cline = int64_t(f.line.size());
  std::vector<int32_t> starts;
  for (const PDR &p : f.pd)
    if (p.iline >= 0 && p.iline < cline) starts.push_back(p.iline);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::vector<int32_t> offset(starts.size(), -1);
  size_t first = out.size();
  int64_t lead = starts.empty() ? cline : starts[0];
  if (lead > 0) symrec::pack_lines(f.line.data(), size_t(lead), 0, out);
  for (PDR &p : f.pd) {
    if (p.iline < 0 || p.iline >= cline) {
      p.cbLineOffset = 0;
      continue;
    }
    size_t k = size_t(std::lower_bound(starts.begin(), starts.end(), p.iline) - starts.begin());
    if (offset[k] < 0) {
      offset[k] = int32_t(out.size() - first);
      int64_t end = k + 1 < starts.size() ? starts[k + 1] : cline;
      symrec::pack_lines(f.line.data() + p.iline, size_t(end - p.iline), p.lnLow, out);
    }
    p.cbLineOffset = offset[k];
  }
}

bool write_all(int fd, const std::vector<unsigned char> &b) {
  size_t done = 0;
  while (done < b.size()) {
    ssize_t n = ::write(fd, b.data() + done, b.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

long st_writest(int fd, long) {
  Table &t = tab();
  off_t pos = lseek(fd, 0, SEEK_CUR);
  if (pos < 0) return -1;

  // File bases first: they go into the descriptors written below.
  int64_t isym = 0, iline = 0, iopt = 0, ipd = 0, iaux = 0, iss = 0, irfd = 0;
  for (CFDR &f : t.files) {
    f.sync();
    FDR &d = f.fd;
    if (d.cpd > 0 && ipd >= ipdFirstNil) return -1;  // first procedure does not fit 16 bits
    d.isymBase = int32_t(isym);
    d.ilineBase = int32_t(iline);
    d.ioptBase = int32_t(iopt);
    d.ipdFirst = uint16_t(std::min<int64_t>(ipd, ipdFirstNil));
    d.iauxBase = int32_t(iaux);
    d.issBase = int32_t(iss);
    d.rfdBase = int32_t(irfd);
    isym += d.csym;
    iline += d.cline;
    iopt += d.copt;
    ipd += d.cpd;
    iaux += d.caux;
    iss += d.cbSs;
    irfd += d.crfd;
  }
  if (isym > INT32_MAX / int64_t(cbSYMR) || iss > INT32_MAX || iaux > INT32_MAX / 4) return -1;

  std::vector<unsigned char> b(HDRR::kSize);
  HDRR h{};
  h.magic = magicSym;
  h.vstamp = kVstamp;
  auto here = [&] { return int32_t(int64_t(pos) + int64_t(b.size())); };

  // Lines.
  int32_t lines_at = here();
  size_t lines_start = b.size();
  for (CFDR &f : t.files) {
    size_t at = b.size();
    pack_file_lines(f, b);
    f.fd.cbLineOffset = int32_t(at - lines_start);
    f.fd.cbLine = int32_t(b.size() - at);
  }
  h.ilineMax = int32_t(iline);
  pad4(b);
  h.cbLine = int32_t(b.size() - lines_start);
  h.cbLineOffset = h.cbLine ? lines_at : 0;

  h.idnMax = int32_t(t.dn.size());
  h.cbDnOffset = h.idnMax ? here() : 0;
  put_all(b, t.dn);

  h.ipdMax = int32_t(ipd);
  h.cbPdOffset = ipd ? here() : 0;
  for (CFDR &f : t.files) put_all(b, f.pd);

  h.isymMax = int32_t(isym);
  h.cbSymOffset = isym ? here() : 0;
  for (CFDR &f : t.files) put_all(b, f.sym);

  h.ioptMax = int32_t(iopt);
  h.cbOptOffset = iopt ? here() : 0;
  for (CFDR &f : t.files) put_all(b, f.opt);

  h.iauxMax = int32_t(iaux);
  h.cbAuxOffset = iaux ? here() : 0;
  for (CFDR &f : t.files) put_all(b, f.aux);

  size_t ss_start = b.size();
  int32_t ss_at = here();
  for (CFDR &f : t.files) f.ss->append_to(b);
  pad4(b);
  h.issMax = int32_t(b.size() - ss_start);
  h.cbSsOffset = h.issMax ? ss_at : 0;

  size_t ssext_start = b.size();
  int32_t ssext_at = here();
  t.ssext.append_to(b);
  pad4(b);
  h.issExtMax = int32_t(b.size() - ssext_start);
  h.cbSsExtOffset = h.issExtMax ? ssext_at : 0;

  h.ifdMax = int32_t(t.files.size());
  h.cbFdOffset = h.ifdMax ? here() : 0;
  for (CFDR &f : t.files) {
    size_t at = b.size();
    b.resize(at + FDR::kSize);
    f.fd.write(&b[at], plat::kBigCodec);
  }

  h.crfd = int32_t(irfd);
  h.cbRfdOffset = irfd ? here() : 0;
  for (CFDR &f : t.files)
    for (RFDT r : f.rfd) {
      size_t at = b.size();
      b.resize(at + 4);
      plat::pb32(&b[at], uint32_t(r));
    }

  h.iextMax = int32_t(t.ext.size());
  h.cbExtOffset = h.iextMax ? here() : 0;
  put_all(b, t.ext);

  if (int64_t(pos) + int64_t(b.size()) > INT32_MAX) return -1;
  h.write(b.data(), plat::kBigCodec);
  t.h.hdr = h;
  t.h.order = plat::kBig;
  t.sync();
  return write_all(fd, b) ? 0 : -1;
}
