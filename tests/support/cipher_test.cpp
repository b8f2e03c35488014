/*
 * Checks the cipher helpers against the openssl command-line tool: for each supported algorithm
 * and mode, EncryptBytes output is compared byte for byte with what `openssl enc` makes from the
 * same key, IV and padded data. Counting builds fixed input, and OpensslEncrypt writes it to a
 * temporary file and reads the tool's output back through a pipe. PadData is tested on its own and
 * also as the step that EncryptBytes applies before the raw block cipher. Further tests pin down
 * how keys and IVs are cut or zero-filled, which algorithm texts and padding codes give an empty
 * result, and the small byte helpers.
 */
#include "support/crypto/cipher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "helpers/byte_values.h"
#include "helpers/temp_folder.h"

namespace qinglan {
namespace {

using testing::BytesOf;

ByteArray Ascii(const char* text) { return TextToBytes(text); }

ByteArray Counting(size_t length) {
    ByteArray bytes(length);
    // Byte i is i*7+1 cut to 8 bits (1, 8, 15, ...). Since 7 is odd, any 256 bytes in a row are
    // all different, and the first zero comes at i=73 (73*7+1=512), so the lengths used here have
    // no zero byte.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// The `openssl enc` command's encryption of `data` with no padding of its own.
ByteArray OpensslEncrypt(const std::string& cipher, const ByteArray& data, const ByteArray& key,
                         const ByteArray& iv = {}, bool pad = false) {
    testing::TempFolder folder;
    const std::string input = folder / "in.bin";
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // The key goes as hex through -K, so openssl uses it raw and derives nothing from a password.
    // The legacy provider is loaded next to the default one because the DES, RC2 and RC4 ciphers
    // below come from it.
    std::string command = "openssl enc -e -" + cipher + " -provider legacy -provider default -K " + BytesToHex(key);
    // ECB modes and stream ciphers take no IV, so an empty iv leaves the option out.
    if (!iv.empty()) command += " -iv " + BytesToHex(iv);
    // Callers pass data already padded by PadData, or whole blocks, and want the bare cipher
    // output; pad=true lets openssl add PKCS#7 padding itself.
    if (!pad) command += " -nopad";
    // stderr is thrown away, so a failure shows only as empty or short output, which the tests
    // catch with checks on emptiness and size.
    command += " -in '" + input + "' 2>/dev/null";
    ByteArray output;
    FILE* pipe = popen(command.c_str(), "r");
    // With no shell to run, the result is empty and the comparison with EncryptBytes fails.
    if (!pipe) return output;
    // fgetc gives each byte as an unsigned char value, so the cast keeps it unchanged until the
    // pipe closes.
    for (int c; (c = std::fgetc(pipe)) != EOF;) output.push_back(static_cast<std::uint8_t>(c));
    pclose(pipe);
    return output;
}

// Sixteen ASCII characters, the key length that aes-128 takes through -K.
const ByteArray kKey = Ascii("5820394716283940");

TEST(EncryptBytes, AesCbcWithPkcs7MatchesTheOpensslCommand) {
    // Pairs of input length and expected ciphertext length under PKCS#7: 0 gives 16 and 16 gives
    // 32, because data that already fills its blocks still gains a whole block of padding, while
    // 36 rounds up to 48.
    const std::pair<size_t, size_t> lengths[] = {{0, 16}, {15, 16}, {16, 32}, {32, 48}, {36, 48}};
    for (const auto& [length, expectedLength] : lengths) {
        const ByteArray data = Counting(length);
        // Padding code 7 is PKCS#7. The key also serves as the IV, matching the -iv given to
        // openssl.
        const ByteArray encrypted = EncryptBytes(data, kKey, "AES-CBC", 7, kKey);
        EXPECT_EQ(encrypted.size(), expectedLength) << length;
        EXPECT_EQ(encrypted, OpensslEncrypt("aes-128-cbc", data, kKey, kKey, true)) << length;
    }
}

TEST(EncryptBytes, EveryBlockCipherAndModeIsTheRawEncryptionOfThePaddedData) {
    struct Case {
        const char* algorithm;
        const char* openssl;
        size_t keyLength;
        unsigned block;
    };
    // Each "CFB" mode is matched to openssl's 8-bit CFB (cfb8). The block field sets both the
    // padding block size and the IV length.
    const Case cases[] = {
        {"AES-CBC", "aes-128-cbc", 16, 16},    {"AES-ECB", "aes-128-ecb", 16, 16},
        {"AES-CFB", "aes-128-cfb8", 16, 16},   {"AES192-CBC", "aes-192-cbc", 24, 16},
        {"AES256-CBC", "aes-256-cbc", 32, 16}, {"AES256-CFB", "aes-256-cfb8", 32, 16},
        {"DES-CBC", "des-cbc", 8, 8},          {"DES-ECB", "des-ecb", 8, 8},
        {"DES-CFB", "des-cfb8", 8, 8},         {"3DES-CBC", "des-ede3-cbc", 24, 8},
        {"3DES-ECB", "des-ede3-ecb", 24, 8},   {"3DES-CFB", "des-ede3-cfb8", 24, 8},
    };
    // 21 bytes fills no whole 8- or 16-byte block, so every case needs padding.
    const ByteArray data = Counting(21);
    // The full 32-byte key and 16-byte IV go to EncryptBytes while openssl gets them cut to each
    // cipher's sizes, so a match shows that EncryptBytes cuts them the same way.
    const ByteArray key = Counting(32);
    const ByteArray iv = Ascii("0123456789abcdef");
    for (const Case& c : cases) {
        const ByteArray sizedKey(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(c.keyLength));
        const ByteArray sizedIv(iv.begin(), iv.begin() + c.block);
        const bool ecb = std::string(c.openssl).ends_with("ecb");
        // Padded with kind 7 first, then encrypted with -nopad: this compares EncryptBytes with
        // the raw cipher applied to the padded data.
        const ByteArray expected =
            OpensslEncrypt(c.openssl, PadData(data, c.block, 7), sizedKey, ecb ? ByteArray() : sizedIv);
        // An empty result means openssl lacks this cipher; stopping here keeps an empty
        // EncryptBytes result from passing as a match.
        ASSERT_FALSE(expected.empty()) << c.openssl;
        EXPECT_EQ(EncryptBytes(data, key, c.algorithm, 7, iv), expected) << c.algorithm;
    }
}

TEST(EncryptBytes, KeyIsCutOrFilledWithZeros) {
    const ByteArray data = Counting(20);
    ByteArray longKey = kKey;
    // Four bytes past 16: AES-128 uses only the first 16.
    longKey.insert(longKey.end(), {1, 2, 3, 4});
    EXPECT_EQ(EncryptBytes(data, longKey, "AES-CBC", 7), EncryptBytes(data, kKey, "AES-CBC", 7));

    const ByteArray shortKey(kKey.begin(), kKey.begin() + 10);
    ByteArray filledKey = shortKey;
    // A 10-byte key acts as the same 10 bytes followed by six zeros.
    filledKey.resize(16, 0);
    EXPECT_EQ(EncryptBytes(data, shortKey, "AES-CBC", 7), EncryptBytes(data, filledKey, "AES-CBC", 7));
    // No IV was given, so openssl gets 16 zero bytes: the default IV is all zeros.
    EXPECT_EQ(EncryptBytes(data, shortKey, "AES-CBC", 7),
              OpensslEncrypt("aes-128-cbc", data, filledKey, ByteArray(16, 0), true));
}

TEST(EncryptBytes, RefusedAlgorithmTextsAndPaddingsGiveNothing) {
    const ByteArray data = Counting(20);
    // Refused here: lower-case names, a missing algorithm or mode piece, a doubled or empty piece,
    // the modes OFB and CTS, an unknown algorithm, and padding codes 8 and -1.
    const std::pair<const char*, int> refused[] = {
        {"aes-cbc", 7}, {"AES", 7},     {"AES-CBC-X", 7}, {"AES--CBC", 7}, {"-CBC", 7},    {"AES-", 7},
        {"", 7},        {"AES-OFB", 7}, {"AES-CTS", 7},   {"RC5-CBC", 7},  {"AES-CBC", 8}, {"AES-CBC", -1},
    };
    for (const auto& [algorithm, padding] : refused)
        EXPECT_TRUE(EncryptBytes(data, kKey, algorithm, padding).empty()) << algorithm << " " << padding;
    // A trailing "-" leaves no piece of its own.
    EXPECT_EQ(EncryptBytes(data, kKey, "AES-CBC-", 7), EncryptBytes(data, kKey, "AES-CBC", 7));
}

TEST(EncryptBytes, PaddingLeftOutOrZeroIsPkcs) {
    const ByteArray data = Counting(20);
    const ByteArray pkcs = EncryptBytes(data, kKey, "AES-CBC", 7);
    EXPECT_EQ(EncryptBytes(data, kKey, "AES-CBC"), pkcs);
    EXPECT_EQ(EncryptBytes(data, kKey, "AES-CBC", 0), pkcs);
    // Padding code 5 also gives the same ciphertext as code 7.
    EXPECT_EQ(EncryptBytes(data, kKey, "AES-CBC", 5), pkcs);
}

TEST(EncryptBytes, WithoutPaddingOnlyWholeBlocksRemain) {
    const ByteArray data = Counting(20);
    // Code 1 means no padding: of the 20 bytes only the first 16 are encrypted and the last 4 are
    // dropped.
    const ByteArray encrypted = EncryptBytes(data, kKey, "AES-CBC", 1);
    const ByteArray firstBlock(data.begin(), data.begin() + 16);
    EXPECT_EQ(encrypted, OpensslEncrypt("aes-128-cbc", firstBlock, kKey, ByteArray(16, 0)));
    EXPECT_EQ(EncryptBytes(data, kKey, "AES-CBC", 6), encrypted);
    // With fewer than 16 bytes no whole block remains, so the result is empty.
    EXPECT_TRUE(EncryptBytes(Counting(5), kKey, "AES-CBC", 1).empty());
}

TEST(EncryptBytes, AShortIvIsFilledWithZeros) {
    const ByteArray data = Counting(20);
    ByteArray filled = Ascii("12345678");
    filled.resize(16, 0);
    // An 8-byte IV acts as those 8 bytes followed by 8 zeros.
    EXPECT_EQ(EncryptBytes(data, kKey, "AES-CBC", 7, Ascii("12345678")),
              EncryptBytes(data, kKey, "AES-CBC", 7, filled));
}

TEST(EncryptBytes, Rc4AndRc2TakeTheKeyAsItIs) {
    const ByteArray data = Counting(13);
    const ByteArray key5 = Counting(5);
    const ByteArray key16 = Counting(16);
    // openssl's rc4-40 takes a 5-byte key; checking its output length first shows that the tool
    // supports it before the comparison.
    ASSERT_EQ(OpensslEncrypt("rc4-40", data, key5).size(), data.size());
    // RC4 is a stream cipher, so padding code 9 and the IV change nothing, and the output has the
    // data's 13 bytes.
    EXPECT_EQ(EncryptBytes(data, key5, "RC4", 9, kKey), OpensslEncrypt("rc4-40", data, key5));
    EXPECT_EQ(EncryptBytes(data, key16, "RC4"), OpensslEncrypt("rc4", data, key16));
    // RC2 in CBC with a zero IV, padded by the service, effective key length
    // equal to the key's length.
    EXPECT_EQ(EncryptBytes(data, key5, "RC2"), OpensslEncrypt("rc2-40-cbc", data, key5, ByteArray(8, 0), true));
    EXPECT_EQ(EncryptBytes(data, key16, "RC2"), OpensslEncrypt("rc2-cbc", data, key16, ByteArray(8, 0), true));
    // 13 bytes padded to the 8-byte block gives 16.
    EXPECT_EQ(EncryptBytes(data, key16, "RC2").size(), 16u);

    EXPECT_TRUE(EncryptBytes(data, Counting(4), "RC4").empty());   // shorter than 40 bits
    EXPECT_TRUE(EncryptBytes(data, Counting(17), "RC2").empty());  // longer than 128 bits
    EXPECT_TRUE(EncryptBytes({}, key16, "RC4").empty());
    // The padded RC2 block must fit in twice the data.
    EXPECT_TRUE(EncryptBytes(Counting(3), key16, "RC2").empty());
    // 4 bytes pad to 8, exactly twice 4, so the block fits; 3 bytes would also pad to 8, which is
    // more than 6.
    EXPECT_EQ(EncryptBytes(Counting(4), key16, "RC2").size(), 8u);
}

TEST(PadData, SevenKinds) {
    const ByteArray data = Ascii("abcde");
    struct Case {
        int kind;
        ByteArray expected;
    };
    // With 5 bytes and block 8, three bytes are added: kind 2 adds zeros, kind 3 adds zeros ending
    // in the count, kinds 5 and 7 repeat the count, and kinds 1, 6 and 8 add nothing.
    const Case cases[] = {
        {1, Ascii("abcde")},
        {2, BytesOf({'a', 'b', 'c', 'd', 'e', 0, 0, 0})},
        {3, BytesOf({'a', 'b', 'c', 'd', 'e', 0, 0, 3})},
        {5, BytesOf({'a', 'b', 'c', 'd', 'e', 3, 3, 3})},
        {6, Ascii("abcde")},
        {7, BytesOf({'a', 'b', 'c', 'd', 'e', 3, 3, 3})},
        {8, Ascii("abcde")},
    };
    for (const Case& c : cases) EXPECT_EQ(PadData(data, 8, c.kind), c.expected) << c.kind;
    EXPECT_EQ(PadData(Ascii("abcdefgh"), 8, 7).size(), 16u);  // a whole block more
    // A block size of 0 leaves the data untouched.
    EXPECT_EQ(PadData(data, 0, 7), data);

    // Kind 4 ends in the pad count (1 byte plus 7 added gives 8), and the test asks only that the
    // six filler bytes before it are not zero.
    const ByteArray iso = PadData(Ascii("a"), 8, 4);
    ASSERT_EQ(iso.size(), 8u);
    EXPECT_EQ(iso.back(), 7);
    for (size_t i = 1; i < 7; ++i) EXPECT_NE(iso[i], 0) << i;
}

TEST(Cipher, SmallPieces) {
    EXPECT_EQ(BytesToHex(BytesOf({10, 255})), "0AFF");
    EXPECT_EQ(BytesToHex({}), "");
    // The layout: two single bytes, a 16-bit zero, then 0x660E as a 32-bit little-endian value.
    EXPECT_EQ(KeyBlobHeader(8, 2, 0, 0x660E), BytesOf({8, 2, 0, 0, 0x0E, 0x66, 0, 0}));
    const std::vector<ByteArray> chunks = SplitBytes(Ascii("abcde"), 2);
    // Chunks of 2, with the shorter one last.
    EXPECT_EQ(chunks, (std::vector<ByteArray>{Ascii("ab"), Ascii("cd"), Ascii("e")}));
    EXPECT_TRUE(SplitBytes({}, 2).empty());
    const ByteArray random = RandomBytes(300);
    ASSERT_EQ(random.size(), 300u);
    // RandomBytes gives no zero byte; with a uniform source, 300 bytes would hold no zero only
    // about 31% of the time ((255/256)^300).
    EXPECT_EQ(std::count(random.begin(), random.end(), 0), 0);
}

}  // namespace
}  // namespace qinglan
