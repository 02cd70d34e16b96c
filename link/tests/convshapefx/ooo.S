# A high half whose low half lies in the procedure after its own: the
# assembler puts the high half's relocation right before its low half's,
# after the relocations of the code between them, so the entries go back
# in address order across a procedure boundary.  finish also shares one
# lui between two low halves of count.
        .set    noreorder
        .text
        .globl  addr_of_msg
        .ent    addr_of_msg
        .type   addr_of_msg, @function
addr_of_msg:
        lui     $v0, %hi(msg)
        j       finish
        nop
        .end    addr_of_msg
        .size   addr_of_msg, .-addr_of_msg

        .globl  finish
        .ent    finish
        .type   finish, @function
finish:
        lui     $t0, %hi(count)
        lw      $t1, %lo(count)($t0)
        nop
        addiu   $t1, $t1, 1
        sw      $t1, %lo(count)($t0)
        jr      $ra
        addiu   $v0, $v0, %lo(msg)
        .end    finish
        .size   finish, .-finish

        .data
        .globl  count
        .type   count, @object
        .size   count, 4
count:  .word   0
msg:    .asciz  "out of order"
