// The installation of the downloaded package into the install folder.
#pragma once

namespace qinglan {

// Stops the engine, refuses a rar package (it is opened for the user and the
// program ends), tests the install folder's free space and, when the package
// fits, extracts it (UnpackPackage). Runs on the UI thread, inside the handler
// that calls it: the start button's, or the progress timer's at the end of a
// download.
void InstallPackage();

}  // namespace qinglan
