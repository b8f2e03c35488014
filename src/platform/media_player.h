// Background music: one MP3 file played in a loop, paused, resumed, stopped.
// Callable from any thread; the player lives on the UI thread.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// Plays the file; a repeat count of -1 loops for ever. A missing or
// unplayable file simply makes no sound.
void PlayMusic(const Text& path, int repeatCount);
void PauseMusic();
void ResumeMusic();
void StopMusic();
bool IsMusicPlaying();

}  // namespace qinglan::platform
