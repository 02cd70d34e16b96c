// What a drovel routine prints on standard output, taken through a
// temporary file so the tests can compare whole reports.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

inline std::string capture(const std::function<void()> &fn) {
  std::fflush(stdout);
  FILE *f = std::tmpfile();
  int saved = dup(1);
  dup2(fileno(f), 1);
  fn();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::rewind(f);
  std::string s;
  char b[4096];
  size_t n;
  while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
  std::fclose(f);
  return s;
}
