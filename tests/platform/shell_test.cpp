// Opening web pages with the desktop's opener, found on PATH as a user's
// desktop finds it; a missing opener is told on standard error.
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "helpers/temp_folder.h"

namespace qinglan::platform {
namespace {

namespace fs = std::filesystem;

// Points PATH at an empty temporary folder for each test, so the only xdg-open the code can find
// is one the test writes there. TearDown puts the saved value back.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        ::setenv("PATH", bin_.Path().c_str(), 1);  // only what the test puts there
    }
    void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    testing::TempFolder bin_;
    std::string savedPath_;
};

TEST_F(ShellOpenTest, AMissingOpenerIsToldOnStandardError) {
    ::testing::internal::CaptureStderr();
    // No opener is on PATH, so the call returns false and writes a message naming the opener, its
    // xdg-utils package and the page.
    EXPECT_FALSE(ShellOpen("http://127.0.0.1:9/page"));
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("xdg-open"), std::string::npos) << told;
    EXPECT_NE(told.find("xdg-utils"), std::string::npos) << told;
    EXPECT_NE(told.find("http://127.0.0.1:9/page"), std::string::npos) << told;
}

TEST_F(ShellOpenTest, ThePageGoesToTheOpenerAsOneArgument) {
    const fs::path opened = bin_.Path() / "opened";
    // The fake opener writes the argument count and the first argument to a .part file and then
    // renames it, so the polling loop below never reads a half-written result.
    std::ofstream(bin_.Path() / "xdg-open")
        << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << opened.string() << ".part' && /bin/mv '" << opened.string()
        << ".part' '" << opened.string() << "'\n";
    fs::permissions(bin_.Path() / "xdg-open", fs::perms::owner_all);
    ::testing::internal::CaptureStderr();
    // The space, the & and $(id) check that the page is passed as one argument, with no shell in
    // between; the count must read 1.
    EXPECT_TRUE(ShellOpen("http://127.0.0.1:9/a page?x=1&y=$(id)"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The opener may still be running after ShellOpen returns, so this waits up to 3000 × 10 ms,
    // about 30 seconds, for the renamed file.
    for (int i = 0; i < 3000 && !fs::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(opened);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "1|http://127.0.0.1:9/a page?x=1&y=$(id)");
}

}  // namespace
}  // namespace qinglan::platform
