/*
 * Bridges libcurl's callbacks to a TransferBuffer: incoming pieces are first charged against the
 * reply limit, then handed to the caller's routine or appended to the byte buffer; uploads come
 * from the routine or the buffer.
 */
#include "support/net/transfer_buffer.h"

namespace qinglan {

std::size_t TransferWriteCallback(char* data, std::size_t size, std::size_t count, void* transfer) {
    auto* target = static_cast<TransferBuffer*>(transfer);
    const std::size_t n = size * count;
    // Without a target, the piece is reported as taken and dropped.
    if (!target) return n;
    if (target->limit && !(target->headers ? target->limit->TakeHeader(n) : target->limit->TakeBody(n))) return 0;
    if (target->routine) return target->routine(target->userData, data, n);
    // A piece that is not kept fails the transfer: what arrived is not the reply.
    return AppendToByteBuffer(target->buffer, data, n) ? n : 0;
}

std::size_t TransferReadCallback(char* destination, std::size_t size, std::size_t count, void* transfer) {
    auto* source = static_cast<TransferBuffer*>(transfer);
    const std::size_t n = size * count;
    if (!source) return 0;
    if (source->routine) return source->routine(source->userData, destination, n);
    return ReadFromByteBuffer(source->buffer, destination, n);
}

}  // namespace qinglan
