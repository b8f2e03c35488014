/*
 * Fills the array from getrandom, looping over short reads and retrying interrupted calls. Any
 * other failure gives an empty array.
 */
#include "platform/system_random.h"

#include <sys/random.h>

#include <cerrno>

namespace qinglan::platform {

ByteArray SystemRandomBytes(size_t count) {
    ByteArray bytes(count);
    for (size_t filled = 0; filled < count;) {
        const ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        filled += static_cast<size_t>(got);
    }
    return bytes;
}

}  // namespace qinglan::platform
