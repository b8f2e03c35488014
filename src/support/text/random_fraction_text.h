// A random fraction as the 17-character text the request signer reads, and
// the input check that lets the window stay responsive while it is drawn.
#pragma once

#include "base/text.h"

namespace qinglan {

// "0." and fifteen digits: a random fraction from the script engine's
// Math.random, written as a script value is converted to a text (fifteen
// significant digits), with a "0" put in front; drawn again until the text
// is 17 characters long. After a bounded number of draws the text is made
// from the system's random source in the same form.
Text JScriptRandomText();

// Lets the pending window messages run when the user's input is waiting.
void PumpInputEvents();

}  // namespace qinglan
