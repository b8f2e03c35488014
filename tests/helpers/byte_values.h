// Byte arrays written as lists of values in tests.
#pragma once

#include <initializer_list>

#include "base/text.h"

namespace qinglan::testing {

inline ByteArray BytesOf(std::initializer_list<int> values) {
    ByteArray bytes;
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

}  // namespace qinglan::testing
