// The fixture of the tests that run the whole program's start-up in-process:
// a fresh application-data folder, the machine-wide lock on the program's
// fixed engine ports (see HoldProgramPortsLock), and the runtime's test hooks
// standing in for the user (message boxes are answered and recorded), the end
// of the process (recorded; every window is closed) and the desktop's opener
// (recorded).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/text.h"
#include "helpers/temp_folder.h"

namespace qinglan::testing {

class ProgramStartupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Carries this configuration text: the five keys, given in UTF-8, of which
    // those left empty are left out.
    static void Configure(const char* title, const char* packageName, const Text& scrambledId, const char* webPage,
                          const char* documentKind);

    TempFolder home_;
    std::vector<Text> messages_;  // "title|text" of every message box
    std::vector<Text> opened_;    // what was opened with the shell
    int endCode_ = -1;            // -1 while the program has not ended
};

}  // namespace qinglan::testing
