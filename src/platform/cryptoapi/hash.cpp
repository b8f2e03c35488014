/*
 * Wraps an OpenSSL digest context in a handle: CryptCreateHash starts it, CryptHashData feeds it,
 * and the first CryptGetHashParam finishes it and keeps the digest. After that the hash takes no
 * more data, but the kept digest can be read again any number of times.
 */
#include <openssl/evp.h>

#include <memory>

#include "base/handle_registry.h"
#include "platform/cryptoapi/provider_context.h"

namespace qinglan::platform {
namespace {

struct Hash {
    Hash() = default;
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    // The context is freed along with the handle's state, also when CryptCreateHash fails after
    // EVP_MD_CTX_new and drops the state.
    ~Hash() { EVP_MD_CTX_free(context); }

    EVP_MD_CTX* context = nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    bool finished = false;
};

HandleRegistry<Hash>& Hashes() {
    static HandleRegistry<Hash> hashes;
    return hashes;
}

const EVP_MD* DigestFor(unsigned algorithm) {
    switch (algorithm) {
        case kCalgMd5:
            return EVP_md5();
        case kCalgSha1:
            return EVP_sha1();
        default:
            return nullptr;
    }
}

}  // namespace

bool CryptCreateHash(CryptProvider provider, unsigned algorithm, std::uintptr_t, unsigned, CryptHash* hash) {
    const EVP_MD* digest = DigestFor(algorithm);
    // Only MD5 and SHA-1 are known here; the provider's type plays no part.
    if (!Providers().Find(provider) || !hash || !digest) return false;
    auto state = std::make_shared<Hash>();
    state->context = EVP_MD_CTX_new();
    if (!state->context || EVP_DigestInit_ex(state->context, digest, nullptr) != 1) return false;
    *hash = Hashes().Add(std::move(state));
    return true;
}

bool CryptHashData(CryptHash hash, const std::uint8_t* data, unsigned length, unsigned) {
    const std::shared_ptr<Hash> state = Hashes().Find(hash);
    if (!state || state->finished) return false;
    return EVP_DigestUpdate(state->context, data, length) == 1;
}

bool CryptGetHashParam(CryptHash hash, unsigned parameter, std::uint8_t* data, unsigned* length, unsigned) {
    const std::shared_ptr<Hash> state = Hashes().Find(hash);
    if (!state || parameter != kHpHashVal || !length) return false;
    if (!state->finished) {
        if (EVP_DigestFinal_ex(state->context, state->digest, &state->digestLength) != 1) return false;
        state->finished = true;
    }
    // A null buffer is a size query and succeeds, while a short buffer fails; both report the
    // digest size, which is 16 bytes for MD5 or 20 for SHA-1.
    if (!data || *length < state->digestLength) {
        *length = state->digestLength;
        return !data;
    }
    for (unsigned i = 0; i < state->digestLength; ++i) data[i] = state->digest[i];
    *length = state->digestLength;
    return true;
}

bool CryptDestroyHash(CryptHash hash) { return Hashes().Remove(hash) != nullptr; }

}  // namespace qinglan::platform
