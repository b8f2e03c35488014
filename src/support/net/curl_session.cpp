#include "support/net/curl_session.h"

#include <curl/options.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "base/blanks.h"
#include "base/split.h"
#include "base/text_ops.h"
#include "support/text/code_pages.h"

namespace qinglan {

namespace {
// Every session is a session request's: the cloud document, the picture, a provider's reply.
constexpr const platform::CurlLimits& kLimits = platform::kSessionRequestLimits;
}  // namespace

struct CurlHandleShare {
    CURL* handle = nullptr;
    // The callback entries: made once, kept through Reset, dropped with the handle.
    ProgressRoutine progressEntry = nullptr;
    curl_write_callback writeEntry = nullptr;
    curl_read_callback readEntry = nullptr;
    curl_write_callback headerEntry = nullptr;
    std::unique_ptr<TransferBuffer> body;
    std::unique_ptr<TransferBuffer> upload;
    std::unique_ptr<TransferBuffer> header;
    curl_slist* headerList = nullptr;
    // What the current transfer has received against the limits of a session request.
    platform::CurlReplyLimit limit{kLimits.bodyBytes};
    // The header lines of the session that made the handle, for AttachHandle.
    std::weak_ptr<std::vector<Text>> ownerHeaderTexts;

    CurlHandleShare();
    ~CurlHandleShare();
    CurlHandleShare(const CurlHandleShare&) = delete;
    CurlHandleShare& operator=(const CurlHandleShare&) = delete;

    void ReleaseHandle() {
        if (handle) curl_easy_cleanup(handle);
        handle = nullptr;
        writeEntry = nullptr;
        body.reset();
        readEntry = nullptr;
        upload.reset();
        headerEntry = nullptr;
        header.reset();
        progressEntry = nullptr;
    }
};

namespace {

// Every live share, so that a handle's private pointer is followed only when
// it names one of them (AttachHandle may be given any handle).
std::mutex gShareMutex;
std::unordered_map<const void*, std::weak_ptr<CurlHandleShare>>& Shares() {
    static std::unordered_map<const void*, std::weak_ptr<CurlHandleShare>> shares;
    return shares;
}

std::shared_ptr<CurlHandleShare> NewShare() {
    auto share = std::make_shared<CurlHandleShare>();
    std::lock_guard lock(gShareMutex);
    Shares()[share.get()] = share;
    return share;
}

std::shared_ptr<CurlHandleShare> FindShare(const void* address) {
    std::lock_guard lock(gShareMutex);
    const auto found = Shares().find(address);
    return found == Shares().end() ? nullptr : found->second.lock();
}

constexpr std::string_view kLineBreaks = "\r\n";

// The text before the first line break.
std::string_view FirstLine(std::string_view text) {
    return text.substr(0, std::min(text.find_first_of(kLineBreaks), text.size()));
}

// String options whose values libcurl sends as header lines of their own.
bool IsHeaderLineOption(CURLoption option) {
    return option == CURLOPT_COOKIE || option == CURLOPT_USERAGENT || option == CURLOPT_REFERER;
}

// The lines of a header text: each ends at CR LF, or at a CR or LF of its own.
// Empty lines are kept, a trailing one is dropped.
std::vector<Text> HeaderLines(std::string_view text) {
    std::vector<Text> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find_first_of(kLineBreaks, at), text.size());
        lines.emplace_back(text.substr(at, end - at));
        at = end;
        if (text.substr(at, 2) == "\r\n")
            at += 2;
        else if (at < text.size())
            ++at;
    }
    return lines;
}

curl_easytype OptionType(CURLoption option) {
    const curl_easyoption* entry = curl_easy_option_by_id(option);
    return entry ? entry->type : CURLOT_FUNCTION;
}

bool TakesNumber(CURLoption option) {
    const curl_easytype type = OptionType(option);
    return type == CURLOT_LONG || type == CURLOT_VALUES;
}

// String options, and the one data option that libcurl copies at once.
bool TakesText(CURLoption option) { return option == CURLOPT_COPYPOSTFIELDS || OptionType(option) == CURLOT_STRING; }

int InfoType(CURLINFO info) { return static_cast<int>(info) & CURLINFO_TYPEMASK; }

