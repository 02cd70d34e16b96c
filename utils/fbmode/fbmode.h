// fbmode, the framebuffer mode tool: its logic, run by the installed
// program and by the simulated test wrapper.
#pragma once

int fbmode_main(int argc, char **argv);
