// Exceptions thrown in the library part, caught, rethrown and left to
// std::terminate in the program.  Err has its key function in the library
// part, so its type information is no inline (grouped) definition.
struct Err {
  explicit Err(int c);
  virtual ~Err();
  int code;
};
void thrower(int k);
int rethrower(int k);
int deep(int k, int n);
void no_throw() noexcept;
