// Rewriting objects: copies written out whole, checked with readelf,
// objdump and by running the programs under qemu.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "libobj/obj.h"
#include "libobj/symnav.h"
#include "profmsg.h"
#include "tools.h"

namespace {

// Names are fixed, so each test picks its own to keep from overwriting another's output.
std::string tmp(const std::string &name) {
  return std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/" + name;
}

// The mode is set explicitly because fopen does not create executable files.
void copy_file(const std::string &from, const std::string &to) {
  auto b = lt::slurp(from);
  FILE *f = fopen(to.c_str(), "wb");
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
  chmod(to.c_str(), 0755);
}

// Rewrites `in` into `out` unchanged; the standard output the library
// prints on the way is returned.
std::string rewrite(const std::string &in, const std::string &out) {
  // obj_rewrite prepares the copy and obj_close on it writes the file, so the capture surrounds
  // that close. The descriptors are local, and the file at `out` is complete once this returns.
  obj o{}, n{};
  EXPECT_NE(obj_open(&o, in.c_str()), nullptr) << in;
  EXPECT_NE(obj_rewrite(&n, &o, out.c_str()), nullptr) << out;
  obj_close(&o);  // the copy must not need its source any more
  testing::internal::CaptureStdout();
  EXPECT_EQ(obj_close(&n), 0);
  return testing::internal::GetCapturedStdout();
}

// -W keeps each table row on one line, which the line-by-line patterns below depend on.
std::string readelf(const std::string &opts, const std::string &file) {
  return lt::run("mips-linux-gnu-readelf -W " + opts + " " + file);
}

// readelf -S with the file offsets taken out.
std::string sections_but_offsets(const std::string &file) {
  std::string out;
  // Group 1 runs from the index through the address, group 2 is what follows the offset. A row
  // holding "00400110 000110 000200" becomes "00400110 000200". The name may be empty, as it is
  // for section 0.
  static const std::regex row(R"(^(\s*\[\s*\d+\]\s+\S*\s+\S+\s+[0-9a-f]{8}) [0-9a-f]{6,}(.*)$)");
  for (const std::string &l : lt::lines(readelf("-S", file))) {
    if (l.find("section headers, starting at offset") != std::string::npos) continue;
    std::smatch m;
    // Lines that are not section rows are kept whole, so a change in them still fails the
    // comparison.
    out += std::regex_search(l, m, row) ? m[1].str() + m[2].str() : l;
    out += "\n";
  }
  return out;
}

// The tags the rewriter leaves alone or refreshes, from its table; every
// other tag of the file is reported.
std::set<uint32_t> handled_tags() {
  // This list repeats the library's own table. A tag the library learns to handle must be added
  // here too, or the expected text will hold a line that is never printed.
  return {0, 1, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 17, 18, 19, 0x70000001, 0x70000002, 0x70000003,
          0x70000004, 0x70000005, 0x70000006, 0x70000007, 0x70000008, 0x70000009, 0x7000000a,
          0x7000000b, 0x70000010, 0x70000011, 0x70000012, 0x70000013, 0x70000014, 0x70000016};
}

std::string expected_not_handled(const std::string &file) {
  // Builds the text in file order, one line per entry, with a repeated tag repeated, because the
  // caller compares it whole with what was printed. Tag 0x6ffffffb gives "DT(0x6ffffffb) not
  // handled".
  std::string s;
  static const std::regex re(R"(^\s*0x([0-9a-f]+)\s+\()");
  auto handled = handled_tags();
  for (const std::string &l : lt::lines(readelf("-d", file))) {
    std::smatch m;
    if (!std::regex_search(l, m, re)) continue;
    uint32_t tag = lt::hex(m[1]);
    if (!handled.count(tag)) {
      char b[64];
      snprintf(b, sizeof b, "DT(0x%x) not handled\n", tag);
      s += b;
    }
  }
  return s;
}

TEST(Rewrite, SharedObjectUnchangedMatchesReadelf) {
  std::string in = lt::fixture("libx.so"), out = tmp("libx_rw.so");
  std::string printed = rewrite(in, out);
  EXPECT_EQ(printed, expected_not_handled(in));
  EXPECT_EQ(readelf("-d", out), readelf("-d", in));
  EXPECT_EQ(readelf("--dyn-syms", out), readelf("--dyn-syms", in));
  EXPECT_EQ(readelf("-x .got", out), readelf("-x .got", in));
  // Segment offsets are compared as they are; the section table is the one compared without its
  // offsets.
  EXPECT_EQ(readelf("-l", out), readelf("-l", in));
  EXPECT_EQ(sections_but_offsets(out), sections_but_offsets(in));
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

struct RunResult {
  std::string out;
  int status;
};
// `extra` comes before the file name, so it reaches the emulator as options and not the program as
// arguments.
RunResult qemu(const std::string &emu, const std::string &file, const std::string &extra = "") {
  RunResult r;
  r.out = lt::run(emu + " " + extra + " " + file, &r.status);
  return r;
}

TEST(Rewrite, StaticProgramsStillRun) {
  struct {
    // One program for each byte order, each with the emulator that matches it.
    const char *file, *emu;
  } cases[] = {{"static_exe", "qemu-mips"}, {"static_le_exe", "qemu-mipsel"}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.file);
    std::string in = lt::fixture(c.file), out = tmp(std::string(c.file) + "_rw");
    rewrite(in, out);
    RunResult a = qemu(c.emu, in), b = qemu(c.emu, out);
    // Checking the original against fixed text comes first: if the emulator could not start, two
    // equal outputs would prove nothing.
    EXPECT_EQ(a.out, "fixture ok\n");
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.status, a.status);
    EXPECT_EQ(sections_but_offsets(out), sections_but_offsets(in));
    // The symbolic tables start on a page boundary after the sections.
    obj o{};
    ASSERT_NE(obj_open(&o, out.c_str()), nullptr);
    ASSERT_NE(obj_phdrr(&o), nullptr);
    // The difference of the two pointers is the header's offset within the mapped image.
    EXPECT_EQ((obj_phdrr(&o) - obj_map_address(&o)) % 4096, 0);
    obj_close(&o);
  }
}

