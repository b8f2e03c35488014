// The whole start-up against a fake cloud-document service on loopback: the
// document's values reach the main window, the picture and the music.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <fstream>

#include "app/common/program_values.h"
#include "app/startup/config_unscrambling.h"
#include "app/startup/program_entry.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "helpers/curl_test_support.h"
#include "helpers/program_startup_fixture.h"
#include "helpers/temp_folder.h"
#include "helpers/test_configuration.h"
#include "platform/runtime/program.h"
#include "platform/runtime/skinned_window.h"
#include "platform/runtime/test_hooks.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;

// Builds a 64 by 32 red PNG in memory, so a fetched picture has a size distinct from the carried
// 854 by 480 one.
std::string SmallPng() {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class CloudStartupTest : public testing::ProgramStartupTest {
protected:
    void SetUp() override {
        ProgramStartupTest::SetUp();
        // The handler reads document_ when asked, so each test sets document_ before
        // LoadMainWindow and one server serves every test's document.
        server_.Server().Get("/dop-api/opendoc", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(document_, "application/json; charset=utf-8");
        });
        server_.Server().Get("/pic.png", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(SmallPng(), "image/png");
        });
        server_.Server().Get("/bgm.mp3", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ID3 music bytes", "audio/mpeg");
        });
        server_.Start();
        // Endpoints are set only after Start, since Url needs the bound port; the document
        // endpoint gets the bare address, with the handler answering at /dop-api/opendoc.
        testing::SetEndpoint("tencent_docs", server_.Url(""));
        testing::SetEndpoint("default_music", server_.Url("/bgm.mp3"));
        Configure("云端测试", "客户端.7z", ScrambleConfigValue("DOC", ConfigKeyText()), "", "腾讯文档id");
    }

    fs::path MusicFile() const { return home_.WorkingFolder() / "Bgm.mp3"; }
    QSize PictureSize() const {
        // An empty size when the control's widget is not a SkinnedPanel, so a missing skin fails
        // the size checks instead of dereferencing null.
        auto* skin = qobject_cast<platform::SkinnedPanel*>(MainWindow().Ctl("窗口EX1").Widget());
        return skin ? skin->Picture().size() : QSize();
    }

    curltest::LoopbackServer<> server_;
    std::string document_;
};

TEST_F(CloudStartupTest, DocumentValuesReachTheMainWindow) {
    // Each value follows its label in full-width brackets; Bgm 默认 takes the default_music
    // endpoint, whose bytes the music file must hold.
    document_ = "网盘名称：【直连】分享地址：【http://x/p.7z】img：【" + server_.Url("/pic.png") +
                "】Bgm：【默认】公告内容：【欢迎。再见。】公告自动展开：【是】";
    LoadMainWindow();
    platform::Form& window = MainWindow();
    EXPECT_EQ(window.Caption(), Gbk("云端测试"));
    EXPECT_EQ(CloudConfig.ProviderName, Gbk("直连"));
    EXPECT_EQ(PictureSize(), QSize(64, 32));
    EXPECT_TRUE(window.Ctl("选择框EX4").IsVisible());
    std::ifstream music(MusicFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(music), {}), "ID3 music bytes");
    EXPECT_TRUE(window.Ctl("窗口EX2").IsVisible());
    // Each full stop of the announcement becomes a line break: 欢迎。再见。 is shown as 欢迎, CRLF, 再见,
    // CRLF.
    EXPECT_EQ(window.Ctl("信息框_内容").GetText(), Gbk("欢迎\r\n再见\r\n"));
    EXPECT_EQ(window.Ctl("选择夹EX1").CurrentPage(), main_window::kWelcomePage);
}

TEST_F(CloudStartupTest, DefaultsAndAPanelThatStaysClosed) {
    // 是的 is not exactly 是, so the panel stays closed; an empty Bgm writes no music file; img 默认
    // keeps the carried picture; text without a full stop is shown unchanged.
    document_ = "img：【默认】Bgm：【】公告内容：【公告】公告自动展开：【是的】";
    LoadMainWindow();
    platform::Form& window = MainWindow();
    EXPECT_EQ(PictureSize(), QSize(854, 480));  // the carried picture
    EXPECT_FALSE(window.Ctl("选择框EX4").IsVisible());
    EXPECT_FALSE(fs::exists(MusicFile()));
    EXPECT_FALSE(window.Ctl("窗口EX2").IsVisible());
    EXPECT_EQ(window.Ctl("信息框_内容").GetText(), Gbk("公告"));
}

TEST_F(CloudStartupTest, AServiceThatDoesNotAnswerStillReachesTheFirstPage) {
    // An unused loopback port makes the fetch fail to connect; start-up must still show the window
    // with empty values and not end the program.
    testing::SetEndpoint("tencent_docs", "http://127.0.0.1:" + std::to_string(curltest::UnusedLoopbackPort()));
    LoadMainWindow();
    EXPECT_EQ(CloudConfig.ProviderName, "");
    EXPECT_EQ(CloudConfig.AnnouncementText, "");
    EXPECT_TRUE(MainWindow().Window()->isVisible());
    EXPECT_FALSE(MainWindow().Ctl("选择框EX4").IsVisible());
    EXPECT_EQ(PictureSize(), QSize(854, 480));
    EXPECT_FALSE(platform::IsProgramEnding());
}

}  // namespace
}  // namespace qinglan
