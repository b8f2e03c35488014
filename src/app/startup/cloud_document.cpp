/*
 * Reads the cloud configuration from a fetched document page. Each entry in the field table names
 * a key, the CloudConfig member it fills, and a clean-up step. The page is fetched with curl,
 * turned from UTF-8 into GBK, and cut field by field.
 */
#include "app/startup/cloud_document.h"

#include "app/common/carried_configuration.h"
#include "app/common/program_values.h"
#include "base/gbk.h"
#include "base/text_ops.h"
#include "support/net/curl_request.h"
#include "support/text/code_pages.h"
#include "support/text/text_cutting.h"

namespace qinglan {
namespace {

// The clean-up applied to a cut value before it is stored.
enum class Replacement { None, Ampersand, SentenceEnd };

struct Field {
    const char* key;
    Text CloudConfigValues::*member;
    Replacement replacement;
};

// The table's order is the order in which the fields are cut and stored.
constexpr Field kFields[] = {
    {"网盘名称", &CloudConfigValues::ProviderName, Replacement::None},
    {"分享地址", &CloudConfigValues::ShareAddress, Replacement::None},
    {"img", &CloudConfigValues::BackgroundImageSetting, Replacement::Ampersand},
    {"Bgm", &CloudConfigValues::BackgroundMusicSetting, Replacement::Ampersand},
    {"主程序名称", &CloudConfigValues::MainProgramName, Replacement::Ampersand},
    {"文件夹名称", &CloudConfigValues::ProgramFolderName, Replacement::Ampersand},
    {"公告内容", &CloudConfigValues::AnnouncementText, Replacement::SentenceEnd},
    {"公告自动展开", &CloudConfigValues::AnnouncementAutoOpen, Replacement::Ampersand},
    {"提示删除安装包", &CloudConfigValues::AskDeletePackage, Replacement::Ampersand},
};

void FetchConfig(const std::string& address) { ApplyCloudDocumentPage(Utf8BytesToGbkText(CurlRequest(address))); }

}  // namespace

void ApplyCloudDocumentPage(const Text& page) {
    const Text opening = Gbk("：【");
    const Text closing = Gbk("】");
    for (const Field& field : kFields) {
        // The value is the text after key + "：【" up to the next "】".
        Text value = TextBetween(page, Gbk(field.key) + opening, closing);
        // Turns the page's "&amp;" back into a plain "&".
        if (field.replacement == Replacement::Ampersand) value = ReplaceAll(value, "&amp;", "&");
        // Each "。" in the announcement becomes a line break.
        if (field.replacement == Replacement::SentenceEnd) value = ReplaceAll(value, Gbk("。"), "\r\n");
        // Every member is overwritten, so a key missing from the page clears its old value.
        CloudConfig.*field.member = std::move(value);
    }
}

void FetchTencentDocsConfig(const Text& documentId) {
    // The document id is appended to the address as it is.
    FetchConfig(EndpointAddress("tencent_docs") + "/dop-api/opendoc?normal=1&id=" + documentId.c_str());
}

void FetchShimoConfig(const Text& documentId) { FetchConfig(EndpointAddress("shimo") + "/docs/" + documentId.c_str()); }

}  // namespace qinglan
