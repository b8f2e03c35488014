#include "platform/cryptoapi/provider_context.h"

namespace qinglan::platform {

bool CryptAcquireContextA(CryptProvider* provider, const char*, const char*, unsigned providerType, unsigned) {
    if (!provider || (providerType != kProvRsaFull && providerType != kProvRsaAes)) return false;
    *provider = reinterpret_cast<CryptProvider>(new ProviderContext{providerType});
    return true;
}

bool CryptReleaseContext(CryptProvider provider, unsigned) {
    if (!provider) return false;
    delete ContextOf(provider);
    return true;
}

}  // namespace qinglan::platform
