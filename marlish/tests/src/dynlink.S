/* The instruction pair that sets DYNAMIC_LINK, found through the dynamic
   symbol __dynamic_link_loc. */
        .text
        .set    noreorder
        .globl  __dynamic_link_loc
        .type   __dynamic_link_loc, @function
__dynamic_link_loc:
        addiu   $t1, $zero, 7
        lui     $t0, 0
        addiu   $t0, $t0, 2
        jr      $ra
        nop
        .size   __dynamic_link_loc, .-__dynamic_link_loc
