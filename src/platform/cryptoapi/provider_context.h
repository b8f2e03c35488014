// What a provider handle stands for, shared by the hash and the key calls.
#pragma once

#include "base/handle_registry.h"
#include "platform/cryptoapi/cryptoapi.h"

namespace qinglan::platform {

struct ProviderContext {
    unsigned type;  // kProvRsaFull or kProvRsaAes
};

// The open provider handles.
HandleRegistry<ProviderContext>& Providers();

}  // namespace qinglan::platform
