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

// Makes sure the folder exists and is the user's alone (0700, its files 0600,
// programs 0700), writes Aria2.zip from the carried engine archive when it is
// missing, and unpacks it into the folder (every start, so a deleted or
// damaged engine file is repaired; a damaged archive leaves the files whole).
void PrepareWorkingFolder();

// Starts PrepareWorkingFolder on a thread of its own, so that the engine's
// files are unpacked while the windows are being built.
void PrepareWorkingFolderAhead();

// Start-up's preparation of the folder: waits for the one started ahead, or
// prepares the folder now when none was started.
void FinishPreparingWorkingFolder();

// The engine archive the program carries (aria2c, the engine's library
// libaria2.so.0, aria2.conf, aria2.session, dht.dat, dht6.dat), as zip bytes.
ByteArray CarriedEngineArchive();

}  // namespace qinglan
