/*
 * Tests the growable ByteBuffer and the TransferBuffer callbacks that libcurl calls during a
 * transfer. A ByteBuffer holds a block with length, capacity, readPosition and an optional cap.
 * AppendToByteBuffer grows the block only when a piece would cross it, ReadFromByteBuffer drains
 * from readPosition, and ClearByteBuffer resets both positions. TransferWriteCallback appends
 * incoming data and TransferReadCallback hands it back out, unless a routine is set; in that case
 * both pass the data and userData to the routine.
 */
#include "support/net/byte_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "helpers/curl_test_support.h"
#include "support/net/transfer_buffer.h"

namespace qinglan {
namespace {

// The bytes wrap modulo 256, so any count gives a repeatable pattern.
std::vector<std::uint8_t> Pattern(size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// Checks that the unused tail of the block, up to capacity, is zero.
bool ZeroFrom(const ByteBuffer& buffer, size_t from) {
    return std::all_of(buffer.data.get() + from, buffer.data.get() + buffer.capacity,
                       [](std::uint8_t b) { return b == 0; });
}

TEST(ByteBuffer, GrowsToTwiceTheSizeNeededOnlyWhenAPieceCrossesTheBlock) {
    // A count of zero or below gives the 4096-byte default; a positive count is used as it stands.
    EXPECT_EQ(NewByteBuffer(0).capacity, 4096u);
    EXPECT_EQ(NewByteBuffer(-5).capacity, 4096u);
    EXPECT_EQ(NewByteBuffer(10).capacity, 10u);

    const auto first = Pattern(4096, 1);
    ByteBuffer buffer = NewByteBuffer();
    ASSERT_EQ(AppendToByteBuffer(buffer, first.data(), first.size()), 1);
    EXPECT_EQ(buffer.capacity, 4096u);  // filling the block exactly does not grow it
    const std::uint8_t extra = 0xEE;
    ASSERT_EQ(AppendToByteBuffer(buffer, &extra, 1), 1);
    // The new capacity is twice the size needed: (4096 + 1) * 2 = 8194.
    EXPECT_EQ(buffer.capacity, (1u + 4096u) * 2);
    EXPECT_EQ(buffer.length, 4097u);
    EXPECT_EQ(std::memcmp(buffer.data.get(), first.data(), first.size()), 0);
    EXPECT_EQ(buffer.data[4096], 0xEE);
    EXPECT_TRUE(ZeroFrom(buffer, buffer.length));

    ByteBuffer example = NewByteBuffer();
    const auto head = Pattern(4000, 3);
    const auto piece = Pattern(200, 9);
    AppendToByteBuffer(example, head.data(), head.size());
    AppendToByteBuffer(example, piece.data(), piece.size());
    // Likewise 4000 + 200 = 4200 crosses the block, and doubled it is 8400.
    EXPECT_EQ(example.capacity, 8400u);
    EXPECT_EQ(std::memcmp(example.data.get() + 4000, piece.data(), piece.size()), 0);
}

TEST(ByteBuffer, GrowingByLittleNeverCopiesPastTheNewBlock) {
    ByteBuffer buffer = NewByteBuffer();
    const auto bytes = Pattern(10, 5);
    AppendToByteBuffer(buffer, bytes.data(), bytes.size());
    // The capacity becomes twice length plus the request, (10 + 0) * 2 = 20, smaller than the old
    // block, yet the 10 bytes survive and the tail is zero.
    ASSERT_EQ(GrowByteBuffer(buffer, 0), 1);
    EXPECT_EQ(buffer.capacity, 20u);
    EXPECT_EQ(std::memcmp(buffer.data.get(), bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(ZeroFrom(buffer, buffer.length));
}

TEST(ByteBuffer, ReadsWhatRemainsThenNothingAndClearKeepsTheBlock) {
    ByteBuffer buffer = NewByteBuffer();
    const auto bytes = Pattern(100, 2);
    AppendToByteBuffer(buffer, bytes.data(), bytes.size());
    std::vector<std::uint8_t> out(256);
    EXPECT_EQ(ReadFromByteBuffer(buffer, out.data(), 60), 60u);
    // Only 40 bytes remain after the first read, and later reads return 0.
    EXPECT_EQ(ReadFromByteBuffer(buffer, out.data() + 60, 256), 40u);
    EXPECT_EQ(ReadFromByteBuffer(buffer, out.data(), 256), 0u);
    EXPECT_EQ(ReadFromByteBuffer(buffer, out.data(), 256), 0u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));

    ClearByteBuffer(buffer);
    EXPECT_EQ(buffer.length, 0u);
    EXPECT_EQ(buffer.readPosition, 0u);
    // Clearing keeps the 4096-byte block but zeroes it.
    EXPECT_EQ(buffer.capacity, 4096u);
    EXPECT_TRUE(ZeroFrom(buffer, 0));
}

TEST(ByteBuffer, EveryAppendBeyondItsCapFailsAndLeavesItAsItWas) {
    ByteBuffer buffer = NewByteBuffer(4);
    // The cap of 10 lies above the 4-byte capacity, so appends grow the block only up to 10.
    buffer.cap = 10;
    const auto bytes = Pattern(10, 4);
    ASSERT_EQ(AppendToByteBuffer(buffer, bytes.data(), 6), 1);
    EXPECT_EQ(AppendToByteBuffer(buffer, bytes.data(), 5), 0);  // 11 bytes
    // 6 + 5 bytes would pass the cap, so growing fails too and the length stays 6.
    EXPECT_EQ(GrowByteBuffer(buffer, 5), 0);
    EXPECT_EQ(buffer.length, 6u);
    ASSERT_EQ(AppendToByteBuffer(buffer, bytes.data() + 6, 4), 1);  // exactly the cap
    EXPECT_EQ(buffer.capacity, 10u) << "grown no further than the cap";
    EXPECT_EQ(std::memcmp(buffer.data.get(), bytes.data(), bytes.size()), 0);
    const std::uint8_t one = 1;
    // One byte past a full cap fails and leaves the length at 10.
    EXPECT_EQ(AppendToByteBuffer(buffer, &one, 1), 0);
    EXPECT_EQ(buffer.length, 10u);
}

// A piece of the reply that the buffer cannot keep is not taken: libcurl ends
// the transfer as failed, so a reply with a piece missing never passes for a
// whole one.
TEST(TransferBuffer, APieceTheBufferCannotKeepFailsTheTransfer) {
    curltest::EnsureCurlGlobalInit();
    const std::string body(10000, 'b');
    curltest::LoopbackServer<> server;
    server.Server().Get("/body", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    server.Start();
    // Each transfer writes through TransferWriteCallback into target with the given cap.
    const auto transfer = [&](std::size_t cap, TransferBuffer& target) {
        target.buffer.cap = cap;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, server.Url("/body").c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, TransferWriteCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &target);
        const CURLcode result = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        return result;
    };
    TransferBuffer whole;
    EXPECT_EQ(transfer(body.size(), whole), CURLE_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.buffer.data.get()), whole.buffer.length), body);
    TransferBuffer cut;
    // One byte short of the body: the callback takes less than it was handed, and libcurl reports
    // CURLE_WRITE_ERROR.
    EXPECT_EQ(transfer(body.size() - 1, cut), CURLE_WRITE_ERROR);
    EXPECT_LT(cut.buffer.length, body.size());
}

TEST(TransferBuffer, CallbacksFillAndDrainTheBufferOrHandTheDataToTheRoutine) {
    TransferBuffer transfer;
    char data[] = "abcdef";
    // The callback reports size times count, here 6, as taken.
    EXPECT_EQ(TransferWriteCallback(data, 1, 6, &transfer), 6u);
    EXPECT_EQ(transfer.buffer.length, 6u);

    char out[8] = {};
    EXPECT_EQ(TransferReadCallback(out, 1, 4, &transfer), 4u);
    // Only 2 bytes are left, so the second read returns 2.
    EXPECT_EQ(TransferReadCallback(out + 4, 1, 4, &transfer), 2u);
    EXPECT_STREQ(out, "abcdef");

    struct Seen {
        size_t count = 0;
    } seen;
    // The routine receives userData, the data pointer and size times count: 1 * 6 for the write
    // plus 2 * 3 for the read makes 12.
    transfer.routine = [](void* user, void*, std::size_t count) -> std::size_t {
        static_cast<Seen*>(user)->count += count;
        return 1;  // goes back to libcurl unchanged
    };
    transfer.userData = &seen;
    EXPECT_EQ(TransferWriteCallback(data, 1, 6, &transfer), 1u);
    EXPECT_EQ(TransferReadCallback(out, 2, 3, &transfer), 1u);
    EXPECT_EQ(seen.count, 12u);
    // With a routine set the buffer is left alone, still 6 bytes long.
    EXPECT_EQ(transfer.buffer.length, 6u);
}

}  // namespace
}  // namespace qinglan
