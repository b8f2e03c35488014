/*
 * Sets up liblzma for the LZMA and LZMA2 coders of 7z and decodes whole buffers with it. Every
 * path caps the dictionary through DictionaryFor. One parser reads the five LZMA property bytes
 * for LzmaCoderProperties, WideLzma, CoderDictionary and StartCoderDecoder. DecodeWhole sends Copy
 * coders to memcpy and wide LZMA to the own LzmaStream; otherwise it drives lzma_code in steps, so
 * the stop flag is seen between them.
 */
#include "codecs/lzma/liblzma_decoding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/lzma/lzma_stream_decoder.h"

namespace archiver {
namespace {

// Output decoded between two looks at the stop flag.
constexpr size_t kDecodeStep = 1u << 20;

// Example: a claimed 64 MiB for 10 000 bytes of output gives 10 000. For 100 bytes it gives
// liblzma's smallest dictionary, and a size above 4 GiB is clamped to 32 bits.
std::uint32_t DictionaryFor(std::uint64_t claimed, std::uint64_t output) {
    // A stream never reaches back further than what it has produced.
    const std::uint64_t size = std::max<std::uint64_t>(std::min(claimed, output), LZMA_DICT_SIZE_MIN);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
}

// Sets up the decoder of an LZMA or LZMA2 coder.
DecodeResult StartDecoder(const SevenZipCoder& coder, size_t outSize, lzma_stream& stream) {
    // A coder whose property bytes were not kept cannot be set up.
    if (!coder.propertiesKept) return DecodeResult::Damaged;
    if (IsLzma2Coder(coder)) {
        // LZMA2 carries exactly one property byte, and a byte for which Lzma2DictionarySize gives
        // 0 is refused.
        if (coder.propertiesSize != 1 || !Lzma2DictionarySize(coder.properties[0])) return DecodeResult::Damaged;
        return StartLzma2Decoder(stream, DictionaryFor(Lzma2DictionarySize(coder.properties[0]), outSize))
                   ? DecodeResult::Ok
                   : DecodeResult::Damaged;
    }
    if (!IsLzmaCoder(coder)) return DecodeResult::Unsupported;
    // lzma_properties_decode fills filters[0].options with memory it allocated; that memory is
    // freed below whether or not the decoder started.
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (::lzma_properties_decode(&filters[0], nullptr, coder.properties, coder.propertiesSize) != LZMA_OK)
        return DecodeResult::Damaged;
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    options->dict_size = DictionaryFor(options->dict_size, outSize);
    const lzma_ret started = ::lzma_raw_decoder(&stream, filters);
    std::free(filters[0].options);
    return started == LZMA_OK ? DecodeResult::Ok : DecodeResult::Damaged;
}

// An LZMA coder's five property bytes: lc, lp and pb in one, then the
// dictionary size.
bool ReadLzmaProperties(const SevenZipCoder& coder, lzma_options_lzma& options) {
    // A first byte of 225 (9 * 5 * 5) or more holds no valid lc, lp and pb.
    if (!IsLzmaCoder(coder) || !coder.propertiesKept || coder.propertiesSize != 5 || coder.properties[0] >= 9 * 5 * 5)
        return false;
    std::memset(&options, 0, sizeof options);
    const unsigned bits = coder.properties[0];
    // Example: 0x5D (93) gives lc 93 % 9 = 3, lp 10 % 5 = 0 and pb 93 / 45 = 2.
    options.lc = bits % 9;
    options.lp = (bits / 9) % 5;
    options.pb = bits / 45;
    // Bytes 1..4 hold the dictionary size little-endian; the loop starts at byte 4 so that byte
    // ends up highest.
    for (int i = 4; i >= 1; --i) options.dict_size = (options.dict_size << 8) | coder.properties[i];
    return true;
}

// One run of bytes in memory as a source.
class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Hands out the whole run on the first call and reports the end from then on; an empty run
    // reports the end at once.
    bool Next(const std::uint8_t*& begin, const std::uint8_t*& end) override {
        if (size_ == 0) return false;
        begin = data_;
        end = data_ + size_;
        size_ = 0;
        return true;
    }

private:
    const std::uint8_t* data_;
    size_t size_;
};

// DecodeWhole of a wide LZMA coder, with the own decoder.
DecodeResult DecodeWholeWide(const SevenZipCoder& coder, const std::uint8_t* in, size_t inSize, size_t outSize,
                             CheckedArray<std::uint8_t>& out, const std::atomic<bool>& stop) {
    lzma::Properties properties;
    const std::uint64_t dictionary = CoderDictionary(coder, outSize);
    if (!LzmaCoderProperties(coder, properties) || !dictionary) return DecodeResult::Damaged;
    LzmaStream stream;
    // Both the dictionary and the output are allocated before any input is read.
    if (!stream.Allocate(dictionary, properties) || !out.AllocateUnfilled(outSize)) return DecodeResult::NoMemory;
    MemorySource input(in, inSize);
    stream.Begin(input, outSize);
    size_t produced = 0;
    // Each piece the stream yields is appended in order, and stop is looked at before each copy.
    for (const std::uint8_t *begin = nullptr, *end = nullptr; stream.Next(begin, end);) {
        if (stop.load(std::memory_order_relaxed)) return DecodeResult::Stopped;
        std::memcpy(out.data() + produced, begin, static_cast<size_t>(end - begin));
        produced += static_cast<size_t>(end - begin);
    }
    // Output that ran out before the stream's proper end counts as Damaged.
    return stream.EndedWhole() ? DecodeResult::Ok : DecodeResult::Damaged;
}

}  // namespace

