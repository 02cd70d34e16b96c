// A class hierarchy with its key functions in the library part: virtual
// calls, dynamic_cast, typeid and exceptions caught by base class.
struct Shape {
  virtual ~Shape();
  virtual const char *name() const;
};
struct Circle : Shape {
  ~Circle() override;
  const char *name() const override;
};
struct Square : Shape {
  ~Square() override;
  const char *name() const override;
};
Shape *make(int k);
void throw_shape(int k);