ByteArray BufferBytes(const TransferBuffer* transfer) {
    if (!transfer || !transfer->buffer.data) return {};
    const std::uint8_t* data = transfer->buffer.data.get();
    return ByteArray(data, data + transfer->buffer.length);
}

Text BufferText(const TransferBuffer* transfer) {
    if (!transfer || !transfer->buffer.data) return {};
    const char* data = reinterpret_cast<const char*>(transfer->buffer.data.get());
    const void* zero = std::memchr(data, 0, transfer->buffer.length);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - data) : transfer->buffer.length;
    return Text(data, length);
}

}  // namespace

CurlHandleShare::CurlHandleShare() = default;

CurlHandleShare::~CurlHandleShare() {
    ReleaseHandle();
    if (headerList) curl_slist_free_all(headerList);
    std::lock_guard lock(gShareMutex);
    Shares().erase(this);
}

CurlSession::CurlSession() : headerTexts_(std::make_shared<std::vector<Text>>()) {}

CurlSession::~CurlSession() { Cleanup(); }

CurlHandleShare& CurlSession::Share() {
    if (!share_) share_ = NewShare();
    return *share_;
}

std::unique_ptr<CurlSession> CurlSession::Copy() const {
    auto copy = std::make_unique<CurlSession>();
    copy->share_ = share_;
    copy->headerTexts_ = std::make_shared<std::vector<Text>>(*headerTexts_);
    copy->autoCookies_ = autoCookies_;
    copy->jar_ = jar_.Copy();
    return copy;
}

int CurlSession::Init() { return InitHandle(true, true); }

void CurlSession::Cleanup() {
    ReleaseHandle();
    share_.reset();  // frees the header list when no other session shares it
}

CURL* CurlSession::Handle() const { return share_ ? share_->handle : nullptr; }

void CurlSession::AttachHandle(CURL* handle) {
    // Looked up before Cleanup, which may release the very handle given.
    std::shared_ptr<CurlHandleShare> owner;
    if (handle) {
        char* address = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_PRIVATE, &address) == CURLE_OK) owner = FindShare(address);
    }
    Cleanup();
    if (!owner || !owner->handle) return;
    share_ = owner;
    if (auto texts = owner->ownerHeaderTexts.lock()) headerTexts_ = texts;
}

CURL* CurlSession::CloneHandle() const {
    CURL* handle = Handle();
    return handle ? curl_easy_duphandle(handle) : nullptr;
}

CURLcode CurlSession::SetOption(CURLoption option, long value) {
    CURL* handle = Handle();
    if (!handle || !TakesNumber(option)) return CURLE_BAD_FUNCTION_ARGUMENT;
    return curl_easy_setopt(handle, option, value);
}

CURLcode CurlSession::SetOption64(CURLoption option, std::int64_t value) {
    CURL* handle = Handle();
    if (!handle || OptionType(option) != CURLOT_OFF_T) return CURLE_BAD_FUNCTION_ARGUMENT;
    return curl_easy_setopt(handle, option, static_cast<curl_off_t>(value));
}

// Every option taken here is copied by libcurl during the call, so a
// temporary zero-ended copy of the value is enough.
CURLcode CurlSession::SetOptionValue(CURLoption option, std::string_view value) {
    CURL* handle = Handle();
    if (!handle || !TakesText(option)) return CURLE_BAD_FUNCTION_ARGUMENT;
    if (option == CURLOPT_COPYPOSTFIELDS && !value.empty()) {
        // libcurl copies as many bytes as the body size says: the size that
        // goes with this body is its own.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(value.size()));
    }
    if (IsHeaderLineOption(option)) value = FirstLine(value);
    const std::string copy(value);
    return curl_easy_setopt(handle, option, value.empty() ? nullptr : copy.c_str());
}

CURLcode CurlSession::SetOptionText(CURLoption option, const Text& text) {
    return SetOptionValue(option, TextView(text));
}

