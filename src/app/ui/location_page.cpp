#include "app/ui/location_page.h"

#include "app/ui/download_folder_setting.h"
#include "app/ui/info_panel.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "platform/runtime/folder_picker.h"

namespace qinglan {
namespace {

using namespace main_window;

bool StartButtonReads(const char* text) { return MainWindow().Ctl(kStartDownloadButton).GetText() == Gbk(text); }

// The folder picker into one folder box, opened where the box points; the
// start button shows again.
void PickInto(const char* folderBox, const char* title) {
    platform::Form& window = MainWindow();
    window.Ctl(folderBox).SetText(platform::PickFolder(Gbk(title), window.Ctl(folderBox).GetText()));
    window.Ctl(kStartDownloadButton).SetVisible(true);
}

void EndWithSeparator(const char* folderBox) {
    platform::Control box = MainWindow().Ctl(folderBox);
    const Text folder = box.GetText();
    if (!folder.empty() && folder.back() != '/') box.AppendText("/");
}

// "目录无效" in the panel, and no start button until a folder is chosen. The
// panel comes with the button that closes it: in install mode the panel's
// last buttons may both be hidden.
void RefuseEmptyFolder(const char* folderBox) {
    platform::Form& window = MainWindow();
    if (!window.Ctl(folderBox).GetText().empty()) return;
    ShowPanelMessage(Gbk("目录无效"));
    window.Ctl(kStartDownloadButton).SetVisible(false);
}

void ShowLocationPage() {
    platform::Form& window = MainWindow();
    window.Ctl(kPages).SetCurrentPage(kLocationPage);
    window.Ctl(kDownloadFolderEdit).SetText(RememberedDownloadFolder());
}

}  // namespace

void OnStartInstallClicked() { ShowLocationPage(); }

void OnCustomInstallMouseUp() { ShowLocationPage(); }

void OnBrowseMouseDown() {
    // Each step reads the mode again: the picker's dialog lets timers run.
    if (StartButtonReads("开始下载")) PickInto(kDownloadFolderEdit, "选择下载目录");
    if (StartButtonReads("开始安装")) PickInto(kInstallFolderEdit, "选择安装目录");
    EndWithSeparator(kDownloadFolderEdit);
    EndWithSeparator(kInstallFolderEdit);
    if (StartButtonReads("开始下载")) RefuseEmptyFolder(kDownloadFolderEdit);
    if (StartButtonReads("开始安装")) RefuseEmptyFolder(kInstallFolderEdit);
}

void OnInstallErrorReadClicked() {
    platform::Form& window = MainWindow();
    window.Ctl(kInfoPanel).SetVisible(false);
    window.Ctl(kInstallErrorReadButton).SetVisible(false);
    window.Ctl(kPages).SetCurrentPage(kLocationPage);
    window.Ctl(kFolderLabel).SetText(Gbk("安装位置："));
    window.Ctl(kStartDownloadButton).SetText(Gbk("开始安装"));
    window.Ctl(kInstallFolderEdit).SetVisible(true);
    window.Ctl(kDownloadFolderEdit).SetVisible(false);
}

}  // namespace qinglan
