/*
 * Turns a tellStatus reply into the progress panel's texts. ReadTaskStatus reads the state, the
 * byte counts and the speed from the reply, taking each number from its leading digits. It then
 * builds the state word, the error message, the sizes, the percent and the time left through the
 * helpers above it.
 */
#include "app/engine/task_status.h"

#include <climits>
#include <cmath>
#include <string_view>
#include <vector>

#include "base/gbk.h"
#include "base/leading_number.h"
#include "base/split.h"
#include "base/whole_number.h"
#include "support/json/json_document.h"
#include "support/text/size_texts.h"

namespace qinglan {
namespace {

// The engine's error codes 1 to 32, in order, joined by CR LF.
constexpr const char* kErrorMessages =
    "未知错误\r\n任务超时\r\n找不到资源\r\n指定数量的“资源未找到”错误\r\n下载失败，因为下载速度太慢\r\n"
    "网络问题\r\n还有未完成的下载\r\n当需要完成下载时，远程服务器不支持恢复\r\n磁盘空间不足\r\n块长度错误\r\n"
    "请勿下载相同文件\r\n请勿下载相同的信息散列的洪流\r\n文件已经存在\r\n重命名文件失败\r\n不能打开已有文件\r\n"
    "不能创建新的文件\r\n发生文件I/O错误\r\n无法创建目录\r\n名称解析失败\r\n无法解析该文档\r\nFTP命令失败\r\n"
    "HTTP响应超时或响应错误\r\n太多改变发生\r\nHTTP授权失败\r\n无法解析bencoded文件（通常是“种子”文件）\r\n"
    "“种子”文件被损坏或丢失的信息\r\n磁力链不正确\r\n不正确参数\r\n由于临时超载或维护，远程服务器无法处理请求\r\n"
    "无法解析RPC请求\r\n保留错误\r\n校验和失败";

}  // namespace

Text StatusWord(const Text& engineStatus) {
    static const std::pair<const char*, const char*> kWords[] = {
        {"active", "下载"}, {"paused", "暂停"}, {"waiting", "开始中"}, {"complete", "完成"}, {"removed", "无项目"}};
    for (const auto& [status, word] : kWords)
        if (TextView(engineStatus) == status) return Gbk(word);
    // Any other state, "error" included, comes back unchanged.
    return Text(TextView(engineStatus));
}

Text EngineErrorText(int code) {
    // Built once on first use. A code is an index into the split list, code 1 being the first
    // message; the list's own size bounds the range.
    static const std::vector<Text> kMessages = Split(Gbk(kErrorMessages), "\r\n");
    if (code < 1 || code > static_cast<int>(kMessages.size())) return {};
    return kMessages[static_cast<size_t>(code - 1)];
}

Text PercentDoneText(double completed, double total) {
    const double percent = completed / total * 100;
    // A total of 0 gives infinity or NaN here, which shows as "0". For example, 250 of 1000 gives
    // "25".
    if (!std::isfinite(percent)) return "0";
    return std::to_string(TruncateToInt64Clamped(percent));
}

Text RemainingTimeText(double total, double completed, double speed) {
    // A speed of 0 gives infinity, and an unknown total can make the rest negative; both leave s
    // at 0.
    const double seconds = (total - completed) / speed;
    // Counted in a signed 32-bit number; longer times show as its largest value.
    std::int32_t s = 0;
    if (std::isfinite(seconds) && seconds > 0)
        s = seconds >= INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(seconds);
    // Example: 3725 seconds give 1 hour, 2 minutes and 5 seconds, shown as "1:2:5".
    const std::int32_t hours = s / 3600;
    const std::int32_t minutes = (s / 60) % 60;
    const std::int32_t rest = s - hours * 3600 - minutes * 60;
    return std::to_string(hours) + ":" + std::to_string(minutes) + ":" + std::to_string(rest);
}

TaskStatus ReadTaskStatus(const JsonDocument& reply) {
    TaskStatus status;
    const Text engineStatus = reply.GetText("result.status");
    status.StatusText = StatusWord(engineStatus);
    if (TextView(engineStatus) == "error") {
        const double code = LeadingNumber(reply.GetText("result.errorCode"));
        // Codes outside 1 to 1000, NaN included since it fails both tests, become 0, which
        // EngineErrorText answers with the empty text. The bound also keeps the cast inside int's
        // range.
        status.ErrorText = EngineErrorText(code >= 1 && code <= 1000 ? static_cast<int>(code) : 0);
    }
    // The byte counts are kept as text exactly as sent; only the copies read by LeadingNumber feed
    // the arithmetic.
    status.TotalLengthText = reply.GetText("result.totalLength");
    const double total = LeadingNumber(status.TotalLengthText);
    status.DoneLengthText = reply.GetText("result.completedLength");
    const double completed = LeadingNumber(status.DoneLengthText);
    const double speed = LeadingNumber(reply.GetText("result.downloadSpeed"));
    status.CompletedText = FormatByteSize(completed);
    status.SpeedText = FormatByteSize(speed);
    status.PercentText = PercentDoneText(completed, total);
    status.RemainingText = RemainingTimeText(total, completed, speed);
    return status;
}

}  // namespace qinglan
