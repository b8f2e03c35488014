// Little-endian fields read one after the other from a stretch of bytes, as
// zip records store them. A read past the end gives zeros and marks the
// reader, so that a short record is noticed once instead of at every field.
#pragma once

#include <cstdint>
#include <string_view>

namespace archiver {

class Fields {
public:
    explicit Fields(std::string_view bytes) : bytes_(bytes) {}

    std::uint16_t U16() { return static_cast<std::uint16_t>(Number(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
    std::uint64_t U64() { return Number(8); }
    std::string_view Bytes(size_t size) {
        if (size > bytes_.size()) {
            ok_ = false;
            size = bytes_.size();
        }
        const std::string_view taken = bytes_.substr(0, size);
        bytes_.remove_prefix(size);
        return taken;
    }
    void Skip(size_t size) { Bytes(size); }
    size_t Left() const { return bytes_.size(); }
    bool Ok() const { return ok_; }

private:
    std::uint64_t Number(size_t size) {
        const std::string_view bytes = Bytes(size);
        if (bytes.size() < size) return 0;
        std::uint64_t value = 0;
        for (size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
        return value;
    }

    std::string_view bytes_;
    bool ok_ = true;
};

}  // namespace archiver
