/*
 * Computes the standard CRC-32 of a text's bytes. A table is built on each call from the reflected
 * polynomial, bytes are fed in from 1-based positions, and the final inversion is written in
 * decimal; "123456789" gives "3421780262".
 */
#include "support/text/crc32_text.h"

#include <string>

namespace qinglan {

std::uint32_t ShiftRightLogical(std::uint32_t value, int count) {
    // Masking keeps the shift in 0..31, so 33 shifts by 1 and -1 by 31.
    return value >> (static_cast<unsigned>(count) & 31u);
}

int TextByteAt(const Text& text, long long position) {
    const std::string_view bytes = TextView(text);
    if (position < 1 || static_cast<unsigned long long>(position) > bytes.size()) return 0;
    // The unsigned char cast keeps bytes of 0x80 and above positive.
    return static_cast<unsigned char>(bytes[static_cast<size_t>(position - 1)]);
}

Crc32Table BuildCrc32Table() {
    Crc32Table table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? ShiftRightLogical(c, 1) ^ 0xEDB88320u : ShiftRightLogical(c, 1);
        table[n] = c;
    }
    return table;
}

Text Crc32Text(const Text& text) {
    const Crc32Table table = BuildCrc32Table();
    std::uint32_t crc = 0xFFFFFFFFu;
    const auto length = static_cast<long long>(TextView(text).size());
    for (long long i = 1; i <= length; ++i) {
        const auto byte = static_cast<std::uint32_t>(TextByteAt(text, i));
        crc = ShiftRightLogical(crc, 8) ^ table[(crc ^ byte) & 255u];
    }
    return std::to_string(crc ^ 0xFFFFFFFFu);
}

}  // namespace qinglan
