/*
 * A timer tick that waits for the archiver's "Extracting" dialog, then resizes and retitles it and
 * stops its own timer.
 */
#include "app/install/extract_dialog_timer.h"

#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "support/win/window_finder.h"

namespace qinglan {

void OnExtractDialogTimer() {
    // Until such a window shows, the tick returns and the timer keeps running.
    if (FindTopWindow("Extracting") == 0) return;
    const WindowHandle dialog = FindWindowByClassTitle({}, {}, platform::kDialogClassName, "Extracting");
    MoveResizeWindow(dialog, {}, {}, 320, 150);
    SetWindowCaption(dialog, Gbk("正在安装请勿关闭！"));
    // A period of 0 stops the timer, so the dialog is changed only once.
    MainWindow().SetTimerPeriod(main_window::kExtractDialogTimer, 0);
}

}  // namespace qinglan
