// Placement of dynamic executables and shared objects (text from the
// origin after the headers and dynamic sections, data with the GOT), the
// registry's addresses, the second layout after conversion, the stub area
// of undefined procedures and the -init/-fini call stubs.
#include "dso_layout.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compact.h"
#include "conv_reloc.h"
#include "conv_map.h"
#include "diag.h"
#include "dynlist.h"
#include "dynscn.h"
#include "elfhdr.h"
#include "globals.h"
#include "got.h"
#include "layout.h"
#include "lists.h"
#include "merge.h"
#include "objfile.h"
#include "platform/endian.h"
#include "registry.h"
#include "tables.h"
#include "telmar.h"
#include "unwind.h"

// Places the sections of dynamic output twice. dso_layout_start saves the section bases,
// dso_layout assigns text, data and GOT addresses and estimates how far conversion will grow the
// text, and dso_second_layout numbers the dynamic symbols, converts the code, restores the saved
// bases and lays out again with the grown sizes. Symbol values, GOT entries and stubs are then
// moved to the final addresses. The first text base stays in first_t_base; if a later layout does
// not land where the estimate said, the program executes itself again with the observed count as
// an option.
MEXTR *prld_obj_head;
uint32_t first_t_base;
int relocation_count;
int elf_warning_produced;

namespace {

// Filled by dso_layout and handed to registry_update by dso_second_layout, so it has to outlive
// both calls.
so_request request;
std::vector<int32_t> dynamic_order;  // what pextmap points at
bool registry_opened;
std::string request_name;
// The bases as the options left them, for the second layout.
struct Bases {
  uint32_t rd, seg0, seg1, t, i, f, d, sd, sb, b, l8, l4;
} saved;
// Static because pinitraw and pfiniraw point at these buffers after dso_second_layout has
// returned.
unsigned char init_stub[64], fini_stub[64];
constexpr const char *kRestartOption = "-extra_text_sections";

MEXTR *enter_if_absent(const char *name) {
  MEXTR *m = slookup_mext(name);
  return m ? m : senter_mext(name);
}

// The bytes of the stub area's words go out in the target's order.
void put_words(unsigned char *at, const uint32_t *w, int n) {
  const plat::Codec &c = plat::codec(targetsex == 1 ? 1 : 0);
  for (int k = 0; k < n; ++k) c.w32(at + 4 * k, w[k]);
}

[[noreturn]] void start_again(int observed) {
  char **vec = nullptr;
  // A run that was itself started again stops here, which keeps a link whose text never settles
  // from restarting for ever.
  if (!restart_arguments(g_argc, g_argv, observed, &vec))
    error(1, "text moved by %d 64 KB units again after the link was started again with %s\n",
          observed, kRestartOption);
  // The program that is running, as the system names it: never one that the
  // current directory or PATH would choose.
  char self[PATH_MAX];
  // readlink adds no terminating null, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  cleanup_output();
  // A successful execv discards this process's memory, buffered output included, so both streams
  // are flushed first.
  std::fflush(stdout);
  std::fflush(stderr);
  if (n > 0) {
    self[n] = '\0';
    execv(self, vec);
  }
  // Reached when readlink failed or the first execv returned, which it does only on failure; the
  // link in /proc is then executed directly.
  execv("/proc/self/exe", vec);
  error(1, "cannot start %s again: %s\n", progname, std::strerror(errno));
  telmar_exit(1);
}

}  // namespace

bool restart_arguments(int argc, char **argv, int observed, char ***out) {
  // A run that was started again ends with the option and its value.
  if (argc >= 3 && std::strcmp(argv[argc - 2], kRestartOption) == 0) return false;
  // Static because *out points into both after the return; another call overwrites them. The value
  // is assigned before its data() is taken, since assigning may move the string.
  static std::vector<char *> vec;
  static std::string value;
  value = std::to_string(observed);
  vec.assign(argv, argv + argc);
  // With arguments "p a.o" and observed 2 the vector becomes p, a.o, -extra_text_sections, 2,
  // null. The option has to stay second to last, where the test above looks for it.
  vec.push_back(const_cast<char *>(kRestartOption));
  vec.push_back(value.data());
  vec.push_back(nullptr);
  *out = vec.data();
  return true;
}