CURLcode CurlSession::SetOptionBytes(CURLoption option, const ByteArray& bytes) {
    return SetOptionValue(option, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

CURLcode CurlSession::Perform() {
    CURL* handle = Handle();
    return handle ? curl_easy_perform(handle) : CURLE_BAD_FUNCTION_ARGUMENT;
}

std::int32_t CurlSession::GetInfoLong(CURLINFO info) const {
    CURL* handle = Handle();
    long value = 0;
    if (!handle || InfoType(info) != CURLINFO_LONG) return 0;
    if (curl_easy_getinfo(handle, info, &value) != CURLE_OK) return 0;
    return static_cast<std::int32_t>(value);
}

std::int64_t CurlSession::GetInfo64(CURLINFO info) const {
    CURL* handle = Handle();
    if (!handle) return 0;
    switch (InfoType(info)) {
        case CURLINFO_LONG: {
            long value = 0;
            return curl_easy_getinfo(handle, info, &value) == CURLE_OK ? value : 0;
        }
        case CURLINFO_OFF_T: {
            curl_off_t value = 0;
            return curl_easy_getinfo(handle, info, &value) == CURLE_OK ? value : 0;
        }
        case CURLINFO_DOUBLE: {
            double value = 0;
            if (curl_easy_getinfo(handle, info, &value) != CURLE_OK) return 0;
            std::int64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            return bits;
        }
        default:
            return 0;
    }
}

Text CurlSession::GetInfoText(CURLINFO info) const {
    CURL* handle = Handle();
    // The private pointer is of the string kind but names a session, not a text.
    if (!handle || InfoType(info) != CURLINFO_STRING || info == CURLINFO_PRIVATE) return {};
    char* value = nullptr;
    if (curl_easy_getinfo(handle, info, &value) != CURLE_OK || !value) return {};
    return Text(value);
}

CURLcode CurlSession::GetInfoList(CURLINFO info, std::vector<Text>& list) const {
    CURL* handle = Handle();
    // Only these two give a list of the caller's own to free; the other
    // pointer queries give records that libcurl keeps.
    if (!handle || (info != CURLINFO_SSL_ENGINES && info != CURLINFO_COOKIELIST)) return CURLE_BAD_FUNCTION_ARGUMENT;
    curl_slist* given = nullptr;
    const CURLcode result = curl_easy_getinfo(handle, info, &given);
    if (given) {
        list.clear();
        for (const curl_slist* entry = given; entry; entry = entry->next) list.emplace_back(entry->data);
        curl_slist_free_all(given);
    }
    return result;
}

CURLcode CurlSession::GetInfoPointers(CURLINFO info, std::vector<std::uintptr_t>& list) const {
    CURL* handle = Handle();
    if (!handle || info != CURLINFO_CERTINFO) return CURLE_BAD_FUNCTION_ARGUMENT;
    curl_certinfo* record = nullptr;
    const CURLcode result = curl_easy_getinfo(handle, info, &record);
    if (record) {
        list.clear();
        for (int i = 0; i < record->num_of_certs; ++i)
            list.push_back(reinterpret_cast<std::uintptr_t>(record->certinfo[i]));
    }
    return result;
}

void CurlSession::InstallCallbacks() {
    CurlHandleShare& share = Share();
    CURL* handle = share.handle;
    if (!share.writeEntry) share.writeEntry = TransferWriteCallback;
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, share.writeEntry);
    share.body = std::make_unique<TransferBuffer>();
    share.body->limit = &share.limit;
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, share.body.get());

    if (!share.headerEntry) share.headerEntry = TransferWriteCallback;
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, share.headerEntry);
    share.header = std::make_unique<TransferBuffer>();
    share.header->limit = &share.limit;
    share.header->headers = true;
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, share.header.get());

    if (!share.readEntry) share.readEntry = TransferReadCallback;
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, share.readEntry);
    share.upload = std::make_unique<TransferBuffer>();
    curl_easy_setopt(handle, CURLOPT_READDATA, share.upload.get());
}