TEST(Rewrite, DynamicProgramStillRuns) {
  std::string in = lt::fixture("dyn_exe"), out = tmp("dyn_rw");
  rewrite(in, out);
  // -L tells qemu where to look for the MIPS loader and libraries, and -E sets the library path
  // inside the emulated program so that it finds the fixtures' shared objects.
  std::string env = "-L /usr/mips-linux-gnu -E LD_LIBRARY_PATH=" + std::string(FIXTURE_DIR);
  RunResult a = qemu("qemu-mips", in, env), b = qemu("qemu-mips", out, env);
  // Two runs that both failed to start could have equal, empty outputs; this rules that out.
  EXPECT_FALSE(a.out.empty());
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(b.status, a.status);
  EXPECT_EQ(readelf("-d", out), readelf("-d", in));
}

TEST(Rewrite, TextAndBssGrowUpToTheirLimits) {
  // The variant supplies the "check" prefix looked for below. Both it and the hooks outlive this
  // test, so they are put back at the end; the failed-write test, for one, expects an exact
  // message on standard error.
  profmsg::set_variant(profmsg::kCheck);
  obj_set_message_hooks(profmsg::error, profmsg::warning, profmsg::fatal);
  std::string in = lt::fixture("libx.so"), out = tmp("libx_big.so");
  obj o{}, n{};
  ASSERT_NE(obj_open(&o, in.c_str()), nullptr);
  ASSERT_NE(obj_rewrite(&n, &o, out.c_str()), nullptr);
  uint32_t text = obj_text_size(&n);
  unsigned char *old_sym = obj_dynsym(&n);
  // Grows the text to exactly MAXTSZ, so that the one-byte request below is the smallest that can
  // exceed the limit. A refused request must leave the size as it was.
  ASSERT_EQ(obj_extend_text_segment(&n, long(MAXTSZ - text)), 0);
  EXPECT_EQ(obj_text_size(&n), MAXTSZ);
  // The tables in the grown text follow it to its new place.
  (void)old_sym;
  // The source is still open here because it supplies the expected name. Pointers into the text
  // must be fetched again after it grows, as obj_dynsym_name does for itself.
  EXPECT_STREQ(obj_dynsym_name(&n, 2), obj_dynsym_name(&o, 2));
  EXPECT_EQ(obj_vtop(&n, MAXTSZ - 1)[0], 0);  // the new bytes are zero
  testing::internal::CaptureStderr();
  EXPECT_EQ(obj_extend_text_segment(&n, 1), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("check: Error: "), std::string::npos);
  EXPECT_EQ(obj_text_size(&n), MAXTSZ);

  // Data and bss share one limit, so the room left for bss is MAXDSZ less both. With 0x300 bytes
  // of data and 0x100 of bss it would be MAXDSZ - 0x400.
  uint32_t used = obj_data_size(&n) + obj_bss_size(&n);
  uint32_t bss = obj_bss_size(&n);
  ASSERT_EQ(obj_extend_bss_segment(&n, long(MAXDSZ - used)), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(obj_extend_bss_segment(&n, 1), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("check: Error: "), std::string::npos);
  EXPECT_EQ(obj_bss_size(&n), bss + (MAXDSZ - used));
  obj_close(&o);
  testing::internal::CaptureStdout();
  ASSERT_EQ(obj_close(&n), 0);
  testing::internal::GetCapturedStdout();

  // The groups are file offset, virtual address, file size, memory size, flags and alignment; the
  // physical address is matched but not kept.
  static const std::regex load(
      R"(LOAD\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(R E|RW)\s+0x([0-9a-f]+))");
  int seen = 0;
  for (const std::string &l : lt::lines(readelf("-l", out))) {
    std::smatch m;
    if (!std::regex_search(l, m, load)) continue;
    ++seen;
    if (m[5] == "R E") {
      EXPECT_EQ(lt::hex(m[3]), MAXTSZ);
    } else {
      // The data follows the grown text at the first offset a loader can
      // map: congruent with its address modulo its alignment.
      const uint32_t off = lt::hex(m[1]), vaddr = lt::hex(m[2]), align = lt::hex(m[6]);
      // These three checks together allow a single offset. If the text ended at 0x20000, with
      // alignment 0x10000 and address 0x50450, it would be 0x20450.
      EXPECT_GE(off, MAXTSZ);
      EXPECT_LT(off, MAXTSZ + align);
      EXPECT_EQ(off % align, vaddr % align);
      // The memory size is checked and not the file size, since bss takes up memory without bytes
      // in the file.
      EXPECT_EQ(lt::hex(m[4]), MAXDSZ);
    }
  }
  // If no row matched the pattern the loop would check nothing; the count makes that a failure.
  EXPECT_EQ(seen, 2);
  obj_set_message_hooks(nullptr, nullptr, nullptr);
  profmsg::set_variant(profmsg::kVornic);
}

TEST(Rewrite, FailedWriteIsReportedToTheCaller) {
  obj o{}, n{};
  ASSERT_NE(obj_open(&o, lt::fixture("libx.so").c_str()), nullptr);
  // /dev/full can be opened but refuses each write for lack of space. The rewrite therefore
  // succeeds, and the error must come out of obj_close, where the bytes are written.
  ASSERT_NE(obj_rewrite(&n, &o, "/dev/full"), nullptr);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(obj_close(&n), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "obj_write failed\n");
  obj_close(&o);
  EXPECT_EQ(obj_rewrite(&n, &o, "/nonexistent/dir/out"), nullptr);
}

// Counts directory entries whose names begin with `prefix`. Searching backwards from position 0
// can match nowhere but at the start of the name.
int leftovers(const std::string &dir, const std::string &prefix) {
  int n = 0;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d))
    if (std::string(e->d_name).rfind(prefix, 0) == 0) ++n;
  closedir(d);
  return n;
}

