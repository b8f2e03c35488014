#include "sevenzip/folder.h"

#include <bitset>

namespace archiver {
namespace {

constexpr std::uint64_t kMaxCoders = 64;        // in one folder
constexpr std::uint64_t kMaxCoderStreams = 64;  // inputs or outputs of one coder
// The most coders of a chain this library decodes itself, each of one output.
constexpr unsigned kChainCoders = kChainOutputs;

struct CoderStreams {
    std::uint64_t inputs = 1, outputs = 1;
};

// A coder's method id, flags and streams.
SevenZipRead ReadCoder(HeaderBytes& reader, SevenZipCoder& coder, CoderStreams& streams) {
    const std::uint8_t flags = reader.Byte();
    // 0x80 announced alternative methods, which no writer has used for
    // decades; 0x40 was never given a meaning.
    if (flags & 0xC0) return SevenZipRead::UnsupportedHeader;
    coder.idSize = flags & 0x0F;
    const std::uint8_t* id = reader.Bytes(coder.idSize);
    if (id && coder.idSize <= 8)
        for (unsigned i = 0; i < coder.idSize; ++i) coder.id = (coder.id << 8) | id[i];
    if (flags & 0x10) {
        streams.inputs = reader.NumberUpTo(kMaxCoderStreams);
        streams.outputs = reader.NumberUpTo(kMaxCoderStreams);
    }
    if (flags & 0x20) {
        const std::uint64_t size = reader.Number();
        const std::uint8_t* properties = reader.Bytes(size);
        coder.propertiesKept = size <= sizeof coder.properties;
        if (properties && coder.propertiesKept) {
            coder.propertiesSize = static_cast<std::uint8_t>(size);
            for (std::uint64_t i = 0; i < size; ++i) coder.properties[i] = properties[i];
        }
    }
    return reader.Ok() ? SevenZipRead::Ok : SevenZipRead::Damaged;
}

// What a folder of a few coders holds, for telling its chain. Every coder of
// the chains this library decodes has one output, so a coder's output has
// the coder's index.
struct FolderCoders {
    unsigned count = 0;
    SevenZipCoder coder[kChainCoders];
    CoderStreams streams[kChainCoders];
    std::uint64_t firstInput[kChainCoders] = {};
    unsigned bindCount = 0;
    std::uint64_t bindInput[kChainCoders] = {}, bindOutput[kChainCoders] = {};
    unsigned packedCount = 0;
    std::uint64_t packed[kChainCoders] = {};  // the inputs that read pack streams, in the file's order

