// The opcode tables and operation sets, built from the shared instruction
// table (templates) and from the binasm map below.
#include "opcodes.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "bbinst.h"
#include "platform/mipsinsn.h"

uint32_t op_template[kNumOps];
uint8_t opcodeformat[kNumOps];
uint16_t asm2op[kNumAsmOps];
uint8_t asm2asmformat[kNumAsmOps];

OpSet branchops, br_always_ops, br_likely_ops, fp_branch_ops, jump_ops, call_ops, jump_or_call_ops,
    loadops, storeops, doubles, alu3ops, trapops, hilo_defs, hilo_uses, fpops, any_fp_op, fpdouble,
    fpextended, fp_compare_ops, fp_control_ops, c0_ops, coproc123_ops, c0123_moves, gp_fp_moves,
    hasdelayops, movableops, mark2ops, mark3ops, mark4ops;
AsmSet word_aligned_ops, half_aligned_ops, double_aligned_ops;
uint32_t knownregs[3];

namespace {

// One binasm opcode: its parser (operand form), its machine operation (0 for
// a macro) and, where a MIPS I run maps it otherwise, that operation (-2: the
// 64-bit memory operations, which double_op turns into macros).
struct AsmCode {
  uint16_t asmop;
  uint8_t form;
  uint16_t op;
  int16_t mips1;
};

constexpr int16_t kSame = -1, kDoubleOp = -2;

// clang-format off
constexpr AsmCode kAsmCodes[] = {
    {0, 4, 0, -1},  // 0 abs*
    {1, 3, 20, -1},  // 1 add
    {2, 3, 21, -1},  // 2 addu
    {3, 3, 24, -1},  // 3 and
    {4, 8, 0, -1},  // 4 b*
    {5, 8, 57, -1},  // 5 bc0f
    {6, 8, 58, -1},  // 6 bc0t
    {7, 8, 59, -1},  // 7 bc1f
    {8, 8, 60, -1},  // 8 bc1t
    {9, 8, 61, -1},  // 9 bc2f
    {10, 8, 62, -1},  // 10 bc2t
    {11, 8, 63, -1},  // 11 bc3f
    {12, 8, 64, -1},  // 12 bc3t
    {13, 6, 79, -1},  // 13 beq
    {14, 6, 0, -1},  // 14 bge*
    {15, 6, 0, -1},  // 15 bgeu*
    {16, 7, 54, -1},  // 16 bgez
    {17, 6, 0, -1},  // 17 bgt*
    {18, 6, 0, -1},  // 18 bgtu*
    {19, 7, 82, -1},  // 19 bgtz
    {20, 6, 0, -1},  // 20 ble*
    {21, 6, 0, -1},  // 21 bleu*
    {22, 7, 81, -1},  // 22 blez
    {23, 6, 0, -1},  // 23 blt*
    {24, 6, 0, -1},  // 24 bltu*
    {25, 7, 53, -1},  // 25 bltz
    {26, 6, 80, -1},  // 26 bne
    {27, 0, 11, -1},  // 27 break
    {28, 9, 103, -1},  // 28 c0
    {29, 9, 104, -1},  // 29 c1
    {30, 9, 105, -1},  // 30 c2
    {31, 9, 106, -1},  // 31 c3
    {32, 3, 18, -1},  // 32 div
    {33, 3, 19, -1},  // 33 divu
    {34, 5, 77, -1},  // 34 j
    {35, 5, 78, -1},  // 35 jal
    {36, 1, 0, -1},  // 36 la*
    {37, 1, 107, -1},  // 37 lb
    {38, 1, 111, -1},  // 38 lbu
    {39, 1, 108, -1},  // 39 lh
    {40, 1, 112, -1},  // 40 lhu
    {41, 2, 0, -1},  // 41 li*
    {42, 1, 110, -1},  // 42 lw
    {44, 1, 120, -1},  // 44 lwc1
    {45, 1, 121, -1},  // 45 lwc2
    {46, 1, 122, -1},  // 46 lwc3
    {47, 10, 12, -1},  // 47 mfhi
    {48, 10, 14, -1},  // 48 mflo
    {49, 4, 0, -1},  // 49 move*
    {51, 1, 124, -1},  // 51 swc1
    {52, 1, 125, -1},  // 52 swc2
    {53, 1, 126, -1},  // 53 swc3
    {54, 10, 13, -1},  // 54 mthi
    {55, 10, 15, -1},  // 55 mtlo
    {56, 3, 0, -1},  // 56 mul*
    {57, 3, 0, -1},  // 57 mulo*
    {58, 3, 0, -1},  // 58 mulou*
    {59, 4, 16, -1},  // 59 mult
    {60, 4, 17, -1},  // 60 multu
    {61, 4, 0, -1},  // 61 neg*
    {62, 0, 1, -1},  // 62 nop
    {63, 3, 27, -1},  // 63 nor
    {64, 3, 25, -1},  // 64 or
    {65, 3, 18, -1},  // 65 rem=18 div
    {66, 3, 19, -1},  // 66 remu=19 divu
    {67, 0, 154, -1},  // 67 rfe
    {68, 3, 0, -1},  // 68 rol*
    {69, 3, 0, -1},  // 69 ror*
    {70, 1, 114, -1},  // 70 sb
    {71, 3, 0, -1},  // 71 seq*
    {72, 3, 0, -1},  // 72 sge*
    {73, 3, 0, -1},  // 73 sgeu*
    {74, 3, 0, -1},  // 74 sgt*
    {75, 3, 0, -1},  // 75 sgtu*
    {76, 1, 115, -1},  // 76 sh
    {77, 3, 0, -1},  // 77 sle*
    {78, 3, 0, -1},  // 78 sleu*
    {79, 3, 2, -1},  // 79 sll
    {80, 3, 0, -1},  // 80 slt*
    {81, 3, 0, -1},  // 81 sltu*
    {82, 3, 0, -1},  // 82 sne*
    {83, 3, 4, -1},  // 83 sra
    {84, 3, 3, -1},  // 84 srl
    {85, 3, 22, -1},  // 85 sub
    {86, 3, 23, -1},  // 86 subu
    {87, 1, 117, -1},  // 87 sw
    {88, 0, 10, -1},  // 88 syscall
    {89, 3, 26, -1},  // 89 xor
    {90, 4, 0, -1},  // 90 not*
    {91, 1, 109, -1},  // 91 lwl
    {92, 1, 113, -1},  // 92 lwr
    {93, 1, 116, -1},  // 93 swl
    {94, 1, 118, -1},  // 94 swr
    {96, 4, 144, -1},  // 96 mfc0
    {97, 4, 145, -1},  // 97 mfc1
    {98, 4, 146, -1},  // 98 mfc2
    {99, 4, 147, -1},  // 99 mfc3
    {100, 4, 149, -1},  // 100 mtc0
    {101, 4, 150, -1},  // 101 mtc1
    {102, 4, 151, -1},  // 102 mtc2
    {103, 4, 152, -1},  // 103 mtc3
    {104, 0, 155, -1},  // 104 tlbr
    {105, 0, 156, -1},  // 105 tlbwi
    {106, 0, 157, -1},  // 106 tlbwr
    {107, 0, 158, -1},  // 107 tlbp
    {108, 1, 128, -2},  // 108 ld (MIPS I: *)
    {109, 1, 129, -2},  // 109 sd (MIPS I: *)
    {111, 1, 130, -2},  // 111 ldc1 (MIPS I: *)
    {112, 1, 131, -2},  // 112 ldc2 (MIPS I: *)
    {113, 1, 132, -2},  // 113 ldc3 (MIPS I: *)
    {115, 1, 133, -2},  // 115 sdc1 (MIPS I: *)
    {116, 1, 134, -2},  // 116 sds2=134 sdc2 (MIPS I: *)
    {117, 1, 135, -2},  // 117 sdc3 (MIPS I: *)
    {118, 1, 0, -1},  // 118 l.s*
    {119, 1, 0, -1},  // 119 l.d*
    {120, 1, 0, -1},  // 120 l.e*
    {121, 1, 0, -1},  // 121 s.s*
    {122, 1, 0, -1},  // 122 s.d*
    {123, 1, 0, -1},  // 123 s.e*
    {124, 3, 166, -1},  // 124 add.s
    {125, 3, 167, -1},  // 125 add.d
    {126, 3, 168, -1},  // 126 add.e
    {127, 3, 169, -1},  // 127 sub.s
    {128, 3, 170, -1},  // 128 sub.d
    {129, 3, 171, -1},  // 129 sub.e
    {130, 3, 172, -1},  // 130 mul.s
    {131, 3, 173, -1},  // 131 mul.d
    {132, 3, 174, -1},  // 132 mul.e
    {133, 3, 175, -1},  // 133 div.s
    {134, 3, 176, -1},  // 134 div.d
    {135, 3, 177, -1},  // 135 div.e
    {136, 3, 178, -1},  // 136 sqrt.s
    {137, 3, 179, -1},  // 137 sqrt.d
    {138, 3, 180, -1},  // 138 sqrt.e
    {139, 3, 184, -1},  // 139 mov.s
    {140, 3, 185, -1},  // 140 mov.d
    {141, 3, 186, -1},  // 141 mov.e
    {142, 3, 181, -1},  // 142 abs.s
    {143, 3, 182, -1},  // 143 abs.d
    {144, 3, 183, -1},  // 144 abs.e
    {145, 3, 190, -1},  // 145 cvt.s.d
    {146, 3, 191, -1},  // 146 cvt.s.e
    {147, 3, 192, -1},  // 147 cvt.s.w
    {148, 3, 193, -1},  // 148 cvt.d.s
    {149, 3, 194, -1},  // 149 cvt.d.e
    {150, 3, 195, -1},  // 150 cvt.d.w
    {151, 3, 196, -1},  // 151 cvt.e.s
    {152, 3, 197, -1},  // 152 cvt.e.d
    {153, 3, 198, -1},  // 153 cvt.e.w
    {154, 3, 199, -1},  // 154 cvt.w.s
    {155, 3, 200, -1},  // 155 cvt.w.d
    {156, 3, 201, -1},  // 156 cvt.w.e
    {157, 3, 202, -1},  // 157 c.f.s
    {158, 3, 203, -1},  // 158 c.f.d
    {159, 3, 204, -1},  // 159 c.f.e
    {160, 3, 205, -1},  // 160 c.un.s
    {161, 3, 206, -1},  // 161 c.un.d
    {162, 3, 207, -1},  // 162 c.un.e
    {163, 3, 208, -1},  // 163 c.eq.s
    {164, 3, 209, -1},  // 164 c.eq.d
    {165, 3, 210, -1},  // 165 c.eq.e
    {166, 3, 211, -1},  // 166 c.ueq.s
    {167, 3, 212, -1},  // 167 c.ueq.d
    {168, 3, 213, -1},  // 168 c.ueq.e
    {169, 3, 214, -1},  // 169 c.olt.s
    {170, 3, 215, -1},  // 170 c.olt.d
    {171, 3, 216, -1},  // 171 c.olt.e
    {172, 3, 217, -1},  // 172 c.ult.s
    {173, 3, 218, -1},  // 173 c.ult.d
    {174, 3, 219, -1},  // 174 c.ult.e
    {175, 3, 220, -1},  // 175 c.ole.s
    {176, 3, 221, -1},  // 176 e.ole.d=221 c.ole.d
    {177, 3, 222, -1},  // 177 c.ole.e
    {178, 3, 223, -1},  // 178 c.ule.s
    {179, 3, 224, -1},  // 179 c.ule.d
    {180, 3, 225, -1},  // 180 c.ule.e
    {181, 3, 226, -1},  // 181 c.sf.s
    {182, 3, 227, -1},  // 182 c.sf.d
    {183, 3, 228, -1},  // 183 c.sf.e
    {184, 3, 229, -1},  // 184 c.ngle.s
    {185, 3, 230, -1},  // 185 c.ngle.d
    {186, 3, 231, -1},  // 186 c.ngle.e
    {187, 3, 232, -1},  // 187 c.seq.s
    {188, 3, 233, -1},  // 188 c.seq.d
    {189, 3, 234, -1},  // 189 c.seq.e
    {190, 3, 235, -1},  // 190 c.ngl.s
    {191, 3, 236, -1},  // 191 c.ngl.d
    {192, 3, 237, -1},  // 192 c.ngl.e
    {193, 3, 238, -1},  // 193 c.lt.s
    {194, 3, 239, -1},  // 194 c.lt.d
    {195, 3, 240, -1},  // 195 c.lt.e
    {196, 3, 241, -1},  // 196 c.nge.s
    {197, 3, 242, -1},  // 197 c.nge.d
    {198, 3, 243, -1},  // 198 c.nge.e
    {199, 3, 244, -1},  // 199 c.le.s
    {200, 3, 245, -1},  // 200 c.le.d
    {201, 3, 246, -1},  // 201 c.le.e
    {202, 3, 247, -1},  // 202 c.ngt.s
    {203, 3, 248, -1},  // 203 c.ngt.d
    {204, 3, 249, -1},  // 204 c.ngt.d=249 c.ngt.e
    {205, 2, 94, -1},  // 205 lui
    {206, 1, 0, -1},  // 206 ulw*
    {207, 1, 0, -1},  // 207 ulh*
    {208, 1, 0, -1},  // 208 ulhu*
    {209, 1, 0, -1},  // 209 usw*
    {210, 1, 0, -1},  // 210 ush*
    {211, 3, 87, -1},  // 211 addi
    {212, 3, 88, -1},  // 212 addiu
    {213, 3, 89, -1},  // 213 slti
    {214, 3, 90, -1},  // 214 sltiu
    {215, 3, 91, -1},  // 215 andi
    {216, 3, 92, -1},  // 216 ori
    {217, 3, 93, -1},  // 217 xori
    {219, 4, 0, -1},  // 219 negu*
    {220, 7, 79, -1},  // 220 beqz=79 beq
    {221, 7, 80, -1},  // 221 bnez=80 bne
    {222, 3, 187, -1},  // 222 neg.s
    {223, 3, 188, -1},  // 223 neg.d
    {224, 3, 189, -1},  // 224 neg.e
    {225, 4, 148, -1},  // 225 cfc1
    {226, 4, 153, -1},  // 226 ctc1
    {227, 7, 56, -1},  // 227 bal=56 bgezal
    {228, 7, 56, -1},  // 228 bgezal
    {229, 7, 55, -1},  // 229 bltzal
    {230, 4, 150, -1},  // 230 mtc1.d=150 mtc1
    {231, 4, 145, -1},  // 231 mfc1.d=145 mfc1
    {232, 3, 262, 199},  // 232 trunc.w.s (MIPS I: 199 cvt.w.s)
    {233, 3, 263, 200},  // 233 trunc.w.d (MIPS I: 200 cvt.w.d)
    {234, 3, 264, 201},  // 234 trunc.w.e (MIPS I: 201 cvt.w.e)
    {235, 3, 259, 199},  // 235 round.w.s (MIPS I: 199 cvt.w.s)
    {236, 3, 260, 200},  // 236 round.w.d (MIPS I: 200 cvt.w.d)
    {237, 3, 261, 201},  // 237 round.w.e (MIPS I: 201 cvt.w.e)
    {238, 3, 21, -1},  // 238 addou=21 addu
    {239, 3, 23, -1},  // 239 subou=23 subu
    {240, 3, 262, 199},  // 240 truncu.w.s=262 trunc.w.s (MIPS I: 199 cvt.w.s)
    {241, 3, 263, 200},  // 241 truncu.w.d=263 trunc.w.d (MIPS I: 200 cvt.w.d)
    {242, 3, 264, 201},  // 242 truncu.w.e=264 trunc.w.e (MIPS I: 201 cvt.w.e)
    {243, 3, 259, 199},  // 243 roundu.w.s=259 round.w.s (MIPS I: 199 cvt.w.s)
    {244, 3, 260, 200},  // 244 roundu.w.d=260 round.w.d (MIPS I: 200 cvt.w.d)
    {245, 3, 261, 201},  // 245 roundu.w.e=261 round.w.e (MIPS I: 201 cvt.w.e)
    {246, 4, 250, -1},  // 246 cfc0
    {247, 4, 251, -1},  // 247 cfc2
    {248, 4, 252, -1},  // 248 cfc3
    {249, 4, 253, -1},  // 249 ctc0
    {250, 4, 254, -1},  // 250 ctc2
    {251, 4, 255, -1},  // 251 ctc3
    {252, 11, 256, -1},  // 252 li.s
    {253, 11, 257, -1},  // 253 li.d
    {254, 11, 258, -1},  // 254 li.e
    {255, 3, 30, -1},  // 255 tlt
    {256, 3, 31, -1},  // 256 tltu
    {257, 3, 32, -1},  // 257 tge
    {258, 3, 33, -1},  // 258 tgeu
    {259, 3, 34, -1},  // 259 teq
    {260, 3, 35, -1},  // 260 tne
    {261, 1, 119, -1},  // 261 ll
    {262, 1, 123, -1},  // 262 sc
    {263, 3, 265, 199},  // 263 ceil.w.s (MIPS I: 199 cvt.w.s)
    {264, 3, 266, 200},  // 264 ceil.w.d (MIPS I: 200 cvt.w.d)
    {265, 3, 267, 201},  // 265 ceil.w.e (MIPS I: 201 cvt.w.e)
    {266, 3, 265, 199},  // 266 ceilu.w.s=265 ceil.w.s (MIPS I: 199 cvt.w.s)
    {267, 3, 266, 200},  // 267 ceilu.w.d=266 ceil.w.d (MIPS I: 200 cvt.w.d)
    {268, 3, 267, 201},  // 268 ceilu.w.e=267 ceil.w.e (MIPS I: 201 cvt.w.e)
    {269, 3, 268, 199},  // 269 floor.w.s (MIPS I: 199 cvt.w.s)
    {270, 3, 269, 200},  // 270 floor.w.d (MIPS I: 200 cvt.w.d)
    {271, 3, 270, 201},  // 271 floor.w.e (MIPS I: 201 cvt.w.e)
    {272, 3, 268, 199},  // 272 flooru.w.s=268 floor.w.s (MIPS I: 199 cvt.w.s)
    {273, 3, 269, 200},  // 273 flooru.w.d=269 floor.w.d (MIPS I: 200 cvt.w.d)
    {274, 3, 270, 201},  // 274 flooru.w.e=270 floor.w.e (MIPS I: 201 cvt.w.e)
    {275, 6, 83, -1},  // 275 beql
    {276, 7, 83, -1},  // 276 beqzl=83 beql
    {277, 6, 84, -1},  // 277 bnel
    {278, 7, 84, -1},  // 278 bnezl=84 bnel
    {279, 6, 0, -1},  // 279 blel*
    {280, 6, 0, -1},  // 280 bleul*
    {281, 7, 85, -1},  // 281 blezl
    {282, 6, 0, -1},  // 282 zbgtl*
    {283, 6, 0, -1},  // 283 bgtul*
    {284, 7, 86, -1},  // 284 bgtzl
    {285, 6, 0, -1},  // 285 bltl*
    {286, 6, 0, -1},  // 286 bltul*
    {287, 7, 65, -1},  // 287 bltzl
    {288, 7, 67, -1},  // 288 bltzall
    {289, 6, 0, -1},  // 289 bgel*
    {290, 6, 0, -1},  // 290 bgeul*
    {291, 7, 66, -1},  // 291 bgezl
    {292, 7, 68, -1},  // 292 bgezall
    {293, 8, 69, -1},  // 293 bc0fl
    {294, 8, 70, -1},  // 294 bc0tl
    {295, 8, 71, -1},  // 295 bc1fl
    {296, 8, 72, -1},  // 296 bc1tl
    {297, 8, 73, -1},  // 297 bc2fl
    {298, 8, 74, -1},  // 298 bc2tl
    {299, 8, 75, -1},  // 299 bc3fl
    {300, 8, 76, -1},  // 300 bc3tl
    {301, 1, 136, -1},  // 301 ldl
    {302, 1, 137, -1},  // 302 ldr
    {303, 1, 138, -1},  // 303 lld
    {304, 1, 127, -1},  // 304 lwu
    {305, 1, 139, -1},  // 305 sdl
    {306, 1, 140, -1},  // 306 sdr
    {307, 1, 141, -1},  // 307 scd
    {308, 3, 101, -1},  // 308 daddi
    {309, 3, 102, -1},  // 309 daddiu
    {310, 3, 36, -1},  // 310 dadd
    {311, 3, 37, -1},  // 311 daddu
    {312, 3, 38, -1},  // 312 dsub
    {313, 3, 39, -1},  // 313 dsubu
    {314, 3, 40, -1},  // 314 dsll
    {315, 3, 41, -1},  // 315 dsrl
    {316, 3, 42, -1},  // 316 dsra
    {317, 3, 46, -1},  // 317 dsllv
    {318, 3, 47, -1},  // 318 dsrlv
    {319, 3, 48, -1},  // 319 dsrav
    {320, 4, 49, -1},  // 320 dmult
    {321, 4, 50, -1},  // 321 dmultu
    {322, 3, 51, -1},  // 322 ddiv
    {323, 3, 52, -1},  // 323 ddivu
    {324, 1, 142, -1},  // 324 lsc1
    {325, 1, 143, -1},  // 325 ssc1
    {326, 4, 159, -1},  // 326 dmtc1
    {327, 4, 160, -1},  // 327 dmfc1
    {328, 4, 161, -1},  // 328 dmtc0
    {329, 4, 162, -1},  // 329 dmfc0
    {330, 4, 163, -1},  // 330 dmtc2
    {331, 4, 164, -1},  // 331 dmfc2
    {332, 12, 0, -1},  // 332 dli*
    {333, 1, 0, -1},  // 333 dla*
    {334, 0, 291, -1},  // 334 eret
    {335, 3, 272, -1},  // 335 trunc.l.s
    {336, 3, 271, -1},  // 336 zround.l.s=271 round.l.s
    {337, 3, 273, -1},  // 337 ceil.l.s
    {338, 3, 274, -1},  // 338 floor.l.s
    {339, 3, 276, -1},  // 339 trunc.l.d
    {340, 3, 275, -1},  // 340 zround.l.d=275 round.l.d
    {341, 3, 277, -1},  // 341 ceil.l.d
    {342, 3, 278, -1},  // 342 floor.l.d
    {343, 3, 280, -1},  // 343 trunc.l.e
    {344, 3, 279, -1},  // 344 round.l.e
    {345, 3, 281, -1},  // 345 ceil.l.e
    {346, 3, 282, -1},  // 346 floor.l.e
    {347, 3, 283, -1},  // 347 cvt.l.s
    {348, 3, 284, -1},  // 348 cvt.l.d
    {349, 3, 285, -1},  // 349 cvt.l.e
    {350, 3, 286, -1},  // 350 cvt.l.w
    {351, 3, 287, -1},  // 351 cvt.s.l
    {352, 3, 288, -1},  // 352 cvt.d.l
    {353, 3, 289, -1},  // 353 cvt.e.l
    {354, 3, 290, -1},  // 354 cvt.w.l
    {355, 1, 165, -1},  // 355 cache
    {357, 1, 0, -1},  // 357 uld*
    {358, 1, 0, -1},  // 358 usd*
    {359, 4, 0, -1},  // 359 dabs*
    {360, 4, 0, -1},  // 360 dneg*
    {361, 4, 0, -1},  // 361 dnegu*
    {362, 3, 0, -1},  // 362 dmul*
    {363, 3, 0, -1},  // 363 dmulo*
    {364, 3, 0, -1},  // 364 dmulou*
    {365, 3, 51, -1},  // 365 drem=51 ddiv
    {366, 3, 52, -1},  // 366 dremu=52 ddivu
    {367, 3, 0, -1},  // 367 drol*
    {368, 3, 0, -1},  // 368 dror*
    {369, 3, 37, -1},  // 369 daddou=37 daddu
    {370, 3, 39, -1},  // 370 dsubou=39 dsubu
    {371, 1, 0, -1},  // 371 ulwu*
    {372, 13, 292, -1},  // 372 mad.s
    {373, 13, 293, -1},  // 373 mad.d
    {374, 13, 294, -1},  // 374 mad.e
    {375, 13, 295, -1},  // 375 msb.s
    {376, 13, 296, -1},  // 376 msb.d
    {377, 13, 297, -1},  // 377 msb.e
};
// clang-format on
static_assert(sizeof(kAsmCodes) / sizeof(kAsmCodes[0]) == 371);

}  // namespace

