// glimmet, the scanner capture: its logic, run by the installed program and
// by the test wrappers with the device path moved.
#pragma once

int glimmet_main(int argc, char **argv);
