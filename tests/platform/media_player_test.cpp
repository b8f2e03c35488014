// The background music's player (Qt Multimedia, with the sound server's client
// and the codecs it brings) stays out of the program until music is first
// played, so the program's first window never waits for those libraries.
#include "platform/media_player.h"

#include <gtest/gtest.h>
#include <link.h>

#include <cstring>

#include "helpers/temp_folder.h"

namespace qinglan {
namespace {

bool Loaded(const char* name) {
    struct Search {
        const char* name;
        bool found = false;
    } search{name};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, search->name)) search->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(BackgroundMusic, QtMultimediaLoadsOnlyOnceMusicIsPlayed) {
    ASSERT_FALSE(Loaded("libQt6Multimedia")) << "Qt Multimedia is linked into the program";
    // Before any play there is nothing to pause, resume or stop.
    platform::PauseMusic();
    platform::ResumeMusic();
    platform::StopMusic();
    EXPECT_FALSE(platform::IsMusicPlaying());
    EXPECT_FALSE(Loaded("libQt6Multimedia")) << "loaded without any music to play";

    testing::TempFolder folder;
    platform::PlayMusic((folder.Path() / "missing.mp3").string(), -1);
    // Asking waits for the player; a file that is not there makes no sound.
    EXPECT_FALSE(platform::IsMusicPlaying());
    EXPECT_TRUE(Loaded("libqinglan-music.so"));
    EXPECT_TRUE(Loaded("libQt6Multimedia"));
    platform::StopMusic();
}

}  // namespace
}  // namespace qinglan
