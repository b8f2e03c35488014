// The stages of start-up that read the cloud document and apply its values to
// the main window. Each runs on the start-up worker thread inside
// ReadConfiguration, after the engine has started.
#pragma once

#include "base/text.h"

namespace qinglan {

// Fetches the cloud configuration document into CloudConfig.
void FetchCloudDocumentStage();
// Applies the background picture, the music and the announcement.
void BackgroundPictureStage();
void BackgroundMusicStage();
void AnnouncementStage();

}  // namespace qinglan
