// powermeter, the battery meter: its logic, run by the program's entry.
#pragma once

int powermeter_main(int argc, char **argv);
