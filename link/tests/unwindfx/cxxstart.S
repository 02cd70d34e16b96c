# Entry of non-PIC dynamic C++ programs: what crt1 does, calling
# __libc_start_main (init and fini 0: the C library runs DT_INIT_ARRAY and
# DT_FINI_ARRAY itself), so that the frames below main are a GNU link's;
# and __dso_handle, which crtbegin would give, for the C++ run-time's
# atexit registrations.
        .text
        .set    noreorder
        .set    noat
        .globl  __start
        .ent    __start
__start:
        lui     $28, %hi(_gp)
        addiu   $28, $28, %lo(_gp)
        move    $31, $0
        move    $9, $2
        lui     $4, %hi(main)
        addiu   $4, $4, %lo(main)
        lw      $5, 0($29)
        addiu   $6, $29, 4
        li      $1, -8
        and     $29, $29, $1
        addiu   $29, $29, -32
        move    $7, $0
        sw      $0, 16($29)
        sw      $9, 20($29)
        jal     __libc_start_main
        sw      $29, 24($29)
1:      b       1b
        nop
        .end    __start
        .data
        .globl  __dso_handle
        .hidden __dso_handle
        .align  2
__dso_handle:
        .word   0