TEST(Rewrite, OutputThatIsTheInputIsReplacedWhole) {
  std::string path = tmp("inplace.so");
  copy_file(lt::fixture("libx.so"), path);
  auto before = lt::slurp(path);
  obj o{}, n{};
  ASSERT_NE(obj_open(&o, path.c_str()), nullptr);
  // The output path is the input's own. The new contents go to a temporary beside it and take its
  // place when the copy is closed.
  ASSERT_NE(obj_rewrite(&n, &o, path.c_str()), nullptr);
  EXPECT_EQ(lt::slurp(path), before);  // the input is intact until the end
  testing::internal::CaptureStdout();
  ASSERT_EQ(obj_close(&n), 0);
  testing::internal::GetCapturedStdout();
  obj_close(&o);
  EXPECT_EQ(readelf("-d", path), readelf("-d", lt::fixture("libx.so")));
  EXPECT_EQ(readelf("--dyn-syms", path), readelf("--dyn-syms", lt::fixture("libx.so")));
  // The one match is the output itself; a temporary left behind shares the prefix and would make
  // it two.
  EXPECT_EQ(leftovers(std::string(getenv("TMPDIR")), "inplace.so"), 1);
}

TEST(Rewrite, AddedAbsoluteSymbolIsWrittenAndFound) {
  std::string in = lt::fixture("static_exe"), out = tmp("static_abs");
  obj o{}, n{};
  ASSERT_NE(obj_open(&o, in.c_str()), nullptr);
  ASSERT_NE(obj_rewrite(&n, &o, out.c_str()), nullptr);
  obj_close(&o);
  // Looked up before the addition, so that a failure to find main afterwards can be blamed on the
  // added symbol.
  long before = search_externals(&n, "main", 1);
  ASSERT_GE(before, 0);
  ASSERT_NE(obj_add_global_abs_symbol(&n, "added_symbol", 0x12345), nullptr);
  ASSERT_EQ(obj_close(&n), 0);
  // The descriptor is reused to read the file from disk, so the checks below see what was written
  // and not what the copy held in memory.
  ASSERT_NE(obj_open(&o, out.c_str()), nullptr);
  long s = search_externals(&o, "added_symbol", 1);
  ASSERT_GE(s, 0);
  EXPECT_EQ(symbol_value(&o, s), 0x12345);
  EXPECT_EQ(symbol_type(&o, s), 1);
  EXPECT_EQ(symbol_class(&o, s), 5);
  EXPECT_EQ(symbol_iaux(&o, s), kIndexNil);
  EXPECT_GE(search_externals(&o, "main", 1), 0);
  obj_close(&o);
  // A larger symbol table must not disturb what the program loads and runs.
  EXPECT_EQ(qemu("qemu-mips", out).out, "fixture ok\n");
}

