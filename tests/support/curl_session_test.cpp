/*
 * Tests CurlSession, a wrapper around a libcurl easy handle, against loopback HTTP servers. The
 * fixture's handlers log each request's method, Cookie header and body size under a mutex. Tests
 * then compare what the server got with what the session was told to send. A session is used as
 * Init, then Open, then SendText, SendBytes or Perform, with results read through ResponseBody,
 * BodyText and HeaderText. The cases cover header splitting, the cookie jar, line breaks in header
 * values, body options, shared handles and calls made without a handle.
 */
#include "support/net/curl_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "helpers/curl_test_support.h"

namespace qinglan {
namespace {

using curltest::LoopbackServer;

// Each case gives the text passed to SetHeaders, that text as it must read afterwards, and the
// lines HeaderTextList then holds. A leading CRLF yields an empty first line and a doubled CRLF is
// dropped from the caller's text. A doubled LF stays and yields an empty line. Padding around a
// header is trimmed from the stored line only.
TEST(CurlSession, SetHeadersSplitsTheLinesAndCleansTheCallersText) {
    const struct {
        const char* given;
        const char* cleaned;
        std::vector<Text> lines;
    } cases[] = {
        {"\r\nA: 1", "\r\nA: 1", {"", "A: 1"}},
        {"A: 1\r\n\r\nB: 2", "A: 1\r\nB: 2", {"A: 1", "B: 2"}},
        {"  A: 1\r\nB: 2\r\n", "  A: 1\r\nB: 2\r\n", {"A: 1", "B: 2"}},
        {"\xA1\xA1"
         "A: \xD6\xD0\xA1\xA1",
         "\xA1\xA1"
         "A: \xD6\xD0\xA1\xA1",
         {"A: \xD6\xD0"}},
        {"", "", {}},
        // A lone CR or LF ends a line too, so no line can hide another in it.
        {"A: 1\nB: 2", "A: 1\nB: 2", {"A: 1", "B: 2"}},
        {"A: 1\rB: 2\r\n", "A: 1\rB: 2\r\n", {"A: 1", "B: 2"}},
        {"A: 1\n\nB: 2", "A: 1\n\nB: 2", {"A: 1", "", "B: 2"}},
    };
    for (const auto& c : cases) {
        CurlSession session;
        Text text = c.given;
        // SetHeaders takes the text by reference and may rewrite it, which the next check depends
        // on.
        session.SetHeaders(text);
        EXPECT_EQ(text, c.cleaned) << c.given;
        EXPECT_EQ(session.HeaderTextList(), c.lines) << c.given;
    }
}

// Per test, /m echoes the request body (or "answer" for an empty one) and logs the request, and
// /size/N returns N bytes.
class CurlSessionTest : public testing::Test {
protected:
    static void SetUpTestSuite() { curltest::EnsureCurlGlobalInit(); }

    void SetUp() override {
        // Entries read like "POST cookie:[sid=9] body:3"; handlers may run on server threads,
        // hence the lock shared with Seen.
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            seen_.push_back(req.method + " cookie:[" + req.get_header_value("Cookie") +
                            "] body:" + std::to_string(req.body.size()));
            // With "?unset=1" the reply expires sid through Max-Age=0.
            if (req.has_param("unset")) res.set_header("Set-Cookie", "sid=; Max-Age=0");
            res.set_content(req.body.empty() ? std::string("answer") : req.body, "application/octet-stream");
        };
        server_.Server().Get("/m", record);
        server_.Server().Post("/m", record);
        server_.Server().Put("/m", record);
        // Byte i is 'a' + i % 26; for size 4097 the last index is 4096, and 4096 % 26 = 14 gives
        // 'o'.
        server_.Server().Get(R"(/size/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const size_t size = std::stoul(req.matches[1]);
            std::string body(size, '\0');
            for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
            res.set_content(body, "application/octet-stream");
        });
        server_.Start();
    }

