/* The window-system services the program offers the archiver library it
   carries. The library holds no window toolkit of its own: it reaches its
   progress dialog and the program's event loop through these C routines,
   which the program's executables export so that the loader can resolve the
   library's imports of them. Texts are UTF-8. */
#ifndef QINGLAN_PLATFORM_RUNTIME_ARCHIVER_HOST_H
#define QINGLAN_PLATFORM_RUNTIME_ARCHIVER_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Shows a top-level progress dialog of the dialog class "#32770" with the
   given title, a progress bar and a cancel button, centred over the owner's
   window (a window id of top_level_windows.h) when that shows. Null when no
   window can be shown from the calling thread (no application, or not its UI
   thread). */
void* ArchiverHostCreateDialog(intptr_t ownerWindow, const char* title);

/* Sets the bar (0..100) and the line naming the item being extracted. */
void ArchiverHostSetDialogProgress(void* dialog, int percent, const char* item);

/* 1 once the user has pressed cancel or closed the dialog, else 0. */
int ArchiverHostCancelPressed(void* dialog);

/* Closes and destroys the dialog. Null does nothing. */
void ArchiverHostDestroyDialog(void* dialog);

/* Lets the calling thread's pending window events and timers run once. */
void ArchiverHostRunPendingEvents(void);

#ifdef __cplusplus
}

namespace qinglan::platform {

// For the program, not the library: presses cancel on every progress dialog
// shown, as the user would. UI thread only.
void CancelArchiverDialogs();

}  // namespace qinglan::platform
#endif

#endif