TEST(Rewrite, CoffExecutableKeepsSectionsAndSymbols) {
  std::string in = lt::fixture("static.coff"), out = tmp("static_rw.coff");
  // Put the section headers out of address order first.
  auto img = lt::slurp(in);
  // Two neighbouring 40-byte section headers, starting at 76 = 20 + 56, after the file header and
  // the optional header. Both are copied out first, because writing one over the other in place
  // would lose it.
  std::vector<unsigned char> a(img.begin() + 76, img.begin() + 116), b(img.begin() + 116, img.begin() + 156);
  std::copy(b.begin(), b.end(), img.begin() + 76);
  std::copy(a.begin(), a.end(), img.begin() + 116);
  std::string shuffled = tmp("shuffled.coff");
  FILE *f = fopen(shuffled.c_str(), "wb");
  fwrite(img.data(), 1, img.size(), f);
  fclose(f);
  // Makes sure the exchange changed what objdump sees; otherwise the order check below would pass
  // without any sorting.
  ASSERT_NE(lt::run("objdump -h " + shuffled), lt::run("objdump -h " + in));
  rewrite(shuffled, out);
  static const std::regex row(R"(^\s*(\d+)\s+(\S+)\s+([0-9a-f]{8})\s+([0-9a-f]{8}))");
  // Keeps name, size and address in the order listed. The index is dropped, and the file offset is
  // not captured, since the rewriter may lay the sections out afresh.
  auto rows = [&](const std::string &file) {
    std::vector<std::string> v;
    for (const std::string &l : lt::lines(lt::run("objdump -h " + file))) {
      std::smatch m;
      if (std::regex_search(l, m, row)) v.push_back(m[2].str() + " " + m[3].str() + " " + m[4].str());
    }
    return v;
  };
  EXPECT_EQ(rows(out), rows(in));  // back in address order
  for (const char *s : {".text", ".rodata", ".data", ".got", ".comment"}) {
    std::string cmd = std::string("objcopy -O binary -j ") + s + " ";
    // objcopy extracts the raw bytes of one section, so contents are compared wherever the section
    // lies in each file.
    EXPECT_EQ(lt::run(cmd + out + " /dev/stdout"), lt::run(cmd + in + " /dev/stdout")) << s;
  }
  auto syms = [](const std::string &file) {
    auto l = lt::lines(lt::run("objdump -t " + file));
    // The opening lines name the file, which differs between the two, so they are skipped. The min
    // keeps the start within range when the output is shorter than that.
    return std::vector<std::string>(l.begin() + std::min<size_t>(2, l.size()), l.end());
  };
  EXPECT_EQ(syms(out), syms(in));
}

