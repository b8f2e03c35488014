// The main window's small handlers: page back, the information panel's plain
// button, the notices, the music box and minimising.
#pragma once

namespace qinglan {

// 按钮EX4 "返回" (click): back to the welcome page.
void OnBackClicked();
// 按钮EX1 "已阅" (click): closes the information panel.
void OnInfoReadClicked();
// 标签EX1 "用户协议公告" on the welcome page (left button down): the
// announcement in the panel; neither of its buttons is touched.
void OnWelcomeNoticeMouseDown();
// 标签EX7 "用户协议公告" on the folder page (left button down): the
// announcement in the panel, with the button that only closes it.
void OnLocationNoticeMouseDown();
// 选择框EX4 "音乐" (click): ticked resumes the background music, unticked
// pauses it.
void OnMusicClicked();
// 按钮_最小化 (click).
void OnMinimizeClicked();

}  // namespace qinglan
