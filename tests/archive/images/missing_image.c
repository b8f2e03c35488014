/* Needs a library that exists and, after it, one that does not. */
int NeededAdd(int a, int b);
int AbsentRoutine(void);
int UseBoth(void) { return NeededAdd(1, 2) + AbsentRoutine(); }