bool LzmaCoderProperties(const SevenZipCoder& coder, lzma::Properties& properties) {
    lzma_options_lzma options;
    if (!ReadLzmaProperties(coder, options)) return false;
    properties = {options.lc, options.lp, options.pb};
    return true;
}

bool WideLzma(const SevenZipCoder& coder) {
    lzma::Properties properties;
    // Example: lc 4 and lp 1 give 5, above LZMA_LCLP_MAX, so the coder is wide.
    return LzmaCoderProperties(coder, properties) && properties.lc + properties.lp > LZMA_LCLP_MAX;
}

std::uint64_t CoderDictionary(const SevenZipCoder& coder, std::uint64_t outSize) {
    lzma_options_lzma options;
    if (ReadLzmaProperties(coder, options)) return DictionaryFor(options.dict_size, outSize);
    if (IsLzma2Coder(coder) && coder.propertiesKept && coder.propertiesSize == 1 &&
        Lzma2DictionarySize(coder.properties[0]))
        return DictionaryFor(Lzma2DictionarySize(coder.properties[0]), outSize);
    return 0;
}

DecodeResult StartCoderDecoder(lzma_stream& stream, const SevenZipCoder& coder, std::uint64_t outSize,
                               std::uint64_t reach) {
    // The dictionary need cover only the bytes that will be asked for, the smaller of outSize and
    // reach.
    const std::uint64_t dictionary = CoderDictionary(coder, std::min(outSize, reach));
    if (!dictionary) return DecodeResult::Damaged;
    lzma_options_lzma options;
    lzma_filter filters[2] = {};
    unsigned next = 0;
    if (IsLzmaCoder(coder)) {
        (void)ReadLzmaProperties(coder, options);
        // LZMA1EXT takes the known output size and also accepts an end mark, since 7z streams may
        // or may not carry one.
        options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options.ext_size_low = static_cast<std::uint32_t>(outSize);
        options.ext_size_high = static_cast<std::uint32_t>(outSize >> 32);
        filters[next++] = {LZMA_FILTER_LZMA1EXT, &options};
    } else {
        // LZMA2 chunks set their own lc, lp and pb; the defaults only fill the options.
        std::memset(&options, 0, sizeof options);
        options.lc = LZMA_LC_DEFAULT;
        options.lp = LZMA_LP_DEFAULT;
        options.pb = LZMA_PB_DEFAULT;
        filters[next++] = {LZMA_FILTER_LZMA2, &options};
    }
    options.dict_size = static_cast<std::uint32_t>(dictionary);
    filters[next] = {LZMA_VLI_UNKNOWN, nullptr};
    // Only a memory failure is told apart; every other refusal counts as damaged properties.
    switch (::lzma_raw_decoder(&stream, filters)) {
        case LZMA_OK:
            return DecodeResult::Ok;
        case LZMA_MEM_ERROR:
            return DecodeResult::NoMemory;
        default:
            return DecodeResult::Damaged;
    }
}

