// bootpentry, the diskless-client entry maker: the program's entry.
#include "bootpentry.h"

int main(int argc, char **argv) { return bootpentry_main(argc, argv); }
