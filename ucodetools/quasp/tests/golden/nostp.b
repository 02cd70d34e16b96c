 BGN  0 3 0