void CurlSession::Reset(std::optional<bool> buffersOnly) {
    if (!share_) return;
    if (buffersOnly.value_or(false)) {
        for (TransferBuffer* transfer : {share_->body.get(), share_->header.get(), share_->upload.get()})
            if (transfer) ClearByteBuffer(transfer->buffer);
        return;
    }
    CURL* handle = share_->handle;
    if (!handle) return;
    curl_easy_reset(handle);
    // A handle that lost the program's rules goes, for every session that
    // shares it: they then have none.
    if (!platform::ApplyCurlPolicy(handle, kLimits)) {
        share_->ReleaseHandle();
        return;
    }
    curl_easy_setopt(handle, CURLOPT_PRIVATE, share_.get());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    InstallCallbacks();
}

Text CurlSession::Escape(const Text& text) const {
    char* escaped = curl_easy_escape(Handle(), text.c_str(), 0);
    if (!escaped) return {};
    Text result(escaped);
    curl_free(escaped);
    return result;
}

Text CurlSession::Unescape(const Text& text) const {
    int length = 0;
    char* plain = curl_easy_unescape(Handle(), text.c_str(), 0, &length);
    if (!plain) return {};
    Text result(plain);  // up to the first zero byte
    curl_free(plain);
    return result;
}

int CurlSession::InitHandle(std::optional<bool> followRedirects, std::optional<bool> noSignal) {
    // A handle of its own: an old one is released, a shared one left to its other sessions.
    if (Handle() || (share_ && share_.use_count() > 1)) ReleaseHandle();
    CURL* handle = curl_easy_init();
    if (!handle) return 0;
    // The program's rules for every transfer come first; the switches below
    // and the caller's options are set within them. A handle that libcurl
    // does not let carry them is none: as when no handle can be had.
    if (!platform::ApplyCurlPolicy(handle, kLimits)) {
        curl_easy_cleanup(handle);
        return 0;
    }
    CurlHandleShare& share = Share();
    share.handle = handle;
    share.ownerHeaderTexts = headerTexts_;
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &share);
    if (noSignal.value_or(false)) curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (followRedirects.value_or(false)) curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    InstallCallbacks();
    return 1;
}

void CurlSession::ReleaseHandle() {
    if (!share_) return;
    // A handle that other sessions still share stays theirs: this session
    // only lets go of it.
    if (share_.use_count() > 1) {
        share_.reset();
        return;
    }
    share_->ReleaseHandle();
}

ByteArray CurlSession::BodyBytes() const { return BufferBytes(share_ ? share_->body.get() : nullptr); }
Text CurlSession::BodyText() const { return BufferText(share_ ? share_->body.get() : nullptr); }
ByteArray CurlSession::HeaderBytes() const { return BufferBytes(share_ ? share_->header.get() : nullptr); }
Text CurlSession::HeaderText() const { return BufferText(share_ ? share_->header.get() : nullptr); }

int CurlSession::SetUploadData(const ByteArray& bytes) {
    if (!share_ || !share_->upload) return 0;
    ClearByteBuffer(share_->upload->buffer);
    return AppendToByteBuffer(share_->upload->buffer, bytes.data(), bytes.size());
}

int CurlSession::AppendUploadData(const ByteArray& bytes) {
    if (!share_ || !share_->upload) return 0;
    return AppendToByteBuffer(share_->upload->buffer, bytes.data(), bytes.size());
}

ByteBuffer* CurlSession::UploadBuffer() { return share_ && share_->upload ? &share_->upload->buffer : nullptr; }

CURLcode CurlSession::SetProgressCallback(ProgressRoutine routine, void* userData) {
    CurlHandleShare& share = Share();
    share.progressEntry = routine;
    CURL* handle = share.handle;
    if (!handle) return CURLE_BAD_FUNCTION_ARGUMENT;
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, userData);
    const CURLcode result = curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, share.progressEntry);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    return result;
}

void CurlSession::SetWriteCallback(TransferRoutine routine, void* userData) {
    if (!share_ || !share_->body) return;
    share_->body->routine = routine;
    share_->body->userData = userData;
}

void CurlSession::SetReadCallback(TransferRoutine routine, void* userData) {
    if (!share_ || !share_->upload) return;
    share_->upload->routine = routine;
    share_->upload->userData = userData;
}

void CurlSession::SetHeaderCallback(TransferRoutine routine, void* userData) {
    if (!share_ || !share_->header) return;
    share_->header->routine = routine;
    share_->header->userData = userData;
}

