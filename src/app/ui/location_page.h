// The folder page LocationPage and the ways onto it. It works in one of two
// modes, told apart by the text of the start button 按钮EX2:
//   download mode (from start-up): "下载位置：", "开始下载", the box 下载目录;
//   install mode (from 安装错误按钮 on, for the rest of the run): "安装位置：",
//   "开始安装", the box 安装目录 in place of 下载目录.
// In both modes the start button starts the download (start_download.h).
#pragma once

namespace qinglan {

// 按钮EX10 "开始安装" on the welcome page (click), and 标签EX2 "自定义安装 >"
// (left button up): the folder page, with the remembered download folder.
void OnStartInstallClicked();
void OnCustomInstallMouseUp();

// 按钮EX3 "浏览" (left button down): the folder picker for the mode's folder,
// a trailing "/" for both folder boxes, and "目录无效" for an empty folder.
void OnBrowseMouseDown();

// 安装错误按钮 (click): closes the panel and turns the folder page into
// install mode.
void OnInstallErrorReadClicked();

}  // namespace qinglan
