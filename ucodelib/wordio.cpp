// Buffered word input and output: 16 KB blocks to and from the system, words
// big-endian whatever the host, memory input read byte by byte so it may be
// unaligned.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "platform/endian.h"
#include "platform/rt.h"
#include "ucode.h"

namespace ucode {

// Moves 32-bit words through two buffered classes whose methods report a Status, and wraps one
// shared instance of each in free functions that end the program through die when a call fails. On
// input, get and at_eof draw on the same buffer and call refill once it is used up. On output, put
// collects words that write_out passes on when the block is full or when flush or close is called.
// The WordOutput destructor closes the descriptor without flushing, so opening the shared output
// also registers a flush at exit.
std::string message(Status s, std::string_view name, int err_no) {
  auto sys = [&](std::string_view what) {
    std::string m(what);
    m += ": ";
    m += std::strerror(err_no);
    m += '\n';
    return m;
  };
  switch (s) {
    case Status::ok:
    case Status::eof:
      return {};
    case Status::no_input:
      return "uget: input file not initialized\n";
    case Status::no_output:
      return "uput: output file not initialized\n";
    case Status::open_failed:
      return sys(name);
    case Status::read_error:
      return sys("reading in file");
    case Status::non_int_boundary:
      return "input buffer on non-int boundry\n";
    case Status::past_memory_end:
      return "read too much from get buffer\n";
    case Status::write_error:
      return sys("writing out file");
    case Status::unlink_fd:
      return "uput: cannot unlink because uputinitfd was used\n";
    case Status::bad_opcode:
      return "readuinstr: ucode record with an unknown opcode\n";
    case Status::bad_count:
      return "readuinstr: ucode record with a bad character count\n";
    case Status::truncated:
      return "readuinstr: ucode input ends inside a record\n";
  }
  return {};
}

// Standard output is flushed first so that earlier program output comes before the message when
// both go to the same place.
void die(Status s, std::string_view name, int err_no) {
  std::fflush(stdout);
  std::string m = message(s, name, err_no);
  std::fputs(m.c_str(), stderr);
  rt::exit(1);
}

namespace {

// File names of the word layer end at the first NUL or blank.
std::string_view cut_name(std::string_view name) {
  size_t n = 0;
  while (n < name.size() && n < kFilenameLen && name[n] != '\0' && name[n] != ' ') n++;
  return name.substr(0, n);
}

}  // namespace

// ---- input ----

WordInput::~WordInput() {
  if (own_fd_ && fd_ >= 0) ::close(fd_);
}

// An empty name changes nothing and reports ok, which leaves a descriptor set earlier in use.
// name_ is stored before the attempt so that a failure message can name the file.
Status WordInput::open(std::string_view name) {
  std::string_view n = cut_name(name);
  if (n.empty()) return Status::ok;
  name_.assign(n);
  int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err_no_ = errno;
    return Status::open_failed;
  }
  set_fd(fd);
  // Must follow set_fd, which marks the descriptor as the caller's; only owned descriptors are
  // closed later.
  own_fd_ = true;
  return Status::ok;
}

void WordInput::set_fd(int fd) {
  // The comparison keeps a descriptor open when it is handed in again. Ownership still passes to
  // the caller, and words buffered from the earlier input are dropped.
  if (own_fd_ && fd_ >= 0 && fd_ != fd) ::close(fd_);
  mode_ = Mode::fd;
  fd_ = fd;
  own_fd_ = false;
  mem_ = nullptr;
  pos_ = count_ = 0;
  past_end_ = false;
}

// Keeps only the address, so the memory must stay valid while words are read. The size is rounded
// down to whole words: 10 bytes give 2 words and the last 2 bytes are ignored.
void WordInput::set_memory(const void *address, size_t bytes) {
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  own_fd_ = false;
  fd_ = -1;
  mode_ = Mode::memory;
  mem_ = static_cast<const unsigned char *>(address);
  pos_ = 0;
  count_ = bytes / 4;
  past_end_ = false;
}

Status WordInput::close() {
  if (mode_ == Mode::none) return Status::no_input;
  if (mode_ == Mode::fd && own_fd_) ::close(fd_);
  mode_ = Mode::none;
  fd_ = -1;
  own_fd_ = false;
  mem_ = nullptr;
  pos_ = count_ = 0;
  return Status::ok;
}

