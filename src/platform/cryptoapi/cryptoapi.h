// The cryptographic service calls the program makes, over OpenSSL 3.
// Handles are opaque non-zero values, checked on every call (see
// base/handle_registry.h); every call returns false on failure.
#pragma once

#include <cstdint>

namespace qinglan::platform {

using CryptProvider = std::uintptr_t;
using CryptHash = std::uintptr_t;

constexpr unsigned kProvRsaFull = 1;
constexpr unsigned kCryptVerifyContext = 0xF0000000;
constexpr unsigned kCalgMd5 = 0x8003;
constexpr unsigned kCalgSha1 = 0x8004;
constexpr unsigned kHpHashVal = 0x0002;

bool CryptAcquireContextA(CryptProvider* provider, const char* container, const char* providerName,
                          unsigned providerType, unsigned flags);
bool CryptReleaseContext(CryptProvider provider, unsigned flags);

bool CryptCreateHash(CryptProvider provider, unsigned algorithm, std::uintptr_t key, unsigned flags, CryptHash* hash);
bool CryptHashData(CryptHash hash, const std::uint8_t* data, unsigned length, unsigned flags);
// HP_HASHVAL: writes the digest; *length in = buffer size, out = digest size.
bool CryptGetHashParam(CryptHash hash, unsigned parameter, std::uint8_t* data, unsigned* length, unsigned flags);
bool CryptDestroyHash(CryptHash hash);

}  // namespace qinglan::platform
