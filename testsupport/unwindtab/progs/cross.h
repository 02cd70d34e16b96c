// Exceptions both ways between the program and the library part: the
// library calls back into the program, which throws through the library's
// frames (some caught there, some passed on), and the library throws to
// the program.
typedef int (*cross_cb)(int);
struct LibErr {
  explicit LibErr(int v);
  virtual ~LibErr();
  int v;
};
struct ProgErr {
  explicit ProgErr(int v);
  virtual ~ProgErr();
  int v;
};
int lib_call(cross_cb cb, int x);
int lib_throw(int x);
