// A global object with a constructor in the library part: its call from
// .init_array is what telmar does not place (the cells are refused).
int lib_value();
