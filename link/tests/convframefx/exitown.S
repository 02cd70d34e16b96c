# An exit of the program's own that returns: a call of it is no end of the
# caller's way.
        .set    noreorder
        .text
        .globl  exit
        .ent    exit
exit:   jr      $ra
        li      $2, 40028
        .end    exit
