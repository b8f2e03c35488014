// The stages of start-up that the engine and the cloud document provide.
// Each runs on the start-up worker thread inside ReadConfiguration.
#pragma once

#include "base/text.h"

namespace qinglan {

// Launches the download engine from `enginePath`; false when it does not answer.
bool LaunchEngineStage(const Text& enginePath);

// Fetches the cloud configuration document into CloudConfig.
void FetchCloudDocumentStage();
// Applies the background picture, the music and the announcement.
void BackgroundPictureStage();
void BackgroundMusicStage();
void AnnouncementStage();

}  // namespace qinglan
