// Stages whose modules are not part of the program yet: they are skipped, so
// start-up goes straight on to the next stage.
#include "app/startup/startup_stages.h"

namespace qinglan {

void FetchCloudDocumentStage() {}
void BackgroundPictureStage() {}
void BackgroundMusicStage() {}
void AnnouncementStage() {}

}  // namespace qinglan
