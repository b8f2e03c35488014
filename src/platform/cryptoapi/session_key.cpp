// Session keys of the cryptographic service: import, parameters, encryption.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/cryptoapi/provider_context.h"

namespace qinglan::platform {
namespace {

// One row for each cipher the service takes, with its block size, allowed key lengths, the
// provider it needs and its OpenSSL names per mode.
struct Algorithm {
    unsigned id;
    unsigned blockBytes;  // zero for a stream cipher
    unsigned minKeyBytes;
    unsigned maxKeyBytes;
    bool needsAesProvider;
    // OpenSSL's cipher names for CBC, ECB and 8-bit CFB (the stream cipher's
    // name stands first); none where OpenSSL has no such mode.
    const char* cbc;
    const char* ecb;
    const char* cfb8;
};

// The minimum and maximum key lengths differ only for RC2 and RC4, and that difference is what
// makes Begin set the key length on the context.
constexpr Algorithm kAlgorithms[] = {
    {kCalgAes128, 16, 16, 16, true, "AES-128-CBC", "AES-128-ECB", "AES-128-CFB8"},
    {kCalgAes192, 16, 24, 24, true, "AES-192-CBC", "AES-192-ECB", "AES-192-CFB8"},
    {kCalgAes256, 16, 32, 32, true, "AES-256-CBC", "AES-256-ECB", "AES-256-CFB8"},
    {kCalgDes, 8, 8, 8, false, "DES-CBC", "DES-ECB", "DES-CFB8"},
    {kCalg3Des, 8, 24, 24, false, "DES-EDE3-CBC", "DES-EDE3-ECB", "DES-EDE3-CFB8"},
    {kCalgRc2, 8, 5, 16, false, "RC2-CBC", "RC2-ECB", nullptr},
    {kCalgRc4, 0, 5, 16, false, "RC4", nullptr, nullptr},
};

const Algorithm* FindAlgorithm(unsigned id) {
    for (const Algorithm& algorithm : kAlgorithms)
        if (algorithm.id == id) return &algorithm;
    return nullptr;
}

// A stream cipher has one name whatever the mode. For block ciphers, OFB, CTS and any unknown mode
// give null, as does CFB for RC2, and that null is how CryptSetKeyParam refuses them.
const char* CipherName(const Algorithm& algorithm, unsigned mode) {
    if (algorithm.blockBytes == 0) return algorithm.cbc;
    switch (mode) {
        case kCryptModeCbc:
            return algorithm.cbc;
        case kCryptModeEcb:
            return algorithm.ecb;
        case kCryptModeCfb:
            return algorithm.cfb8;
        default:
            return nullptr;
    }
}

// DES, RC2 and RC4 live in OpenSSL's legacy provider. Loading a provider by
// hand stops the default one from loading by itself, so both are loaded.
void LoadProviders() {
    // call_once loads the providers once, even when several threads reach their first encryption
    // at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");
    });
}

std::uint32_t ReadLittleEndian(const std::uint8_t* bytes) {
    // Reads four bytes in little-endian order: the bytes 0x10, 0, 0, 0 give 16.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// The imported key with its mode and IV. Begin builds the OpenSSL context from these only when it
// is needed, and Restart drops it whenever they change or a final call ends a message.
struct SessionKey {
    const Algorithm* algorithm;
    std::vector<std::uint8_t> key;
    unsigned mode = kCryptModeCbc;
    std::vector<std::uint8_t> iv;
    // The chaining state between calls; none before the first call and after
    // a final one.
    EVP_CIPHER_CTX* context = nullptr;

    SessionKey(const Algorithm* algorithm, std::vector<std::uint8_t> key) : algorithm(algorithm), key(std::move(key)) {}
    SessionKey(const SessionKey&) = delete;
    SessionKey& operator=(const SessionKey&) = delete;
    ~SessionKey() { EVP_CIPHER_CTX_free(context); }

    void Restart() {
        EVP_CIPHER_CTX_free(context);
        context = nullptr;
    }

    // An existing context is kept, and that is what carries chaining from call to call. A new one
    // is built in two init calls: the first fixes the cipher so the key length can be set, and the
    // second supplies the key and IV. A 16-byte RC2 key gets 128 effective bits. Padding is turned
    // off because CryptEncrypt pads on its own.
    bool Begin() {
        if (context) return true;
        LoadProviders();
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, CipherName(*algorithm, mode), nullptr);
        context = EVP_CIPHER_CTX_new();
        bool ok = cipher && context && EVP_EncryptInit_ex2(context, cipher, nullptr, nullptr, nullptr) == 1;
        if (ok && algorithm->maxKeyBytes != algorithm->minKeyBytes) {
            ok = EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size())) == 1;
            if (ok && algorithm->id == kCalgRc2) {
                unsigned bits = static_cast<unsigned>(key.size() * 8);
                OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits),
                                       OSSL_PARAM_construct_end()};
                ok = EVP_CIPHER_CTX_set_params(context, params) == 1;
            }
        }
        // With RC4 the IV vector is empty, so no IV is passed.
        ok = ok && EVP_EncryptInit_ex2(context, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), nullptr) == 1;
        ok = ok && EVP_CIPHER_CTX_set_padding(context, 0) == 1;
        EVP_CIPHER_free(cipher);
        // A failed setup leaves no context, so the next call tries again from scratch.
        if (!ok) Restart();
        return ok;
    }
};

