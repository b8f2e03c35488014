// MainWindow: the start window, 854 x 480, borderless, with the information
// panel, the four pages of the lower band, and three timers.
#pragma once

#include "platform/runtime/form.h"

namespace qinglan {

// The pages of 选择夹EX1, counted from 0.
constexpr int kWelcomePage = 0;
constexpr int kLocationPage = 1;
constexpr int kProgressPage = 2;
constexpr int kFinishedPage = 3;

// Builds MainWindow (hidden) and returns it. A later call builds a new one;
// the older form object stays alive, because a start-up worker may still hold it.
platform::Form& CreateMainWindow();
platform::Form& MainWindow();

}  // namespace qinglan