    // Copies the log under the lock so assertions never read it while a handler appends.
    std::vector<std::string> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    LoopbackServer<> server_;
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

// An empty method text sets no method, so the PUT option set just before survives and the third
// request arrives as PUT without a body.
TEST_F(CurlSessionTest, OpenSetsGetOrPostAndAnyOtherMethodTextKeepsTheHandles) {
    CurlSession session;
    ASSERT_EQ(session.Init(), 1);
    const Text url = server_.Url("/m");
    ASSERT_TRUE(session.Open(Text("POST"), url));
    EXPECT_TRUE(session.SendText(Text("k=v")));
    ASSERT_TRUE(session.Open(Text("GET"), url));
    EXPECT_TRUE(session.SendText());
    ASSERT_EQ(session.SetOption(kCurlOptionPut, 1L), CURLE_OK);
    ASSERT_TRUE(session.Open(Text(""), url));
    EXPECT_TRUE(session.SendText());
    EXPECT_EQ(session.ResponseCode(), 200);
    EXPECT_EQ(Seen(),
              (std::vector<std::string>{"POST cookie:[] body:3", "GET cookie:[] body:0", "PUT cookie:[] body:0"}));
}

// The first request sends no cookie. AddCookies puts sid=9 in the jar and the next request sends
// it. That request's "?unset=1" reply expires it, so GetCookies is empty and the third request
// again sends none.
TEST_F(CurlSessionTest, AutomaticCookiesSendTheJarAndTakeTheReplysChanges) {
    CurlSession session;
    ASSERT_EQ(session.Init(), 1);
    EXPECT_TRUE(session.SetAutoCookies());
    const Text url = server_.Url("/m");
    session.Open(std::nullopt, url);
    session.SendText();
    session.AddCookies("sid=9");
    session.Open(std::nullopt, url + "?unset=1");
    session.SendText();
    EXPECT_EQ(session.GetCookies(), "");
    // The removed cookie is not sent again by a later transfer of the same session.
    session.Open(std::nullopt, url);
    session.SendText();
    EXPECT_EQ(Seen(),
              (std::vector<std::string>{"GET cookie:[] body:0", "GET cookie:[sid=9] body:0", "GET cookie:[] body:0"}));
    // Only the default argument succeeds here; 0 and 5 both report failure.
    EXPECT_FALSE(session.SetAutoCookies(0));
    EXPECT_FALSE(session.SetAutoCookies(5));
}

// What the server saw as header lines: no line that a value smuggled in.
TEST(CurlSessionWire, ALineBreakInAValueNeverSendsALineOfItsOwn) {
    curltest::EnsureCurlGlobalInit();
    // The reply hides a second header behind a lone LF in Set-Cookie; the jar must keep only
    // sid=1.
    curltest::RawCaptureServer server(
        "HTTP/1.1 200 OK\r\nSet-Cookie: sid=1\nX-Injected: from-reply\r\nContent-Length: 0\r\n\r\n");
    CurlSession session;
    ASSERT_EQ(session.Init(), 1);
    session.SetAutoCookies();
    session.Open(std::nullopt, server.Url("/first"));
    ASSERT_TRUE(session.SendText());
    EXPECT_EQ(session.GetCookies(), "sid=1");

    // Line breaks come from three sources here: SetHeaders text, an AddHeader value and the user
    // agent.
    session.Open(std::nullopt, server.Url("/second"));
    Text headers = "A: 1\nB: 2";
    session.SetHeaders(headers);
    session.AddHeader("C", "3\r\nX-Injected: from-value");
    session.SetOptionText(CURLOPT_USERAGENT, "agent\nX-Injected: from-agent");
    ASSERT_TRUE(session.SendText());

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::vector<std::string> lines = curltest::RequestHeaderLines(requests[1]);
    for (const std::string& line : lines) EXPECT_EQ(line.find("X-Injected"), std::string::npos) << line;
    // Text before each break must still arrive, as must the cookie from the first reply.
    for (const char* expected : {"A: 1", "B: 2", "C: 3", "User-Agent: agent", "Cookie: sid=1"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
}

TEST_F(CurlSessionTest, ABodyOptionCopiesItsOwnLengthWhateverSizeWasSetBefore) {
    const struct {
        const char* name;
        bool asBytes;
    } cases[] = {{"text", false}, {"bytes", true}};
    for (const auto& c : cases) {
        CurlSession session;
        ASSERT_EQ(session.Init(), 1);
        session.Open(Text("POST"), server_.Url("/m"));
        // The size set first is larger than the body; the copy option must send only its own three
        // bytes, which /m echoes back.
        ASSERT_EQ(session.SetOption(CURLOPT_POSTFIELDSIZE, 4096L), CURLE_OK);
        const CURLcode set = c.asBytes ? session.SetOptionBytes(CURLOPT_COPYPOSTFIELDS, {'a', 0, 'c'})
                                       : session.SetOptionText(CURLOPT_COPYPOSTFIELDS, "abc");
        ASSERT_EQ(set, CURLE_OK) << c.name;
        ASSERT_EQ(session.Perform(), CURLE_OK) << c.name;
        const ByteArray expected = c.asBytes ? ByteArray{'a', 0, 'c'} : TextToBytes("abc");
        EXPECT_EQ(session.ResponseBody(), expected) << c.name;
    }
}

// Sizes at and just past 4096, and one far above it, must arrive whole; for 100000 the last index
// 99999 % 26 = 3 gives 'd'.
TEST_F(CurlSessionTest, BodiesAroundTheFirstBlockArriveWholeAndBytesMayHoldZeros) {
    CurlSession session;
    ASSERT_EQ(session.Init(), 1);
    for (const size_t size : {4096u, 4097u, 100000u}) {
        session.Open(std::nullopt, server_.Url("/size/" + std::to_string(size)));
        ASSERT_TRUE(session.SendText());
        const ByteArray body = session.BodyBytes();
        ASSERT_EQ(body.size(), size);
        EXPECT_EQ(body.back(), static_cast<std::uint8_t>('a' + (size - 1) % 26));
        EXPECT_NE(session.HeaderText().find("HTTP/1.1 200 OK\r\n"), Text::npos);
    }
    const ByteArray withZero = {'a', 0, 'b'};
    session.Open(Text("POST"), server_.Url("/m"));
    ASSERT_TRUE(session.SendBytes(withZero));
    EXPECT_EQ(session.ResponseBody(), withZero);
    // BodyText stops at the zero byte, while ResponseBody keeps all three bytes.
    EXPECT_EQ(session.BodyText(), "a");
}

// Copy shares the handle, which outlives the original; AttachHandle accepts a session's handle but
// clears its own for one from curl_easy_init.
TEST_F(CurlSessionTest, ACopyKeepsTheSharedHandleAliveAndAttachTakesOnlySessionHandles) {
    auto original = std::make_unique<CurlSession>();
    ASSERT_EQ(original->Init(), 1);
    original->AddCookies("a=1");
    auto copy = original->Copy();
    EXPECT_EQ(copy->Handle(), original->Handle());
    original.reset();
    ASSERT_NE(copy->Handle(), nullptr);
    copy->Open(std::nullopt, server_.Url("/m"));
    EXPECT_TRUE(copy->SendText());
    EXPECT_EQ(copy->BodyText(), "answer");

    CurlSession attached;
    attached.AttachHandle(copy->Handle());
    EXPECT_EQ(attached.Handle(), copy->Handle());
    CURL* foreign = curl_easy_init();
    // The foreign handle is rejected, so the test still owns it and frees it itself.
    attached.AttachHandle(foreign);
    EXPECT_EQ(attached.Handle(), nullptr);
    curl_easy_cleanup(foreign);
    EXPECT_NE(copy->Handle(), nullptr);
}

// Without Init, transfers fail and reads give empty results, yet cookies are still kept as text.
// With a handle, options and infos of the wrong value kind return CURLE_BAD_FUNCTION_ARGUMENT.
TEST_F(CurlSessionTest, OperationsOfTheWrongKindOrWithoutAHandleFailQuietly) {
    CurlSession none;
    EXPECT_FALSE(none.Open(Text("GET"), server_.Url("/m")));
    EXPECT_FALSE(none.SendText(Text("x")));
    EXPECT_TRUE(none.BodyBytes().empty());
    EXPECT_EQ(none.HeaderText(), "");
    EXPECT_EQ(none.SetUploadData({1, 2}), 0);
    EXPECT_TRUE(none.AddCookies("a=1"));
    EXPECT_EQ(none.GetCookies(), "a=1");

    CurlSession session;
    ASSERT_EQ(session.Init(), 1);
    EXPECT_EQ(session.SetOption(CURLOPT_URL, 5L), CURLE_BAD_FUNCTION_ARGUMENT);
    EXPECT_EQ(session.SetOptionText(CURLOPT_WRITEDATA, "x"), CURLE_BAD_FUNCTION_ARGUMENT);
    EXPECT_EQ(session.SetOptionBytes(CURLOPT_URL, TextToBytes(server_.Url("/m"))), CURLE_OK);
    EXPECT_EQ(session.GetInfoText(CURLINFO_PRIVATE), "");
    EXPECT_EQ(session.GetInfoText(CURLINFO_RESPONSE_CODE), "");
    std::vector<Text> list = {"kept"};
    // On failure GetInfoList leaves the caller's vector untouched.
    EXPECT_EQ(session.GetInfoList(CURLINFO_CERTINFO, list), CURLE_BAD_FUNCTION_ARGUMENT);
    EXPECT_EQ(list, std::vector<Text>{"kept"});
    EXPECT_TRUE(session.SetHttpVersion(7));
    // Space and '/' are encoded and high bytes become %XX; Unescape stops at the decoded zero
    // byte, so 'c' is lost.
    EXPECT_EQ(session.Escape("a b/\xD6\xD0"), "a%20b%2F%D6%D0");
    EXPECT_EQ(session.Unescape("a%20b%2F%D6%D0%00c"), "a b/\xD6\xD0");
}

}  // namespace
}  // namespace qinglan
