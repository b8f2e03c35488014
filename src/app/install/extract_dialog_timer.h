// The dialog timer of an extraction (时钟3): it finds the archiver's progress
// dialog among the program's top-level windows, gives it its Chinese title and
// its size, and stops.
#pragma once

namespace qinglan {

// One tick: nothing until a window with "Extracting" in its title shows; then
// the dialog-class window titled exactly "Extracting" becomes 320 x 150 at its
// place, titled "正在安装请勿关闭！", and the timer stops.
void OnExtractDialogTimer();

}  // namespace qinglan
