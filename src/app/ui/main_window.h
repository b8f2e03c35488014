// MainWindow: the start window, 854 x 480, borderless, with the information
// panel above the four pages of its lower band, and three timers.
//
// The program holds one main window at a time (see platform::FormHolder);
// every control and timer is named here once, by its part in the window.
#pragma once

#include <functional>
#include <memory>

#include "platform/runtime/form.h"

namespace qinglan {

namespace main_window {

// The window component: skin, background picture, opening and closing transition.
inline constexpr char kSkin[] = "窗口EX1";
// The page container of the lower band, and its pages counted from 0.
inline constexpr char kPages[] = "选择夹EX1";
inline constexpr int kWelcomePage = 0;
inline constexpr int kLocationPage = 1;
inline constexpr int kProgressPage = 2;
inline constexpr int kFinishedPage = 3;

// The welcome page.
inline constexpr char kStartInstallButton[] = "按钮EX10";
inline constexpr char kCustomInstallLabel[] = "标签EX2";
inline constexpr char kWelcomeAgreementBox[] = "选择框EX1";
inline constexpr char kWelcomeNoticeLabel[] = "标签EX1";

// The location page: the folder row (download or, in install mode, install folder).
inline constexpr char kFolderFrame[] = "分组框EX1";
inline constexpr char kFolderLabel[] = "标签EX3";
inline constexpr char kDownloadFolderEdit[] = "下载目录";
inline constexpr char kInstallFolderEdit[] = "安装目录";
inline constexpr char kBrowseButton[] = "按钮EX3";
inline constexpr char kStartDownloadButton[] = "按钮EX2";
inline constexpr char kBackButton[] = "按钮EX4";
inline constexpr char kDesktopIconBox[] = "选择框EX2";
inline constexpr char kLocationAgreementBox[] = "选择框EX3";
inline constexpr char kLocationNoticeLabel[] = "标签EX7";

// The progress page.
inline constexpr char kStateLabel[] = "标签EX10";
inline constexpr char kProgressFrame[] = "分组框EX2";
inline constexpr char kProgressBar[] = "进度条EX1";
inline constexpr char kProgressLabel[] = "标签EX6";
inline constexpr char kProgressHint[] = "信息框_内容1";
inline constexpr char kAutoInstallBox[] = "是否自动安装";

// The finished page.
inline constexpr char kFinishedLabel[] = "标签EX8";
inline constexpr char kLaunchNowButton[] = "按钮EX6";

// The information panel: a short text or failure details, and one of two buttons.
inline constexpr char kInfoPanel[] = "窗口EX2";
inline constexpr char kInfoText[] = "信息框_内容";
inline constexpr char kInfoDetails[] = "编辑框EX2";
inline constexpr char kInfoReadButton[] = "按钮EX1";
inline constexpr char kInstallErrorReadButton[] = "安装错误按钮";

// The title bar of the borderless window.
inline constexpr char kMusicBox[] = "选择框EX4";
inline constexpr char kMinimizeButton[] = "按钮_最小化";
inline constexpr char kCloseButton[] = "按钮_关闭";

// The timers, all stopped at start.
inline constexpr char kProgressTimer[] = "时钟1";       // the download's progress, every second
inline constexpr char kHealthCheckTimer[] = "时钟2";    // the one health check of a download
inline constexpr char kExtractDialogTimer[] = "时钟3";  // the archiver's dialog during an extraction

}  // namespace main_window

// Builds the main window (hidden) with its handlers bound and makes it the
// program's main window, in place of an earlier one. `onCreated` is its
// created event: the program's start-up sequence.
platform::Form& CreateMainWindow(std::function<void()> onCreated);

// The program's main window; CreateMainWindow must have run.
platform::Form& MainWindow();
// A share in it, for a thread that works on it.
std::shared_ptr<platform::Form> ShareMainWindow();
// Lets go of it when the program ends.
void ReleaseMainWindow();

}  // namespace qinglan
