// The symbols of the inputs that are not global, for the .symtab of a
// relocatable ELF output, in the order a relocatable link keeps them: per
// input, in input order, its file's name and then its symbols.
#include "rlocals.h"

#include <cstring>
#include <string_view>

#include "diag.h"
#include "elfhdr.h"
#include "elfinput.h"
#include "globals.h"
#include "output.h"
#include "platform/endian.h"
#include "relocate.h"
#include "rsplit.h"
#include "symtab2.h"
#include "tables.h"

namespace {

OUTBUF *syms_out, *strs_out;
uint32_t next_name;

// The output section a kept symbol of object `o` lies in: its index, 0 when
// the output has none of that kind.
int output_section(const obj_file *o, int sn) {
  switch (sn) {
    case 0: return SHN_ABS;
    case R_SN_TEXT: return o->init_flag ? i_ndx : t_ndx;
    case R_SN_INIT: return i_ndx;
    case R_SN_FINI: return f_ndx;
    case R_SN_RDATA: return rd_ndx;
    case R_SN_DATA: return d_ndx;
    case R_SN_SDATA: return sd_ndx;
    case R_SN_SBSS: return sb_ndx;
    case R_SN_BSS: return b_ndx;
    default: return 0;
  }
}

// The section a symbol of the symbolic tables lies in, by its storage
// class; -1 for a class no output section holds.
int section_of_class(uint32_t sc) {
  switch (sc) {
    case scText: return R_SN_TEXT;
    case scInit: return R_SN_INIT;
    case scFini: return R_SN_FINI;
    case scRData: return R_SN_RDATA;
    case scData: return R_SN_DATA;
    case scSData: return R_SN_SDATA;
    case scSBss: return R_SN_SBSS;
    case scBss: return R_SN_BSS;
    case scAbs: return 0;
    default: return -1;
  }
}

bool code(int sn) { return sn == R_SN_TEXT || sn == R_SN_INIT || sn == R_SN_FINI; }

void add(input_locals &l, std::string_view name, uint8_t type, uint8_t other, int sn, uint32_t value,
         uint32_t size) {
  l.syms.push_back({uint32_t(l.names.size()), value, size, type, other, int8_t(sn)});
  l.names.append(name);
  l.names.push_back('\0');
}

// An ELF object's symbols as its .symtab has them.  One without a file
// symbol is named by its own file name, as a relocatable link names it.
void note_elf(obj_file *o, input_locals &l) {
  const std::vector<elf_local> syms = elf_local_symbols(o);
  bool file = false;
  for (const elf_local &s : syms) file |= s.type == STT_FILE;
  if (!file && !syms.empty()) {
    // An archive member by its member name, a file by its base name.
    const char *name = o->ar_name;
    if (!name && o->name) {
      const char *slash = std::strrchr(o->name, '/');
      name = slash && slash[1] ? slash + 1 : o->name;
    }
    if (name && *name) add(l, name, STT_FILE, 0, 0, 0, 0);
  }
  for (const elf_local &s : syms)
    if (rflag || !s.temporary) add(l, s.name, s.type, s.other, s.section, s.value, s.size);
}

// The object's external procedures by their local symbols: ext_of[i] is
// the external whose procedure local symbol i (counted over the object's
// files) begins, -1 for none.
void procedure_externals(const obj_file *o, int64_t nsym, std::vector<int32_t> &ext_of) {
  ext_of.assign(size_t(nsym), -1);
  if (!o->ext || o->extmap_base < 0) return;
  for (int32_t j = 0; j < o->hdr.iextMax; ++j) {
    const EXTR &x = o->ext[j];
    if (x.asym.st != stProc || x.ifd < 0 || x.ifd >= o->hdr.ifdMax) continue;
    const FDR &fd = o->fdr[x.ifd];
    const int64_t at = int64_t(fd.isymBase) + int64_t(x.asym.index);
    if (x.asym.index < uint32_t(fd.csym > 0 ? fd.csym : 0) && at >= 0 && at < nsym) ext_of[size_t(at)] = j;
  }
}

// A global procedure the object defines takes the size of its end symbol,
// as an ELF definition takes its .symtab size.
void size_external(obj_file *o, int32_t j, uint32_t size) {
  MEXTR *m = get_extmap(o->extmap_base + j);
  if (!m || m->defining != o || m->elf_from != EF_NONE || m->ext.asym.st != stProc) return;
  m->elf_from = EF_DEFINITION;
  m->elf_type = STT_FUNC;
  m->elf_size = size;
}

// Any other object's symbols, file by file from its symbolic tables: a
// file's name, its static procedures (each sized by the end symbol that
// closes it), statics and labels.  Procedures and symbols that have an
// external are the externals' to name; an external procedure takes its
// size from here.
void note_symbolic(obj_file *o, const std::vector<SYMR> &sym, input_locals &l) {
  const HDRR &h = o->hdr;
  if (!o->fdr || !o->ss || sym.empty()) return;
  const int64_t nsym = int64_t(sym.size());
  std::vector<int32_t> ext_of;
  procedure_externals(o, nsym, ext_of);
  std::vector<uint32_t> size;
  for (int32_t f = 0; f < h.ifdMax; ++f) {
    const FDR &fd = o->fdr[f];
    if (fd.isymBase < 0 || fd.csym <= 0 || fd.isymBase >= nsym || fd.csym > nsym - fd.isymBase) continue;
    const bool strings = fd.issBase >= 0 && fd.cbSs > 0 && fd.issBase < h.issMax && fd.cbSs <= h.issMax - fd.issBase;
    const SYMR *s = sym.data() + fd.isymBase;
    size.assign(size_t(fd.csym), 0);
    for (int32_t k = 0; k < fd.csym; ++k) {
      const uint32_t at = s[k].index;
      if (s[k].st == stEnd && at < uint32_t(fd.csym) && (s[at].st == stStaticProc || s[at].st == stProc))
        size[at] = uint32_t(s[k].value);
    }
    for (int32_t k = 0; k < fd.csym; ++k) {
      const SYMR &y = s[k];
      if (!strings || y.iss < 0 || y.iss >= fd.cbSs) continue;
      const char *name = o->ss + fd.issBase + y.iss;
      if (!*name) continue;
      const int sn = section_of_class(y.sc);
      switch (y.st) {
        case stFile: add(l, name, STT_FILE, 0, 0, 0, 0); break;
        case stStaticProc:
          if (code(sn)) add(l, name, STT_FUNC, 0, sn, uint32_t(y.value), size[size_t(k)]);
          break;
        case stProc:
          if (code(sn) && ext_of[size_t(fd.isymBase + k)] >= 0)
            size_external(o, ext_of[size_t(fd.isymBase + k)], size[size_t(k)]);
          break;
        case stLabel:
          if (code(sn)) add(l, name, STT_NOTYPE, 0, sn, uint32_t(y.value), 0);
          break;
        case stStatic:
          if (sn > 0 && !code(sn)) add(l, name, STT_OBJECT, 0, sn, uint32_t(y.value), 0);
          else if (sn == 0) add(l, name, STT_NOTYPE, 0, 0, uint32_t(y.value), 0);
          break;
        default: break;
      }
    }
  }
}

}  // namespace