void initopcodes(unsigned op, uint32_t word, uint8_t format) {
  op_template[op] = word;
  opcodeformat[op] = format;
}

void initasmcodes(unsigned asmop, uint8_t form, unsigned op) {
  asm2op[asmop] = uint16_t(op);
  asm2asmformat[asmop] = form;
}

unsigned double_op(unsigned op) { return isa != 0 ? op : 0; }

namespace {

uint8_t format_of(unsigned op) {
  if ((op >= 87 && op <= 94) || op == 101 || op == 102) return alui;
  if (op == 79 || op == 80 || op == 83 || op == 84) return bene;
  if ((op >= 53 && op <= 76) || op == 81 || op == 82 || op == 85 || op == 86) return bcond;
  if (op >= 2 && op <= 52) return special;
  if (op == 77 || op == 78) return jump;
  if ((op >= 103 && op <= 106) || (op >= 144 && op <= 164) || (op >= 250 && op <= 255) || op == 291)
    return coproc;
  if (op >= 107 && op <= 143) return loadstore;
  if ((op >= 166 && op <= 249) || (op >= 256 && op <= 290) || (op >= 292 && op <= 297)) return fpop;
  if (op >= 95 && op <= 100) return trapi;
  if (op == 165) return cache;
  return alui;  // 0, 1, 298, 299
}

void build_sets() {
  OpSet *all[] = {&branchops, &br_always_ops, &br_likely_ops, &fp_branch_ops, &jump_ops, &call_ops,
                  &jump_or_call_ops, &loadops, &storeops, &doubles, &alu3ops, &trapops, &hilo_defs,
                  &hilo_uses, &fpops, &any_fp_op, &fpdouble, &fpextended, &fp_compare_ops,
                  &fp_control_ops, &c0_ops, &coproc123_ops, &c0123_moves, &gp_fp_moves,
                  &hasdelayops, &movableops, &mark2ops, &mark3ops, &mark4ops};
  for (OpSet *s : all) std::memset(s, 0, sizeof *s);
  for (AsmSet *s : {&word_aligned_ops, &half_aligned_ops, &double_aligned_ops}) std::memset(s, 0, sizeof *s);

  br_always_ops.add_range(53, 64);
  br_always_ops.add_range(79, 82);
  br_likely_ops.add_range(65, 76);
  br_likely_ops.add_range(83, 86);
  for (int i = 0; i < 10; ++i) branchops.w[i] = br_always_ops.w[i] | br_likely_ops.w[i];
  fp_branch_ops.add_range(57, 64);
  jump_ops.add(mjr);
  jump_ops.add(mj);
  call_ops.add(mjalr);
  call_ops.add(mjal);
  jump_or_call_ops.add_range(8, 9);
  jump_or_call_ops.add_range(77, 78);

  loadops.add_range(107, 113);
  loadops.add_range(119, 122);
  loadops.add(128);
  loadops.add_range(130, 132);
  loadops.add_range(136, 138);
  loadops.add(142);
  loadops.add_range(144, 153);
  loadops.add_range(159, 164);
  loadops.add_range(250, 255);
  storeops.add_range(114, 118);
  storeops.add_range(123, 126);
  storeops.add(129);
  storeops.add_range(133, 135);
  storeops.add_range(139, 141);
  storeops.add(143);
  doubles.add_range(128, 135);

  alu3ops.add_range(5, 7);
  alu3ops.add_range(16, 52);
  trapops.add_range(30, 35);
  hilo_defs.add(13);
  hilo_defs.add_range(15, 19);
  hilo_defs.add_range(49, 52);
  hilo_uses.add(12);
  hilo_uses.add(14);

  fpops.add_range(166, 249);
  fpops.add_range(259, 290);
  fpops.add_range(292, 297);
  for (unsigned op : {59u, 60u, 71u, 72u, 104u, 120u, 124u, 130u, 133u, 142u, 143u, 145u, 148u,
                      150u, 153u, 159u, 160u})
    any_fp_op.add(op);
  any_fp_op.add_range(166, 249);
  any_fp_op.add_range(256, 290);
  any_fp_op.add_range(292, 297);
  // Double and extended forms of the arithmetic and compares: every third
  // operation from add.d / add.e on, then the conversions named apart.
  for (unsigned op = 167; op <= 188; op += 3) fpdouble.add(op);
  for (unsigned op = 203; op <= 248; op += 3) fpdouble.add(op);
  for (unsigned op : {190u, 193u, 194u, 195u, 197u, 200u, 284u, 288u}) fpdouble.add(op);
  for (unsigned op = 168; op <= 189; op += 3) fpextended.add(op);
  for (unsigned op = 204; op <= 249; op += 3) fpextended.add(op);
  for (unsigned op : {191u, 194u, 196u, 197u, 198u, 201u}) fpextended.add(op);
  fp_compare_ops.add_range(202, 249);
  fp_control_ops.add(mcfc1);
  fp_control_ops.add(mctc1);

  for (unsigned op : {57u, 58u, 103u, 144u, 149u, 161u, 162u, 165u}) c0_ops.add(op);
  c0_ops.add_range(155, 158);
  coproc123_ops.add_range(59, 64);
  coproc123_ops.add_range(104, 106);
  coproc123_ops.add_range(120, 122);
  coproc123_ops.add_range(124, 126);
  coproc123_ops.add_range(130, 135);
  coproc123_ops.add_range(142, 143);
  coproc123_ops.add_range(145, 148);
  coproc123_ops.add_range(150, 153);
  coproc123_ops.add_range(159, 164);
  coproc123_ops.add_range(166, 249);
  coproc123_ops.add_range(251, 252);
  coproc123_ops.add_range(254, 255);
  coproc123_ops.add_range(259, 290);
  coproc123_ops.add_range(292, 297);
  c0123_moves.add_range(144, 153);
  c0123_moves.add_range(159, 164);
  c0123_moves.add_range(250, 255);
  for (unsigned op : {120u, 124u, 130u, 133u, 142u, 143u, 145u, 148u, 150u, 153u, 159u, 160u})
    gp_fp_moves.add(op);

  hasdelayops.add_range(8, 9);
  hasdelayops.add(12);
  hasdelayops.add(14);
  hasdelayops.add_range(16, 19);
  hasdelayops.add_range(49, 86);
  hasdelayops.add_range(107, 113);
  hasdelayops.add_range(120, 122);
  hasdelayops.add(128);
  hasdelayops.add_range(130, 132);
  hasdelayops.add_range(136, 138);
  hasdelayops.add(142);
  hasdelayops.add_range(144, 153);
  hasdelayops.add_range(159, 164);
  hasdelayops.add_range(166, 255);
  hasdelayops.add_range(259, 290);
  hasdelayops.add_range(292, 297);

  movableops.add_range(2, 7);
  movableops.add_range(20, 52);
  movableops.add_range(87, 102);
  movableops.add_range(107, 118);
  movableops.add_range(120, 122);
  movableops.add_range(124, 126);
  movableops.add_range(128, 153);
  movableops.add_range(159, 164);
  movableops.add_range(166, 255);
  movableops.add_range(259, 290);
  movableops.add_range(292, 297);

  mark2ops.add_range(30, 35);
  mark2ops.add_range(65, 76);
  mark2ops.add_range(83, 86);
  mark2ops.add_range(95, 100);
  mark2ops.add(119);
  mark2ops.add(123);
  mark2ops.add_range(130, 135);
  mark3ops.add_range(36, 52);
  mark3ops.add_range(101, 102);
  mark3ops.add_range(127, 129);
  mark3ops.add_range(136, 141);
  mark3ops.add_range(159, 165);
  mark3ops.add_range(271, 291);
  mark4ops.add_range(292, 297);

  for (unsigned a : {42u, 44u, 45u, 46u, 51u, 52u, 53u, 87u, 118u, 121u, 261u, 262u})
    word_aligned_ops.add(a);
  half_aligned_ops.add(zlh);
  half_aligned_ops.add(zsh);
  double_aligned_ops.add_range(108, 109);
  double_aligned_ops.add_range(111, 113);
  double_aligned_ops.add_range(115, 117);
  double_aligned_ops.add_range(119, 120);
  double_aligned_ops.add_range(122, 123);
  double_aligned_ops.add_range(301, 303);
  double_aligned_ops.add_range(305, 331);
}

// Sets of two words over general registers 0-31 and floating-point registers
// 0-31, from lists of ranges.
void regs(RegSet &s, std::initializer_list<std::pair<int, int>> gpr,
          std::initializer_list<std::pair<int, int>> fpr) {
  s.w[0] = s.w[1] = 0;
  for (auto [lo, hi] : gpr)
    for (int r = lo; r <= hi; ++r) s.w[0] |= 1u << (31 - r);
  for (auto [lo, hi] : fpr)
    for (int r = lo; r <= hi; ++r) s.w[1] |= 1u << (31 - r);
}

}  // namespace

