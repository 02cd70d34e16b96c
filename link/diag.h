// telmar's one message writer, the deferred gp warnings and the -y trace.
#pragma once

#include <cstdint>

// The ten classes: 1-5 end the run (2 with the usage line), 6-10 return.
void error(int cls, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void gpwarn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void dump_gpwarn();
void tracesym(int32_t value, int sc, const char *name, int is_external);
// The run's clean-up before a fatal class ends it: the pending output goes.
void cleanup_output();
// Binds the libraries' message hooks to error (libobj, the gp-table routines).
void bind_library_messages();
void reset_diag();

#define TELMAR_ASSERT(e) \
  ((e) ? (void)0 : error(1, "assertion failed: " #e " at %s line %d\n", __FILE_NAME__, __LINE__))
