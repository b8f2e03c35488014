/*
 * Encrypts bytes with a symmetric cipher, using the system's cryptographic service (CryptoAPI).
 * EncryptBytes parses the algorithm text and sends RC2 and RC4 to EncryptSinglePass. Every other
 * name goes to EncryptBlocks, after the key is sized to the cipher and the padding kind is
 * checked. Both encrypting paths open a KeySession, which imports the raw key as a plain-text key
 * blob (built by PlainTextKeyBlob and KeyBlobHeader) and gives the key and context back when it
 * goes out of scope. EncryptBlocks pads with PadData, cuts the data into blocks with SplitBytes
 * and feeds the service one block per call, marking only the last call as final.
 */
#include "support/crypto/cipher.h"

#include <algorithm>

#include "base/hex_text.h"
#include "base/split.h"
#include "base/text_ops.h"
#include "platform/cryptoapi/cryptoapi.h"
#include "platform/runtime/random_generator.h"

namespace qinglan {
namespace {

using namespace platform;

// One row per block cipher: its name in the algorithm text, its service algorithm id and its key
// length in bytes.
struct BlockCipher {
    const char* name;
    unsigned algorithmId;
    size_t keyLength;
};

// Searched in order by exact name, so "AES" means AES-128 with a 16-byte key.
constexpr BlockCipher kBlockCiphers[] = {
    {"AES", kCalgAes128, 16}, {"AES192", kCalgAes192, 24}, {"AES256", kCalgAes256, 32},
    {"DES", kCalgDes, 8},     {"3DES", kCalg3Des, 24},
};

struct Mode {
    const char* name;
    unsigned number;
};

constexpr Mode kModes[] = {
    {"CBC", kCryptModeCbc}, {"ECB", kCryptModeEcb}, {"OFB", kCryptModeOfb},
    {"CFB", kCryptModeCfb}, {"CTS", kCryptModeCts},
};

// Only these three ids need the AES provider type. Every other cipher uses the full RSA provider.
bool IsAesId(unsigned id) { return id == kCalgAes128 || id == kCalgAes192 || id == kCalgAes256; }

// Lowest byte first. For example, 0x00006610 gives the bytes 10 66 00 00.
void AppendLittleEndian(ByteArray& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Header, then the key length as four bytes, then the key itself. A 16-byte AES key gives 8 + 4 +
// 16 = 28 bytes.
ByteArray PlainTextKeyBlob(const ByteArray& key, unsigned algorithmId) {
    ByteArray blob = KeyBlobHeader(kPlainTextKeyBlob, kCurBlobVersion, 0, algorithmId);
    AppendLittleEndian(blob, static_cast<std::uint32_t>(key.size()));
    blob.insert(blob.end(), key.begin(), key.end());
    return blob;
}

// A context of the provider type; failing the verify-only context, a plain one.
CryptProvider AcquireContext(unsigned providerType) {
    // The verify-only context is tried first. Flag 0 is used only when that attempt fails, and 0
    // means neither attempt succeeded.
    CryptProvider provider = 0;
    if (CryptAcquireContextA(&provider, "", "", providerType, kCryptVerifyContext)) return provider;
    if (CryptAcquireContextA(&provider, "", "", providerType, 0)) return provider;
    return 0;
}

// The context and the imported key, both given back on every path.
class KeySession {
public:
    // When the context or the import fails, key() stays 0, and callers test key() before any other
    // step.
    KeySession(unsigned providerType, const ByteArray& key, unsigned algorithmId)
        : provider_(AcquireContext(providerType)) {
        if (!provider_) return;
        const ByteArray blob = PlainTextKeyBlob(key, algorithmId);
        if (!CryptImportKey(provider_, blob.data(), static_cast<unsigned>(blob.size()), 0, kCryptExportable, &key_))
            key_ = 0;
    }
    // The key is destroyed before the context that made it is released.
    ~KeySession() {
        if (key_) CryptDestroyKey(key_);
        if (provider_) CryptReleaseContext(provider_, 0);
    }
    // Copying is deleted so that each handle is given back exactly once.
    KeySession(const KeySession&) = delete;
    KeySession& operator=(const KeySession&) = delete;
    CryptKey key() const { return key_; }

private:
    CryptProvider provider_ = 0;
    CryptKey key_ = 0;
};

}  // namespace

ByteArray EncryptBytes(const ByteArray& data, const ByteArray& key, const Text& algorithm, int padding,
                       const ByteArray& iv) {
    // RC2 and RC4 are matched whole, before splitting, because they take no mode.
    const std::string_view name = TextView(algorithm);
    if (name == "RC2") return EncryptSinglePass(data, key, kCalgRc2);
    if (name == "RC4") return EncryptSinglePass(data, key, kCalgRc4);

    const std::vector<Text> pieces = Split(name, "-");
    // Exactly one "-" is accepted: "AES" alone or "AES-CBC-X" gives empty bytes.
    if (pieces.size() != 2) return {};
    // This 16-byte default is resized again to the real block length in EncryptBlocks.
    const ByteArray vector = iv.empty() ? ByteArray(16, 0) : iv;
    if (padding == 0) padding = 5;
    // After 0 is mapped to 5, any value outside 1 to 7 is rejected.
    if (padding < 1 || padding > 7) return {};
    const auto cipher = std::find_if(std::begin(kBlockCiphers), std::end(kBlockCiphers),
                                     [&](const BlockCipher& c) { return pieces[0] == c.name; });
    if (cipher == std::end(kBlockCiphers)) return {};
    const auto mode =
        std::find_if(std::begin(kModes), std::end(kModes), [&](const Mode& m) { return pieces[1] == m.name; });
    if (mode == std::end(kModes)) return {};

    // For example, a 5-byte key for "AES256" gets 27 zero bytes, and a 40-byte key is cut to 32.
    ByteArray sizedKey = key;
    sizedKey.resize(cipher->keyLength, 0);
    return EncryptBlocks(data, sizedKey, cipher->algorithmId, vector, padding, mode->number);
}

ByteArray EncryptBlocks(const ByteArray& data, const ByteArray& key, unsigned algorithmId, const ByteArray& iv,
                        int padding, unsigned mode) {
    const KeySession session(IsAesId(algorithmId) ? kProvRsaAes : kProvRsaFull, key, algorithmId);
    if (!session.key()) return {};

    // The mode goes to the service as a 4-byte little-endian number.
    const std::uint32_t modeNumber = mode == 0 ? kCryptModeCbc : mode;
    ByteArray modeBytes;
    AppendLittleEndian(modeBytes, modeNumber);
    if (!CryptSetKeyParam(session.key(), kKpMode, modeBytes.data(), 0)) return {};
    std::uint8_t lengthBytes[4] = {};
    unsigned lengthSize = sizeof lengthBytes;
    // The service reports the block length in bits, so it is divided by 8: 128 for AES gives 16
    // bytes, 64 for DES gives 8.
    if (!CryptGetKeyParam(session.key(), kKpBlockLen, lengthBytes, &lengthSize, 0)) return {};
    const unsigned block =
        (lengthBytes[0] | (lengthBytes[1] << 8) | (lengthBytes[2] << 16) | (lengthBytes[3] << 24)) / 8;
    if (block == 0) return {};

    const ByteArray padded = PadData(data, block, padding);
    // The service reads one whole block of IV: a shorter one is filled up
    // with zero bytes rather than read past its end.
    ByteArray vector = iv;
    vector.resize(block, 0);
    if (!CryptSetKeyParam(session.key(), kKpIv, vector.data(), 0)) return {};

    // Each chunk is one block long, unless padding kind 1 or 6 left a shorter last chunk.
    const std::vector<ByteArray> chunks = SplitBytes(padded, block);
    ByteArray result;
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Each buffer gets one extra block of room, because the final call may append the
        // service's own padding block.
        ByteArray buffer = chunks[i];
        buffer.resize(chunks[i].size() + block, 0);
        auto length = static_cast<unsigned>(chunks[i].size());
        // Only the last chunk is marked final. The key keeps its chaining state between calls, so
        // the blocks continue one stream.
        if (!CryptEncrypt(session.key(), 0, i + 1 == chunks.size(), 0, buffer.data(), &length,
                          static_cast<unsigned>(buffer.size())))
            return {};
        result.insert(result.end(), buffer.begin(), buffer.begin() + length);
    }
    // The final call added a padding block of its own: the result is the
    // encryption of the padded data alone.
    result.resize(result.size() - std::min<size_t>(result.size(), block));
    return result;
}

// The buffer starts as two copies of the data, so the service has twice the data's length as room
// for padding. Only the first `length` bytes are input, and the copy is overwritten.
ByteArray EncryptSinglePass(const ByteArray& data, const ByteArray& key, unsigned algorithmId) {
    const KeySession session(kProvRsaFull, key, algorithmId);
    if (!session.key()) return {};
    ByteArray buffer = data;
    buffer.insert(buffer.end(), data.begin(), data.end());
    auto length = static_cast<unsigned>(data.size());
    if (!CryptEncrypt(session.key(), 0, true, 0, buffer.data(), &length, static_cast<unsigned>(buffer.size())))
        return {};
    buffer.resize(length);
    return buffer;
}

// n is always between 1 and blockSize, so already aligned data gets a full extra block. For
// example, 20 bytes with block 16 give n = 12; kind 5 appends twelve bytes of value 12, and kind 3
// appends eleven zeros and then 12.
ByteArray PadData(const ByteArray& data, unsigned blockSize, int kind) {
    if (blockSize == 0) return data;
    const unsigned n = blockSize - static_cast<unsigned>(data.size() % blockSize);
    ByteArray padded = data;
    switch (kind) {
        case 2:
            padded.insert(padded.end(), n, 0);
            break;
        case 3:
            padded.insert(padded.end(), n - 1, 0);
            padded.push_back(static_cast<std::uint8_t>(n));
            break;
        case 4: {
            // ISO 10126: n - 1 random bytes, then the count.
            const ByteArray random = RandomBytes(static_cast<int>(n - 1));
            padded.insert(padded.end(), random.begin(), random.end());
            padded.push_back(static_cast<std::uint8_t>(n));
            break;
        }
        case 5:
        case 7:
            padded.insert(padded.end(), n, static_cast<std::uint8_t>(n));
            break;
        // Kinds 1, 6 and any other value add nothing.
        default:
            break;
    }
    return padded;
}

// For example, 20 bytes with size 8 give chunks of 8, 8 and 4. Empty data or size 0 gives no
// chunks.
std::vector<ByteArray> SplitBytes(const ByteArray& data, size_t size) {
    std::vector<ByteArray> chunks;
    if (size == 0) return chunks;
    for (size_t at = 0; at < data.size(); at += size) {
        const size_t end = std::min(data.size(), at + size);
        chunks.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                            data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return chunks;
}

// Type, version, the reserved value as two little-endian bytes, then the algorithm id as four
// bytes: 8 bytes in all.
ByteArray KeyBlobHeader(unsigned type, unsigned version, unsigned reserved, unsigned algorithmId) {
    ByteArray header{static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(version),
                     static_cast<std::uint8_t>(reserved), static_cast<std::uint8_t>(reserved >> 8)};
    AppendLittleEndian(header, algorithmId);
    return header;
}

Text BytesToHex(const ByteArray& bytes) { return BytesToHexText(bytes); }

// The generator is re-seeded on every call, and no byte is ever 0.
ByteArray RandomBytes(int count) {
    SeedRandom();
    ByteArray bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(RandomInt(1, 255)));
    return bytes;
}

}  // namespace qinglan