TEST(Rewrite, DynamicUpdateReportsUnknownTagsAndMissingInit) {
  obj o{}, n{};
  ASSERT_NE(obj_open(&o, lt::fixture("libx.so").c_str()), nullptr);
  ASSERT_NE(obj_rewrite(&n, &o, tmp("libx_dyn.so").c_str()), nullptr);
  unsigned char *d = obj_dynamic(&n);
  ASSERT_NE(d, nullptr);
  const plat::Codec &c = obj_codec(&n);
  // Entries are eight bytes, tag then value, and tag 0 ends the table.
  for (unsigned char *p = d; c.r32(p) != 0; p += 8)
    if (c.r32(p) == 12) c.w32(p, 0x6000000);  // DT_INIT becomes a tag nobody knows
  // The descriptor still knows the init address although its entry is gone. That is the state
  // ".init undone" reports: an address with no entry to receive it. The fini entry was not
  // touched, so its message must be absent.
  ASSERT_NE(obj_init_address(&n), 0u);
  testing::internal::CaptureStdout();
  obj_update_dynamic(&n, d);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("DT(0x6000000) not handled\n"), std::string::npos);
  EXPECT_NE(out.find(".init undone\n"), std::string::npos);
  EXPECT_EQ(out.find(".fini undone"), std::string::npos);
  // Refreshed entries take the descriptor's values.
  obj_set_timestamp(&n, 5);
  obj_set_dynflags(&n, 0x12);
  testing::internal::CaptureStdout();
  obj_update_dynamic(&n, d);
  testing::internal::GetCapturedStdout();
  for (unsigned char *p = d; c.r32(p) != 0; p += 8) {
    if (c.r32(p) == 0x70000005) { EXPECT_EQ(c.r32(p + 4), 0x12u); }
  }
  obj_close(&o);
  testing::internal::CaptureStdout();
  obj_close(&n);
  testing::internal::GetCapturedStdout();
}

TEST(Rewrite, GpValueOffsetsAndRounding) {
  obj o{};
  std::string in = lt::fixture("static_exe");
  ASSERT_NE(obj_open(&o, in.c_str()), nullptr);
  auto reginfo = lt::hexdump_bytes(readelf("-x .reginfo", in));
  ASSERT_EQ(reginfo.size(), 24u);
  // The gp value is the last of the six words in .reginfo, at byte 20.
  EXPECT_EQ(obj_gpvalue(&o), plat::ub32(&reginfo[20]));
  // The offsets count through the text and go straight on into the data: the first text byte is 0
  // and the first data byte equals the text size. Addresses below the text or in the gap between
  // the two answer -1.
  EXPECT_EQ(obj_vtofo(&o, obj_text_start(&o)), 0);
  EXPECT_EQ(obj_vtofo(&o, obj_data_start(&o)), long(obj_text_size(&o)));
  EXPECT_EQ(obj_vtofo(&o, obj_text_start(&o) - 4), -1);
  EXPECT_EQ(obj_vtofo(&o, obj_text_start(&o) + obj_text_size(&o) + 4), -1);  // between text and data
  obj_close(&o);
  // Zero and exact multiples stay as they are; anything else goes up to the next multiple.
  EXPECT_EQ(ldroundup(0, 16), 0u);
  EXPECT_EQ(ldroundup(17, 16), 32u);
  EXPECT_EQ(ldroundup(4096, 4096), 4096u);
  ASSERT_NE(obj_open(&o, lt::fixture("libx.so").c_str()), nullptr);
  // libx.so defines no "end": nothing on the chain of its hash bucket.
  EXPECT_EQ(readelf("--dyn-syms", lt::fixture("libx.so")).find(" end\n"), std::string::npos);
  EXPECT_EQ(obj_end(&o), 0u);
  obj_close(&o);
}

