// An output file written under a temporary name beside its final name and
// put in place by rename: a failed or interrupted run leaves every existing
// file as it was.  Shared by the programs that write whole output files.
#pragma once

#include <sys/types.h>

#include <string>

namespace plat {

class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;
  ~PendingFile();  // discards a file still pending

  // Creates the temporary in the directory of `final_name` with the given
  // permission bits (the process's creation mask is not applied).  False,
  // with errno set, when it cannot.
  bool create(const std::string &final_name, mode_t mode);
  // Closes the descriptor and renames the temporary to the final name.
  // False, with errno set, when either fails; the temporary then stays
  // pending, so discard() still removes it.
  bool publish();
  // Closes the descriptor and removes the temporary; nothing when none.
  void discard();

  int fd() const { return fd_; }
  bool pending() const { return slot_ >= 0; }
  const char *temp_name() const;
  const std::string &final_name() const { return final_; }

 private:
  int fd_ = -1;
  int slot_ = -1;
  std::string final_;
};

// Removes every temporary still pending, using only calls that are safe in
// a signal handler; the handler then ends the process with _exit.
void discard_pending_from_signal();

}  // namespace plat
