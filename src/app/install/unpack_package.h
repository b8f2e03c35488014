// The extraction of the package into the install folder, and the finish.
#pragma once

namespace qinglan {

// Maps the carried archiver library, starts the dialog timer and extracts the
// package into the install folder with the archiver's progress dialog, which
// lets the main window's events run meanwhile. Success goes on to
// FinishInstall; a failure or a cancel shows the failure panel and opens the
// package for the user. The library stays mapped after a failure.
//
// An end of the program asked for meanwhile (EndProgram, or the main window
// closed) cancels the extraction through its dialog and is carried out once
// the extraction's threads are done; nothing else follows then.
void UnpackPackage();

// Unmaps the archiver library, shows the finished page and, when the cloud
// configuration says so, offers to delete the package.
void FinishInstall();

}  // namespace qinglan
