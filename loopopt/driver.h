// The loopopt driver: command line, start-up and the per-procedure cycle.
#pragma once

// Runs the program; the exit status (exits itself for the cases whose
// status the run-time sets).
int loopopt_main(int argc, char **argv);