void dso_layout_start() {
  if (sharable == 1) {
    // Looked up but not entered, so it stays null when nothing in the link names it; with both
    // abiflag and ELFflag set that is an error.
    prld_obj_head = slookup_mext("__rld_obj_head");
    if (abiflag && ELFflag && !prld_obj_head)
      error(1, "assertion failed: prld_obj_head at %s line %d\n", "layout", 1648);
    // Names without a leading underscore belong to the C program's own name space, so they are
    // entered only under this condition.
    const bool ansi = ansi_mode == 0 || fansi;
    ld._etext = enter_if_absent("_etext");
    ld._edata = enter_if_absent("_edata");
    ld._end = enter_if_absent("_end");
    if (ansi) {
      ld.etext = enter_if_absent("etext");
      ld.edata = enter_if_absent("edata");
      ld.end = enter_if_absent("end");
    }
    ld._ftext = enter_if_absent("_ftext");
    ld._fdata = enter_if_absent("_fdata");
    ld._fbss = enter_if_absent("_fbss");
  }
  // Taken for every value of sharable. The fields are filled by position and share one type, so a
  // swapped pair would compile and silently misplace a section.
  saved = Bases{rd_base, seg_base[0], seg_base[1], t_base, i_base, f_base,
                d_base, sd_base, sb_base, b_base, l8_base, l4_base};
}

