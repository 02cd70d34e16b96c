// The assembler's machine operations: one number per MIPS instruction the
// assembler can place.  The instruction table carries them (Insn::mop), so the
// assembler, the schedulers and the link editor's code conversion share them.
#pragma once

#include <cstdint>

namespace mips {

// Numbers the operations the assembler can place, so that a row of the instruction table names its
// operation by a small integer. The rows in mipsinsn.cpp carry these values as literal numbers,
// not as enumerator names: the addu row says 21 and maddu is 21 here. Inserting or moving an
// enumerator therefore shifts the values after it, up to the next explicit one, away from their
// rows without a compile error. Zero marks a row that stands for no operation of its own.
enum Mop : uint16_t {
  mnone = 0,
  // The explicit value on every tenth name is a checkpoint for counting: mnop is 1 and msyscall is
  // 10, so mjalr just before it must come out as 9.
  mnop = 1, msll, msrl, msra, msllv, msrlv, msrav, mjr, mjalr, msyscall = 10, mbreak, mmfhi,
  mmthi, mmflo, mmtlo, mmult, mmultu, mdiv, mdivu, madd = 20, maddu, msub, msubu, mand, mor,
  mxor, mnor, mslt, msltu, mtlt = 30, mtltu, mtge, mtgeu, mteq, mtne, mdadd, mdaddu, mdsub,
  mdsubu, mdsll = 40, mdsrl, mdsra, mdsll32, mdsrl32, mdsra32, mdsllv, mdsrlv, mdsrav, mdmult,
  mdmultu = 50, mddiv, mddivu, mbltz, mbgez, mbltzal, mbgezal, mbc0f, mbc0t, mbc1f, mbc1t = 60,
  mbc2f, mbc2t, mbc3f, mbc3t, mbltzl, mbgezl, mbltzall, mbgezall, mbc0fl, mbc0tl = 70, mbc1fl,
  mbc1tl, mbc2fl, mbc2tl, mbc3fl, mbc3tl, mj, mjal, mbeq, mbne = 80, mblez, mbgtz, mbeql, mbnel,
  mblezl, mbgtzl, maddi, maddiu, mslti, msltiu = 90, mandi, mori, mxori, mlui, mtlti, mtltiu,
  mtgei, mtgeiu, mteqi, mtnei = 100, mdaddi, mdaddiu, mc0, mc1, mc2, mc3, mlb, mlh, mlwl, mlw = 110,
  mlbu, mlhu, mlwr, msb, msh, mswl, msw, mswr, mll, mlwc1 = 120, mlwc2, mlwc3, msc, mswc1,
  mswc2, mswc3, mlwu, mld, msd, mldc1 = 130, mldc2, mldc3, msdc1, msdc2, msdc3, mldl, mldr,
  mlld, msdl, msdr = 140, mscd, mlsc1, mssc1, mmfc0, mmfc1, mmfc2, mmfc3, mcfc1, mmtc0, mmtc1 = 150,
  mmtc2, mmtc3, mctc1, mrfe, mtlbr, mtlbwi, mtlbwr, mtlbp, mdmtc1, mdmfc1 = 160, mdmtc0, mdmfc0,
  mdmtc2, mdmfc2, mcache, madd_s, madd_d, madd_e, msub_s, msub_d = 170, msub_e, mmul_s, mmul_d,
  mmul_e, mdiv_s, mdiv_d, mdiv_e, msqrt_s, msqrt_d, msqrt_e = 180, mabs_s, mabs_d, mabs_e,
  mmov_s, mmov_d, mmov_e, mneg_s, mneg_d, mneg_e, mcvt_s_d = 190, mcvt_s_e, mcvt_s_w, mcvt_d_s,
  mcvt_d_e, mcvt_d_w, mcvt_e_s, mcvt_e_d, mcvt_e_w, mcvt_w_s, mcvt_w_d = 200, mcvt_w_e, mc_f_s,
  mc_f_d, mc_f_e, mc_un_s, mc_un_d, mc_un_e, mc_eq_s, mc_eq_d, mc_eq_e = 210, mc_ueq_s, mc_ueq_d,
  mc_ueq_e, mc_olt_s, mc_olt_d, mc_olt_e, mc_ult_s, mc_ult_d, mc_ult_e, mc_ole_s = 220, mc_ole_d,
  mc_ole_e, mc_ule_s, mc_ule_d, mc_ule_e, mc_sf_s, mc_sf_d, mc_sf_e, mc_ngle_s, mc_ngle_d = 230,
  mc_ngle_e, mc_seq_s, mc_seq_d, mc_seq_e, mc_ngl_s, mc_ngl_d, mc_ngl_e, mc_lt_s, mc_lt_d,
  mc_lt_e = 240, mc_nge_s, mc_nge_d, mc_nge_e, mc_le_s, mc_le_d, mc_le_e, mc_ngt_s, mc_ngt_d,
  mc_ngt_e, mcfc0 = 250, mcfc2, mcfc3, mctc0, mctc2, mctc3, mli_s, mli_d, mli_e, mround_w_s,
  mround_w_d = 260, mround_w_e, mtrunc_w_s, mtrunc_w_d, mtrunc_w_e, mceil_w_s, mceil_w_d, mceil_w_e,
  mfloor_w_s, mfloor_w_d, mfloor_w_e = 270, mround_l_s, mtrunc_l_s, mceil_l_s, mfloor_l_s,
  mround_l_d, mtrunc_l_d, mceil_l_d, mfloor_l_d, mround_l_e, mtrunc_l_e = 280, mceil_l_e, mfloor_l_e,
  mcvt_l_s, mcvt_l_d, mcvt_l_e, mcvt_l_w, mcvt_s_l, mcvt_d_l, mcvt_e_l, mcvt_w_l = 290, meret,
  mmad_s, mmad_d, mmad_e, mmsb_s, mmsb_d, mmsb_e,
  // An exclusive upper bound, not a tally. The last operation, mmsb_e, counts up to 297 from
  // mcvt_w_l = 290, so 298 and 299 have no name.
  kMopCount = 300
};

}  // namespace mips
