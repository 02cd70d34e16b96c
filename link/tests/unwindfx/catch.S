# A procedure that catches, as a C++ compiler would write it: its LSDA's
# call site around the call of thrower names two actions, each a type
# entry of the type table (tag_b, then tag_a); the personality routine of
# catch.c matches the thrown tag against them and the landing pad returns
# the filter that matched plus 100.  The personality is reached through a
# word of data, as gcc's DW.ref words reach it.
        .text
        .globl  catcher
        .ent    catcher
        .type   catcher, @function
catcher:
        .cfi_startproc
        .cfi_personality 0x80, personality_ref
        .cfi_lsda 0x0, .Llsda
        .set    noreorder
        addiu   $sp, $sp, -32
        .cfi_def_cfa_offset 32
        sw      $31, 28($sp)
        .cfi_offset 31, -4
.Lcall:
        jal     thrower
        nop
.Lcalled:
        move    $2, $0
.Lreturn:
        lw      $31, 28($sp)
        nop
        jr      $31
        addiu   $sp, $sp, 32
.Lpad:
        b       .Lreturn
        addiu   $2, $4, 100
        .set    reorder
        .cfi_endproc
        .end    catcher

        .data
        .align  2
personality_ref:
        .word   personality

        .section .gcc_except_table,"a",@progbits
        .align  2
.Llsda:
        .byte   0xff                    # landing pads count from the procedure
        .byte   0x00                    # type entries: absolute words
        .uleb128 .Ltypes - .Ltypes_from
.Ltypes_from:
        .byte   0x01                    # call sites in ULEB128
        .uleb128 .Lsites_end - .Lsites
.Lsites:
        .uleb128 .Lcall - catcher
        .uleb128 .Lcalled - .Lcall
        .uleb128 .Lpad - catcher
        .uleb128 3                      # the action at offset 2
.Lsites_end:
        .byte   1                       # action at 0: filter 1, no next
        .byte   0
        .byte   2                       # action at 2: filter 2, next at 0
        .byte   0x7d
        .align  2
        .word   tag_b                   # filter 2
        .word   tag_a                   # filter 1
.Ltypes:
