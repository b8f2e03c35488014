// One libcurl easy handle with the buffers that collect a transfer's body and
// headers and feed its upload, the request header lines, a cookie jar and a
// switch for automatic cookies. A request builds one session, sets it up, runs
// one transfer, reads the results and destroys it; a session is used by one
// thread only. libcurl's global initialisation must have run before the first
// session is made.
//
// Texts are GBK byte strings; a text handed to libcurl goes as a zero-ended
// string, and an empty text as a null pointer. Optional arguments left out are
// std::nullopt.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/text.h"
#include "support/net/byte_buffer.h"
#include "support/net/cookie_jar.h"
#include "support/net/transfer_buffer.h"

namespace qinglan {

// The handle and everything bound to it (callback entries, the three transfer
// buffers, libcurl's header list). A session's copy shares it; it lives until
// the last session that shares it lets go.
struct CurlHandleShare;

// A caller's progress routine: libcurl's own transfer-information callback.
using ProgressRoutine = curl_xferinfo_callback;

// libcurl's PUT switch, asked for by number (libcurl marks its name deprecated).
inline constexpr CURLoption kCurlOptionPut = static_cast<CURLoption>(54);

class CurlSession {
public:
    CurlSession();
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    // A session that shares this one's handle, callback entries, transfer
    // buffers and header list, with its own copies of the header lines and the
    // cookie jar and the same automatic-cookies switch.
    std::unique_ptr<CurlSession> Copy() const;

    // A handle under the program's rules for every transfer
    // (platform/curl_policy.h, with the limits of a session request), with
    // redirects followed and no signals. 1, or 0 when libcurl gives none.
    int Init();
    // Releases the handle and everything bound to it, the header list included.
    void Cleanup();
    CURL* Handle() const;
    // Takes over the handle of the session that made `handle` (found through the
    // handle's private pointer), sharing it; a handle no session made is not taken.
    void AttachHandle(CURL* handle);
    // A duplicate of the handle, owned by the caller. It still points at this
    // session's buffers, so it must not run a transfer after the session is gone.
    CURL* CloneHandle() const;

    // Option setting by option number. Each accepts only options of its own
    // kind (a number, a 64-bit number, a string); any other gives
    // CURLE_BAD_FUNCTION_ARGUMENT, so a value is never taken as a pointer.
    CURLcode SetOption(CURLoption option, long value);
    CURLcode SetOption64(CURLoption option, std::int64_t value);
    // A string option. The values that libcurl sends as a header line of
    // their own (cookie, user agent, referer) end at their first line break.
    // CURLOPT_COPYPOSTFIELDS sets CURLOPT_POSTFIELDSIZE to the text's length
    // first, so libcurl copies exactly the text whatever size was set before.
    CURLcode SetOptionText(CURLoption option, const Text& text);
    // A string option or CURLOPT_COPYPOSTFIELDS given as bytes, with the
    // array's own length as for SetOptionText; libcurl never reads past it.
    CURLcode SetOptionBytes(CURLoption option, const ByteArray& bytes);
    CURLcode Perform();

    // Information queries; a query of another kind than the routine's gives 0,
    // the empty text or CURLE_BAD_FUNCTION_ARGUMENT.
    std::int32_t GetInfoLong(CURLINFO info) const;
    // A number, a 64-bit number, or the bits of a floating-point value.
    std::int64_t GetInfo64(CURLINFO info) const;
    Text GetInfoText(CURLINFO info) const;
    // CURLINFO_SSL_ENGINES and CURLINFO_COOKIELIST: the list's texts in order.
    CURLcode GetInfoList(CURLINFO info, std::vector<Text>& list) const;
    // CURLINFO_CERTINFO: the addresses of the per-certificate lists.
    CURLcode GetInfoPointers(CURLINFO info, std::vector<std::uintptr_t>& list) const;

    // Buffers only: empties the three buffers. Otherwise resets the handle to
    // libcurl's defaults and then to this session's base settings, with new
    // transfer buffers (caller routines are dropped).
    void Reset(std::optional<bool> buffersOnly = std::nullopt);
    Text Escape(const Text& text) const;
    Text Unescape(const Text& text) const;

    int InitHandle(std::optional<bool> followRedirects = std::nullopt, std::optional<bool> noSignal = std::nullopt);
    void ReleaseHandle();

    ByteArray BodyBytes() const;
    Text BodyText() const;
    ByteArray HeaderBytes() const;
    Text HeaderText() const;
    int SetUploadData(const ByteArray& bytes);
    int AppendUploadData(const ByteArray& bytes);
    ByteBuffer* UploadBuffer();

