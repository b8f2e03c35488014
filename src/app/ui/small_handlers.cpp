/*
 * Handles the main window's small controls, each reaching its controls through MainWindow. The two
 * notice handlers share ShowAnnouncement. The folder-page handler then also picks the plain read
 * button over the install-error button, which sits in the same spot.
 */
#include "app/ui/small_handlers.h"

#include "app/common/program_values.h"
#include "app/ui/main_window.h"
#include "platform/media_player.h"

namespace qinglan {
namespace {

using namespace main_window;

// The panel with the announcement; whether the text itself shows is left as
// it is.
void ShowAnnouncement() {
    platform::Form& window = MainWindow();
    window.Ctl(kInfoPanel).SetVisible(true);
    window.Ctl(kInfoText).SetText(CloudConfig.AnnouncementText);
}

}  // namespace

void OnBackClicked() { MainWindow().Ctl(kPages).SetCurrentPage(kWelcomePage); }

void OnInfoReadClicked() { MainWindow().Ctl(kInfoPanel).SetVisible(false); }

void OnWelcomeNoticeMouseDown() { ShowAnnouncement(); }

void OnLocationNoticeMouseDown() {
    ShowAnnouncement();
    MainWindow().Ctl(kInfoReadButton).SetVisible(true);
    MainWindow().Ctl(kInstallErrorReadButton).SetVisible(false);
}

// The box's ticked state is read after the click has changed it.
void OnMusicClicked() {
    if (MainWindow().Ctl(kMusicBox).IsChecked()) {
        platform::ResumeMusic();
    } else {
        platform::PauseMusic();
    }
}

void OnMinimizeClicked() { MainWindow().Minimize(); }

}  // namespace qinglan
