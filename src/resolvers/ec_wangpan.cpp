// "ec网盘": the file-info service gives the shared file's record; eighteen of
// its values go into the share-download service's fixed request, whose reply
// holds the address.
#include "app/common/carried_configuration.h"
#include "base/gbk.h"
#include "base/json_escape.h"
#include "resolvers/replace_pairs.h"
#include "resolvers/resolvers.h"
#include "support/json/json_document_ex.h"
#include "support/net/curl_request.h"
#include "support/text/code_pages.h"
#include "support/text/text_cutting.h"

namespace qinglan {
namespace {

// The record's values, read from the file-info reply.
struct FileRecord {
    // Every value is held as text just as the file-info reply gave it. ShareDownloadBody decides
    // which ones are quoted in the request.
    Text shareId, groupId, appFileId, dfsFileId, fileName, filePath, fileSize, uploadSize, parentId, usn, userName,
        corpId, createDate, modifyDate, rootUsn, fileMd5, fileNamePinyin, modifyUser;
};

// Reads shareId from chainFileInfo itself. The other seventeen values come from
// chainFileInfo.cloudpFile, one path lookup each.
FileRecord ReadRecord(const JsonDocumentEx& reply) {
    // Builds the lookup path by appending the member name to the cloudpFile prefix. For example,
    // "groupId" becomes ['var'].chainFileInfo.cloudpFile.groupId.
    const auto file = [&](const char* member) {
        return reply.GetText(Text("['var'].chainFileInfo.cloudpFile.") + member);
    };
    FileRecord record;
    record.shareId = reply.GetText("['var'].chainFileInfo.shareId");
    record.groupId = file("groupId");
    record.appFileId = file("appFileId");
    record.dfsFileId = file("dfsFileId");
    record.fileName = file("fileName");
    record.filePath = file("filePath");
    record.fileSize = file("fileSize");
    record.uploadSize = file("uploadSize");
    record.parentId = file("parentId");
    record.usn = file("usn");
    record.userName = file("userName");
    record.corpId = file("corpId");
    record.createDate = file("createDate");
    record.modifyDate = file("modifyDate");
    record.rootUsn = file("rootUsn");
    record.fileMd5 = file("fileMd5");
    record.fileNamePinyin = file("fileNamePinyin");
    record.modifyUser = file("modifyUser");
    return record;
}

// The share-download request. The values that stand inside JSON strings are
// escaped, so a quote or a backslash in a file name still gives valid JSON;
// the bare values go in as the record gave them.
Text ShareDownloadBody(const FileRecord& r) {
    // Produces only the escaped content, so the template supplies the surrounding quotes.
    const auto quoted = [](const Text& value) { return JsonStringContent(value); };
    // shareId, fileSize, uploadSize, usn, corpId, createDate, modifyDate and rootUsn go in
    // unquoted, so the body is valid JSON only when the record gives them as JSON literals.
    // groupId is written twice, once in the outer object and once in the file entry.
    return R"({"extCodeFlag":0,"isIp":0,"shareId":)" + r.shareId + R"(,"groupId":")" + quoted(r.groupId) +
           R"(","fileIdList":[{"tableName":"cloudp_file_10","appFileId":")" + quoted(r.appFileId) +
           R"(","dfsFileId":")" + quoted(r.dfsFileId) + R"(","fileName":")" + quoted(r.fileName) + R"(","filePath":")" +
           quoted(r.filePath) + R"(","fileLevel":0,"fileCount":0,"fileType":2,"fileSort":99,"fileSize":)" + r.fileSize +
           R"(,"uploadSize":)" + r.uploadSize + R"(,"parentId":")" + quoted(r.parentId) + R"(","usn":)" + r.usn +
           R"(,"userName":")" + quoted(r.userName) + R"(","userId":"","corpId":)" + r.corpId + R"(,"createDate":)" +
           r.createDate + R"(,"modifyDate":)" + r.modifyDate +
           R"(,"status":1,"version":0,"comeFrom":21,"isShare":0,"folderType":0,"groupDesc":null,"groupId":")" +
           quoted(r.groupId) +
           R"(","groupName":null,"permission":null,"userInfo":null,"diskType":1,"historyKey":null,"oldAppFileId":null,"fileRealPath":null,"fileExt":null,"oldFileName":null,"key":null,"isUpperCase":null,"isSubDir":null,"isViewFolder":null,"uploadTimeType":null,"startUploadTime":null,"endUploadTime":null,"sizeOperator":null,"orderField":null,"orderBy":null,"oldFilePath":null,"statusStr":null,"rootUsn":)" +
           r.rootUsn + R"(,"createdByUsn":null,"attentionCount":0,"fileMd5":")" + quoted(r.fileMd5) +
           R"(","fileLabel":null,"fileDesc":null,"fileExtends":"<fileExtends><shareRoot></shareRoot><isLock>0</isLock><isEncrypt>0</isEncrypt></fileExtends>","deviceId":null,"fileNamePinyin":")" +
           quoted(r.fileNamePinyin) + R"(","modifyUser":")" + quoted(r.modifyUser) +
           R"(","fileExFileds":{"shareRoot":"","isLock":0,"isEncrypt":0},"security":0,"createdDate":null,"modifiedDate1":null,"modifiedDate2":null,"createdDate1":null,"createdDate2":null,"deleteUsn":null,"opType":0,"toShares":null,"firstLevel":null,"downloadUrl":null}]})";
}

// An address of 64 bytes or fewer counts as none.
constexpr size_t kShortestAddress = 65;

}  // namespace

// Resolution takes two steps: a lookup of the cleaned share address, then a share-download request
// built from its record. Both replies are converted from UTF-8 to GBK text before they are parsed
// or searched.
Text ResolveEcWangpanLink(const Text& shareAddress) {
    const Text api = EndpointAddress("ecpan");
    JsonDocumentEx reply;
    // Strips the "/#" and "&isShare=1" pieces from the share address before it is passed as the
    // chainUrlTemplate parameter.
    const Text cleaned = ReplacePairs(shareAddress, std::nullopt, 0, false, {{"/#", ""}, {"&isShare=1", ""}});
    reply.Parse(
        Utf8BytesToGbkText(CurlRequest(api + "/drive/fileextoverrid.do?chainUrlTemplate=" + cleaned + "&parentId=-1")));
    const Text body = ShareDownloadBody(ReadRecord(reply));

    // The request body is the fixed JSON template filled from the record. The reply is searched as
    // plain text rather than parsed as JSON.
    const Text answer = Utf8BytesToGbkText(CurlRequest(api + "/drive/sharedownload.do", {.method = 1, .body = body}));
    // The address is the text after downloadUrl":" up to the next double quote.
    const Text address = TextBetween(answer, R"(downloadUrl":")", "\"");
    // The length is counted in bytes of the GBK text. A 64-byte result gives the failure text
    // "获取失败", while a 65-byte one is returned as it is.
    return TextView(address).size() >= kShortestAddress ? address : Gbk("获取失败");
}

}  // namespace qinglan