    CURLcode SetProgressCallback(ProgressRoutine routine, void* userData = nullptr);
    void SetWriteCallback(TransferRoutine routine, void* userData = nullptr);
    void SetReadCallback(TransferRoutine routine, void* userData = nullptr);
    void SetHeaderCallback(TransferRoutine routine, void* userData = nullptr);

    // true: asks for gzip and decodes it; otherwise asks for no encoding.
    CURLcode SetAcceptEncoding(std::optional<bool> gzip = std::nullopt);
    // Hands the lines to libcurl as its header list; empty lines add nothing.
    // A line ends at its first CR or LF: what follows a line break inside one
    // entry is never sent, so no value can add a header line of its own.
    CURLcode ApplyHeaderList(const std::vector<Text>& lines);
    // Verify host left out or true checks the host name (2), false does not (0).
    CURLcode SetSslVerify(bool verifyPeer, std::optional<bool> verifyHost = std::nullopt);

    Text GetCookies() const;
    Text SetCookies(const std::optional<Text>& text = std::nullopt);
    bool MergeResponseCookies(const Text& rawHeaders);
    bool MergeCookies(const Text& cookieText);
    Text GetCookie(const Text& name, std::optional<bool> withName = std::nullopt) const;
    bool AddCookies(const Text& cookieText);
    bool DeleteCookies(const Text& names);
    // Left out or 1: on; 0: off; another value leaves them. True when they are on.
    bool SetAutoCookies(std::optional<int> on = std::nullopt);

    // Prepares a transfer: header lines (by default) and buffers emptied, the
    // method ("GET", left out, or "POST"; any other text keeps the handle's
    // method) and the URL set. True when libcurl accepted both.
    bool Open(const std::optional<Text>& method, const Text& url, std::optional<bool> clearHeaders = std::nullopt);
    void AddHeader(const Text& name, const Text& value);
    // Takes the header lines of a text: a line ends at CR LF, or at a CR or LF
    // of its own. The caller's text loses every LF CR pair, so an empty line
    // between two lines disappears.
    void SetHeaders(Text& headerText);
    // Type left out or 1 HTTP, 2 SOCKS4, 3 SOCKS5, 4 SOCKS4a, 5 SOCKS5h; another type clears the proxy.
    bool SetProxy(const Text& address, std::optional<int> type, const Text& user, const Text& password);

    // Applies the header lines and the body, sends the jar's cookies, runs the
    // transfer and takes the reply's cookies into the jar. True when the
    // transfer completed (an HTTP error status included). A reply whose body
    // (or whose header lines) passes its limit ends the transfer there, and
    // leaves no body.
    bool SendText(const std::optional<Text>& body = std::nullopt);
    bool SendBytes(const std::optional<ByteArray>& body = std::nullopt);

    void SetFollowRedirects(bool on);
    // A limit that is given becomes the fixed one (15 s to connect, 120 s in
    // all); one left out leaves libcurl's default. True when the second is accepted.
    bool SetTimeoutsMs(std::optional<int> connect = std::nullopt, std::optional<int> total = std::nullopt);
    bool SetTimeouts(std::optional<int> connect = std::nullopt, std::optional<int> total = std::nullopt);
    // Left out or 2 HTTP/1.1, 1 HTTP/1.0, 3 HTTP/2; another value sets nothing.
    bool SetHttpVersion(std::optional<int> version = std::nullopt);

    Text ResponseHeaders() const;
    std::int32_t ResponseCode() const;
    ByteArray ResponseBody() const;
    CURLcode SetNoBody(bool on);
    Text ResponseText() const;
    Text RedirectUrl() const;
    // Seconds.
    double TotalTime() const;
    Text EffectiveUrl() const;
    Text PrimaryIp() const;
    std::int32_t PrimaryPort() const;
    Text LocalIp() const;
    std::int32_t LocalPort() const;

    // The request header lines as the session holds them.
    const std::vector<Text>& HeaderTextList() const { return *headerTexts_; }
    bool AutoCookies() const { return autoCookies_ == 1; }
    const CookieJar& Jar() const { return jar_; }

private:
    CurlHandleShare& Share();
    void InstallCallbacks();
    CURLcode SetOptionValue(CURLoption option, std::string_view value);
    bool Send(const char* body, std::size_t size);

    std::shared_ptr<CurlHandleShare> share_;
    std::shared_ptr<std::vector<Text>> headerTexts_;
    int autoCookies_ = 0;
    CookieJar jar_;
};

}  // namespace qinglan
