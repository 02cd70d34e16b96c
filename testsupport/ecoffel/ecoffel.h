// Rewrites a MIPS COFF object image whose headers, relocation entries, gp
// tables and symbolic tables are big-endian into little-endian order, in
// place; section contents stay as they are.  Test-only.
#pragma once

#include <vector>

// 0, or 1 after a message on standard error when the image is not a whole
// object.
int ecoffel_convert(std::vector<unsigned char> &image);
