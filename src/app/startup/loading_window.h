// LoadingWindow: the small loading indicator shown while start-up runs, with
// its watchdog timer.
#pragma once

#include "platform/runtime/form.h"

namespace qinglan {

// How long start-up may take before the watchdog ends the program.
constexpr int kLoadingWatchdogMs = 36000;

platform::Form& CreateLoadingWindow();
platform::Form& LoadingWindow();

// Created event: starts the worker thread that runs the start-up reader.
void OnLoadingWindowCreated();
// The worker thread's routine.
void StartupWorkerThread();
// Ends a start-up that took too long.
void OnLoadingWatchdogTimer();

}  // namespace qinglan