void init_j_def_live() {
  if (optflag >= 3) {
    regs(gjallive, {{2, 13}, {16, 23}, {30, 30}}, {{12, 31}});
    regs(gjaldef, {{1, 2}, {14, 15}, {24, 25}, {31, 31}}, {{0, 11}});
  } else {
    regs(gjallive, {{2, 2}, {4, 7}, {28, 30}}, {{12, 15}, {20, 31}});
    regs(gjaldef, {{1, 15}, {24, 25}, {31, 31}}, {{0, 19}});
  }
  regs(gjrlive, {{2, 3}, {16, 23}, {29, 31}}, {{0, 3}, {20, 31}});
}

void build_opcode_tables() {
  std::memset(op_template, 0, sizeof op_template);
  std::memset(opcodeformat, 0, sizeof opcodeformat);
  std::memset(asm2op, 0, sizeof asm2op);
  std::memset(asm2asmformat, 0, sizeof asm2asmformat);
  // Operations 2-297 take their template from the one row that carries them.
  for (size_t i = 0; i < mips::kNumInsns; ++i) {
    const mips::Insn &in = mips::kInsns[i];
    if (in.mop >= 2 && in.mop < kNumOps) initopcodes(in.mop, in.match, format_of(in.mop));
  }
  for (const AsmCode &c : kAsmCodes) {
    unsigned op = c.op;
    if (c.mips1 == kDoubleOp) op = double_op(op);
    else if (c.mips1 != kSame && isa == 0) op = unsigned(c.mips1);
    initasmcodes(c.asmop, c.form, op);
  }
  build_sets();
  knownregs[0] = (1u << 31) | (1u << (31 - 28)) | (1u << (31 - 29));
  knownregs[1] = knownregs[2] = 0;
  init_j_def_live();
  build_mnem();
}
