 BGN  0 3 0
 LDC  J 4 1
 STP  1
