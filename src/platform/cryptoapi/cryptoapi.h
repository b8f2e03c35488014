// The cryptographic service calls the program makes, over OpenSSL 3.
// Handles are opaque non-zero values, checked on every call (see
// base/handle_registry.h); every call returns false on failure.
//
// The service is that of the system's default providers: PROV_RSA_FULL gives
// DES, 3DES, RC2 and RC4, PROV_RSA_AES those and AES. Session keys come from
// plain-text key blobs; block keys start in CBC mode with a zero IV, encrypt
// in CBC, ECB or CFB with 8-bit feedback (OFB and CTS are refused, as the
// system's providers do), keep their chaining from call to call, and on the
// final call add PKCS#5 padding and start over. RC2's effective key length is
// its key length.
#pragma once

#include <cstdint>

namespace qinglan::platform {

using CryptProvider = std::uintptr_t;
using CryptHash = std::uintptr_t;
using CryptKey = std::uintptr_t;

constexpr unsigned kProvRsaFull = 1;
constexpr unsigned kProvRsaAes = 24;
constexpr unsigned kCryptVerifyContext = 0xF0000000;
constexpr unsigned kCryptExportable = 0x1;
constexpr unsigned kCalgMd5 = 0x8003;
constexpr unsigned kCalgSha1 = 0x8004;
constexpr unsigned kCalgDes = 0x6601;
constexpr unsigned kCalgRc2 = 0x6602;
constexpr unsigned kCalg3Des = 0x6603;
constexpr unsigned kCalgAes128 = 0x660E;
constexpr unsigned kCalgAes192 = 0x660F;
constexpr unsigned kCalgAes256 = 0x6610;
constexpr unsigned kCalgRc4 = 0x6801;
constexpr unsigned kHpHashVal = 0x0002;
// Key blobs: an 8-byte header (type, version, two reserved bytes, the
// algorithm id little-endian), then for PLAINTEXTKEYBLOB the key length as a
// 4-byte little-endian integer and the key bytes.
constexpr unsigned kPlainTextKeyBlob = 0x8;
constexpr unsigned kCurBlobVersion = 2;
// Key parameters.
constexpr unsigned kKpIv = 1;
constexpr unsigned kKpMode = 4;
constexpr unsigned kKpBlockLen = 8;
constexpr unsigned kCryptModeCbc = 1;
constexpr unsigned kCryptModeEcb = 2;
constexpr unsigned kCryptModeOfb = 3;
constexpr unsigned kCryptModeCfb = 4;
constexpr unsigned kCryptModeCts = 5;

bool CryptAcquireContextA(CryptProvider* provider, const char* container, const char* providerName,
                          unsigned providerType, unsigned flags);
bool CryptReleaseContext(CryptProvider provider, unsigned flags);

bool CryptCreateHash(CryptProvider provider, unsigned algorithm, std::uintptr_t key, unsigned flags, CryptHash* hash);
bool CryptHashData(CryptHash hash, const std::uint8_t* data, unsigned length, unsigned flags);
// HP_HASHVAL: writes the digest; *length in = buffer size, out = digest size.
bool CryptGetHashParam(CryptHash hash, unsigned parameter, std::uint8_t* data, unsigned* length, unsigned flags);
bool CryptDestroyHash(CryptHash hash);

// `publicKey` must be 0 (no key exchange); refused: another blob type or
// version, an algorithm the provider lacks, a key length it does not take
// (AES 16/24/32, DES 8, 3DES 24, RC2 and RC4 5 to 16 bytes).
bool CryptImportKey(CryptProvider provider, const std::uint8_t* blob, unsigned blobLength, CryptKey publicKey,
                    unsigned flags, CryptKey* key);
// KP_MODE reads a 4-byte mode; KP_IV reads one whole block from `data`.
bool CryptSetKeyParam(CryptKey key, unsigned parameter, const std::uint8_t* data, unsigned flags);
// KP_BLOCKLEN: the block length in bits (0 for RC4) as 4 bytes; *length in =
// buffer size, out = 4.
bool CryptGetKeyParam(CryptKey key, unsigned parameter, std::uint8_t* data, unsigned* length, unsigned flags);
// Encrypts *dataLength bytes of `data` in place; *dataLength becomes the
// number of bytes written. A call that is not final takes whole blocks only;
// the final call pads, and fails (setting *dataLength to the size needed)
// when the result does not fit in `bufferLength`.
bool CryptEncrypt(CryptKey key, CryptHash hash, bool final, unsigned flags, std::uint8_t* data, unsigned* dataLength,
                  unsigned bufferLength);
bool CryptDestroyKey(CryptKey key);

}  // namespace qinglan::platform
