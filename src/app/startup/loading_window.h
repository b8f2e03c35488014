// LoadingWindow: the small loading indicator shown while start-up runs, with
// its watchdog timer. The program holds one at a time (see
// platform::FormHolder); its controls and its timer are named here once.
#pragma once

#include <memory>

#include "platform/runtime/form.h"

namespace qinglan {

namespace loading_window {
inline constexpr char kSkin[] = "窗口EX3";
inline constexpr char kFrame[] = "分组框EX2";
inline constexpr char kAnimation[] = "加载1";
inline constexpr char kLabel[] = "加载中1";
inline constexpr char kWatchdogTimer[] = "判断预加载窗口";
}  // namespace loading_window

// How long start-up may take before the watchdog ends the program.
constexpr int kLoadingWatchdogMs = 36000;

// Builds the loading window (hidden) in place of an earlier one.
platform::Form& CreateLoadingWindow();
// The loading window; CreateLoadingWindow must have run.
platform::Form& LoadingWindow();
// Lets go of it when the program ends.
void ReleaseLoadingWindow();

// Created event: starts the worker thread that runs the start-up reader.
void OnLoadingWindowCreated();
// The worker thread's routine.
void StartupWorkerThread();
// True while the worker thread runs (it writes the program-wide texts).
bool StartupWorkerRunning();
// Ends a start-up that took too long.
void OnLoadingWatchdogTimer();

}  // namespace qinglan
