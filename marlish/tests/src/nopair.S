/* __dynamic_link_loc without the instruction pair. */
        .text
        .set    noreorder
        .globl  __dynamic_link_loc
        .type   __dynamic_link_loc, @function
__dynamic_link_loc:
        lui     $t0, 0
        addiu   $t0, $t0, 5
        jr      $ra
        nop
        .size   __dynamic_link_loc, .-__dynamic_link_loc
