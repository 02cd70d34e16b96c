// sundal, the command timer: its settings and the routines its tests reach.
#pragma once

#include <cstdint>
#include <cstdio>

// Full paths of the outside commands and the directory that holds the
// activity file's private folder; tests point them into their own space.
extern const char *sadc_path;     // "/usr/lib/sa/sadc"
extern const char *sar_path;      // "/usr/sbin/sar"
extern const char *acctcom_path;  // "/usr/bin/acctcom"
extern const char *sa_tmp_dir;    // "/tmp"

// One time line: the label, a 12-character field of `ticks` hundredths,
// a line end.
void printt(FILE *out, const char *label, int64_t ticks);

int sundal_main(int argc, char **argv);
