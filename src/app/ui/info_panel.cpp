/*
 * Opens the main window's information panel with either a short text or failure details. Exactly
 * one of its two stacked buttons shows.
 */
#include "app/ui/info_panel.h"

#include "app/ui/main_window.h"

namespace qinglan {
namespace {

using namespace main_window;

// The panel with one of its buttons: they lie on top of each other.
void ShowPanelWith(PanelButton button) {
    platform::Form& window = MainWindow();
    window.Ctl(kInfoPanel).SetVisible(true);
    // Both buttons are set either way, so a button left visible by an earlier call is hidden
    // again.
    window.Ctl(kInfoReadButton).SetVisible(button == PanelButton::Close);
    window.Ctl(kInstallErrorReadButton).SetVisible(button == PanelButton::ChooseInstallFolder);
}

}  // namespace

void ShowPanelMessage(const Text& text, PanelButton button) {
    ShowPanelWith(button);
    platform::Form& window = MainWindow();
    // The details box and the text share the panel, so only one of them shows.
    window.Ctl(kInfoDetails).SetVisible(false);
    window.Ctl(kInfoText).SetVisible(true);
    window.Ctl(kInfoText).SetText(text);
}

void ShowFailurePanel() {
    ShowPanelWith(PanelButton::Close);
    platform::Form& window = MainWindow();
    window.Ctl(kInfoDetails).SetVisible(true);
    window.Ctl(kInfoText).SetVisible(false);
}

}  // namespace qinglan
