// vornic's feedback writer: header, argument and name strings, then the
// procedure, call and block entries from the most cycles down.
#include "feedback.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "feedback_format.h"
#include "platform/endian.h"

namespace vornic {

namespace {

[[noreturn]] void write_failed(const char *what) {
  std::fflush(stdout);
  std::perror(what);
  std::exit(1);
}

void put(std::vector<unsigned char> &buf, uint32_t w) {
  size_t at = buf.size();
  buf.resize(at + 4);
  plat::pb32(buf.data() + at, w);
}

// Length word, the text, then one to four NULs.
void put_padded(std::vector<unsigned char> &buf, const char *a, size_t la, const char *b = nullptr, size_t lb = 0) {
  const size_t len = b ? la + 1 + lb : la;
  put(buf, uint32_t(len));
  size_t at = buf.size();
  buf.resize(at + fbfile::padded_size(len), 0);
  std::memcpy(buf.data() + at, a, la);
  if (b) std::memcpy(buf.data() + at + la + 1, b, lb);
}

void flush(FILE *out, std::vector<unsigned char> &buf, const char *what) {
  if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), out) != buf.size()) write_failed(what);
  buf.clear();
}

bool qualifies(const ProcRec *p) { return !p->excluded && p->entered; }

// The procedure's lowest line as entry word 1: -1 without any line record.
uint32_t lowest_line(const ProcRec *p) { return p->line_list ? p->line_list->line : 0xFFFFFFFFu; }

// A line as an offset from the procedure's lowest line; -1 when unknown.
uint32_t line_offset(const LineRec *l, const ProcRec *p) {
  if (!l || !l->line) return 0xFFFFFFFFu;
  return l->line - lowest_line(p);
}

}  // namespace

void write_feedback(const Options &o, const std::vector<ProcRec *> &procs, FILE *out) {
  // Unbuffered, so that a failing write is reported under what it wrote.
  std::setvbuf(out, nullptr, _IONBF, 0);
  uint32_t entries = 0;
  for (const ProcRec *p : procs) entries += qualifies(p);

  std::vector<unsigned char> buf(fbfile::kHeaderSize, 0);
  unsigned char *h = buf.data();
  plat::pb32(h, fbfile::kStamp);
  plat::pb32(h + fbfile::kOffEntries, entries);
  plat::pb32(h + fbfile::kOffNames, uint32_t(procs.size()));
  plat::pb32(h + fbfile::kOffUid, uint32_t(getuid()));
  plat::pb32(h + fbfile::kOffGid, uint32_t(getgid()));
  plat::pb32(h + fbfile::kOffEuid, uint32_t(geteuid()));
  plat::pb32(h + fbfile::kOffEgid, uint32_t(getegid()));
  plat::pb32(h + fbfile::kOffArgs, uint32_t(o.argc));
  plat::pb32(h + fbfile::kOffMajor, fbfile::kMajor);
  plat::pb32(h + fbfile::kOffMinor, fbfile::kMinor);
  time_t t = time_t(o.start_time);
  if (const char *c = std::ctime(&t)) std::memcpy(h + fbfile::kOffTime, c, std::min<size_t>(std::strlen(c) + 1, 26));
  flush(out, buf, "Writing feedback header");

  // The strings belong to the file's preamble: a failure there is reported
  // as one of the header.
  for (int k = 0; k < o.argc; ++k) put_padded(buf, o.argv[k], std::strlen(o.argv[k]));
  for (size_t k = 0; k < procs.size(); ++k) {
    ProcRec *p = procs[k];
    p->index = int(k);
    put_padded(buf, p->file, std::strlen(p->file), p->name, std::strlen(p->name));
  }
  flush(out, buf, "Writing feedback header");

  for (size_t k = procs.size(); k-- > 0;) {
    const ProcRec *p = procs[k];
    if (!qualifies(p)) continue;
    put(buf, fbfile::kProcTag);
    const uint32_t words[fbfile::kProcWords] = {uint32_t(p->index), lowest_line(p), p->own_invocations,
                                                p->cycles[0], p->cycles[1], p->instructions, p->caller_records,
                                                p->blocks, p->gmask, p->fmask, 0, 0, 0};
    for (uint32_t w : words) put(buf, w);
    flush(out, buf, "Writing per-proc feedback");
    for (const CallRec *c = p->callers; c; c = c->next) {
      const ProcRec *caller = c->the_line ? c->the_line->proc : nullptr;
      put(buf, fbfile::kCallTag);
      put(buf, caller ? uint32_t(caller->index) : 0xFFFFFFFFu);
      put(buf, caller ? line_offset(c->the_line, caller) : 0xFFFFFFFFu);
      put(buf, caller && caller->entered ? c->count : 0xFFFFFFFFu);
    }
    flush(out, buf, "Writing per-call feedback");
    for (const BlockRec *b = p->block_list; b; b = b->next) {
      put(buf, fbfile::kBlockTag);
      put(buf, line_offset(b->min_line, p));
      put(buf, p->entered ? b->count : 0);
    }
    flush(out, buf, "Writing per-bb feedback");
  }
  // Buffered writes fail at the latest here; a short file must not pass.
  if (std::fflush(out) != 0) write_failed(entries ? "Writing per-bb feedback" : "Writing feedback header");
}

}  // namespace vornic