bool keeping_input_locals() { return ELFflag && telmar_type == 1 && !sflag && !xflag; }

void note_input_locals(obj_file *o, const std::vector<SYMR> &sym) {
  if (!keeping_input_locals() || o->base_flag || o->rlocals) return;
  auto *l = new input_locals;
  if (o->elf)
    note_elf(o, *l);
  else
    note_symbolic(o, sym, *l);
  if (l->syms.empty()) {
    delete l;
    return;
  }
  o->rlocals = l;
}

void count_input_locals(uint32_t *count, uint32_t *name_bytes) {
  uint64_t n = 0, bytes = 0;
  for (int i = 0; i < iobj_fileMax; ++i) {
    const obj_file *o = xobj_file(i);
    if (o->kind == K_SHARED || !o->rlocals) continue;
    for (const input_locals::Sym &s : o->rlocals->syms) {
      if (!output_section(o, s.section)) continue;
      ++n;
      bytes += std::strlen(o->rlocals->names.data() + s.name) + 1;
    }
  }
  if (n > 0x0fffffff || bytes > 0x7fffffff) error(1, "Ran out of memory.\n");
  *count = uint32_t(n);
  *name_bytes = uint32_t(bytes);
}

void place_input_locals(OUTBUF *sym, OUTBUF *str, uint32_t first_name) {
  syms_out = sym;
  strs_out = str;
  next_name = first_name;
}

void write_input_locals(obj_file *o) {
  if (!o->rlocals || !syms_out || !strs_out) return;
  const plat::Codec &c = headersex == 1 ? plat::kLittleCodec : plat::kBigCodec;
  for (const input_locals::Sym &s : o->rlocals->syms) {
    const int ndx = output_section(o, s.section);
    if (!ndx) continue;
    int32_t d = 0;
    if (s.section != 0) section_displacement(o, uint32_t(s.section), &d);
    const char *name = o->rlocals->names.data() + s.name;
    const size_t len = std::strlen(name) + 1;
    Elf32_Sym e{};
    e.st_name = next_name;
    e.st_value = s.value + uint32_t(d);  // addresses wrap as the target's do
    e.st_size = s.size;
    // Converted text: a symbol takes its code's new place and a procedure
    // the size of its converted code.
    if (sharable && s.section == R_SN_TEXT && !o->init_flag && o->scn[S_TEXT]->s_size != 0) {
      e.st_value = map_text_address(o, s.value) + t_base;
      e.st_size = map_text_size(o, s.value, s.size);
    }
    e.st_info = uint8_t(STB_LOCAL * 16 + s.type);
    e.st_other = s.other;
    e.st_shndx = uint16_t(ndx);
    if (s.section != 0) rsplit_symbol(s.section == R_SN_TEXT && o->init_flag ? int(R_SN_INIT) : s.section,
                                      &e.st_shndx, &e.st_value);
    unsigned char img[Elf32_Sym::kSize];
    e.write(img, c);
    write_outbuf(syms_out, img, long(sizeof img));
    write_outbuf(strs_out, name, long(len));
    next_name += uint32_t(len);
  }
}

void free_input_locals(obj_file *o) {
  delete o->rlocals;
  o->rlocals = nullptr;
}

void reset_input_locals() {
  syms_out = strs_out = nullptr;
  next_name = 0;
}
