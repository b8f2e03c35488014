/* Needs thread-local storage, which only the system's loader can set up. */
__thread int perThread = 5;
int ReadPerThread(void) { return perThread; }
