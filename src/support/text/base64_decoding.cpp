/*
 * Decodes base64 after stripping spaces and CR LF pairs. Each group of four characters is mapped
 * through LookUp into the slots array, which persists between groups, and packed into three bytes.
 * The place where the last group stopped decides how many bytes are cut from the end.
 */
#include "support/text/base64_decoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/gbk.h"
#include "base/text_ops.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The index of a byte in the alphabet; the zero byte (past the end) is 0.
bool LookUp(std::uint8_t byte, std::uint8_t& index) {
    if (byte == 0) {
        index = 0;
        return true;
    }
    // memchr scans the 64 letters without the terminating zero, which is why the zero byte is
    // handled first.
    const void* found = std::memchr(kAlphabet, byte, sizeof kAlphabet - 1);
    if (!found) return false;
    index = static_cast<std::uint8_t>(static_cast<const char*>(found) - kAlphabet);
    return true;
}

}  // namespace

ByteArray Base64Decode(const Text& text, bool trimTrailingZeros) {
    Text cleaned = ReplaceAll(TextView(text), " ", "");
    cleaned = ReplaceAll(cleaned, Gbk("　"), "");
    cleaned = ReplaceAll(cleaned, "\r\n", "");

    const size_t length = cleaned.size();
    const size_t groups = length / 4 + (length % 4 ? 1 : 0);
    std::array<std::uint8_t, 4> slots{};  // kept from one group to the next
    int stoppedAt = 5;                    // past the four slots: the latest group was read to its end
    ByteArray bytes;
    bytes.reserve(groups * 3);
    for (size_t g = 0; g < groups; ++g) {
        stoppedAt = 5;
        for (int k = 0; k < 4; ++k) {
            const size_t at = g * 4 + static_cast<size_t>(k);
            const auto byte = static_cast<std::uint8_t>(at < length ? cleaned[at] : 0);
            slots[k] = byte;
            // On failure slots[k] keeps the raw byte stored just above.
            if (!LookUp(byte, slots[k])) {
                stoppedAt = k + 1;
                break;
            }
        }
        bytes.push_back(static_cast<std::uint8_t>((slots[0] * 4) | (slots[1] / 16)));
        bytes.push_back(static_cast<std::uint8_t>((slots[1] * 16) | (slots[2] / 4)));
        bytes.push_back(static_cast<std::uint8_t>((slots[2] * 64) | slots[3]));
        platform::ProcessPendingMessages();
    }
    // For "QQ==", the "=" stops the group at k=2, so stoppedAt is 3 and 5−3=2 bytes are cut,
    // leaving 65. "QUI" reads a zero for its fourth place, runs to the end and gives 65, 66, 0.
    if (groups > 0 && stoppedAt <= 4) bytes.resize(bytes.size() - std::min<size_t>(bytes.size(), 5 - stoppedAt));
    return trimTrailingZeros ? TrimTrailingZeros(bytes) : bytes;
}

ByteArray TrimTrailingZeros(const ByteArray& bytes) {
    size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == 0) --end;
    return ByteArray(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace qinglan
