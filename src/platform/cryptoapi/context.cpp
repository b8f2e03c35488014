/*
 * Keeps the open provider handles in one registry that is created on first use. Acquiring stores
 * only the provider type, and the hash and key calls look their handle up through Providers().
 */
#include <memory>

#include "platform/cryptoapi/provider_context.h"

namespace qinglan::platform {

HandleRegistry<ProviderContext>& Providers() {
    static HandleRegistry<ProviderContext> providers;
    return providers;
}

bool CryptAcquireContextA(CryptProvider* provider, const char*, const char*, unsigned providerType, unsigned) {
    // Container, provider name and flags are not read; only the two provider types are taken.
    if (!provider || (providerType != kProvRsaFull && providerType != kProvRsaAes)) return false;
    *provider = Providers().Add(std::make_shared<ProviderContext>(ProviderContext{providerType}));
    return true;
}

bool CryptReleaseContext(CryptProvider provider, unsigned) { return Providers().Remove(provider) != nullptr; }

}  // namespace qinglan::platform
