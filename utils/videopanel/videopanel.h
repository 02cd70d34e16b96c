// videopanel, the VideoMap test panel: its logic, which the installed
// program and the simulated test wrapper both run.
#pragma once

int videopanel_main(int argc, char **argv);
