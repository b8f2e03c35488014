#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qinglan::platform {
namespace {

const char* CharsetOf(unsigned codePage) {
    switch (codePage) {
        case kCodePageAnsi:
        case kCodePageGbk:
            return "GB18030";
        case kCodePageUtf8:
            return "UTF-8";
        default:
            return nullptr;
    }
}

// iconv descriptors are costly to open and not shareable between threads, so
// every thread keeps one per direction and charset.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input. An undecodable input unit is replaced by
    // `replacement` (already in the target encoding) and skipped.
    bool Run(const char* input, size_t inputBytes, size_t badUnitBytes, std::string_view replacement,
             std::string& output) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        output.clear();
        char buffer[4096];
        char* in = const_cast<char*>(input);
        size_t inLeft = inputBytes;
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, static_cast<size_t>(out - buffer));
            if (result != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a sequence cut short at the end): replace one unit.
            const size_t skip = inLeft < badUnitBytes ? inLeft : badUnitBytes;
            output.append(replacement);
            in += skip;
            inLeft -= skip;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t handle_;
};

Converter& ConverterFor(const char* to, const char* from) {
    thread_local Converter toUtf16FromGb("UTF-16LE", "GB18030");
    thread_local Converter toUtf16FromUtf8("UTF-16LE", "UTF-8");
    thread_local Converter toGbFromUtf16("GB18030", "UTF-16LE");
    thread_local Converter toUtf8FromUtf16("UTF-8", "UTF-16LE");
    const bool toUtf16 = std::strcmp(to, "UTF-16LE") == 0;
    if (toUtf16) return std::strcmp(from, "UTF-8") == 0 ? toUtf16FromUtf8 : toUtf16FromGb;
    return std::strcmp(to, "UTF-8") == 0 ? toUtf8FromUtf16 : toGbFromUtf16;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, unsigned /*flags*/, const char* source, int sourceLength,
                        char16_t* destination, int destinationUnits) {
    const char* charset = CharsetOf(codePage);
    if (!charset || !source || sourceLength == 0 || sourceLength < -1) return 0;
    const size_t bytes = sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
    static constexpr char kReplacement[] = {'\xFD', '\xFF'};  // U+FFFD, little-endian
    std::string units;
    if (!ConverterFor("UTF-16LE", charset).Run(source, bytes, 1, std::string_view(kReplacement, 2), units))
        return 0;
    const int needed = static_cast<int>(units.size() / 2);
    if (!destination || destinationUnits == 0) return needed;
    if (needed > destinationUnits) return 0;
    std::memcpy(destination, units.data(), units.size());
    return needed;
}

int WideCharToMultiByte(unsigned codePage, unsigned /*flags*/, const char16_t* source, int sourceLength,
                        char* destination, int destinationBytes, const char* /*defaultChar*/,
                        bool* usedDefaultChar) {
    const char* charset = CharsetOf(codePage);
    if (!charset || !source || sourceLength == 0 || sourceLength < -1) return 0;
    size_t units = 0;
    if (sourceLength == -1) {
        while (source[units] != 0) ++units;
        ++units;
    } else {
        units = static_cast<size_t>(sourceLength);
    }
    std::string bytes;
    if (!ConverterFor(charset, "UTF-16LE")
             .Run(reinterpret_cast<const char*>(source), units * 2, 2, "?", bytes))
        return 0;
    if (usedDefaultChar) *usedDefaultChar = false;
    const int needed = static_cast<int>(bytes.size());
    if (!destination || destinationBytes == 0) return needed;
    if (needed > destinationBytes) return 0;
    std::memcpy(destination, bytes.data(), bytes.size());
    return needed;
}

}  // namespace qinglan::platform
