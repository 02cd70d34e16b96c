// A catch (an LSDA with a type table) beside a class whose vtable and
// typeinfo lie in .rodata: the LSDA table must stay a section of its own
// in -r output, or a later link reads the typeinfo as type entries.
#include <stdexcept>
struct X { virtual ~X(); };
X::~X() {}
int lib_catch(int (*cb)(int), int x) { try { return cb(x); } catch (std::runtime_error &) { return -1; } }
