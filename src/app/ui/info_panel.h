// The information panel 窗口EX2 of the main window: a short text in
// 信息框_内容 or failure details in 编辑框EX2, and one of its two buttons at the
// same place (按钮EX1 only closes the panel; 安装错误按钮 also turns the folder
// page into install mode).
#pragma once

#include "base/text.h"

namespace qinglan {

enum class PanelButton {
    Close,                // 按钮EX1
    ChooseInstallFolder,  // 安装错误按钮
};

// Opens the panel with a short text and one button; the details box of an
// earlier failure would cover the text, so it goes.
void ShowPanelMessage(const Text& text, PanelButton button = PanelButton::Close);

// Opens the panel for failure details: the details box in place of the short
// text, and the button that only closes the panel. The caller writes the
// details.
void ShowFailurePanel();

}  // namespace qinglan
