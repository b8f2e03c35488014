// What the music module (libqinglan-music.so) offers the program: the player
// of the background music over Qt Multimedia. The program loads it by name and
// looks up one symbol, the table below; every entry is called on the UI thread.
#pragma once

namespace qinglan::platform {

struct MusicModuleEntries {
    // Plays the file (a UTF-8 path); a repeat count of -1 loops for ever.
    void (*play)(const char* path, int repeatCount);
    void (*pause)();
    void (*resume)();
    void (*stop)();
    bool (*isPlaying)();
};

inline constexpr const char* kMusicModuleFile = "libqinglan-music.so";
inline constexpr const char* kMusicModuleEntriesSymbol = "QinglanMusicModuleEntries";

}  // namespace qinglan::platform

extern "C" const qinglan::platform::MusicModuleEntries* QinglanMusicModuleEntries();