int dso_layout(int hdrsize) {
  if (Bflag) error(8, "-B value ignored for %s files\n", outmagic == 0x10b ? "ZMAGIC" : "LIBMAGIC");
  if (sharable == 2) {
    // Layout runs more than once in a link, but the registry is opened only the first time.
    if (!registry_opened) {
      if (!registry_open(registry_file_name.c_str(), registry_mode))
        error(1, "Can't open shared object registry file\n");
      registry_opened = true;
    }
    request_name = soname;
    request.name = request_name.c_str();
    // The request still holds the addresses of an earlier layout, which must not pass for wishes
    // of this one.
    request.text_address = 0;
    request.data_address = 0;
    // The sizes come from the objects and wrap as the target's addresses do.
    auto sum = [](auto... v) { return (uint32_t(v) + ...); };
    request.text_size = sum(hdrsize, dsoscn_t_size, rd_size, seg_size[0], seg_size[1], t_size, i_size, f_size);
    request.data_size = sum(d_size, l8_size, l4_size, sd_size, got_size);
    request.bss_size = sum(sb_size, b_size);
    request.text_address = registry_map(&request);
  }
  uint32_t origin = base_address;
  if (Tflag) {
    // The -T value arrives in rd_base, which is overwritten a few lines below. Entering again
    // without the saved rd_base would take the previous section address for the option's value.
    origin = round(rd_base, 4096);
    if (origin != rd_base) error(8, "-T value rounded to: 0x%x\n", origin);
  } else if (outmagic == 0x123) {
    error(8, "Warning: -T value should be specified if using -c\n");
  } else {
    origin = sharable == 2 ? request.text_address : 0x400000;
  }
  // Written back even when -T overrides the registry's choice, so that registry_update records the
  // address really used.
  request.text_address = base_address = origin;
  dsoscn_base = origin + uint32_t(hdrsize);
  rd_base = dsoscn_base + uint32_t(dsoscn_t_size);
  seg_base[0] = rd_base + uint32_t(rd_size);
  seg_base[1] = seg_base[0] + uint32_t(seg_size[0]);
  t_base = seg_base[1] + uint32_t(seg_size[1]);
  // Zero marks the first layout. Later the text must have moved down by exactly
  // extra_text_sections units of 64 KB. With a first base of 0x5ffe1000 and one unit, 0x5ffd1000
  // is accepted; 0x5ffc1000 starts the link again with 2.
  if (first_t_base == 0) {
    first_t_base = t_base;
  } else if (first_t_base != uint32_t(extra_text_sections) * 65536u + t_base) {
    start_again(int(int64_t(int32_t(first_t_base - t_base)) / 65536));
  }
  i_base = round(t_base + uint32_t(t_size), 16);
  f_base = i_base + uint32_t(i_size);

  uint32_t data;
  if (Dflag) {
    data = round(d_base, 4096);
    if (data != d_base) error(8, "-D value rounded to: 0x%x\n", data);
  } else {
    if (outmagic == 0x123) error(8, "Warning: -T value should be specified if using -c\n");
    if (sharable == 2)
      data = request.data_address;
    else if (sharable == 1)
      data = abi_output ? 0x100c0000u : 0x10000000u;
    else
      data = 0x10000000u;
  }
  request.data_address = data_base = d_base = data;

  // Everything reached through the 16-bit offset from gp is counted, which leaves out b_size. A
  // GOT of 4096 bytes with 61441 bytes of small data makes 65537 and selects the big model.
  const int64_t small = int64_t(sd_size) + got_size + sb_size + l8_size + l4_size;
  need_big_got = (got_size >= 65536 || small > 65536) ? 1 : 0;
  if (vflag) std::fprintf(stderr, need_big_got ? "Using big GOT model\n" : "Using normal GOT model\n");
  // The flag keeps the second layout from repeating the warning.
  if (need_big_got && ELFflag && !elf_warning_produced) {
    elf_warning_produced = 1;
    error(8, "Warning: Program produced will not be ABI compliant\n");
    error(8, "because Global Offset Table size exceeds ABI limits\n");
  }
  // The big model puts the GOT directly after the ordinary data, ahead of the literals and small
  // data; the normal one puts it between small data and small bss, next to what shares its gp
  // range.
  if (need_big_got) {
    got_base = d_base + uint32_t(d_size);
    l8_base = got_base + uint32_t(got_size);
    l4_base = l8_base + uint32_t(l8_size);
    sd_base = l4_base + uint32_t(l4_size);
    sb_base = sd_base + uint32_t(sd_size);
  } else {
    l8_base = d_base + uint32_t(d_size);
    l4_base = l8_base + uint32_t(l8_size);
    sd_base = l4_base + uint32_t(l4_size);
    got_base = sd_base + uint32_t(sd_size);
    sb_base = got_base + uint32_t(got_size);
  }
  b_base = sb_base + uint32_t(sb_size);
  // Only what z_dsize does not cover needs zero-filled memory: sizes totalling 0x5000 with a
  // z_dsize of 0x4000 leave 0x1000, and a total of 0x3800 leaves none.
  const int64_t bss = int64_t(d_size) + got_size + l8_size + l4_size + sd_size + sb_size + b_size -
                      int64_t(z_dsize);
  z_bsize = bss > 0 ? uint32_t(bss) : 0;
  calc_gp_value();
  // Room for the instructions the conversion will add.
  relocation_count = 0;
  foreach(p_objlist_head, count_relocations, nullptr);
  // Counts the 64 KB units by which the grown text would run into the data, at 4 bytes per added
  // instruction. It starts from first_t_base because t_base may already have moved down. With data
  // at 0x10000000, an end at 0x10000004 gives (4 + 65535) / 65536 = 1, and an end at 0x10000000
  // gives 0.
  if (!extra_text_sections_defined) {
    const uint32_t v = uint32_t(t_size) + first_t_base + 4u * uint32_t(relocation_count);
    extra_text_sections = v > data ? int((v - data + 65535) / 65536) : 0;
  }
  return hdrsize;
}

