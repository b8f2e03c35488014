/* A library without initialisers or finalisers (built without the start
   files): it has nothing for the attach or detach call to run. */
static int Seven(void) { return 7; }
static int (*const kTable[])(void) = {Seven};
int PlainValue(void) { return kTable[0]() * 6; }
