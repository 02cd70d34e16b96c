/* The program over a csmith program linked as a shared object: the
   program's main, renamed csmith_main, is called from here. */
int csmith_main(int, char **);
int main(int argc, char **argv) { return csmith_main(argc, argv); }
