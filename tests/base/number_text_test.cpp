/*
 * Holds GeneralNumberText to snprintf's %g output in the C locale, with the third argument giving
 * %G's form, and checks that a decimal-comma locale leaves its point unchanged.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "helpers/temp_folder.h"

namespace qinglan {
namespace {

std::string Printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

TEST(GeneralNumberText, WritesWhatPrintfWritesInTheCLocale) {
    for (double value : {0.0, 1.5, 1024.0 / 3, 1e-05, 0.000123, 123456789012345.0, -0.25, 1e21, 2.0 / 3}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(GeneralNumberText(value, 13), Printed("%.13g", value));
        EXPECT_EQ(GeneralNumberText(value, 15, true), Printed("%.15G", value));
    }
}

// In a locale whose decimal mark is a comma (as the program runs when Qt takes
// the user's locale), printf writes "1,5"; the program's texts keep the point.
TEST(GeneralNumberText, KeepsThePointInALocaleWithADecimalComma) {
    testing::TempFolder folder;
    const std::string locales = folder.Path().string();
    // The locale is built into the temporary folder and found through LOCPATH, so no installed
    // de_DE is needed; the test is skipped if localedef fails.
    const std::string make = "localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make de_DE here";
    const char* before = std::getenv("LOCPATH");
    const std::string previous = before ? before : "";
    ::setenv("LOCPATH", locales.c_str(), 1);
    // The name is copied because the next setlocale call may overwrite the string it returns.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const std::string printed = Printed("%.13g", 1.5);
    const Text written = GeneralNumberText(1.5, 13);
    // The locale and LOCPATH are restored before any skip or check, so later tests run unchanged.
    std::setlocale(LC_NUMERIC, numeric.c_str());
    if (before)
        ::setenv("LOCPATH", previous.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    if (!switched) GTEST_SKIP() << "the made locale cannot be used";
    EXPECT_EQ(printed, "1,5");
    EXPECT_EQ(written, "1.5");
}

}  // namespace
}  // namespace qinglan
