/*
 * Tests resolving a share link against an EC drive fake: the resolver GETs a file record, posts
 * that record in a share-download body, and returns the address from the reply. ExpectedBody
 * rebuilds the posted body from the fake's record and varies only the usn. MethodAndTarget splits
 * a captured request's first line so tests can compare its method and path. The fixture's
 * provider_ serves the two replies in order and keeps every raw request. A last test covers
 * ReplacePairs, whose cases remove the same "/#" and "&isShare=1" pieces that the first test sees
 * removed from the share address.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/gbk.h"
#include "helpers/provider_fakes.h"
#include "helpers/test_configuration.h"
#include "resolvers/replace_pairs.h"
#include "resolvers/resolvers.h"

namespace qinglan {
namespace {

using testing::EcWangpanFake;

// The share-download request for the fake's file record: the quoted values
// escaped, the bare ones as they came.
Text ExpectedBody(const Text& usn) {
    // Quotes inside strings are escaped as \" and the backslash as \\, while numbers and nulls
    // stand bare. usn is spliced in unquoted, so ExpectedBody("") gives "usn": followed directly
    // by a comma.
    return R"({"extCodeFlag":0,"isIp":0,"shareId":88,"groupId":"g1","fileIdList":[{"tableName":"cloudp_file_10",)"
           R"("appFileId":"af1","dfsFileId":"df1","fileName":")" +
           Gbk("客户端") +
           R"( \"v2\".7z","filePath":"/a\\b","fileLevel":0,"fileCount":0,"fileType":2,)"
           R"("fileSort":99,"fileSize":1048576,"uploadSize":1048000,"parentId":"p0","usn":)" +
           usn + R"(,"userName":")" + Gbk("张三") +
           R"(","userId":"","corpId":12,"createDate":1718586300000,"modifyDate":1718586301000,"status":1,)"
           R"("version":0,"comeFrom":21,"isShare":0,"folderType":0,"groupDesc":null,"groupId":"g1",)"
           R"("groupName":null,"permission":null,"userInfo":null,"diskType":1,"historyKey":null,)"
           R"("oldAppFileId":null,"fileRealPath":null,"fileExt":null,"oldFileName":null,"key":null,)"
           R"("isUpperCase":null,"isSubDir":null,"isViewFolder":null,"uploadTimeType":null,"startUploadTime":null,)"
           R"("endUploadTime":null,"sizeOperator":null,"orderField":null,"orderBy":null,"oldFilePath":null,)"
           R"("statusStr":null,"rootUsn":5,"createdByUsn":null,"attentionCount":0,)"
           R"("fileMd5":"d41d8cd98f00b204e9800998ecf8427e","fileLabel":null,"fileDesc":null,)"
           R"("fileExtends":"<fileExtends><shareRoot></shareRoot><isLock>0</isLock><isEncrypt>0</isEncrypt></fileExtends>",)"
           R"("deviceId":null,"fileNamePinyin":"kehuduan","modifyUser":"u1",)"
           R"("fileExFileds":{"shareRoot":"","isLock":0,"isEncrypt":0},"security":0,"createdDate":null,)"
           R"("modifiedDate1":null,"modifiedDate2":null,"createdDate1":null,"createdDate2":null,"deleteUsn":null,)"
           R"("opType":0,"toShares":null,"firstLevel":null,"downloadUrl":null}]})";
}

// An address of exactly `length` bytes.
std::string AddressOf(size_t length) {
    // The prefix is 29 bytes, shorter than every length used here (64 to 70), so resize only pads
    // with 'x'; AddressOf(65) is the prefix plus 36 x's.
    std::string address = "https://dl.ecpan.test/f?sign=";
    address.resize(length, 'x');
    return address;
}

// The request line's method and target.
std::pair<std::string, std::string> MethodAndTarget(const std::string& request) {
    // The target is the text between the first space and the last " HTTP/": for "GET /a HTTP/1.1"
    // the space is at 3 and " HTTP/" at 6, giving 6-3-1 = 2 bytes, "/a".
    const std::string line = request.substr(0, request.find("\r\n"));
    const size_t space = line.find(' ');
    return {line.substr(0, space), line.substr(space + 1, line.rfind(" HTTP/") - space - 1)};
}

class EcWangpanResolver : public ::testing::Test {
protected:
    // libcurl's global setup runs once, before any test in the suite sends a request.
    static void SetUpTestSuite() { curltest::EnsureCurlGlobalInit(); }

    // A new fixture per test gives a fresh fake; within one test its requests add up across
    // resolves.
    testing::EcWangpanFake provider_;
};

TEST_F(EcWangpanResolver, FileRecordGoesIntoTheShareDownloadRequest) {
    // The download reply's address is 65 bytes long and is followed by another member.
    provider_.Serve(EcWangpanFake::FileInfoReply(true), R"({"var":{"downloadUrl":")" + AddressOf(65) + R"(","x":1}})");
    // The expected GET shows every "/#" and every "&isShare=1" removed in any letter case,
    // including "&ISSHARE=1", and "&parentId=-1" appended.
    const Text share = "https://www.ecpan.test/web/#/yunpanProxy?path=%2F%23%2Fdrive&data=Xy12&ISSHARE=1/#&isShare=1";
    EXPECT_EQ(ResolveEcWangpanLink(share), AddressOf(65));

    const auto requests = provider_.Requests();
    // One file-record request, then one download request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(MethodAndTarget(requests[0]),
              std::make_pair(std::string("GET"), std::string("/ec/drive/fileextoverrid.do?chainUrlTemplate="
                                                             "https://www.ecpan.test/web/yunpanProxy"
                                                             "?path=%2F%23%2Fdrive&data=Xy12&parentId=-1")));
    EXPECT_EQ(curltest::RequestBody(requests[0]), "");
    EXPECT_EQ(MethodAndTarget(requests[1]),
              std::make_pair(std::string("POST"), std::string("/ec/drive/sharedownload.do")));
    // The fake's full record carries usn 7.
    EXPECT_EQ(curltest::RequestBody(requests[1]), ExpectedBody("7"));
    const auto lines = curltest::RequestHeaderLines(requests[1]);
    // The JSON body goes out under a form-encoded Content-Type line, matched exactly.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type: application/x-www-form-urlencoded"), lines.end());
}

TEST_F(EcWangpanResolver, ShortOrMissingAddressesAreFailures) {
    // Together with the 65-byte success above, these cases place the limit: 64 bytes fails and 66
    // passes. A null address or an empty reply gives the same GBK failure text.
    const std::pair<std::string, Text> cases[] = {
        {R"({"var":{"downloadUrl":")" + AddressOf(64) + R"("}})", Gbk("获取失败")},
        {R"({"var":{"downloadUrl":")" + AddressOf(66) + R"("}})", AddressOf(66)},
        {R"({"var":{"downloadUrl":null}})", Gbk("获取失败")},
        {"", Gbk("获取失败")},
        // The address is taken as it stands between the quotes.
        {R"({"var":{"downloadUrl":")" + AddressOf(70) + R"(\/y"}})", AddressOf(70) + "\\/y"},
    };
    // Each pass serves a new pair of replies, so every resolve starts from the same file record.
    for (const auto& [reply, expected] : cases) {
        provider_.Serve(EcWangpanFake::FileInfoReply(true), reply);
        EXPECT_EQ(ResolveEcWangpanLink("https://www.ecpan.test/s/1"), expected) << reply;
    }
}

TEST_F(EcWangpanResolver, MissingMembersLeaveEmptyPlaces) {
    // The record missing members, then an empty download reply.
    provider_.Serve(EcWangpanFake::FileInfoReply(false), "");
    ResolveEcWangpanLink("https://www.ecpan.test/s/1");
    provider_.Serve("not json", "");
    ResolveEcWangpanLink("https://www.ecpan.test/s/1");
    const auto requests = provider_.Requests();
    // Even a bad file-record reply is followed by the download request: two requests per resolve.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(curltest::RequestBody(requests[1]), ExpectedBody(""));  // "usn": directly followed by a comma
    // From a non-JSON record, shareId stays bare and empty while groupId becomes an empty quoted
    // string.
    EXPECT_NE(curltest::RequestBody(requests[3]).find(R"("shareId":,"groupId":"","fileIdList")"), std::string::npos);
}

TEST(ReplacePairs, RuntimeReplacementRules) {
    struct Case {
        const char* name;
        Text text;
        std::optional<long long> count;
        long long start;
        bool caseSensitive;
        std::vector<std::pair<Text, Text>> pairs;
        Text expected;
    };
    // Example for start: it counts from 1, so start 3 on "aaaa" replaces only the third and fourth
    // letters, giving "aabb", while 0 replaces from the beginning.
    const Case cases[] = {
        {"pairs in turn", "a/#b&isShare=1", std::nullopt, 0, false, {{"/#", ""}, {"&isShare=1", ""}}, "ab"},
        {"any letter case", "x&ISSHARE=1y&IsShare=1", std::nullopt, 0, false, {{"&isShare=1", ""}}, "xy"},
        {"case-sensitive", "x&ISSHARE=1", std::nullopt, 0, true, {{"&isShare=1", ""}}, "x&ISSHARE=1"},
        {"each in the result of the one before", "abc", std::nullopt, 0, false, {{"a", "b"}, {"bb", "X"}}, "Xc"},
        {"count", "aaaa", 2, 0, true, {{"a", "b"}}, "bbaa"},
        {"start", "aaaa", std::nullopt, 3, true, {{"a", "b"}}, "aabb"},
        {"start beyond the text", "aa", std::nullopt, 9, true, {{"a", "b"}}, "aa"},
        {"empty old text", "aa", std::nullopt, 0, true, {{"", "b"}}, "aa"},
        {"never inside a double-byte character",
         "\xB0\x41"
         "A",
         std::nullopt,
         0,
         true,
         {{"A", "-"}},
         "\xB0\x41-"},
    };
    // The case name is printed with any mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(ReplacePairs(c.text, c.count, c.start, c.caseSensitive, c.pairs), c.expected) << c.name;
}

}  // namespace
}  // namespace qinglan