int ext_cmp(int a, int b) {
  const MEXTR *x = xmext(a), *y = xmext(b);
  auto cmp = [](uint32_t p, uint32_t q) { return p < q ? -1 : p > q ? 1 : 0; };
  if (neworder) {
    const bool lx = x->ext.asym.st == stLocal, ly = y->ext.asym.st == stLocal;
    if (lx != ly) return lx ? -1 : 1;
    if (lx) return cmp(uint32_t(x->ext.asym.value), uint32_t(y->ext.asym.value));
    // Referenced symbols sort behind all others. Two referenced ones fall through to the key
    // comparison below, which is also the whole order when neworder is off.
    const bool rx = x->flags & MF_REFERENCED, ry = y->flags & MF_REFERENCED;
    if (rx != ry) return rx ? 1 : -1;
    if (!rx) return cmp(uint32_t(x->ext.asym.value), uint32_t(y->ext.asym.value));
  }
  auto key = [](const MEXTR *m) {
    uint32_t v = uint32_t(m->ext.asym.value);
    // The value .dynsym gives an undefined symbol, whose order among the
    // GOT symbols must not decrease: 0 for data, and for a procedure whose
    // address is taken (bound at load); its stub's for any other procedure.
    const uint32_t sc = m->ext.asym.sc, st = m->ext.asym.st;
    if ((sc == scUndefined || sc == scSUndefined) &&
        ((st != stProc && st != stLabel) || (st == stProc && m->addr_taken)))
      return 0u;
    // The subtraction wraps: an undefined procedure whose value is still 0, with
    // num_undefined_text at 3, gets key 0xfffffff4 and sorts near the end.
    if (m->ext.asym.sc == scUndefined && is_instruction_symbol(m)) v -= 4u * uint32_t(num_undefined_text);
    return v;
  };
  return cmp(key(x), key(y));
}

void fix_ext(int nmext, conv_section *stubs, uint32_t address) {
  if (!stubs || !stubs->raw) return;
  const uint32_t entry0[4] = {0x03e00008, 0, 0, 0};  // jr $31 and three nops
  put_words(stubs->raw, entry0, 4);
  // Slot 0 holds the entry written above, so the first procedure takes slot 1. num_undefined_text
  // counts slot 0 too, hence the strict comparison in the assertion.
  int k = 0;
  for (int i = 0; i < nmext; ++i) {
    MEXTR *m = xmext(i);
    if (m->ext.asym.sc != scUndefined || !is_instruction_symbol(m)) continue;
    ++k;
    TELMAR_ASSERT(k < num_undefined_text);
    // Stubs are 16 bytes apart: with the area at 0x400800 the second procedure's stub is at
    // 0x400820.
    const uint32_t at = address + 16u * uint32_t(k);
    if (mext_state(m) == MS_UNDEF && lazy_eval == 0) m->dyn_value = at;
    // A procedure whose address is taken keeps its value, in step with the key ext_cmp gives it.
    if (!m->addr_taken) m->ext.asym.value = int32_t(at);
    if (m->outnum >= 32768)
      error(1, "assertion failed: index < ADDRESSABLE_BY_LO at %s line %d\n", __FILE_NAME__, __LINE__);
    // The last instruction sits in the delay slot of the jalr, so $24 holds the symbol number
    // before the called code starts. One is added because entry 0 of .dynsym is the null symbol
    // while outnum counts from 0.
    const uint32_t w[4] = {
        0x8f990000u | (uint32_t(got_gpoffset) & 0xffff),  // lw $25, got_gpoffset($28)
        0x03e07821u,                                       // addu $15, $31, $0
        0x0320f809u,                                       // jalr $31, $25
        0x24180000u | ((uint32_t(m->outnum) + 1) & 0xffff)};  // addiu $24, $0, number + 1
    put_words(stubs->raw + 16 * k, w, 4);
  }
}

