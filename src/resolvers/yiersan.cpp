// "一二三": the share page gives the file's fields; a signed download-info
// request (under "/a/", once more under "/b/" when the reply holds no
// parameters) gives Base64 parameters that decode into an address, whose
// reply names the final https address.
#include "app/common/carried_configuration.h"
#include "base/ascii_case.h"
#include "base/json_escape.h"
#include "base/text_ops.h"
#include "resolvers/resolvers.h"
#include "resolvers/yiersan_signer.h"
#include "support/crypto/cipher.h"
#include "support/net/curl_request.h"
#include "support/text/base64_decoding.h"
#include "support/text/code_pages.h"
#include "support/text/text_cutting.h"

namespace qinglan {
namespace {

// The API's own key and IV for the login id: part of what it expects, not a
// secret of this program.
constexpr char kLoginIdKey[] = "5820394716283940";

// The login id: a fresh UUID encrypted with AES-CBC, as lower-case hex.
Text NewLoginId() {
    const ByteArray key = TextToBytes(kLoginIdKey);
    return LowerAscii(BytesToHex(EncryptBytes(TextToBytes(NewUuidV4Text()), key, "AES-CBC", 7, key)));
}

// The file's fields from the share page, put into the request body. The
// values inside JSON strings are escaped, so they cannot end their string.
Text DownloadInfoBody(const Text& shareKey, const Text& page) {
    const Text fileId = TextBetween(page, R"(FileId":)", ",");
    const Text s3KeyFlag = TextBetween(page, R"(S3KeyFlag":")", R"(",)");
    const Text size = TextBetween(page, R"(Size":)", ",");
    const Text etag = TextBetween(page, R"(Etag":")", R"(",)");
    return R"({"ShareKey":")" + JsonStringContent(shareKey) + R"(","FileID":)" + fileId + R"(,"S3keyFlag":")" +
           JsonStringContent(s3KeyFlag) + R"(","Size":)" + size + R"(,"Etag":")" + JsonStringContent(etag) + R"("})";
}

// One signed POST of the body to the API path; the reply's parameters.
Text DownloadParams(const Text& path, const Text& body, const Text& loginId) {
    const Text url = SignYiErSanUrl(EndpointAddress("yiersan_api") + path);
    Text headers =
        "platform: web\r\nLoginUuid: " + loginId + "\r\nApp-Version: 3\r\nContent-Type: application/json;charset=UTF-8";
    const Text reply = Utf8BytesToGbkText(CurlRequest(url, {.method = 1, .body = body, .headers = &headers}));
    return TextBetween(reply, "params=", "\\u0026");
}

}  // namespace

Text ResolveYiErSanLink(const Text& shareAddress) {
    const Text page = Utf8BytesToGbkText(CurlRequest(shareAddress));
    const Text shareKey = TextBetween(shareAddress, "s/", ".");
    const Text loginId = NewLoginId();
    const Text body = DownloadInfoBody(shareKey, page);

    Text params = DownloadParams("/a/api/share/download/info", body, loginId);
    if (TextView(params).empty()) params = DownloadParams("/b/api/share/download/info", body, loginId);

    const Text address = BytesToText(Base64Decode(params)) + "&auto_redirect=0";
    const Text reply = ReplaceAll(TextView(Utf8BytesToGbkText(CurlRequest(address))), "\\", "");
    return "https" + TextBetween(reply, "https", "\"");
}

}  // namespace qinglan
