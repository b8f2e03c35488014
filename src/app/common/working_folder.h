// WorkingFolder: the program's own folder in the user's application-data
// folder, named after the program and made by it. It holds the engine archive
// and its unpacked files, the settings file and the music. The program takes
// no folder it did not make, and removes from it only what it put there.
#pragma once

#include <cstdint>
#include <span>

#include "base/text.h"

namespace qinglan {

// The folder's name in the application-data folder.
inline constexpr char kWorkingFolderName[] = "qinglan-downloader";

// The folder without a trailing separator (as an unpack target). The empty
// text when there is no application-data folder: never a relative path.
Text WorkingFolder();
// A file inside it; the empty text when there is no folder.
Text WorkingFolderFile(const char* name);
// The background music file, Bgm.mp3.
Text MusicFilePath();
// The settings file, downloadconfig.ini (section 配置: the download folder
// 下载目录 and the engine's secret 引擎密钥).
Text SettingsFilePath();

// True when the path is a folder.
bool DirectoryExists(const Text& path);
// Creates every missing level of the path; true when it is a folder afterwards.
bool CreateDirectoryTree(const Text& path);

// Makes the folder, the user's alone (0700, its files 0600, programs 0700),
// or takes the one an earlier start made; carries over the settings an
// earlier version left in its old place; writes Aria2.zip from the carried
// engine archive when it is missing, and unpacks it into the folder (every
// start, so a deleted or damaged engine file is repaired; a damaged archive
// leaves the files whole). The folder is held in use until the program ends.
// False, with the reason on standard error, when there is no
// application-data folder, or when the folder's name is taken by anything
// but a folder of the user's that the program made: one that holds its use
// lock, or nothing but names the program gives its files.
bool PrepareWorkingFolder();

// Removes what the program put into the folder (the engine's files and
// archive, the settings file, the music, the run configurations and files
// left half written), and the folder itself when nothing else is left in it.
// Nothing while another copy of the program still uses the folder.
void RemoveWorkingFolder();

// The engine archive the program carries (aria2c, the engine's library
// libaria2.so.0, aria2.conf, aria2.session, dht.dat, dht6.dat), as zip bytes:
// the program's own, never copied (a copy would touch every page twice).
std::span<const std::uint8_t> CarriedEngineArchive();

}  // namespace qinglan