// Reads gp_value, the GOT figures and outnum, so it must run after the second layout has settled
// them.
void make_init_stub(unsigned char out[64], uint32_t at, const MEXTR *proc) {
  const uint32_t d = gp_value - at;
  const uint32_t lo = d & 0xffff;
  // The low half is taken as signed, so the high half makes up for a negative one. For d =
  // 0x19000, lo is 0x9000 or -0x7000, and hi is 0x20000 / 65536 = 2.
  const uint32_t hi = uint32_t((int64_t(int32_t(d)) - int16_t(lo)) / 65536) & 0xffff;
  // Offset of the procedure's GOT word from gp; the final 4 equals adding one to outnum, as
  // fix_ext does. With igotMax 10, outnum 20, gotsymno 15 and got_gpoffset -32752 it is 15 * 4 -
  // 32748 = -32688, stored as 0x8050.
  const uint32_t g = uint32_t((igotMax + int(proc ? proc->outnum : 0) - gotsymno) * 4 + got_gpoffset + 4) & 0xffff;
  const uint32_t w[16] = {0x3c1c0000u + hi, 0x279c0000u + lo, 0x0399e021, 0x27bdffd8, 0xafbc0018,
                          0xafbf0014,       0x8f990000u + g,  0,          0x0320f809, 0,
                          0x8fbf0014,       0x8fbc0018,       0x27bd0028, 0x03e00008, 0, 0};
  put_words(out, w, 16);
  obj_cm_rlc_make_gprel(at, d, 4);
}

