# A small MIPS I object whose code the link converts, and, by the macro the
# test defines, one damage of the kind a damaged object brings: a word no
# MIPS I instruction, a branch leaving its section, a load in a delay slot
# read by the branch's target, relocation entries on words of another kind
# than their type or unpaired, a table word or a symbol past the text, a
# procedure in .data, data past what a GOT reaches.  dmg marks the word the damage is at.
        .set    noreorder
        .text
        .globl  main
        .type   main, @function
        .ent    main
main:   addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
#ifdef CALL_WITH_ADDEND
dmg:    jal     helper + 8
#elif defined PROC_IN_DATA
dmg:    jal     dproc
#else
        jal     helper
#endif
        nop
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        .end    main
        .size   main, .-main

        .globl  helper
        .type   helper, @function
        .ent    helper
helper: lui     $2, %hi(counter)
.Lmark:
        lw      $3, %lo(counter)($2)
        nop
        addiu   $3, $3, 1
#ifdef WORD_NOT_MIPS1
dmg:    .word   0x9c820000              # lwu $2, 0($4): MIPS III
#endif
#ifdef JALX_WORD
dmg:    .word   0x74000000              # jalx: a change of instruction set
        nop
#endif
#ifdef BRANCH_OUTSIDE
dmg:    .word   0x1060f000              # beq $3, $0, 4096 words back
        nop
#endif
#ifdef LOAD_READ_BY_TARGET
        beq     $3, $0, 2f
dmg:    lw      $4, 0($2)
        nop
2:      addu    $5, $4, $4
#endif
#ifdef JUMP_RELOC_ON_NOP
dmg:    nop
        .reloc  dmg, R_MIPS_26, helper
#endif
#ifdef HI_THEN_JUMP
dmg:    lui     $6, 0
        .reloc  dmg, R_MIPS_HI16, other
        jal     helper
        nop
#endif
#ifdef HI_LO_OTHER_SYMBOL
dmg:    lui     $6, 0
        .reloc  dmg, R_MIPS_HI16, other
        addiu   $6, $6, 0
        .reloc  .-4, R_MIPS_LO16, counter
#endif
#ifdef LO_ON_BRANCH
dmg:    blez    $3, 3f
        nop
        .reloc  dmg, R_MIPS_LO16, other
3:
#endif
#ifdef WORD_RELOC_IN_TEXT
dmg:    addiu   $7, $7, 1
        .reloc  dmg, R_MIPS_32, other
#endif
        sw      $3, %lo(counter)($2)
        jr      $ra
        nop
        .end    helper
        .size   helper, .-helper
#ifdef HI_WITHOUT_LO
        .globl  last
        .type   last, @function
        .ent    last
last:   jr      $ra
dmg:    lui     $6, 0                   # the text's last entry: no low half follows
        .reloc  dmg, R_MIPS_HI16, other
        .end    last
        .size   last, .-last
#endif
text_end:

#ifdef SYMBOL_PAST_TEXT
        .globl  far
        .type   far, @function
        .set    far, text_end + 0x1000
#endif

#ifdef TABLE_WORD_OUTSIDE
        .section .rodata
dmg:    .word   .Lmark + 0x100000       # a code address far past the text
#endif

        .data
        .globl  counter
counter: .word  0
        .globl  other
other:  .word   0
#ifdef PROC_IN_DATA
        .globl  dproc
        .type   dproc, @function
dproc:  jr      $ra
        nop
        .size   dproc, .-dproc
#endif

#ifdef DATA_PAST_GOT
        .bss
        .globl  big
big:    .space  0x40000000
#endif

#ifdef CFC1_PAIRS
# Sound code: a block of 21 doubled cfc1 words, one more than the
# scheduler keeps places for.
        .text
        .globl  csr
        .type   csr, @function
        .ent    csr
csr:
        .rept   21
        cfc1    $2, $31
        cfc1    $2, $31
        .endr
        jr      $ra
        nop
        .end    csr
        .size   csr, .-csr
#endif
