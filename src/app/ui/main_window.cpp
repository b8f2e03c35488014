/*
 * Describes the main window as data: its controls on four pages and the panel and title bar above
 * them, its three timers, and an event table that binds each handler by control name. The handlers
 * live in the page, timer and installation files included above. CreateMainWindow builds this
 * description with the caller's created handler and gives it to a FormHolder. MainWindow and
 * ShareMainWindow then reach that one window from the UI handlers and from the start-up worker
 * thread.
 */
#include "app/ui/main_window.h"

#include <utility>

#include "app/ui/health_check.h"
#include "app/ui/installation_call.h"
#include "app/ui/location_page.h"
#include "app/ui/progress_timer.h"
#include "app/ui/small_handlers.h"
#include "app/ui/start_download.h"
#include "app/ui/window_exit.h"
#include "platform/runtime/form_holder.h"

namespace qinglan {
namespace {

using namespace main_window;
using K = platform::ControlKind;
using platform::FormEvent;

// Holds the main window between CreateMainWindow and ReleaseMainWindow; ShareMainWindow hands out
// extra owners of it.
platform::FormHolder holder;

// Each row names a control. Rows on kPages give a page and a position inside it. Rows with another
// parent (kFolderFrame, kProgressFrame, kInfoPanel) use page 0 and coordinates inside that parent.
std::vector<platform::ControlSpec> Controls() {
    // Two pairs lie at the same place, with only the first shown at start: the download and
    // install folder boxes, which the location page switches between, and the panel's two buttons,
    // which ShowPanelWith switches between. The panel itself and its details box start hidden.
    return {
        // name, kind, parent, page, left, top, width, height, text, shown, ticked
        {kSkin, K::Window, nullptr, 0, 0, 0, 854, 480, nullptr, true, false},
        {kPages, K::Pages, nullptr, 0, 0, 309, 854, 176, nullptr, true, false},
        // The welcome page.
        {kStartInstallButton, K::Button, kPages, kWelcomePage, 356, 16, 142, 37, "开始安装", true, false},
        {kCustomInstallLabel, K::Label, kPages, kWelcomePage, 758, 134, 80, 26, "自定义安装 >", true, false},
        {kWelcomeAgreementBox, K::CheckBox, kPages, kWelcomePage, 16, 134, 128, 26, " 同意游戏用户协议", true, true},
        {kWelcomeNoticeLabel, K::Label, kPages, kWelcomePage, 144, 134, 80, 26, "用户协议公告", true, false},
        // The location page.
        {kFolderFrame, K::GroupBox, kPages, kLocationPage, 16, 24, 92, 48, nullptr, true, false},
        {kFolderLabel, K::Label, kFolderFrame, 0, 6, 11, 84, 26, "下载位置：", true, false},
        {kDownloadFolderEdit, K::Edit, kPages, kLocationPage, 111, 32, 606, 32, nullptr, true, false},
        {kInstallFolderEdit, K::Edit, kPages, kLocationPage, 111, 32, 606, 32, nullptr, false, false},
        {kBrowseButton, K::Button, kPages, kLocationPage, 742, 31, 90, 34, "浏览", true, false},
        {kStartDownloadButton, K::Button, kPages, kLocationPage, 691, 120, 140, 32, "开始下载", true, false},
        {kBackButton, K::Button, kPages, kLocationPage, 534, 120, 140, 32, "返回", true, false},
        {kDesktopIconBox, K::CheckBox, kPages, kLocationPage, 250, 134, 120, 26, " 创建桌面图标", true, true},
        {kLocationAgreementBox, K::CheckBox, kPages, kLocationPage, 16, 134, 128, 26, " 同意游戏用户协议", true, true},
        {kLocationNoticeLabel, K::Label, kPages, kLocationPage, 144, 134, 80, 26, "用户协议公告", true, false},
        // The progress page.
        {kStateLabel, K::Label, kPages, kProgressPage, 143, 16, 568, 72, "正在初始化下载引擎", true, false},
        {kProgressFrame, K::GroupBox, kPages, kProgressPage, 72, 88, 710, 16, nullptr, true, false},
        {kProgressBar, K::ProgressBar, kProgressFrame, 0, 0, 0, 710, 16, nullptr, true, false},
        {kProgressLabel, K::Label, kPages, kProgressPage, 159, 84, 536, 24, nullptr, true, false},
        {kProgressHint, K::Label, kPages, kProgressPage, 247, 136, 360, 24,
         "提示：长时间没反应,关闭重新打开,点下载会继续下载", true, false},
        {kAutoInstallBox, K::CheckBox, kPages, kProgressPage, 355, 112, 144, 26, "下载完成后自动安装", true, true},
        // The finished page.
        {kFinishedLabel, K::Label, kPages, kFinishedPage, 327, 36, 200, 40, "安装完成", true, false},
        {kLaunchNowButton, K::Button, kPages, kFinishedPage, 357, 88, 140, 32, "立即体验", true, false},
        // The information panel, above the pages.
        {kInfoPanel, K::Window, nullptr, 0, 220, 226, 414, 136, nullptr, false, false},
        {kInfoText, K::ScrollLabel, kInfoPanel, 0, 15, 16, 384, 72, "公告内容", true, false},
        {kInfoDetails, K::MultiLineEdit, kInfoPanel, 0, -1, 16, 416, 72, nullptr, false, false},
        {kInfoReadButton, K::Button, kInfoPanel, 0, 136, 93, 142, 37, "已阅", true, false},
        {kInstallErrorReadButton, K::Button, kInfoPanel, 0, 136, 93, 142, 37, "已阅", false, false},
        // The title bar.
        {kMusicBox, K::CheckBox, nullptr, 0, 749, 19, 48, 16, "音乐", true, true},
        {kMinimizeButton, K::Button, nullptr, 0, 797, 16, 20, 20, "–", true, false},
        {kCloseButton, K::Button, nullptr, 0, 821, 16, 20, 20, "×", true, false},
    };
}

// Every event of the main window and its handler, one row each: the page and
// title-bar handlers, the progress and health-check timers and the
// installation's dialog timer are bound here.
std::vector<platform::EventSpec> Events(std::function<void()> onCreated) {
    using E = FormEvent;
    // The created row takes the caller's handler rather than a fixed one. Most rows react to
    // Click, but the browse button and the notice labels react to a left button down, and the
    // custom-install label reacts to a left button up.
    return {
        {nullptr, E::Created, std::move(onCreated)},
        {kStartDownloadButton, E::Click, OnStartDownloadClicked},
        {kBackButton, E::Click, OnBackClicked},
        {kInfoReadButton, E::Click, OnInfoReadClicked},
        {kCloseButton, E::Click, OnCloseClicked},
        {kInstallErrorReadButton, E::Click, OnInstallErrorReadClicked},
        {kMinimizeButton, E::Click, OnMinimizeClicked},
        {kMusicBox, E::Click, OnMusicClicked},
        {kWelcomeNoticeLabel, E::LeftButtonDown, OnWelcomeNoticeMouseDown},
        {kBrowseButton, E::LeftButtonDown, OnBrowseMouseDown},
        {kStartInstallButton, E::Click, OnStartInstallClicked},
        {kCustomInstallLabel, E::LeftButtonUp, OnCustomInstallMouseUp},
        {kLaunchNowButton, E::Click, OnLaunchNowClicked},
        {kLocationNoticeLabel, E::LeftButtonDown, OnLocationNoticeMouseDown},
        {kProgressTimer, E::PeriodElapsed, OnProgressTimer},
        {kHealthCheckTimer, E::PeriodElapsed, OnHealthCheckTimer},
        {kExtractDialogTimer, E::PeriodElapsed, RunExtractDialogTimer},
    };
}

// The width and height match the skin control kSkin, which covers the whole window.
platform::FormSpec Spec(std::function<void()> onCreated) {
    platform::FormSpec spec;
    spec.name = "MainWindow";
    spec.width = 854;
    spec.height = 480;
    spec.left = 50;
    spec.top = 50;
    spec.caption = "青岚下载器";
    // With no frame, the title bar is the music box and the minimize and close buttons near the
    // top right.
    spec.borderless = true;
    spec.controls = Controls();
    // All three timers start stopped with period 0 and fire only once a period is set.
    // OnHealthCheckTimer sets its own period back to 0, so it fires once per start.
    spec.timers = {{kProgressTimer, 0}, {kHealthCheckTimer, 0}, {kExtractDialogTimer, 0}};
    spec.events = Events(std::move(onCreated));
    return spec;
}

}  // namespace

// Builds the description anew on each call, moving onCreated into its created row, and returns the
// form the holder now keeps.
platform::Form& CreateMainWindow(std::function<void()> onCreated) { return holder.Hold(Spec(std::move(onCreated))); }

// As with LoadingWindow, CreateMainWindow must have run first. Handlers on the UI thread and
// ReadConfiguration on the worker both use this.
platform::Form& MainWindow() { return holder.Get(); }

// A shared owner, for work that may outlast the program's own hold, as with the start-up worker
// that OnLoadingWindowCreated starts.
std::shared_ptr<platform::Form> ShareMainWindow() { return holder.Share(); }

// Ends the holder's own hold; a share taken through ShareMainWindow keeps the window until that
// owner is done.
void ReleaseMainWindow() { holder.Release(); }

}  // namespace qinglan
