// WorkingFolder: "datatemp" in the user's application-data folder. It holds the
// engine archive and its unpacked files, the settings file and the music.
#pragma once

#include "base/text.h"

namespace qinglan {

// The folder without a trailing separator (as an unpack target).
Text WorkingFolder();
// A file inside it.
Text WorkingFolderFile(const char* name);
// The background music file, datatemp/Bgm.mp3.
Text MusicFilePath();
// The settings file, datatemp/downloadconfig.ini (section 配置: the download
// folder 下载目录 and the engine's secret 引擎密钥).
Text SettingsFilePath();

// True when the path is a folder.
bool DirectoryExists(const Text& path);
// Creates every missing level of the path; true when it is a folder afterwards.
bool CreateDirectoryTree(const Text& path);

// Makes sure the folder exists, writes Aria2.zip from the carried engine
// archive when it is missing, and unpacks it into the folder (every start, so
// a deleted or damaged engine file is repaired).
void PrepareWorkingFolder();

// The engine archive the program carries (aria2c, aria2.conf, aria2.session,
// dht.dat, dht6.dat), as zip bytes.
ByteArray CarriedEngineArchive();

}  // namespace qinglan