// Text moved by 0x40 and data by 0x100: every dynamic symbol and global GOT
// entry in those ranges follows, the page entries of the GOT stay.
TEST(Rewrite, MapDynamicMovesSymbolsAndGotEntries) {
  obj o{}, n{};
  std::string in = lt::fixture("libx.so");
  ASSERT_NE(obj_open(&o, in.c_str()), nullptr);
  ASSERT_NE(obj_rewrite(&n, &o, tmp("libx_map.so").c_str()), nullptr);
  uint32_t tl = obj_text_start(&n), tn = obj_text_size(&n);
  uint32_t dl = obj_data_start(&n), dn = obj_data_size(&n) + obj_bss_size(&n);
  // One element for each four-byte word of the old segment, holding that word's new address. The
  // extra element covers a size that is not a multiple of four. The data map spans the bss as
  // well.
  std::vector<uint32_t> tmap(tn / 4 + 1), dmap(dn / 4 + 1);
  for (size_t i = 0; i < tmap.size(); ++i) tmap[i] = tl + uint32_t(4 * i) + 0x40;
  for (size_t i = 0; i < dmap.size(); ++i) dmap[i] = dl + uint32_t(4 * i) + 0x100;
  // The mapping changes the symbols in place, so the old values must be saved first.
  std::vector<uint32_t> before(size_t(obj_dynsymcount(&n)));
  for (int i = 0; i < obj_dynsymcount(&n); ++i) before[size_t(i)] = obj_dynsym_value(&n, i);
  auto got = lt::hexdump_bytes(readelf("-x .got", in));
  testing::internal::CaptureStderr();
  obj_map_dynamic(&n, tl, tn, tmap.data(), dl, dn, dmap.data());
  testing::internal::GetCapturedStderr();
  for (int i = 0; i < obj_dynsymcount(&n); ++i) {
    uint32_t v = before[size_t(i)], want = v;
    // The lookup works by whole words, so the low two bits are lost: tl + 6 falls in word 1 and
    // becomes tl + 0x44. A value of 0 is left alone, and so is an address outside both ranges.
    if (v && v >= tl && v - tl < tn) want = tl + (v - tl) / 4 * 4 + 0x40;
    else if (v && v >= dl && v - dl < dn) want = dl + (v - dl) / 4 * 4 + 0x100;
    EXPECT_EQ(obj_dynsym_value(&n, i), want) << i;
  }
  int nloc = obj_locgotcount(&n);
  // Page entries form a run at the front of the local part, recognised by a zero low half. The
  // first entry that breaks the run ends it for good, so a later address that happens to end in
  // 0000 is still expected to move.
  bool leading = true;
  for (size_t k = 0; k < got.size() / 4; ++k) {
    uint32_t v = plat::ub32(&got[4 * k]), want = v;
    if (int(k) < nloc && leading && (v & 0xffff) == 0) {
      // a page entry: left alone
    } else {
      leading = false;
      if (v >= tl && v - tl < tn) want = tl + (v - tl) / 4 * 4 + 0x40;
      else if (v >= dl && v - dl < dn) want = dl + (v - dl) / 4 * 4 + 0x100;
    }
    // Past the local entries, the table runs parallel to the dynamic symbols from obj_gotsym on.
    // With 5 local entries and a first symbol of 12, entry 7 belongs to symbol 14.
    uint32_t have = int(k) < nloc ? obj_locgot(&n, int(k)) : obj_dynsym_got(&n, obj_gotsym(&n) + int(k) - nloc);
    EXPECT_EQ(have, want) << k;
  }
  obj_close(&o);
  testing::internal::CaptureStdout();
  obj_close(&n);
  testing::internal::GetCapturedStdout();
}

