// A virtual X display of its own (Xvfb) for a test that wants real windows: the
// server picks a free display number, so tests may run side by side.
#pragma once

#include <sys/types.h>

#include <string>

namespace qinglan::testing {

// What a screenshot keeps of the screen: the main window (854 x 480) at its
// design place 50, 50 with a margin of 50 on every side.
inline constexpr int kShotWidth = 954;
inline constexpr int kShotHeight = 580;

class VirtualDisplay {
public:
    // Starts the server with one screen of that size, and a window manager
    // (openbox) on it when asked, so that windows get title bars; returns once
    // the manager runs. Name() is empty when the server could not start.
    VirtualDisplay(int width, int height, bool windowManager = false);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& Name() const { return name_; }
    // Ends the server at once, as a crash of the display would: its clients'
    // connections break.
    void KillServer();

private:
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string name_;
};

}  // namespace qinglan::testing
