// What libcurl gets as the user data of a session's write, header and read
// callbacks: a byte buffer, or a routine of the caller's that takes the data
// in its place.
#pragma once

#include <cstddef>

#include "platform/curl_policy.h"
#include "support/net/byte_buffer.h"

namespace qinglan {

// A caller's routine for the body, the headers or the upload: (user data, the
// bytes, their count) → the count taken, which goes back to libcurl unchanged.
using TransferRoutine = std::size_t (*)(void* userData, void* data, std::size_t count);

struct TransferBuffer {
    ByteBuffer buffer = NewByteBuffer();
    TransferRoutine routine = nullptr;
    void* userData = nullptr;
    // The transfer's limits, when it has any: the data counts as body bytes,
    // or as header bytes when `headers` is set.
    platform::CurlReplyLimit* limit = nullptr;
    bool headers = false;
};

// libcurl's write and header callback: the data goes to the routine when one
// is set, else into the buffer. A piece beyond the transfer's limit is taken
// by neither, and a piece the buffer cannot take is not taken: either ends the
// transfer as failed (CURLE_WRITE_ERROR), so a reply cut short never passes
// for a whole one.
std::size_t TransferWriteCallback(char* data, std::size_t size, std::size_t count, void* transfer);

// libcurl's read callback: the upload comes from the routine when one is set,
// else from the buffer (0 once it is exhausted, which ends the upload).
std::size_t TransferReadCallback(char* destination, std::size_t size, std::size_t count, void* transfer);

}  // namespace qinglan
