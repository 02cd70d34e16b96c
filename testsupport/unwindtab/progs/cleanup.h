/* A thread that runs d1 (a cleanup variable), d2 (pthread_cleanup_push),
   d3 (a cleanup variable) and d4, which ends the thread by pthread_exit
   (how 0) or waits in read() to be cancelled (how 1). */
extern char trace[256];
void *thread_main(void *how);
extern int ready[2], never[2];