// A short read is normal on a pipe: keep reading until the block is full or
// the input ends.  Only an input whose whole length is not a number of words
// is refused.
Status WordInput::refill() {
  size_t got = 0;
  while (got < sizeof buf_) {
    ssize_t r = ::read(fd_, buf_ + got, sizeof buf_ - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      err_no_ = errno;
      return Status::read_error;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  // Only the last block can be short, so this tests the length of the whole input: 4098 bytes are
  // refused, 4096 give 1024 words. pos_ and count_ are not touched on failure.
  if (got % 4 != 0) return Status::non_int_boundary;
  pos_ = 0;
  count_ = got / 4;
  return Status::ok;
}

// The end of memory input is reported as eof once and as past_memory_end after that. A descriptor
// at its end is read again on each call and can give eof repeatedly. w is left alone unless the
// result is ok.
Status WordInput::get(int32_t &w) {
  if (mode_ == Mode::none) return Status::no_input;
  if (pos_ >= count_) {
    if (mode_ == Mode::memory) {
      if (past_end_) return Status::past_memory_end;
      past_end_ = true;
      return Status::eof;
    }
    if (Status s = refill(); s != Status::ok) return s;
    if (count_ == 0) return Status::eof;
  }
  const unsigned char *src = mode_ == Mode::memory ? mem_ : buf_;
  // Bytes 00 00 01 02 give 258 on any host.
  w = int32_t(plat::ub32(src + pos_ * 4));
  pos_++;
  return Status::ok;
}

// Has to read ahead when the buffer is empty, so it can block on a pipe; the words it fetches stay
// there for get. For memory input a true answer uses up the single eof, and the next get or at_eof
// returns past_memory_end.
Status WordInput::at_eof(bool &at_end) {
  if (mode_ == Mode::none) return Status::no_input;
  at_end = false;
  if (pos_ < count_) return Status::ok;
  if (mode_ == Mode::memory) {
    if (past_end_) return Status::past_memory_end;
    past_end_ = true;
    at_end = true;
    return Status::ok;
  }
  if (Status s = refill(); s != Status::ok) return s;
  at_end = count_ == 0;
  return Status::ok;
}

// ---- output ----

WordOutput::~WordOutput() {
  if (own_fd_ && fd_ >= 0) ::close(fd_);
}

Status WordOutput::open(std::string_view name) {
  std::string_view n = cut_name(name);
  if (n.empty()) return Status::ok;
  // Words buffered for an earlier output belong to it, not to the new file.
  if (Status s = flush(); s != Status::ok && s != Status::no_output) return s;
  std::string path(n);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // The old descriptor is still open at this point, so a failed open does not close the previous
  // output.
  if (fd < 0) {
    err_no_ = errno;
    name_ = path;
    return Status::open_failed;
  }
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  mode_ = Mode::fd;
  fd_ = fd;
  own_fd_ = true;
  name_ = path;
  return Status::ok;
}

// An output given by descriptor has no name, so uputkill never removes a
// file that is no longer the output.
void WordOutput::set_fd(int fd) {
  // Setting the same borrowed descriptor again keeps the buffered words and avoids an early write.
  if (mode_ == Mode::fd && fd_ == fd && !own_fd_) return;
  flush();
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  mode_ = Mode::fd;
  fd_ = fd;
  own_fd_ = false;
  vec_ = nullptr;
  name_.clear();
}

// The vector is borrowed and must outlive its use here. It receives words only when a block fills
// or on flush or close, so it can lag behind put.
void WordOutput::set_vector(std::vector<unsigned char> *v) {
  flush();
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  mode_ = Mode::vector;
  fd_ = -1;
  own_fd_ = false;
  vec_ = v;
  name_.clear();
}

Status WordOutput::write_out(size_t bytes) {
  if (mode_ == Mode::vector) {
    vec_->insert(vec_->end(), buf_, buf_ + bytes);
    return Status::ok;
  }
  size_t done = 0;
  // write may accept only part of the data, so each round continues from done. A result of zero is
  // turned into EIO, since retrying it could loop forever.
  while (done < bytes) {
    ssize_t r = ::write(fd_, buf_ + done, bytes - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      err_no_ = errno;
      return Status::write_error;
    }
    if (r == 0) {
      err_no_ = EIO;
      return Status::write_error;
    }
    done += size_t(r);
  }
  return Status::ok;
}

Status WordOutput::put(int32_t w) {
  if (mode_ == Mode::none) return Status::no_output;
  // A full block is written only when one more word arrives: with 16 KB blocks, the 4097th put
  // writes the first 4096 words. If that write fails, the block is dropped and w is not stored.
  if (count_ == kBufferWords) {
    Status s = write_out(sizeof buf_);
    count_ = 0;
    if (s != Status::ok) return s;
  }
  plat::pb32(buf_ + count_ * 4, uint32_t(w));
  count_++;
  return Status::ok;
}

Status WordOutput::flush() {
  if (mode_ == Mode::none) return Status::no_output;
  size_t n = count_;
  // Emptied before the write, so words from a failed flush are not sent again by a later flush,
  // such as the one at exit.
  count_ = 0;
  return n ? write_out(n * 4) : Status::ok;
}

// Releases the descriptor even when the flush fails, and returns the flush status. Afterwards kill
// reports no_output, so a file to be removed must be killed before it is closed.
Status WordOutput::close() {
  Status s = flush();
  if (s == Status::no_output) return s;
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  mode_ = Mode::none;
  fd_ = -1;
  own_fd_ = false;
  vec_ = nullptr;
  return s;
}

// Removes only the file's name; the output stays open and goes on taking words.
Status WordOutput::kill() {
  if (mode_ == Mode::none) return Status::no_output;
  if (name_.empty()) return Status::unlink_fd;
  ::unlink(name_.c_str());
  return Status::ok;
}

// ---- the process-wide layer ----

WordInput &word_input() {
  static WordInput in;
  return in;
}

WordOutput &word_output() {
  static WordOutput out;
  return out;
}

namespace {

// The output's buffered words reach the file when the program ends, whether
// it returns from main or ends through the run-time's exit.
void flush_at_exit() {
  WordOutput &out = word_output();
  if (!out.is_open()) return;
  if (Status s = out.flush(); s != Status::ok) die(s, out.name(), out.err_no());
}

// Registers the handler once, however many outputs are opened. The handler looks up the shared
// output when it runs, so it serves whichever one is open at exit.
void output_opened() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    rt::at_exit(flush_at_exit);
  }
}

}  // namespace
}  // namespace ucode