HandleRegistry<SessionKey>& Keys() {
    static HandleRegistry<SessionKey> keys;
    return keys;
}

}  // namespace

bool CryptImportKey(CryptProvider provider, const std::uint8_t* blob, unsigned blobLength, CryptKey publicKey, unsigned,
                    CryptKey* key) {
    const std::shared_ptr<ProviderContext> context = Providers().Find(provider);
    // Twelve bytes is the smallest blob: the 8-byte header and the 4-byte key length.
    if (!context || !blob || !key || publicKey != 0 || blobLength < 12) return false;
    if (blob[0] != kPlainTextKeyBlob || blob[1] != kCurBlobVersion) return false;
    const Algorithm* algorithm = FindAlgorithm(ReadLittleEndian(blob + 4));
    if (!algorithm || (algorithm->needsAesProvider && context->type != kProvRsaAes)) return false;
    const std::uint32_t keyLength = ReadLittleEndian(blob + 8);
    // blobLength is at least 12 here, so the subtraction cannot wrap; it checks that all the key
    // bytes are present.
    if (keyLength < algorithm->minKeyBytes || keyLength > algorithm->maxKeyBytes || blobLength - 12 < keyLength)
        return false;
    auto session = std::make_shared<SessionKey>(algorithm, std::vector<std::uint8_t>(blob + 12, blob + 12 + keyLength));
    // A fresh key starts with a zero IV of one block, and with no IV for RC4.
    session->iv.assign(algorithm->blockBytes, 0);
    *key = Keys().Add(std::move(session));
    return true;
}

bool CryptSetKeyParam(CryptKey key, unsigned parameter, const std::uint8_t* data, unsigned) {
    const std::shared_ptr<SessionKey> session = Keys().Find(key);
    // RC4 has neither mode nor IV, so both parameters are refused for it.
    if (!session || !data || session->algorithm->blockBytes == 0) return false;
    if (parameter == kKpMode) {
        const std::uint32_t mode = ReadLittleEndian(data);
        if (!CipherName(*session->algorithm, mode)) return false;
        session->mode = mode;
    } else if (parameter == kKpIv) {
        // Reads exactly one block from data: 16 bytes for AES and 8 for the others.
        session->iv.assign(data, data + session->algorithm->blockBytes);
    } else {
        return false;
    }
    // Dropping the context makes the next CryptEncrypt start over with the new mode or IV, which
    // ends any chaining in progress.
    session->Restart();
    return true;
}

bool CryptGetKeyParam(CryptKey key, unsigned parameter, std::uint8_t* data, unsigned* length, unsigned) {
    const std::shared_ptr<SessionKey> session = Keys().Find(key);
    if (!session || parameter != kKpBlockLen || !length) return false;
    if (!data || *length < 4) {
        *length = 4;
        return !data;
    }
    const std::uint32_t bits = session->algorithm->blockBytes * 8;
    // Written little-endian: AES writes 128 as 0x80, 0, 0, 0, and RC4 writes 0.
    for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    *length = 4;
    return true;
}

bool CryptEncrypt(CryptKey key, CryptHash hash, bool final, unsigned, std::uint8_t* data, unsigned* dataLength,
                  unsigned bufferLength) {
    const std::shared_ptr<SessionKey> session = Keys().Find(key);
    if (!session || hash != 0 || !dataLength) return false;
    const unsigned block = session->algorithm->blockBytes;
    const unsigned length = *dataLength;
    unsigned padded = length;
    if (block > 0) {
        if (!final && length % block != 0) return false;
        // A final call always adds between 1 byte and a full block: 5 bytes with DES become 8,
        // with three pad bytes of value 3, and 16 bytes with AES become 32.
        if (final) padded = length + (block - length % block);
    }
    if (padded > bufferLength) {
        *dataLength = padded;
        // Reporting the size needed lets the caller retry with a larger buffer.
        return false;
    }
    if (padded > 0 && !data) return false;
    std::vector<std::uint8_t> input(data, data + length);
    // Every pad byte holds the pad count, as in PKCS#5; when nothing is padded, the resize adds
    // nothing.
    input.resize(padded, static_cast<std::uint8_t>(padded - length));
    if (!session->Begin()) return false;
    int written = 0;
    // Encrypts back into data in place; with padding off and whole blocks as input, written equals
    // padded.
    if (padded > 0 &&
        EVP_EncryptUpdate(session->context, data, &written, input.data(), static_cast<int>(padded)) != 1) {
        session->Restart();
        return false;
    }
    // After a final call, the next message starts again from the stored IV.
    if (final) session->Restart();
    *dataLength = static_cast<unsigned>(written);
    return true;
}

bool CryptDestroyKey(CryptKey key) { return Keys().Remove(key) != nullptr; }

}  // namespace qinglan::platform
