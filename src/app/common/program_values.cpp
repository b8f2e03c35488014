/*
 * Empties each Text field of the four program-wide structs by swapping it with a fresh Text.
 */
#include "app/common/program_values.h"

namespace qinglan {

void ReleaseProgramTexts() {
    // A Text field added to those structs must be added here too, or it keeps its contents.
    for (Text* text : {&StartupConfig.PackageFileName, &StartupConfig.WebPageAddress, &StartupConfig.DocumentKind,
                       &StartupConfig.DocumentId, &CloudConfig.ProviderName, &CloudConfig.ShareAddress,
                       &CloudConfig.BackgroundImageSetting, &CloudConfig.BackgroundMusicSetting,
                       &CloudConfig.MainProgramName, &CloudConfig.ProgramFolderName, &CloudConfig.AnnouncementText,
                       &CloudConfig.AnnouncementAutoOpen, &CloudConfig.AskDeletePackage, &DownloadTask.TaskGid,
                       &DownloadTask.ProviderCookies, &EngineRpcClient.RpcPort, &EngineRpcClient.RpcSecret}) {
        // The temporary takes the old contents and frees them when it ends.
        Text().swap(*text);
    }
}

}  // namespace qinglan
