/*
 * Runs the main start-up sequence. It reads the values in the embedded configuration text into
 * StartupConfig and the main window's caption, then waits for the engine's start that began
 * earlier. On success it runs the remaining stages in order and destroys the loading window. On
 * failure it removes the working folder, tells the user, opens the web page and ends the program.
 * It runs on the start-up worker thread that OnLoadingWindowCreated starts.
 */
#include "app/startup/read_configuration.h"

#include "app/common/carried_configuration.h"
#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/startup/cloud_stages.h"
#include "app/startup/config_unscrambling.h"
#include "app/startup/engine_ahead.h"
#include "app/startup/loading_window.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/program.h"
#include "platform/shell.h"
#include "support/text/text_cutting.h"

namespace qinglan {

Text ConfigurationValue(const Text& configuration, const char* keyUtf8) {
    // The key becomes GBK bytes so that its markers match the configuration text: for key k the
    // value lies between "k<" and ">k".
    const Text& key = Gbk(keyUtf8);
    return TextBetween(configuration, key + "<", ">" + key);
}

void ReadConfiguration() {
    const Text configuration = EmbeddedConfigurationText();
    StartupConfig.DocumentKind = ConfigurationValue(configuration, "文档名称");
    // Kept scrambled until UnscrambleConfigValue runs below with ConfigKeyText.
    const Text scrambledId = ConfigurationValue(configuration, "下载地址");
    MainWindow().SetCaption(ConfigurationValue(configuration, "下载器标题"));
    StartupConfig.PackageFileName = ConfigurationValue(configuration, "下载器文件名");
    StartupConfig.WebPageAddress = ConfigurationValue(configuration, "网页地址");
    StartupConfig.DocumentId = UnscrambleConfigValue(scrambledId, ConfigKeyText());

    // The engine began to start with the program (see ProgramEntry).
    if (!FinishLaunchingEngine()) {
        // The program's end stops the engine, and no engine starts after it:
        // no failure of the start, and the working folder stays.
        if (platform::IsProgramEnding()) return;
        // The folder goes before the message box, which waits for the user.
        RemoveWorkingFolder();
        platform::ShowMessageBox(Gbk("下载引擎加载失败请重试"), platform::kMessageBoxOk, Gbk("提示"));
        // WebPageAddress was read above, before the wait for the engine, so it is set here even
        // when the engine fails.
        platform::ShellOpen(StartupConfig.WebPageAddress);
        platform::EndProgram(0);
        return;
    }

    // Reached only when the engine answered; each stage runs in turn on this thread.
    FetchCloudDocumentStage();
    BackgroundPictureStage();
    BackgroundMusicStage();
    AnnouncementStage();
    // Start-up's success path ends here; each failure path above returns without destroying the
    // loading window.
    LoadingWindow().Destroy();
}

}  // namespace qinglan
