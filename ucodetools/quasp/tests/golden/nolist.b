 STP  1
