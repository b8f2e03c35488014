// Where the folder picker opens for the text of a folder box.
#include "platform/runtime/folder_picker.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>
#include <fstream>

#include "base/gbk.h"
#include "helpers/temp_folder.h"

namespace qinglan::platform {
namespace {

namespace fs = std::filesystem;

TEST(FolderPicker, StartsAtTheBoxsFolderOrItsNearestExistingParent) {
    const testing::TempFolder temp;
    const std::string base = temp.Path().string();
    fs::create_directories(temp.Path() / "游戏 目录");
    std::ofstream(temp.Path() / "a file") << "x";
    const std::string home = QDir::homePath().toStdString();
    struct Case {
        std::string box, start;
    };
    // Each case pairs the text in the box with the folder the picker should open. An existing
    // folder is kept as typed, trailing slash included. A missing subfolder falls back to its
    // nearest existing parent. A file gives the folder it lies in. An empty or relative text gives
    // the home folder.
    for (const Case& c :
         {Case{base + "/游戏 目录/", base + "/游戏 目录/"}, Case{base + "/游戏 目录", base + "/游戏 目录"},
          Case{base + "/游戏 目录/新/更新/", base + "/游戏 目录"}, Case{base + "/a file", base}, Case{"/", "/"},
          Case{"", home}, Case{"下载/", home}}) {
        SCOPED_TRACE(c.box);
        // The picker takes and returns GBK, so the UTF-8 paths are converted in both directions;
        // the Chinese folder name checks that round trip.
        EXPECT_EQ(GbkToUtf8(PickerStartFolder(Utf8ToGbk(c.box))), c.start);
    }
}

}  // namespace
}  // namespace qinglan::platform
