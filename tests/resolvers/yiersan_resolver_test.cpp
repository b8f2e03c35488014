/*
 * Tests the signing and request steps of the resolver for one share provider. SignYiErSanUrl
 * appends a query parameter made from the time, a scaled random fraction and a CRC32 over those
 * pieces, and NewUuidV4Text makes version-4 UUID text. The resolver fetches the share page, posts
 * a signed download-info request under path a, repeats it under path b when a names no parameters,
 * then GETs the address the parameters name. DecryptLoginId reverses the LoginUuid header to show
 * that it holds a UUID. ExpectInfoRequest checks each info request's signature, headers and body.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <regex>

#include "base/hex_text.h"
#include "helpers/provider_fakes.h"
#include "helpers/test_configuration.h"
#include "resolvers/resolvers.h"
#include "resolvers/yiersan_signer.h"
#include "support/text/crc32_text.h"

namespace qinglan {
namespace {

using namespace std::chrono_literals;
using testing::YiErSanFake;

// Upper-case hex with version nibble 4 and a variant of 8, 9, A or B.
const std::regex kUuidForm("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");

TEST(SignYiErSanUrl, SignsWithTheDateKeyTimeStampAndRandomNumber) {
    const LocalTime time = std::chrono::local_days{2024y / 6 / 17} + 9h + 5min;
    const Text url = "https://www.123pan.com/a/api/share/download/info";
    // The fraction 0.5077213 is scaled by ten million to 5077213, the middle field; the first
    // field comes from the fixed time.
    EXPECT_EQ(SignYiErSanUrl(url, time, "0.507721300000000"), url + "?204545175=1718586300-5077213-26881037");
    // As a single-precision number this fraction is 1.
    EXPECT_EQ(SignYiErSanUrl(url, time, "0.999999990000000"),
              url + "?204545175=1718586300-10000000-" +
                  Crc32Text("1718586300|10000000|/a/api/share/download/info|web|3|204545175"));
}

TEST(SignYiErSanUrl, WithTheClockAndARandomDraw) {
    // With the real clock and a random draw, only the form is fixed; the number has 1 to 8 digits.
    const std::regex form(R"(http://h/b/x\?([0-9]+)=([0-9]{10})-([0-9]{1,8})-([0-9]+))");
    std::smatch parts;
    const Text signed1 = SignYiErSanUrl("http://h/b/x");
    ASSERT_TRUE(std::regex_match(signed1, parts, form)) << signed1;
    // The checksum is recomputed from the captured pieces and uses only the URL's path.
    EXPECT_EQ(parts[4].str(), Crc32Text(parts[2].str() + "|" + parts[3].str() + "|/b/x|web|3|" + parts[1].str()));
}

TEST(NewUuidV4Text, VersionFourForm) {
    std::set<Text> seen;
    for (int i = 0; i < 50; ++i) {
        const Text uuid = NewUuidV4Text();
        EXPECT_TRUE(std::regex_match(uuid, kUuidForm)) << uuid;
        seen.insert(uuid);
    }
    // Fifty draws are all expected to differ.
    EXPECT_EQ(seen.size(), 50u);
}

// The login id decrypted with the API's key: the UUID it was made from.
std::string DecryptLoginId(const std::string& loginId) {
    // The login id is the hex text of the ciphertext.
    const ByteArray cipher = HexTextToBytes(loginId);
    const unsigned char* key = reinterpret_cast<const unsigned char*>("5820394716283940");
    std::string plain(cipher.size(), '\0');
    int length = 0, last = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // The same 16 bytes serve as both key and IV.
    EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key, key);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &length, cipher.data(),
                      static_cast<int>(cipher.size()));
    const bool ok = EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + length, &last);
    EVP_CIPHER_CTX_free(context);
    // If the padding check fails the result is empty, so the UUID match that follows fails.
    plain.resize(ok ? static_cast<size_t>(length + last) : 0);
    return plain;
}

// ShareKey comes from the share address; the other members come from the fake's page.
const char kExpectedBody[] =
    R"({"ShareKey":"abc-XYZ","FileID":12345,"S3keyFlag":"1811-0","Size":1048576,"Etag":"e7a9c0d1"})";

class YiErSanResolver : public ::testing::Test {
protected:
    static void SetUpTestSuite() { curltest::EnsureCurlGlobalInit(); }

    // Checks a download-info request: its signature, header lines and body.
    static void ExpectInfoRequest(const testing::ArrivedRequest& request, const std::string& path,
                                  const std::string& loginId) {
        EXPECT_EQ(request.method, "POST");
        std::smatch parts;
        const std::regex form(path + R"(\?([0-9]+)=([0-9]{10})-([0-9]{1,8})-([0-9]+))");
        ASSERT_TRUE(std::regex_match(request.target, parts, form)) << request.target;
        EXPECT_EQ(parts[4].str(),
                  Crc32Text(parts[2].str() + "|" + parts[3].str() + "|" + path + "|web|3|" + parts[1].str()));
        EXPECT_EQ(request.Header("platform"), "web");
        EXPECT_EQ(request.Header("LoginUuid"), loginId);
        EXPECT_EQ(request.Header("App-Version"), "3");
        // Exactly one Content-Type line, not a default plus an added one.
        EXPECT_EQ(request.headers.count("Content-Type"), 1u);
        EXPECT_EQ(request.Header("Content-Type"), "application/json;charset=UTF-8");
        EXPECT_EQ(request.body, kExpectedBody);
    }
};

TEST_F(YiErSanResolver, SignedInfoRequestThenTheAddressItsParametersName) {
    YiErSanFake provider;
    provider.aReply = provider.InfoReply();
    EXPECT_EQ(ResolveYiErSanLink(provider.Url("/s/abc-XYZ.html")), "https://cdn.test/f.7z?auth=1");

    const auto requests = provider.Requests();
    // Share page, info request under a, then the final address.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/s/abc-XYZ.html");

    const std::string loginId = requests[1].Header("LoginUuid");
    // A 36-character UUID padded to three 16-byte blocks is 48 bytes, which is 96 hex digits.
    EXPECT_TRUE(std::regex_match(loginId, std::regex("[0-9a-f]{96}"))) << loginId;
    EXPECT_TRUE(std::regex_match(DecryptLoginId(loginId), kUuidForm)) << DecryptLoginId(loginId);
    ExpectInfoRequest(requests[1], "/ya/a/api/share/download/info", loginId);

    EXPECT_EQ(requests[2].method, "GET");
    // The final address is fetched as named, with auto_redirect=0.
    EXPECT_EQ(requests[2].target, "/final?file=1&auto_redirect=0");
}

TEST_F(YiErSanResolver, EmptyParametersUnderASendTheSameRequestUnderB) {
    YiErSanFake provider;
    // The address carries an empty params value, which counts as naming no parameters.
    provider.aReply = R"({"code":0,"data":{"DownloadURL":"https://web-pro.test/?params=\u0026is_s3=0"}})";
    provider.bReply = provider.InfoReply();
    EXPECT_EQ(ResolveYiErSanLink(provider.Url("/s/abc-XYZ.html")), "https://cdn.test/f.7z?auth=1");

    const auto requests = provider.Requests();
    ASSERT_EQ(requests.size(), 4u);
    const std::string loginId = requests[1].Header("LoginUuid");
    ExpectInfoRequest(requests[1], "/ya/a/api/share/download/info", loginId);
    // The same login id and body are sent again under path b.
    ExpectInfoRequest(requests[2], "/ya/b/api/share/download/info", loginId);
    EXPECT_EQ(requests[3].target, "/final?file=1&auto_redirect=0");
}

TEST_F(YiErSanResolver, NoParametersAnywhereGivesHttps) {
    YiErSanFake provider;
    // Neither path gives parameters, so only "https" is left of the address.
    provider.aReply = provider.bReply = R"({"code":401,"message":"no"})";
    EXPECT_EQ(ResolveYiErSanLink(provider.Url("/s/abc-XYZ.html")), "https");
    EXPECT_EQ(provider.Requests().size(), 3u);  // no third attempt, and no address to fetch
}

TEST_F(YiErSanResolver, AShareKeyIsCutUpToTheDotAndEscaped) {
    YiErSanFake provider;
    ResolveYiErSanLink(provider.Url("/s/ab\"c.html"));
    ResolveYiErSanLink(provider.Url("/s/abc"));
    const auto requests = provider.Requests();
    // Three requests per resolve: page, info under a, info under b.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_TRUE(requests[1].body.starts_with(R"({"ShareKey":"ab\"c","FileID":,)")) << requests[1].body;
    // "/s/abc" has no dot, so the key is empty; FileID stays bare and empty in both bodies.
    EXPECT_TRUE(requests[4].body.starts_with(R"({"ShareKey":"","FileID":,)")) << requests[4].body;
}

}  // namespace
}  // namespace qinglan