void dso_second_layout(int hdrsize) {
  // Dynamic-symbol order.
  std::vector<int> order;
  try {
    order.resize(size_t(imextMax));
  } catch (...) {
    error(1, "ran out of memory allocating external index map\n");
  }
  for (int i = 0; i < imextMax; ++i) order[size_t(i)] = i;
  // Stable, so externals that compare equal keep their index order and the numbering is
  // reproducible.
  std::stable_sort(order.begin(), order.end(), [](int a, int b) { return ext_cmp(a, b) < 0; });
  try {
    // Copied to file scope because pextmap points at it after this function returns.
    dynamic_order.assign(order.begin(), order.end());
  } catch (...) {
    error(1, "ran out of memory allocating external index map\n");
  }
  // Stores the inverse of the order: for {2, 0, 1}, external 2 gets number 0 and external 0 gets
  // number 1.
  for (int k = 0; k < imextMax; ++k) xmext(order[size_t(k)])->outnum = uint16_t(k);
  pextmap = dynamic_order.data();
  pextmap_count = imextMax;

  // Conversion and the second layout.
  foreach(p_objlist_head, mark_addr, nullptr);
  picie();
  unwind_fit();
  // Symbol values still refer to the first layout, so its bases are kept for the moves below.
  const uint32_t old_t = t_base, old_i = i_base, old_f = f_base;
  // dso_layout reads the -T and -D values from rd_base and d_base, so the bases go back to their
  // option values before laying out again.
  rd_base = saved.rd;
  seg_base[0] = saved.seg0;
  seg_base[1] = saved.seg1;
  t_base = saved.t;
  i_base = saved.i;
  f_base = saved.f;
  d_base = saved.d;
  sd_base = saved.sd;
  sb_base = saved.sb;
  b_base = saved.b;
  l8_base = saved.l8;
  l4_base = saved.l4;
  i_size += cum_init_extra;
  t_size = int32_t(round(size_sum(t_size, cum_total_extra), need_big_got ? 32 : 16));
  do_layout(hdrsize);
  z_tsize = round(size_sum(hdrsize, t_size, i_size, f_size, rd_size, seg_size[0], seg_size[1], dsoscn_t_size),
                  4096);
  if (t_size == 0 || (!stubs_pobjfile && num_undefined_text <= 1)) {
    // No text, or no object to hold stubs that nothing needs.
    num_undefined_text = 0;
  } else {
    TELMAR_ASSERT(stubs_pobjfile);
    // The stub room opens the stubs object's converted text.
    stubs_address = t_base + uint32_t(stubs_pobjfile->text_start);
  }
  // The registry is written only now, when the request holds the final addresses and sizes.
  if (sharable == 2) {
    registry_update(&request);
    registry_save_file(registry_file_name.c_str());
  }
  check_overlap(hdrsize);

  // The symbols follow their sections.
  for (int i = 0; i < imextMax; ++i) {
    MEXTR *m = xmext(i);
    if (m->flags & MF_BASE) continue;
    if (m->ext.cobol_main && ld._cobol_main)
      setldsym(ld._cobol_main, uint32_t(m->ext.asym.value), int(m->ext.asym.sc));
    uint32_t &v = reinterpret_cast<uint32_t &>(m->ext.asym.value);
    switch (m->ext.asym.sc) {
      case scText: {
        const bool edge = m == ld._etext || m == ld.etext;
        obj_file *o = m->defining;
        const conv_section *t = o && o->conv_scns ? &o->conv_scns[1] : nullptr;
        // Without a conversion map a symbol just moves with the text base; the end-of-text symbols
        // also move by all the code that conversion added.
        if (!o || edge || m == ld._ftext || !t || !t->map) {
          v += t_base - old_t;
          if (edge) v += uint32_t(cum_total_extra);
        } else {
          const uint32_t off = uint32_t(o->text_start);
          // Turns the address back into the object's own. With old_t 0x401000, text_start 0x200,
          // s_vaddr 0 and value 0x401240 it is 0x40; if the map makes that 0x48 and t_base is now
          // 0x402000, the symbol ends at 0x402248.
          const uint32_t in = v - off - old_t + uint32_t(o->scn[S_TEXT]->s_vaddr);
          // A procedure's size is its converted code's.
          if (m->elf_from == EF_DEFINITION && m->elf_size != 0) m->elf_size = map_code_size(t, in, m->elf_size);
          v = map_address(in, t) - uint32_t(o->scn[S_TEXT]->s_vaddr) + t_base + off;
        }
        break;
      }
      case scInit: v += i_base - old_i; break;
      case scFini: v += f_base - old_f; break;
      default: break;
    }
  }
  post_picie();
  foreach(p_objlist_head, fix_got, nullptr);
  fix_ext(imextMax, stubs_pobjfile ? &stubs_pobjfile->conv_scns[1] : nullptr, stubs_address);

  // The -init/-fini call stubs.
  if (init_proc_name && init_size == 64) {
    // The stub takes the last 64 bytes before any init_extra: i_base 0x402000, i_size 0x90 and
    // init_extra 0 put it at 0x402050.
    const uint32_t a = i_base + uint32_t(i_size - init_size + init_extra);
    // The start symbol moves to the stub only when the section holds nothing else; otherwise it
    // stays at the code in front.
    if (i_size <= init_size && p_istart) p_istart->ext.asym.value = int32_t(a);
    // Made local after the numbering, so the order already given out is unaffected.
    if (p_istart) p_istart->ext.asym.st = stLocal;
    make_init_stub(init_stub, a, p_init_proc);
    pinitraw = init_stub;
  }
  if (fini_proc_name && fini_size == 64) {
    const uint32_t a = f_base + uint32_t(f_size - fini_size + fini_extra);
    if (p_fstart) {
      p_fstart->ext.asym.value = int32_t(a);
      p_fstart->ext.asym.st = stLocal;
    }
    make_init_stub(fini_stub, a, p_fini_proc);
    pfiniraw = fini_stub;
  }
}

void reset_dso_layout() {
  prld_obj_head = nullptr;
  // Back to zero so that the next link's first layout is not checked against this one's text base.
  first_t_base = 0;
  relocation_count = 0;
  elf_warning_produced = 0;
  request = so_request{};
  registry_opened = false;
  saved = Bases{};
  reset_registry();
}