bool StartLzma2Decoder(lzma_stream& stream, std::uint64_t dictionarySize) {
    lzma_options_lzma options;
    std::memset(&options, 0, sizeof options);
    // Passing the size as its own output only raises it to liblzma's smallest and clamps it to 32
    // bits: 1000 becomes 4096.
    options.dict_size = DictionaryFor(dictionarySize, dictionarySize);
    options.lc = LZMA_LC_DEFAULT;
    options.lp = LZMA_LP_DEFAULT;
    options.pb = LZMA_PB_DEFAULT;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    return ::lzma_raw_decoder(&stream, filters) == LZMA_OK;
}

DecodeResult DecodeWhole(const SevenZipCoder& coder, const std::uint8_t* in, size_t inSize, size_t outSize,
                         CheckedArray<std::uint8_t>& out, const std::atomic<bool>& stop) {
    // Any earlier contents of `out` are dropped before anything else.
    out.Release();
    if (IsCopyCoder(coder)) {
        // A Copy coder needs at least outSize bytes of input; any bytes beyond that are ignored.
        if (inSize < outSize) return DecodeResult::Damaged;
        if (!out.AllocateUnfilled(outSize)) return DecodeResult::Damaged;
        if (outSize) std::memcpy(out.data(), in, outSize);
        return DecodeResult::Ok;
    }
    if (WideLzma(coder)) return DecodeWholeWide(coder, in, inSize, outSize, out, stop);
    lzma_stream stream = LZMA_STREAM_INIT;
    const DecodeResult started = StartDecoder(coder, outSize, stream);
    if (started != DecodeResult::Ok) return started;
    if (!out.AllocateUnfilled(outSize)) {
        ::lzma_end(&stream);
        return DecodeResult::Damaged;
    }
    stream.next_in = in;
    stream.avail_in = inSize;
    size_t produced = 0;
    lzma_ret result = LZMA_OK;
    // LZMA streams in 7z usually carry no end mark: decoding is complete once
    // the output is full.
    while (produced < outSize && result == LZMA_OK) {
        if (stop.load(std::memory_order_relaxed)) {
            ::lzma_end(&stream);
            return DecodeResult::Stopped;
        }
        // Steps of at most kDecodeStep bound how long a set stop flag goes unseen.
        const size_t step = std::min(kDecodeStep, outSize - produced);
        const size_t inputBefore = stream.avail_in;
        stream.next_out = out.data() + produced;
        stream.avail_out = step;
        // Once all input is consumed, LZMA_FINISH lets liblzma flush what it still holds.
        result = ::lzma_code(&stream, stream.avail_in ? LZMA_RUN : LZMA_FINISH);
        const size_t made = step - stream.avail_out;
        produced += made;
        // A step that took no input and made no output would repeat forever, so it ends the loop,
        // and the size check below then reports Damaged.
        if (result == LZMA_OK && made == 0 && stream.avail_in == inputBefore) break;
    }
    ::lzma_end(&stream);
    // LZMA_OK with a full output counts as success, since a stream without an end mark does not
    // report LZMA_STREAM_END.
    return produced == outSize && (result == LZMA_OK || result == LZMA_STREAM_END) ? DecodeResult::Ok
                                                                                   : DecodeResult::Damaged;
}

}  // namespace archiver
