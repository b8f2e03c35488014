/*
 * Decodes a 7z coder's packed bytes into an output buffer of a known size using liblzma. A Copy
 * coder is a plain copy. An LZMA2 coder gets a raw decoder built from its one-byte dictionary
 * property, and an LZMA1 coder gets one built from its property bytes. The decode loop runs until
 * the output is full, liblzma ends or fails, or a call makes no progress.
 */
#include "lzma_decode.h"

#include <cstdlib>
#include <cstring>

namespace archiver {

bool StartLzma2Decoder(lzma_stream& stream, std::uint64_t dictionarySize) {
    lzma_options_lzma options;
    std::memset(&options, 0, sizeof options);
    // The size is clamped on both sides before the 32-bit cast: below LZMA_DICT_SIZE_MIN it is
    // raised to that minimum, and above 0xFFFFFFFF it is capped there, so for example 5 GiB
    // becomes 0xFFFFFFFF instead of wrapping around.
    options.dict_size = static_cast<std::uint32_t>(dictionarySize < LZMA_DICT_SIZE_MIN
                                                       ? LZMA_DICT_SIZE_MIN
                                                       : (dictionarySize > 0xFFFFFFFFu ? 0xFFFFFFFFu : dictionarySize));
    options.lc = LZMA_LC_DEFAULT;
    options.lp = LZMA_LP_DEFAULT;
    options.pb = LZMA_PB_DEFAULT;
    // A raw decoder's filter chain must end with an LZMA_VLI_UNKNOWN entry.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    stream = LZMA_STREAM_INIT;
    return ::lzma_raw_decoder(&stream, filters) == LZMA_OK;
}

DecodeResult DecodeWhole(const SevenZipCoder& coder, const std::uint8_t* in, size_t inSize, std::uint8_t* out,
                         size_t outSize) {
    if (IsCopyCoder(coder)) {
        // The input must hold at least outSize bytes; any extra input is ignored.
        if (inSize < outSize) return DecodeResult::Damaged;
        std::memcpy(out, in, outSize);
        return DecodeResult::Ok;
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    if (IsLzma2Coder(coder)) {
        // An LZMA2 coder carries exactly one property byte, and a dictionary size of zero from it
        // counts as damaged.
        if (coder.properties.size() != 1 || !Lzma2DictionarySize(coder.properties[0])) return DecodeResult::Damaged;
        if (!StartLzma2Decoder(stream, Lzma2DictionarySize(coder.properties[0]))) return DecodeResult::Damaged;
    } else if (IsLzmaCoder(coder)) {
        lzma_filter filters[] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (::lzma_properties_decode(&filters[0], nullptr, coder.properties.data(), coder.properties.size()) != LZMA_OK)
            return DecodeResult::Damaged;
        const lzma_ret started = ::lzma_raw_decoder(&stream, filters);
        // lzma_properties_decode allocated these options, and they are freed once the decoder has
        // been set up from them.
        std::free(filters[0].options);
        if (started != LZMA_OK) return DecodeResult::Damaged;
    } else {
        return DecodeResult::Unsupported;
    }
    stream.next_in = in;
    stream.avail_in = inSize;
    stream.next_out = out;
    stream.avail_out = outSize;
    lzma_ret result = LZMA_OK;
    // LZMA streams in 7z usually carry no end mark: decoding is complete once
    // the output is full.
    while (stream.avail_out > 0 && result == LZMA_OK) {
        const size_t before = stream.avail_out + stream.avail_in;
        // Once the input is used up, LZMA_FINISH asks liblzma to give out what it still holds.
        result = ::lzma_code(&stream, stream.avail_in ? LZMA_RUN : LZMA_FINISH);
        // When LZMA_OK comes back and neither count changed, another call would spin, so the loop
        // stops and the result depends only on whether the output is full.
        if (result == LZMA_OK && stream.avail_out + stream.avail_in == before) break;
    }
    // Success needs a full output: with outSize 100, a stream that ends after 80 bytes is Damaged
    // even though it returned LZMA_STREAM_END.
    const bool complete = stream.avail_out == 0 && (result == LZMA_OK || result == LZMA_STREAM_END);
    ::lzma_end(&stream);
    return complete ? DecodeResult::Ok : DecodeResult::Damaged;
}

}  // namespace archiver
