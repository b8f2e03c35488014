/*
 * Hashes bytes with the cryptographic service and writes the digest as hex text. A context, then a
 * hash object, are opened for each call and released before returning. Md5HexText is the MD5 case,
 * in lower case.
 */
#include "support/crypto/hash_text.h"

#include "base/ascii_case.h"
#include "base/hex_text.h"
#include "platform/cryptoapi/cryptoapi.h"

namespace qinglan {

Text HashToHexText(const ByteArray& bytes, std::uint32_t algorithm, std::uint32_t hashSize) {
    using namespace platform;
    CryptProvider provider = 0;
    if (!CryptAcquireContextA(&provider, "", "", kProvRsaFull, kCryptVerifyContext) &&
        !CryptAcquireContextA(&provider, "", "", kProvRsaFull, 0))
        return {};
    CryptHash hash = 0;
    // The buffer holds exactly hashSize bytes. If the hash value is longer than that, reading it
    // fails and the result is empty.
    ByteArray value(hashSize);
    unsigned size = hashSize;
    const bool ok = CryptCreateHash(provider, algorithm, 0, 0, &hash) &&
                    CryptHashData(hash, bytes.data(), static_cast<unsigned>(bytes.size()), 0) &&
                    CryptGetHashParam(hash, kHpHashVal, value.data(), &size, 0);
    // The hash is destroyed only if it was created, and the context is released on every path
    // after it was acquired.
    if (hash) CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    if (!ok) return {};
    return BytesToHexText(value);
}

// MD5 gives 16 bytes, so the result is 32 hex characters.
Text Md5HexText(const ByteArray& bytes) { return LowerAscii(HashToHexText(bytes, platform::kCalgMd5, 16)); }

}  // namespace qinglan
