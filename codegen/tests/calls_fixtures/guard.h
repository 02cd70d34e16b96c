/* Guarded calls for the test drivers of the code generator.
 *
 * GUARDED(f) declares g_f, a stub that calls f with the arguments it was
 * given (registers and stack untouched) and checks, when f returns, that
 * f kept every register its caller may rely on: $16-$23, $28, $29, $30 and
 * $f20-$f31.  Before the call the stub loads those registers with patterns
 * that the callee cannot find by chance; afterwards it compares them and
 * puts the caller's own values back.  The result registers pass through.
 * Stubs nest (a guarded procedure may call guarded procedures, so
 * recursion through a stub is checked at every level).  GCALL(type, f)
 * does the same through one shared stub.
 *
 * guard_report() prints one line: "guards ok" or the failures with the
 * mask of the registers found changed (bit k: see kGuardRegs below).
 *
 * On the host the stubs are plain aliases, so the same driver gives the
 * expected output there. */
#ifndef CALLS_GUARD_H
#define CALLS_GUARD_H

#include <stdio.h>

#ifdef __mips__

unsigned guard_failures;
unsigned guard_changed;
unsigned guard_depth;
/* 64 nested calls of 256 bytes: $31, $16-$23, $30, $29, $28, the pairs
 * $f20-$f31 as the caller had them and as the callee left them. */
unsigned guard_frames[64 * 64] __attribute__((aligned(8)));
const unsigned guard_fpat[12] __attribute__((aligned(8))) = {
    0x40a00014u, 0x3f800015u, 0xc1200016u, 0x41b00017u, 0x42280018u, 0xbe000019u,
    0x4120001au, 0xc2c8001bu, 0x3e80001cu, 0x4348001du, 0xc0e0001eu, 0x4110001fu,
};

/* Bit k of the changed mask: 0-7 $16-$23, 8 $30, 9 $29, 10 $28, 11-22
 * the words of the pairs $f20-$f31 in memory order. */
#define GUARD_SAVE(r, off) "sw $" #r ", " #off "($11)\n"
#define GUARD_LOAD(r, off) "lw $" #r ", " #off "($11)\n"
#define GUARD_FSAVE(r, off) "sdc1 $f" #r ", " #off "($11)\n"
#define GUARD_FLOAD(r, off) "ldc1 $f" #r ", " #off "($11)\n"
#define GUARD_FPAT(r, off) "ldc1 $f" #r ", " #off "($12)\n"
/* $r := its pattern 0x5a<r>c3<r>. */
#define GUARD_PAT(r) "lui $" #r ", 0x5a" #r "\nori $" #r ", $" #r ", 0xc3" #r "\n"
/* Bit k of $24 when $r differs from its pattern. */
#define GUARD_CHECK(r, k) \
  "lui $12, 0x5a" #r "\nori $12, $12, 0xc3" #r "\nxor $12, $12, $" #r \
  "\nsltu $12, $0, $12\nsll $12, $12, " #k "\nor $24, $24, $12\n"
/* Bit k of $24 when word `off` of the pairs the callee left differs
 * from the pattern. */
#define GUARD_FCHECK(off, k)                                                    \
  "lw $12, 96+" #off "($11)\nlw $13, " #off "($14)\nnop\nxor $12, $12, $13\n" \
  "sltu $12, $0, $12\nsll $12, $12, " #k "\nor $24, $24, $12\n"

/* $11 := the frame of nesting level $9. */
#define GUARD_FRAME \
  "sll $10, $9, 8\nlui $11, %hi(guard_frames)\naddiu $11, $11, %lo(guard_frames)\naddu $11, $11, $10\n"

