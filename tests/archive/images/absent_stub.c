/* Stands in at link time for a library that does not exist at run time: its
   recorded name (soname) is one no system has. */
int AbsentRoutine(void) { return 7; }
