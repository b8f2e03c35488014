/* A small library for the in-memory loader: pointer tables (moved by base
   relocation), an import from another library, an attach and a detach
   routine, and exports whose names differ only in letter case. */
int NeededAdd(int a, int b);
const char* NeededName(void);
int NeededOrProgram(void);

static int attachCount;
static int* detachFlag;

static int Twice(int x) { return 2 * x; }
static int Square(int x) { return x * x; }
static int Negate(int x) { return -x; }

/* Every entry is a pointer the loader must move when the image moves. */
static int (*const kOperations[])(int) = {Twice, Square, Negate};
static const char* const kWords[] = {"alpha", "beta", "gamma"};
int (*volatile mutableOperation)(int) = Square;

__attribute__((constructor)) static void OnAttach(void) { ++attachCount; }
__attribute__((destructor)) static void OnDetach(void) {
    if (detachFlag) *detachFlag = 1;
}

int SampleCompute(int which, int x) { return kOperations[which](x); }
const char* SampleWord(int which) { return kWords[which]; }
int SampleMutable(int x) { return mutableOperation(x); }
int AttachCount(void) { return attachCount; }
void SetDetachFlag(int* flag) { detachFlag = flag; }
int ImportedSum(int a, int b) { return NeededAdd(a, b); }
const char* ImportedName(void) { return NeededName(); }
int ImportedChoice(void) { return NeededOrProgram(); }
int Probe(void) { return 1; }
int probe(void) { return 2; }
