// bootpentry, the diskless-client entry maker: its table paths and its
// logic, which the test wrapper runs with the tables moved.
#pragma once

extern const char *ethers_path;    // "/etc/inet/ethers"
extern const char *bootptab_path;  // "/etc/inet/bootptab"

int bootpentry_main(int argc, char **argv);
