// Leaving the program from the main window: the close button, and "立即体验"
// on the finished page, which starts the installed program.
#pragma once

#include "base/text.h"

namespace qinglan {

// 按钮_关闭 (click): the closing transition, the progress timer stopped, the
// music stopped and its file deleted (when music is configured), the working
// folder deleted when the installation has finished, and the window
// destroyed, which ends the program. A press while the window is already on
// its way out (by either button) does nothing.
void OnCloseClicked();

// The installed program and the folder it starts in: 安装目录 +
// ProgramFolderName + "/" + MainProgramName in 安装目录 + ProgramFolderName +
// "/", or 安装目录 + MainProgramName in 安装目录 without a program folder;
// exactly one "/" joins each folder to the name in it.
struct LaunchTarget {
    Text program;
    Text workingFolder;
};
LaunchTarget InstalledProgram(const Text& installFolder);

// 按钮EX6 "立即体验" (click): starts the installed program (an executable file
// directly, in its folder; anything else with the desktop's opener), then the
// closing transition and the window destroyed. The working folder and the
// music file stay. A press while the window is already on its way out does
// nothing: the program is started once.
void OnLaunchNowClicked();

}  // namespace qinglan
