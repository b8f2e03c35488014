// What a provider handle stands for, shared by the hash and the key calls.
#pragma once

#include "platform/cryptoapi/cryptoapi.h"

namespace qinglan::platform {

struct ProviderContext {
    unsigned type;  // kProvRsaFull or kProvRsaAes
};

inline const ProviderContext* ContextOf(CryptProvider provider) {
    return reinterpret_cast<const ProviderContext*>(provider);
}

}  // namespace qinglan::platform