CURLcode CurlSession::SetAcceptEncoding(std::optional<bool> gzip) {
    static const Text kGzip = "gzip";
    return SetOptionText(CURLOPT_ACCEPT_ENCODING, gzip.value_or(false) ? kGzip : Text());
}

CURLcode CurlSession::ApplyHeaderList(const std::vector<Text>& lines) {
    CurlHandleShare& share = Share();
    curl_slist* list = nullptr;
    for (const Text& line : lines) {
        const std::string firstLine(FirstLine(TextView(line)));
        if (firstLine.empty()) continue;
        if (curl_slist* longer = curl_slist_append(list, firstLine.c_str())) list = longer;
    }
    CURLcode result = CURLE_BAD_FUNCTION_ARGUMENT;
    if (share.handle) result = curl_easy_setopt(share.handle, CURLOPT_HTTPHEADER, list);
    // The old list is freed only once the handle no longer points at it.
    if (share.headerList) curl_slist_free_all(share.headerList);
    share.headerList = list;
    return result;
}

CURLcode CurlSession::SetSslVerify(bool verifyPeer, std::optional<bool> verifyHost) {
    SetOption(CURLOPT_SSL_VERIFYPEER, verifyPeer ? 1L : 0L);
    return SetOption(CURLOPT_SSL_VERIFYHOST, verifyHost.has_value() && !*verifyHost ? 0L : 2L);
}

Text CurlSession::GetCookies() const { return jar_.Text(); }

Text CurlSession::SetCookies(const std::optional<Text>& text) {
    if (text) return jar_.Text(*text);
    return jar_.Text();
}

bool CurlSession::MergeResponseCookies(const Text& rawHeaders) { return jar_.MergeSetCookie(rawHeaders); }
bool CurlSession::MergeCookies(const Text& cookieText) { return jar_.Merge(cookieText); }
Text CurlSession::GetCookie(const Text& name, std::optional<bool> withName) const { return jar_.Get(name, withName); }
bool CurlSession::AddCookies(const Text& cookieText) { return jar_.Merge(cookieText); }
bool CurlSession::DeleteCookies(const Text& names) { return jar_.Remove(names); }

bool CurlSession::SetAutoCookies(std::optional<int> on) {
    const int value = on.value_or(1);
    if (value == 1 || value == 0) autoCookies_ = value;
    return autoCookies_ == 1;
}

bool CurlSession::Open(const std::optional<Text>& method, const Text& url, std::optional<bool> clearHeaders) {
    if (clearHeaders.value_or(true)) {
        headerTexts_->clear();
        ApplyHeaderList(*headerTexts_);
    }
    Reset(true);
    CURLcode methodResult = CURLE_OK;
    if (!method || TextView(*method) == "GET") {
        methodResult = SetOption(CURLOPT_POST, 0L);
    } else if (TextView(*method) == "POST") {
        methodResult = SetOption(CURLOPT_POST, 1L);
    }
    const CURLcode urlResult = SetOptionText(CURLOPT_URL, url);
    return urlResult == CURLE_OK && methodResult == CURLE_OK;
}

void CurlSession::AddHeader(const Text& name, const Text& value) {
    headerTexts_->push_back(Text(TextView(name)) + ": " + Text(TextView(value)));
}

void CurlSession::SetHeaders(Text& headerText) {
    headerText = ReplaceAll(TextView(headerText), "\n\r", "");
    *headerTexts_ = HeaderLines(TrimBlanks(headerText));
}

bool CurlSession::SetProxy(const Text& address, std::optional<int> type, const Text& user, const Text& password) {
    static constexpr const char* kSchemes[] = {"Http://", "Socks4://", "Socks5://", "Socks4a://", "Socks5h://"};
    const int index = type.value_or(1);
    if (index < 1 || index > 5) return SetOptionText(CURLOPT_PROXY, Text()) == CURLE_OK;
    const Text proxy = Text(kSchemes[index - 1]) + Text(TextView(user)) + ":" + Text(TextView(password)) + "@" +
                       Text(TextView(address));
    return SetOptionText(CURLOPT_PROXY, proxy) == CURLE_OK;
}

