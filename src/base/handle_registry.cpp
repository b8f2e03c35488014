/*
 * One atomic counter serves every registry; pre-incrementing makes the first value 1.
 */
#include "base/handle_registry.h"

#include <atomic>

namespace qinglan {

HandleValue NewHandleValue() {
    static std::atomic<HandleValue> next{0};
    return ++next;
}

}  // namespace qinglan
