// The program-wide values. Texts are GBK and empty at start. The start-up
// worker writes StartupConfig, CloudConfig and EngineRpcClient while the
// loading window is open; the UI thread reads them only after that window is
// gone, so the modal wait orders the two threads and no lock is needed.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace qinglan {

struct StartupConfigValues {
    Text PackageFileName;  // the package's file name in the download folder
    Text WebPageAddress;   // the fall-back web page
    Text DocumentKind;     // which cloud-document service holds the configuration
    Text DocumentId;       // the unscrambled cloud-document id
};

struct CloudConfigValues {
    Text ProviderName;
    Text ShareAddress;
    Text BackgroundImageSetting;
    Text BackgroundMusicSetting;
    Text MainProgramName;
    Text ProgramFolderName;
    Text AnnouncementText;
    Text AnnouncementAutoOpen;
    Text AskDeletePackage;
};

struct DownloadTaskValues {
    Text TaskGid;                  // the engine's id of the current download
    std::int64_t FreeSpaceMb = 0;  // free space last found on a drive
    Text ProviderCookies;          // cookie text of the one provider that needs it
};

struct EngineRpcClientValues {
    Text RpcPort;
    Text RpcSecret;
};

inline StartupConfigValues StartupConfig;
inline CloudConfigValues CloudConfig;
inline DownloadTaskValues DownloadTask;
inline EngineRpcClientValues EngineRpcClient;
inline std::uint32_t GdiplusToken = 0;

// Releases every program-wide text; FreeSpaceMb and GdiplusToken are left alone.
void ReleaseProgramTexts();

}  // namespace qinglan
