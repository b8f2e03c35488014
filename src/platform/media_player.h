// Background music: one MP3 file played in a loop, paused, resumed, stopped.
// Callable from any thread; the player lives on the UI thread.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// The player (Qt Multimedia, with the sound server's client and the codecs it
// brings) loads at the first play, on a thread of its own: that play returns at
// once and its music starts once the player has loaded. The other calls wait
// for a load under way; before any play they have nothing to act on.
//
// Plays the file; a repeat count of -1 loops for ever. A missing or
// unplayable file simply makes no sound.
void PlayMusic(const Text& path, int repeatCount);
void PauseMusic();
void ResumeMusic();
void StopMusic();
bool IsMusicPlaying();

}  // namespace qinglan::platform
