// Message boxes of the window runtime. Callable from any thread: the box is
// shown on the UI thread and the caller waits for the user's answer.
#pragma once

#include <optional>

#include "base/text.h"

namespace qinglan::platform {

// Types, as the program passes them: the buttons in the low bits, the icon above.
constexpr int kMessageBoxOk = 0;
constexpr int kMessageBoxYesNo = 4;
constexpr int kMessageBoxIconInformation = 64;
// Answers.
constexpr int kMessageBoxAnswerOk = 1;
constexpr int kMessageBoxAnswerYes = 6;
constexpr int kMessageBoxAnswerNo = 7;

// Shows `text` (GBK); without a title the runtime's default title "信息：".
// The buttons read "确定", or "是" and "否". Returns the button the user chose.
int ShowMessageBox(const Text& text, int type = kMessageBoxIconInformation,
                   const std::optional<Text>& title = std::nullopt);

}  // namespace qinglan::platform