using ucode::Status;

void uputinit(const char *name) {
  ucode::WordOutput &out = ucode::word_output();
  Status s = out.open(rt::cut_at_blank(name, kFilenameLen));
  if (s != Status::ok) ucode::die(s, out.name(), out.err_no());
  // An empty name can leave the output unopened, and then there is nothing to flush at exit.
  if (out.is_open()) ucode::output_opened();
}

void uputinitfd(int fd) {
  ucode::word_output().set_fd(fd);
  ucode::output_opened();
}

void uputint(int32_t w) {
  ucode::WordOutput &out = ucode::word_output();
  if (Status s = out.put(w); s != Status::ok) ucode::die(s, out.name(), out.err_no());
}

void uputflush() {
  ucode::WordOutput &out = ucode::word_output();
  if (Status s = out.flush(); s != Status::ok) ucode::die(s, out.name(), out.err_no());
}

void uputclose() {
  ucode::WordOutput &out = ucode::word_output();
  if (Status s = out.close(); s != Status::ok) ucode::die(s, out.name(), out.err_no());
}

void uputkill() {
  ucode::WordOutput &out = ucode::word_output();
  Status s = out.kill();
  // Having no file name to remove is only reported, and the program goes on; other failures end
  // it.
  if (s == Status::unlink_fd) {
    std::fputs(ucode::message(s).c_str(), stderr);
    return;
  }
  if (s != Status::ok) ucode::die(s, out.name(), out.err_no());
}

void ugetinit(const char *name) {
  ucode::WordInput &in = ucode::word_input();
  Status s = in.open(rt::cut_at_blank(name, kFilenameLen));
  if (s != Status::ok) ucode::die(s, in.name(), in.err_no());
}

void ugetinitfd(int fd) { ucode::word_input().set_fd(fd); }

void ugetbufinit(const void *address, size_t bytes) { ucode::word_input().set_memory(address, bytes); }

int32_t ugetint() {
  ucode::WordInput &in = ucode::word_input();
  int32_t w = 0;
  Status s = in.get(w);
  // At the end of a file, or the first time past the end of memory input,
  // the word is meaningless and ugeteof reports the end.
  if (s == Status::ok || s == Status::eof) return w;
  ucode::die(s, in.name(), in.err_no());
}

// Ask before each ugetint. With memory input, once this has returned 1, another ugeteof or ugetint
// ends the program.
int ugeteof() {
  ucode::WordInput &in = ucode::word_input();
  bool at_end = false;
  if (Status s = in.at_eof(at_end); s != Status::ok) ucode::die(s, in.name(), in.err_no());
  return at_end ? 1 : 0;
}

void ugetclose() {
  ucode::WordInput &in = ucode::word_input();
  if (Status s = in.close(); s != Status::ok) ucode::die(s, in.name(), in.err_no());
}
