/* A library that the sample image needs: its routines are imported by name. */
int NeededAdd(int a, int b) { return a + b + 1000; }
const char* NeededName(void) { return "needed library"; }