#define GUARD_ASM_WITH(name, load_target)                                                       \
  ".text\n.globl " #name "\n.ent " #name "\n.set push\n.set noreorder\n.set noat\n" #name ":\n"  \
  "lui $8, %hi(guard_depth)\nlw $9, %lo(guard_depth)($8)\nnop\naddiu $10, $9, 1\n"              \
  "sw $10, %lo(guard_depth)($8)\n" GUARD_FRAME GUARD_SAVE(31, 0) GUARD_SAVE(16, 4)              \
  GUARD_SAVE(17, 8) GUARD_SAVE(18, 12) GUARD_SAVE(19, 16) GUARD_SAVE(20, 20) GUARD_SAVE(21, 24)  \
  GUARD_SAVE(22, 28) GUARD_SAVE(23, 32) GUARD_SAVE(30, 36) GUARD_SAVE(29, 40) GUARD_SAVE(28, 44)  \
  GUARD_FSAVE(20, 48) GUARD_FSAVE(22, 56) GUARD_FSAVE(24, 64) GUARD_FSAVE(26, 72)                \
  GUARD_FSAVE(28, 80) GUARD_FSAVE(30, 88)                                                        \
  GUARD_PAT(16) GUARD_PAT(17) GUARD_PAT(18) GUARD_PAT(19) GUARD_PAT(20) GUARD_PAT(21)            \
  GUARD_PAT(22) GUARD_PAT(23) GUARD_PAT(30)                                                      \
  "lui $12, %hi(guard_fpat)\naddiu $12, $12, %lo(guard_fpat)\n" GUARD_FPAT(20, 0)                \
  GUARD_FPAT(22, 8) GUARD_FPAT(24, 16) GUARD_FPAT(26, 24) GUARD_FPAT(28, 32) GUARD_FPAT(30, 40)  \
  load_target "jalr $25\nnop\n"                                                                 \
  "lui $8, %hi(guard_depth)\nlw $9, %lo(guard_depth)($8)\nnop\naddiu $9, $9, -1\n"              \
  "sw $9, %lo(guard_depth)($8)\n" GUARD_FRAME "move $24, $0\n" GUARD_CHECK(16, 0)               \
  GUARD_CHECK(17, 1) GUARD_CHECK(18, 2) GUARD_CHECK(19, 3) GUARD_CHECK(20, 4) GUARD_CHECK(21, 5)  \
  GUARD_CHECK(22, 6) GUARD_CHECK(23, 7) GUARD_CHECK(30, 8)                                       \
  "lw $12, 40($11)\nnop\nxor $12, $12, $29\nsltu $12, $0, $12\nsll $12, $12, 9\nor $24, $24, $12\n" \
  "lw $12, 44($11)\nnop\nxor $12, $12, $28\nsltu $12, $0, $12\nsll $12, $12, 10\nor $24, $24, $12\n" \
  "sdc1 $f20, 96($11)\nsdc1 $f22, 104($11)\nsdc1 $f24, 112($11)\nsdc1 $f26, 120($11)\n"        \
  "sdc1 $f28, 128($11)\nsdc1 $f30, 136($11)\n"                                                   \
  "lui $14, %hi(guard_fpat)\naddiu $14, $14, %lo(guard_fpat)\n" GUARD_FCHECK(0, 11)              \
  GUARD_FCHECK(4, 12) GUARD_FCHECK(8, 13) GUARD_FCHECK(12, 14) GUARD_FCHECK(16, 15)              \
  GUARD_FCHECK(20, 16) GUARD_FCHECK(24, 17) GUARD_FCHECK(28, 18) GUARD_FCHECK(32, 19)            \
  GUARD_FCHECK(36, 20) GUARD_FCHECK(40, 21) GUARD_FCHECK(44, 22)                                 \
  "beq $24, $0, 1f\nnop\n"                                                                       \
  "lui $8, %hi(guard_failures)\nlw $9, %lo(guard_failures)($8)\nnop\naddiu $9, $9, 1\n"         \
  "sw $9, %lo(guard_failures)($8)\n"                                                             \
  "lui $8, %hi(guard_changed)\nlw $9, %lo(guard_changed)($8)\nnop\nor $9, $9, $24\n"            \
  "sw $9, %lo(guard_changed)($8)\n"                                                              \
  "1:\n" GUARD_LOAD(16, 4) GUARD_LOAD(17, 8) GUARD_LOAD(18, 12) GUARD_LOAD(19, 16)               \
  GUARD_LOAD(20, 20) GUARD_LOAD(21, 24) GUARD_LOAD(22, 28) GUARD_LOAD(23, 32) GUARD_LOAD(30, 36)  \
  GUARD_LOAD(29, 40) GUARD_LOAD(28, 44)                                                          \
  GUARD_FLOAD(20, 48) GUARD_FLOAD(22, 56) GUARD_FLOAD(24, 64) GUARD_FLOAD(26, 72)                \
  GUARD_FLOAD(28, 80) GUARD_FLOAD(30, 88)                                                        \
  GUARD_LOAD(31, 0) "jr $31\nnop\n.set pop\n.end " #name "\n"

#define GUARD_ASM(name, target) \
  GUARD_ASM_WITH(name, "lui $25, %hi(" #target ")\naddiu $25, $25, %lo(" #target ")\n")

#define GUARDED(f)               \
  extern __typeof__(f) g_##f;    \
  __asm__(GUARD_ASM(g_##f, f));

/* GCALL(type, f): f called through one shared stub, which takes its
 * target from guard_target (for drivers that call many procedures). */
void *guard_target;
void guard_indirect(void);
__asm__(GUARD_ASM_WITH(guard_indirect, "lui $25, %hi(guard_target)\nlw $25, %lo(guard_target)($25)\nnop\n"));
#define GCALL(type, f) (guard_target = (void *)(f), (type)guard_indirect)

#else /* the host: no stubs */

static unsigned guard_failures, guard_changed;
#define GUARDED(f) static __typeof__(f) *const g_##f = f;
#define GCALL(type, f) ((type)(f))

#endif

static void guard_report(void) {
  if (guard_failures == 0)
    printf("guards ok\n");
  else
    printf("guards FAILED %u times, changed 0x%06x\n", guard_failures, guard_changed);
}

#endif
