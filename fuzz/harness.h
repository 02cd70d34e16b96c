// What every fuzzing harness shares: a private working folder, the input
// written to a file there for readers that open files by name, and a guard
// that turns a program's exit into a return to the harness, cleaning up the
// descriptors and mappings the ended run left open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Once per process: makes the working folder (the current directory stays,
// as libFuzzer reads its corpus folders by relative names), binds the exit
// hooks and limits the files a run writes to 64 MB.  The programs' own output is silenced by libFuzzer's
// -close_fd_mask=3, which keeps the fuzzer's and the sanitizers' reports.
void setup();

// The working folder (absolute, no trailing slash).
const std::string &workdir();

// Writes the bytes to name inside the working folder; returns its path.
std::string put_file(const char *name, const uint8_t *data, size_t size);

// Runs fn; a call of exit (the C library's or the run-time's) inside it
// comes back here.  Returns fn's result, or the exit status when the run
// ended by exiting.  After a run that exited, after_exit (when given) lets
// the harness put the program's own open files back in order; descriptors
// still open and files still mapped from the working folder are then
// closed and unmapped.
int guarded(int (*fn)(void *), void *arg, void (*after_exit)() = nullptr);

// Closes the descriptors opened since the last guarded run began: for a
// harness that catches its program's exit itself.
void close_run_files();

// A program that starts itself again (execv, as telmar does once its text
// has moved) would replace the fuzzing process: inside a guarded run the
// call ends the run instead, with status 0, and its arguments are kept here
// for the harness to run them.  Empty when the last guarded run did not.
const std::vector<std::string> &restart_args();

}  // namespace fuzz