// A dynamic relocation of a data symbol that moves: R_MIPS_32 and
// R_MIPS_REL32 (the type of ELF outputs) both carry the symbol's new address
// into the word they name; another type is reported and leaves the word.
TEST(Rewrite, MapDynamicFollowsWordRelocationsOfBothTypes) {
  struct Case {
    uint32_t type;
    bool moved;
  };
  // The symbol moves in all three cases; `moved` tells whether the word named by the relocation
  // follows it.
  for (const Case k : {Case{R_MIPS_32, true}, Case{R_MIPS_REL32, true}, Case{R_MIPS_26, false}}) {
    SCOPED_TRACE(k.type);
    obj o{}, n{};
    ASSERT_NE(obj_open(&o, lt::fixture("libx.so").c_str()), nullptr);
    ASSERT_NE(obj_rewrite(&n, &o, tmp("libx_rel.so").c_str()), nullptr);
    ASSERT_GE(obj_dynrelsz(&n), 8);
    int sym = -1;
    for (int i = 0; i < obj_dynsymcount(&n); ++i)
      if (const char *nm = obj_dynsym_name(&n, i); nm && std::string(nm) == "lib_value") sym = i;
    // Index 0 is the reserved null symbol in ELF, so a real match is above it; -1 means the name
    // was not found.
    ASSERT_GT(sym, 0);
    const uint32_t old = obj_dynsym_value(&n, sym);
    // lib_value's own word is made to hold its address, and the first
    // relocation to name that word.
    const plat::Codec &c = obj_codec(&n);
    unsigned char *w = obj_vtop(&n, old);
    ASSERT_NE(w, nullptr);
    // The word must hold the symbol's old address before the mapping, which is why "Bad contents"
    // may not appear in the messages below.
    c.w32(w, old);
    c.w32(obj_dynrel(&n), old);
    // The second word of a relocation holds the symbol index above an eight-bit type: symbol 7
    // with type 3 is 0x703.
    c.w32(obj_dynrel(&n) + 4, uint32_t(sym) << 8 | k.type);
    uint32_t tl = obj_text_start(&n), tn = obj_text_size(&n);
    uint32_t dl = obj_data_start(&n), dn = obj_data_size(&n) + obj_bss_size(&n);
    std::vector<uint32_t> tmap(tn / 4 + 1), dmap(dn / 4 + 1);
    // The text maps onto itself here, so any change seen below comes from the 0x100 shift of the
    // data.
    for (size_t i = 0; i < tmap.size(); ++i) tmap[i] = tl + uint32_t(4 * i);
    for (size_t i = 0; i < dmap.size(); ++i) dmap[i] = dl + uint32_t(4 * i) + 0x100;
    testing::internal::CaptureStderr();
    obj_map_dynamic(&n, tl, tn, tmap.data(), dl, dn, dmap.data());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(obj_dynsym_value(&n, sym), old + 0x100);
    EXPECT_EQ(c.r32(w), k.moved ? old + 0x100 : old);
    EXPECT_EQ(err.find("Bad contents"), std::string::npos) << err;
    // The complaint must appear exactly when the word was left alone, so both a missing and an
    // unexpected message fail.
    EXPECT_EQ(err.find("Don't know what to do with Elf relocation type " + std::to_string(k.type)) !=
                  std::string::npos,
              !k.moved)
        << err;
    obj_close(&o);
    testing::internal::CaptureStdout();
    obj_close(&n);
    testing::internal::GetCapturedStdout();
  }
}

}  // namespace

// An object discarded, as a run that ends early leaves it, is freed and
// writes nothing: the copy stays as empty as the rewrite made it, and the
// temporary of a copy that was to replace its input is removed.
TEST(Rewrite, DiscardedCopyWritesNothing) {
  // mkdtemp replaces the six X's in the string's own buffer, so the string cannot be const. A new
  // directory for each run keeps files of earlier runs out of the counts below.
  std::string tmpl = tmp("discardXXXXXX");
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  const std::string out = dir + "/copy.so";
  obj o{}, n{};
  ASSERT_NE(obj_open(&o, lt::fixture("libx.so").c_str()), nullptr);
  ASSERT_NE(obj_rewrite(&n, &o, out.c_str()), nullptr);
  obj_discard(&n);
  obj_discard(&o);
  // The pointers are cleared, and both descriptors are used again for the second half of the test.
  EXPECT_EQ(n.o_praw, nullptr);
  EXPECT_EQ(o.o_praw, nullptr);
  EXPECT_EQ(n.o_extra, nullptr);
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  // The file exists already, since obj_rewrite creates it, but no contents have reached it.
  EXPECT_EQ(st.st_size, 0);

  const std::string in = dir + "/in.so";
  copy_file(lt::fixture("libx.so"), in);
  ASSERT_NE(obj_open(&o, in.c_str()), nullptr);
  ASSERT_NE(obj_rewrite(&n, &o, in.c_str()), nullptr);
  // The dot at the end of the prefix leaves out in.so itself, so this counts temporaries: one
  // while the copy is pending, none once it is discarded.
  EXPECT_EQ(leftovers(dir, "in.so."), 1);
  obj_discard(&n);
  obj_discard(&o);
  EXPECT_EQ(leftovers(dir, "in.so."), 0);
  EXPECT_EQ(lt::slurp(in), lt::slurp(lt::fixture("libx.so")));
}
