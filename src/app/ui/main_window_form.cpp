/*
 * Builds the start window from one declarative spec: a borderless form with a row per control,
 * three timers and one form event. CreateMainWindow turns the spec into a form and keeps a pointer
 * to it in this file. MainWindow returns the form behind that pointer, so CreateMainWindow has to
 * run before any call to MainWindow.
 */
#include "app/ui/main_window_form.h"

#include "app/startup/program_entry.h"

namespace qinglan {
namespace {

using platform::ControlKind;
using K = ControlKind;

// Points at the newest form built. It is null until the first CreateMainWindow call, and
// MainWindow dereferences it as it is.
platform::Form* current = nullptr;

// Rows whose parent is the page container carry the page, 0 to 3, that they sit on. Top-level rows
// and the children of a group box or the panel carry 0. Each parent row comes before the rows that
// name it.
platform::FormSpec MainWindowSpec() {
    // A local name, so that every page row can name the container as its parent. It must equal the
    // container row's own name.
    constexpr const char* kPages = "选择夹EX1";
    platform::FormSpec spec;
    spec.name = "MainWindow";
    spec.width = 854;
    spec.height = 480;
    spec.left = 50;
    spec.top = 50;
    spec.caption = "青岚下载器";
    // With no system frame, the last three rows (music, minimise, close) stand in for the title
    // bar.
    spec.borderless = true;
    // Some rows share one spot and differ only in `shown`: the download and install folder edits,
    // and the panel's two read buttons. The panel spans top 226 to 362, so it overlaps the page
    // band that starts at 309.
    spec.controls = {
        // name, kind, parent, page, left, top, width, height, text, shown, ticked
        {"窗口EX1", K::Window, nullptr, 0, 0, 0, 854, 480, nullptr, true, false},
        {kPages, K::Pages, nullptr, 0, 0, 309, 854, 176, nullptr, true, false},
        // WelcomePage
        {"按钮EX10", K::Button, kPages, 0, 356, 16, 142, 37, "开始安装", true, false},
        {"标签EX2", K::Label, kPages, 0, 758, 134, 80, 26, "自定义安装 >", true, false},
        {"选择框EX1", K::CheckBox, kPages, 0, 16, 134, 128, 26, " 同意游戏用户协议", true, true},
        {"标签EX1", K::Label, kPages, 0, 144, 134, 80, 26, "用户协议公告", true, false},
        // LocationPage
        {"分组框EX1", K::GroupBox, kPages, 1, 16, 24, 92, 48, nullptr, true, false},
        {"标签EX3", K::Label, "分组框EX1", 0, 6, 11, 84, 26, "下载位置：", true, false},
        {"下载目录", K::Edit, kPages, 1, 111, 32, 606, 32, nullptr, true, false},
        {"安装目录", K::Edit, kPages, 1, 111, 32, 606, 32, nullptr, false, false},
        {"按钮EX3", K::Button, kPages, 1, 742, 31, 90, 34, "浏览", true, false},
        {"按钮EX2", K::Button, kPages, 1, 691, 120, 140, 32, "开始下载", true, false},
        {"按钮EX4", K::Button, kPages, 1, 534, 120, 140, 32, "返回", true, false},
        {"选择框EX2", K::CheckBox, kPages, 1, 250, 134, 120, 26, " 创建桌面图标", true, true},
        {"选择框EX3", K::CheckBox, kPages, 1, 16, 134, 128, 26, " 同意游戏用户协议", true, true},
        {"标签EX7", K::Label, kPages, 1, 144, 134, 80, 26, "用户协议公告", true, false},
        // ProgressPage
        {"标签EX10", K::Label, kPages, 2, 143, 16, 568, 72, "正在初始化下载引擎", true, false},
        {"分组框EX2", K::GroupBox, kPages, 2, 72, 88, 710, 16, nullptr, true, false},
        {"进度条EX1", K::ProgressBar, "分组框EX2", 0, 0, 0, 710, 16, nullptr, true, false},
        {"标签EX6", K::Label, kPages, 2, 159, 84, 536, 24, nullptr, true, false},
        {"信息框_内容1", K::Label, kPages, 2, 247, 136, 360, 24,
         "提示：长时间没反应,关闭重新打开,点下载会继续下载", true, false},
        {"是否自动安装", K::CheckBox, kPages, 2, 355, 112, 144, 26, "下载完成后自动安装", true, true},
        // FinishedPage
        {"标签EX8", K::Label, kPages, 3, 327, 36, 200, 40, "安装完成", true, false},
        {"按钮EX6", K::Button, kPages, 3, 357, 88, 140, 32, "立即体验", true, false},
        // The information panel, above the pages.
        {"窗口EX2", K::Window, nullptr, 0, 220, 226, 414, 136, nullptr, false, false},
        {"信息框_内容", K::Label, "窗口EX2", 0, 15, 16, 384, 72, "公告内容", true, false},
        {"编辑框EX2", K::MultiLineEdit, "窗口EX2", 0, -1, 16, 416, 72, nullptr, false, false},
        {"按钮EX1", K::Button, "窗口EX2", 0, 136, 93, 142, 37, "已阅", true, false},
        {"安装错误按钮", K::Button, "窗口EX2", 0, 136, 93, 142, 37, "已阅", false, false},
        // Title-bar controls of the borderless window.
        {"选择框EX4", K::CheckBox, nullptr, 0, 749, 19, 48, 16, "音乐", true, true},
        {"按钮_最小化", K::Button, nullptr, 0, 797, 16, 20, 20, "–", true, false},
        {"按钮_关闭", K::Button, nullptr, 0, 821, 16, 20, 20, "×", true, false},
    };
    // Each period is 0, so all three timers start stopped. The start button's handler later gives
    // the first two their periods.
    spec.timers = {{"时钟1", 0}, {"时钟2", 0}, {"时钟3", 0}};
    // A null control name binds the event to the form itself. Created is the only event bound
    // here.
    spec.events = {
        {nullptr, platform::FormEvent::Created, OnMainWindowCreated},
    };
    return spec;
}

}  // namespace

// Reassigns the pointer and leaves the earlier form object in place.
platform::Form& CreateMainWindow() {
    current = new platform::Form(MainWindowSpec());
    return *current;
}

platform::Form& MainWindow() { return *current; }

}  // namespace qinglan
