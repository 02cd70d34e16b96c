L7 LDC  J 4 0
L12 CLAB 5 0
ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 LAB  0 0
X9   LDEF 3
 LDC  J	4 0
 COMM this is a long comment that goes past forty columns
