// The start-up stages that fetch the cloud document and apply its values to
// the main window, on the start-up worker thread.
#include <QFile>

#include "app/startup/cloud_document.h"
#include "app/common/program_values.h"
#include "app/startup/startup_stages.h"
#include "app/common/carried_configuration.h"
#include "app/common/working_folder.h"
#include "app/ui/main_window_form.h"
#include "platform/web_fetch.h"
#include "support/net/curl_request.h"
#include "base/gbk.h"

namespace qinglan {
namespace {

ByteArray DefaultBackgroundPicture() {
    QFile file(":/background.png");
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return ByteArray(bytes.begin(), bytes.end());
}

}  // namespace

void FetchCloudDocumentStage() {
    if (StartupConfig.DocumentKind == Gbk("腾讯文档id")) {
        FetchTencentDocsConfig(StartupConfig.DocumentId);
    } else {
        FetchShimoConfig(StartupConfig.DocumentId);
    }
}

void BackgroundPictureStage() {
    const Text& setting = CloudConfig.BackgroundImageSetting;
    const bool useDefault = setting.empty() || setting == Gbk("默认");
    MainWindow().Ctl("窗口EX1").SetPicture(useDefault ? DefaultBackgroundPicture() : CurlRequest(setting));
}

void BackgroundMusicStage() {
    const Text& setting = CloudConfig.BackgroundMusicSetting;
    if (setting.empty()) {
        MainWindow().Ctl("选择框EX4").SetVisible(false);
        return;
    }
    const Text address = setting == Gbk("默认") ? Text(EndpointAddress("default_music")) : setting;
    platform::UrlDownloadToFile(address, MusicFilePath());
}

void AnnouncementStage() {
    if (CloudConfig.AnnouncementAutoOpen == Gbk("是")) MainWindow().Ctl("窗口EX2").SetVisible(true);
    MainWindow().Ctl("信息框_内容").SetText(CloudConfig.AnnouncementText);
}

}  // namespace qinglan
