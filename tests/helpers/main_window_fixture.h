// The fixture of the tests that drive the real main window in-process: a fresh
// application-data folder with the working folder prepared, the main window
// built with its handlers and shown (its start-up left out), and the test
// standing in for the user and the desktop: clicks, the folder picker's
// answers, the desktop's opener and the installation are recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

#include "base/text.h"
#include "helpers/temp_folder.h"
#include "platform/runtime/form.h"

namespace qinglan::testing {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the engine from the working folder on free ports; false when it
    // does not answer.
    bool LaunchEngineOnFreePorts();

    platform::Form& Window();
    platform::Control Ctl(const char* name);
    // A control's text as UTF-8, for readable expectations.
    std::string TextOf(const char* name);

    // A left click (press and release) on a control that the user can see
    // and use; a failure when it is hidden, on another page, or disabled.
    void Click(const char* name);

    // Runs the event loop until `done` holds, at most `timeout`; returns done().
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs the event loop for a while.
    void RunFor(std::chrono::milliseconds time);

    TempFolder home_;
    std::deque<Text> folderAnswers_;  // the folder picker's answers, in turn; a cancel when none is left
    std::vector<Text> pickerTitles_;  // the title of every folder picker shown
    std::vector<Text> pickerStarts_;  // and the folder it was to start at
    std::vector<Text> opened_;        // what was handed to the desktop's opener
    int installations_ = 0;           // hand-overs to the installation
};

}  // namespace qinglan::testing
