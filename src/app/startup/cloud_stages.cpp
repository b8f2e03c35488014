/*
 * Start-up stages that fetch the cloud document and apply its values to the main window.
 * FetchCloudDocumentStage must run first, because the other three stages read what it stores in
 * CloudConfig.
 */
#include "app/startup/cloud_stages.h"

#include <QFile>

#include "app/common/carried_configuration.h"
#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/startup/cloud_document.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "platform/web_fetch.h"
#include "support/net/curl_request.h"

namespace qinglan {
namespace {

ByteArray DefaultBackgroundPicture() {
    QFile file(":/background.png");
    // If the built-in resource cannot be opened, the picture bytes are empty.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return ByteArray(bytes.begin(), bytes.end());
}

}  // namespace

void FetchCloudDocumentStage() {
    // Any document kind other than this word is fetched as a Shimo document.
    if (StartupConfig.DocumentKind == Gbk("腾讯文档id")) {
        FetchTencentDocsConfig(StartupConfig.DocumentId);
    } else {
        FetchShimoConfig(StartupConfig.DocumentId);
    }
}

void BackgroundPictureStage() {
    const Text& setting = CloudConfig.BackgroundImageSetting;
    // Anything other than empty or "默认" is taken as an address, and the picture is fetched from
    // it.
    const bool useDefault = setting.empty() || setting == Gbk("默认");
    MainWindow().Ctl(main_window::kSkin).SetPicture(useDefault ? DefaultBackgroundPicture() : CurlRequest(setting));
}

void BackgroundMusicStage() {
    const Text& setting = CloudConfig.BackgroundMusicSetting;
    // With no music setting, the music box is hidden and nothing is downloaded.
    if (setting.empty()) {
        MainWindow().Ctl(main_window::kMusicBox).SetVisible(false);
        return;
    }
    // "默认" means the built-in music address; any other text is used as the address itself.
    const Text address = setting == Gbk("默认") ? Text(EndpointAddress("default_music")) : setting;
    platform::UrlDownloadToFile(address, MusicFilePath());
}

void AnnouncementStage() {
    // The panel opens only for "是", but its text is set in every case.
    if (CloudConfig.AnnouncementAutoOpen == Gbk("是")) MainWindow().Ctl(main_window::kInfoPanel).SetVisible(true);
    MainWindow().Ctl(main_window::kInfoText).SetText(CloudConfig.AnnouncementText);
}

}  // namespace qinglan
