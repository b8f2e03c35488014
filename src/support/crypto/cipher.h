// Encrypting bytes with a symmetric algorithm named by a text ("AES-CBC",
// "3DES-ECB", "RC4", ...) over the system's cryptographic service. There is
// no decryption. Every failure gives empty bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/text.h"

namespace qinglan {

// `algorithm` is "RC2", "RC4", or a block cipher ("AES", "AES192", "AES256",
// "DES", "3DES"), "-" and a mode ("CBC", "ECB", "OFB", "CFB", "CTS"), letter
// case as written here. The key is cut to the cipher's key length or filled
// up with zero bytes (RC2 and RC4 take it as it is). Padding kinds: 1 and 6
// none, 2 zeros, 3 ANSI X.923, 4 ISO 10126, 5 and 7 PKCS#7; 0 means 5. An
// empty IV means zero bytes. The result is the encryption of the padded data,
// nothing more: with padding 1 a last partial block is dropped.
ByteArray EncryptBytes(const ByteArray& data, const ByteArray& key, const Text& algorithm, int padding = 0,
                       const ByteArray& iv = {});

// Two upper-case hex digits per byte.
Text BytesToHex(const ByteArray& bytes);

// `count` bytes from 1 to 255, from the freshly re-seeded random generator.
ByteArray RandomBytes(int count);

// The data with the padding of `kind` added for `blockSize`; the data as it
// is for a block size of 0 or a kind that adds nothing.
ByteArray PadData(const ByteArray& data, unsigned blockSize, int kind);

// Chunks of `size` bytes, the last one shorter when the data runs out.
std::vector<ByteArray> SplitBytes(const ByteArray& data, size_t size);

// The 8-byte head of a key blob.
ByteArray KeyBlobHeader(unsigned type, unsigned version, unsigned reserved, unsigned algorithmId);

// A block cipher in `mode` (0 counts as CBC) over the data padded with
// `padding`; the IV is cut or zero-filled to one block.
ByteArray EncryptBlocks(const ByteArray& data, const ByteArray& key, unsigned algorithmId, const ByteArray& iv,
                        int padding, unsigned mode);

// RC2 (CBC, zero IV) or RC4 in one final call: RC2's result carries the
// service's own padding. The result must fit in twice the data's length.
ByteArray EncryptSinglePass(const ByteArray& data, const ByteArray& key, unsigned algorithmId);

}  // namespace qinglan