bool CurlSession::Send(const char* body, std::size_t size) {
    ApplyHeaderList(*headerTexts_);
    if (size > 0) {
        SetOption(CURLOPT_POSTFIELDSIZE, static_cast<long>(size));
        // libcurl copies `size` bytes here, so the body may hold any bytes.
        if (CURL* handle = Handle()) curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body);
    }
    if (autoCookies_ == 1) {
        // An empty jar clears the Cookie text, so a cookie that a reply
        // removed is not sent again by a later transfer of the same session.
        SetOptionText(CURLOPT_COOKIE, SetCookies());
    }
    CurlHandleShare& share = Share();
    share.limit = platform::CurlReplyLimit(kLimits.bodyBytes);
    const CURLcode result = Perform();
    // A reply over its limit ended the transfer; what had come of its body is
    // no reply and is dropped with its memory.
    if (share.limit.Exceeded() && share.body) share.body->buffer = NewByteBuffer();
    if (autoCookies_ == 1) jar_.MergeSetCookie(ResponseHeaders());
    return result == CURLE_OK;
}

bool CurlSession::SendText(const std::optional<Text>& body) {
    const std::string_view text = body ? TextView(*body) : std::string_view();
    return Send(text.data(), text.size());
}

bool CurlSession::SendBytes(const std::optional<ByteArray>& body) {
    if (!body || body->empty()) return Send(nullptr, 0);
    return Send(reinterpret_cast<const char*>(body->data()), body->size());
}

void CurlSession::SetFollowRedirects(bool on) { SetOption(CURLOPT_FOLLOWLOCATION, on ? 1L : 0L); }

bool CurlSession::SetTimeoutsMs(std::optional<int> connect, std::optional<int> total) {
    // The program's limits are fixed: a request may take 15 s to connect and
    // 120 s in all, whatever the caller asks for.
    SetOption(CURLOPT_CONNECTTIMEOUT_MS, connect ? kLimits.connectTimeoutMs : 0L);
    return SetOption(CURLOPT_TIMEOUT_MS, total ? kLimits.totalTimeoutMs : 0L) == CURLE_OK;
}

bool CurlSession::SetTimeouts(std::optional<int> connect, std::optional<int> total) {
    // Fixed limits taken as seconds would be hours long; they go to libcurl as milliseconds.
    return SetTimeoutsMs(connect, total);
}

bool CurlSession::SetHttpVersion(std::optional<int> version) {
    const int value = version.value_or(2);
    if (value < 1 || value > 3) return true;
    static constexpr long kVersions[] = {CURL_HTTP_VERSION_1_0, CURL_HTTP_VERSION_1_1, CURL_HTTP_VERSION_2_0};
    return SetOption(CURLOPT_HTTP_VERSION, kVersions[value - 1]) == CURLE_OK;
}

Text CurlSession::ResponseHeaders() const { return HeaderText(); }
std::int32_t CurlSession::ResponseCode() const { return GetInfoLong(CURLINFO_RESPONSE_CODE); }
ByteArray CurlSession::ResponseBody() const { return BodyBytes(); }
CURLcode CurlSession::SetNoBody(bool on) { return SetOption(CURLOPT_NOBODY, on ? 1L : 0L); }
Text CurlSession::ResponseText() const { return Utf8BytesToGbkText(ResponseBody()); }
Text CurlSession::RedirectUrl() const { return GetInfoText(CURLINFO_REDIRECT_URL); }

double CurlSession::TotalTime() const {
    CURL* handle = Handle();
    double seconds = 0;
    if (!handle || curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME, &seconds) != CURLE_OK) return 0;
    return seconds;
}

Text CurlSession::EffectiveUrl() const { return GetInfoText(CURLINFO_EFFECTIVE_URL); }
Text CurlSession::PrimaryIp() const { return GetInfoText(CURLINFO_PRIMARY_IP); }
std::int32_t CurlSession::PrimaryPort() const { return GetInfoLong(CURLINFO_PRIMARY_PORT); }
Text CurlSession::LocalIp() const { return GetInfoText(CURLINFO_LOCAL_IP); }
std::int32_t CurlSession::LocalPort() const { return GetInfoLong(CURLINFO_LOCAL_PORT); }

}  // namespace qinglan
