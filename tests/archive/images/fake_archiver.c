/* A stand-in archiver library with the three exports, for the wrapper's
   tests: it records the command it is given, writes a chosen output text
   and can send a progress notice to the owner-window routine. */
#include <stdint.h>
#include <string.h>

typedef int32_t (*NoticeRoutine)(intptr_t window, uint32_t message, uint32_t state, void* record);

struct ProgressRecord {
    int32_t fileSize;
    int32_t writtenSize;
    char names[1032];
};

static char lastCommand[4096];
static char output[4096];
static intptr_t ownerWindow;
static NoticeRoutine routine;
static int commands;
static int killed;
static int noticeWanted;
static uint32_t noticeState;
static struct ProgressRecord record;

int32_t SevenZipSetOwnerWindowEx(intptr_t window, NoticeRoutine notice) {
    ownerWindow = window;
    routine = notice;
    return 1;
}

int32_t SevenZipKillOwnerWindowEx(intptr_t window) {
    killed += window == ownerWindow;
    return 1;
}

int32_t SevenZip(intptr_t window, const char* command, char* buffer, uint32_t size) {
    (void)window;
    ++commands;
    strncpy(lastCommand, command, sizeof lastCommand - 1);
    if (noticeWanted && routine) routine(ownerWindow, 0x8000, noticeState, noticeState == 2 ? 0 : &record);
    strncpy(buffer, output, size);
    return 0;
}

const char* FakeLastCommand(void) { return lastCommand; }
int FakeCommandCount(void) { return commands; }
int FakeKillCount(void) { return killed; }
void FakeSetOutput(const char* text) { strncpy(output, text, sizeof output - 1); }
void FakeSetNotice(int wanted, uint32_t state, int32_t fileSize, int32_t writtenSize) {
    noticeWanted = wanted;
    noticeState = state;
    record.fileSize = fileSize;
    record.writtenSize = writtenSize;
}
