// Shared pieces of telmar's in-process tests: a run of the driver whose
// exit comes back as an exception, with standard error captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "globals.h"
#include "telmar.h"

struct Exited {
  int status;
};

[[noreturn]] inline void throw_exit(int status) { throw Exited{status}; }

// Fresh state with exits turned into exceptions.
inline void fresh() {
  reset_globals();
  telmar_exit_fn = throw_exit;
}

// Runs `body`, which is expected to end the run; returns the status.
template <class F>
int exit_status(F body) {
  try {
    body();
  } catch (const Exited &e) {
    return e.status;
  }
  return -1;
}

// Runs the driver on the arguments (first the program name) after
// `setup` has set hooks; standard error goes to *err.
template <class F>
int run_driver(std::vector<std::string> args, std::string *err, F setup) {
  static std::vector<std::string> keep;  // argv outlives the run: lists point into it
  keep = std::move(args);
  static std::vector<char *> argv;
  argv.clear();
  for (auto &a : keep) argv.push_back(a.data());
  argv.push_back(nullptr);
  setup();
  ::testing::internal::CaptureStderr();
  int st = exit_status([&] { telmar_main(int(argv.size()) - 1, argv.data()); });
  std::string e = ::testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return st;
}
inline int run_driver(std::vector<std::string> args, std::string *err = nullptr) {
  return run_driver(std::move(args), err, [] {});
}
