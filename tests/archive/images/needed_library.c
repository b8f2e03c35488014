/* A library that the sample image needs: its routines are imported by name. */
int NeededAdd(int a, int b) { return a + b + 1000; }
const char* NeededName(void) { return "needed library"; }
/* The program that maps the sample defines this routine too: its own
   definition is the one the sample must get, as with the system's loader. */
int NeededOrProgram(void) { return 1; }
