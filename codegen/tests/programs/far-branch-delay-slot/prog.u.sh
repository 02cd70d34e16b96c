#!/bin/bash
# Writes prog.u, prog.c's umain in ucode, on standard output: i is the local
# at -4; the inner loop is written out, 20,000 statements.
cat <<'UCODE'
 BGN  0 3 0
 OPTN 0 3
 ESYM 10 2 256
 GSYM 11 1 4
 INIT J S 11 0 0 4 0 0 3
 GSYM 12 2 4
 GSYM 13 2 4
 LOC  1 20
 ENT  P 1 2 0 0 1
 LOC  1 23
 LDC  J 4 0
 STR  J M 2 -4 4
L1 LAB  0 0
 LOD  J M 2 -4 4
 LOD  J S 11 0 4
 LES  J
 FJP  L2 0
 LOC  1 24
 LDC  R 4 -75.125
 STR  R S 13 0 4
 LOC  1 25
UCODE
awk 'BEGIN { for (j = 0; j < 20000; j++)
  printf " LOD  L S 12 0 4\n LDC  L 4 %d\n ADD  L\n STR  L S 12 0 4\n", j % 7 + 1 }'
cat <<'UCODE'
 LOD  J M 2 -4 4
 INC  J 1
 STR  J M 2 -4 4
 UJP  L1
L2 LAB  0 0
 LOC  1 27
 LOD  L S 12 0 4
 STR  L S 10 0 4
 LOC  1 28
 LOD  L S 13 0 4
 STR  L S 10 4 4
 RET
 DEF  M 8
 END  2
 STP  0
UCODE