    bool Plain(unsigned i) const { return streams[i].inputs == 1 && streams[i].outputs == 1; }
    bool IsLzmaOrLzma2(unsigned i) const {
        return (IsLzmaCoder(coder[i]) && coder[i].propertiesSize == 5) ||
               (IsLzma2Coder(coder[i]) && coder[i].propertiesSize == 1);
    }
    // A filter that keeps no properties.
    bool Bare(unsigned i) const { return coder[i].propertiesKept && coder[i].propertiesSize == 0; }
};

// An x86 filter reading an LZMA or LZMA2 coder's output, in either order.
bool TakeX86Chain(const FolderCoders& coders, SevenZipFolder& folder) {
    if (coders.count != 2 || !coders.Plain(0) || !coders.Plain(1) || coders.bindCount != 1) return false;
    for (unsigned filter = 0; filter < 2; ++filter) {
        const unsigned decoder = 1 - filter;
        if (!IsX86Coder(coders.coder[filter]) || !coders.Bare(filter) || !coders.IsLzmaOrLzma2(decoder)) continue;
        // The filter reads the decoder's output; the decoder reads the pack stream.
        if (coders.bindInput[0] != filter || coders.bindOutput[0] != decoder) continue;
        folder.coder = coders.coder[decoder];
        folder.chain = SevenZipChain::X86;
        return true;
    }
    return false;
}

// BCJ2's four inputs: the main, call and jump streams, each the output of an
// LZMA or LZMA2 coder (call and jump: LZMA) that reads a pack stream, and
// the range coder's bits, a pack stream of their own.
bool TakeBcj2Chain(const FolderCoders& coders, SevenZipFolder& folder, SevenZipBcj2& record) {
    if (coders.count != 4 || coders.bindCount != 3 || coders.packedCount != 4) return false;
    unsigned bcj2 = kChainCoders;
    for (unsigned i = 0; i < 4; ++i) {
        if (IsBcj2Coder(coders.coder[i]) && coders.Bare(i) && coders.streams[i].inputs == 4 &&
            coders.streams[i].outputs == 1)
            bcj2 = i;
        else if (!coders.Plain(i) || !coders.IsLzmaOrLzma2(i))
            return false;
    }
    if (bcj2 == kChainCoders) return false;
    const std::uint64_t first = coders.firstInput[bcj2];
    unsigned decoderOf[3] = {kChainCoders, kChainCoders, kChainCoders};  // by role
    for (unsigned k = 0; k < 3; ++k) {
        const std::uint64_t role = coders.bindInput[k] - first;
        const std::uint64_t decoder = coders.bindOutput[k];
        if (coders.bindInput[k] < first || role >= 3 || decoder == bcj2 || decoderOf[role] != kChainCoders)
            return false;
        decoderOf[role] = static_cast<unsigned>(decoder);
    }
    for (unsigned p = 0; p < 4; ++p) {
        unsigned role = SevenZipBcj2::kRangeCoder;
        if (coders.packed[p] != first + 3) {
            role = 0;
            while (role < 3 && coders.firstInput[decoderOf[role]] != coders.packed[p]) ++role;
            if (role == 3) return false;
        }
        record.packRole[p] = static_cast<std::uint8_t>(role);
    }
    // Call and jump targets are LZMA's, as 7-Zip writes them.
    const SevenZipCoder &call = coders.coder[decoderOf[1]], &jump = coders.coder[decoderOf[2]];
    if (!IsLzmaCoder(call) || !IsLzmaCoder(jump)) return false;
    record.call = call;
    record.jump = jump;
    for (unsigned role = 0; role < 3; ++role) record.output[role] = static_cast<std::uint16_t>(decoderOf[role]);
    folder.coder = coders.coder[decoderOf[0]];
    folder.chain = SevenZipChain::Bcj2;
    return true;
}

void TakeChain(const FolderCoders& coders, SevenZipFolder& folder, CheckedArray<SevenZipBcj2>& bcj2) {
    if (coders.count == 1 && coders.Plain(0)) {
        folder.chain = SevenZipChain::Single;
        return;
    }
    folder.chain = SevenZipChain::Other;
    if (TakeX86Chain(coders, folder)) return;
    SevenZipBcj2 record;
    if (!TakeBcj2Chain(coders, folder, record)) return;
    folder.bcj2 = static_cast<std::uint32_t>(bcj2.size());
    if (!bcj2.Push(record)) folder.chain = SevenZipChain::Other;
}

}  // namespace

SevenZipRead ReadFolder(HeaderBytes& reader, SevenZipFolder& folder, CheckedArray<SevenZipBcj2>& bcj2) {
    const std::uint64_t count = reader.Number();
    if (count == 0 || count > kMaxCoders) return SevenZipRead::Damaged;
    FolderCoders coders;
    coders.count = count <= kChainCoders ? static_cast<unsigned>(count) : 0;
    std::uint64_t inputs = 0, outputs = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        SevenZipCoder coder;
        CoderStreams streams;
        const SevenZipRead read = ReadCoder(reader, coder, streams);
        if (read != SevenZipRead::Ok) return read;
        if (i == 0) folder.coder = coder;
        if (i < coders.count) {
            coders.coder[i] = coder;
            coders.streams[i] = streams;
            coders.firstInput[i] = inputs;
        }
        inputs += streams.inputs;
        outputs += streams.outputs;
    }
    // Every output but one feeds another coder's input; the inputs left over
    // read the pack streams, of which there is one at least.
    if (outputs == 0 || inputs < outputs) return SevenZipRead::Damaged;
    const std::uint64_t bindPairs = outputs - 1;
    // Each input reads one thing, each output goes to one place: a bound
    // output or input, or a pack stream's input, comes once.
    std::bitset<kMaxCoders * kMaxCoderStreams> bound, taken;
    for (std::uint64_t i = 0; i < bindPairs; ++i) {
        const std::uint64_t in = reader.Number();
        const std::uint64_t out = reader.Number();
        if (!reader.Ok() || in >= inputs || out >= outputs || bound[out] || taken[in]) return SevenZipRead::Damaged;
        bound[out] = true;
        taken[in] = true;
        if (i < kChainCoders) {
            coders.bindInput[i] = in;
            coders.bindOutput[i] = out;
            coders.bindCount = static_cast<unsigned>(i + 1);
        }
    }
    folder.outputCount = static_cast<std::uint16_t>(outputs);
    folder.packStreamCount = static_cast<std::uint16_t>(inputs - bindPairs);
    if (folder.packStreamCount > 1) {
        for (std::uint64_t i = 0; i < folder.packStreamCount; ++i) {
            const std::uint64_t input = reader.Number();
            if (input >= inputs || taken[input]) return SevenZipRead::Damaged;
            taken[input] = true;
            if (i < kChainCoders) {
                coders.packed[i] = input;
                coders.packedCount = static_cast<unsigned>(i + 1);
            }
        }
    }
    for (std::uint16_t i = 0; i < folder.outputCount; ++i)
        if (!bound[i]) folder.mainOutput = i;
    if (!reader.Ok()) return SevenZipRead::Damaged;
    TakeChain(coders, folder, bcj2);
    return SevenZipRead::Ok;
}

bool TakeChainSizes(SevenZipFolder& folder, CheckedArray<SevenZipBcj2>& bcj2, const std::uint64_t* sizes) {
    switch (folder.chain) {
        case SevenZipChain::X86:
            return sizes[0] == sizes[1];  // the filter keeps the size of what it reads
        case SevenZipChain::Bcj2: {
            // Every byte the filter gives out comes from one of its streams:
            // the code, or a target put back in place of the four it took.
            SevenZipBcj2& record = bcj2[folder.bcj2];
            std::uint64_t streams = 0;
            for (unsigned role = 0; role < 3; ++role) {
                record.size[role] = sizes[record.output[role]];
                if (record.size[role] > UINT64_MAX - streams) return false;
                streams += record.size[role];
            }
            return folder.unpackSize <= streams;
        }
        default:
            return true;
    }
}

}  // namespace archiver
