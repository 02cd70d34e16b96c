// The loopopt driver: command line, start-up and the per-procedure cycle.
#pragma once

// Runs the program; the exit status (exits itself for the cases whose
// status the run-time sets).
int loopopt_main(int argc, char **argv);

// Called, when set, after the transformations of every procedure that was
// analysed, before the dependence information and the write-back; the
// driver of the unrolling tests sets it.
extern void (*loopopt_after_transform)();
