# The procedures the jump optimisation's program calls: one starting with
# an instruction a delay slot can take, one starting with a branch.
        .set    noreorder
        .text
        .globl  f_addiu
        .ent    f_addiu
f_addiu:
        addiu   $v0, $zero, 3
        jr      $ra
        nop
        .end    f_addiu

        .globl  f_branch
        .ent    f_branch
f_branch:
        beq     $zero, $zero, 1f
        addiu   $v0, $zero, 10
        addiu   $v0, $zero, 20
1:      jr      $ra
        nop
        .end    f_branch
