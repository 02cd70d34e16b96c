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
// A harness that needs nothing more at start defines no
// LLVMFuzzerInitialize: the harness library's default calls setup().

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

// Runs a program's entry on a command line, inside guarded.
int run_main(int (*entry)(int, char **), const std::vector<std::string> &args, void (*after_exit)() = nullptr);

// The first byte of an input, and the rest after it: most harnesses choose
// a program's options from the first byte.
struct Split {
  uint8_t opts;
  const uint8_t *data;
  size_t size;
};
inline Split split_first(const uint8_t *data, size_t size) {
  return size ? Split{data[0], data + 1, size - 1} : Split{0, data, 0};
}

// Several files from one input: each but the last is a 32-bit big-endian
// length and that many bytes (cut at the input's end), the last is the rest.
struct Part {
  const uint8_t *data;
  size_t size;
};
inline std::vector<Part> split_parts(const uint8_t *data, size_t size, int n) {
  std::vector<Part> parts;
  for (int k = 0; k + 1 < n; ++k) {
    size_t len = 0;
    if (size >= 4) {
      len = size_t(data[0]) << 24 | size_t(data[1]) << 16 | size_t(data[2]) << 8 | data[3];
      data += 4, size -= 4;
    } else {
      data += size, size = 0;
    }
    if (len > size) len = size;
    parts.push_back({data, len});
    data += len, size -= len;
  }
  parts.push_back({data, size});
  return parts;
}

// An executable with its basic-block address and count files, all three
// from one input (split_parts: two parts behind their lengths, then the
// rest), written to prog, prog.Addrs and prog.Counts in the working folder.
struct ProfiledFiles {
  std::string exe, addrs, counts;
};
ProfiledFiles put_profiled_files(const uint8_t *data, size_t size);

// Closes the descriptors opened since the last guarded run began: for a
// harness that catches its program's exit itself.
void close_run_files();

// A program that starts itself again (execv, as telmar does once its text
// has moved) would replace the fuzzing process: inside a guarded run the
// call ends the run instead, with status 0, and its arguments are kept here
// for the harness to run them.  Empty when the last guarded run did not.
const std::vector<std::string> &restart_args();

}  // namespace fuzz
