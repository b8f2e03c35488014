// Every provider name of the dispatch table through the real main window and
// the real aria2c on the loopback address: a press of the start button
// resolves the share address through that provider's web interface and the
// engine downloads the package from the address it gives, with the provider's
// header lines. First against the tests' fake providers, then against the
// demo services, which answer for whichever provider their document names
// and end the connections the engine cuts without a word.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "app/common/program_values.h"
#include "app/engine/engine_rpc_request.h"
#include "app/startup/cloud_document.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "helpers/curl_test_support.h"
#include "helpers/engine_test_support.h"
#include "helpers/main_window_fixture.h"
#include "helpers/package_server.h"
#include "helpers/provider_fakes.h"
#include "helpers/temp_folder.h"
#include "helpers/test_configuration.h"

extern char** environ;

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace main_window;
using namespace std::chrono_literals;
using ::testing::Contains;

// The header lines of the dispatch table's three kinds of rows.
const char kChromeAgent[] =
    "user-agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/86.0.4240.198 Safari/537.36";
const char kEdgeAgent[] =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/116.0.0.0 Safari/537.36 Edg/116.0.1938.76";
const char kMobileAgent[] =
    "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 13_2_3 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/13.0.3 Mobile/15E148 Safari/604.1 Edg/91.0.4472.77";

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WritePem(const std::string& path, const std::function<int(FILE*)>& write) {
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(write(file), 1) << path;
    std::fclose(file);
}

// The main window with its engine, which trusts the certificate of the
// tests' https servers beside the system's, and the download folder chosen.
class ProviderRoadTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        curltest::EnsureCurlGlobalInit();
        WritePem(certificate_, [this](FILE* file) { return PEM_write_X509(file, identity_.cert); });
        testing::SetEndpoint("engine_ca_certificate", certificate_);
        ASSERT_TRUE(LaunchEngineOnFreePorts());
        StartupConfig.PackageFileName = Gbk("客户端 包.7z");
        Click(kStartInstallButton);
        folderAnswers_.push_back(Utf8ToGbk((home_.Path() / "下载").string() + "/"));
        Click(kBrowseButton);
    }

    fs::path Package() const { return home_.Path() / "下载" / "客户端 包.7z"; }

    // Presses the start button; true once the progress timer stopped at the
    // end of the download.
    bool PressStart() {
        Click(kStartDownloadButton);
        return RunUntil([this] { return Window().TimerPeriod(kProgressTimer) == 0; }, 60s);
    }

    // The address the engine was given for the download.
    std::string EngineAddress() {
        const Text reply =
            PostToEngine(R"({"jsonrpc":"2.0","id":1,"method":"aria2.tellStatus","params":["token:)" +
                         EngineRpcClient.RpcSecret + R"(",")" + DownloadTask.TaskGid + R"(",["files"]]})");
        std::smatch uri;
        if (!std::regex_search(reply, uri, std::regex(R"re("uri":"([^"]*)")re"))) return "";
        return std::regex_replace(uri[1].str(), std::regex(R"(\\/)"), "/");
    }

    curltest::SelfSignedIdentity identity_;
    const std::string certificate_ = home_ / "loopback-certificate.pem";
};

// One provider's road: its fake web interface, the share address the cloud
// document names, the address the resolver must give, and the header lines
// each of the engine's requests must carry.
struct Road {
    std::shared_ptr<void> fake;
    std::string shareAddress;
    std::string address;
    std::vector<std::string> lines;
};

struct ProviderCase {
    const char* label;  // for the test's name
    const char* name;
    bool secure;  // the provider's downloads are https
    // The provider's road to the package server at `package` (scheme, host and port).
    Road (*road)(const std::string& package);
};

void PrintTo(const ProviderCase& c, std::ostream* out) { *out << c.label; }

const ProviderCase kProviderCases[] = {
    {"ChaoxingYun", "超星云", false,
     [](const std::string& package) {
         auto fake = std::make_shared<testing::ChaoxingYunFake>();
         fake->location = package + "/chaoxing/package.7z";
         return Road{fake, "fileid42", fake->location, {kChromeAgent, "Referer: " + fake->Url("/")}};
     }},
    {"YunJiexi", "云解析", false,
     [](const std::string& package) {
         auto fake = std::make_shared<testing::YunJiexiFake>();
         const std::string address = package + "/yunjiexi/package.7z?x=1&y=2";
         fake->reply = testing::YunJiexiFake::ReplyFor(address);
         return Road{fake, fake->Url("/s/Ab3x"), address, {kChromeAgent}};
     }},
    {"Direct", "直连", false,
     [](const std::string& package) {
         return Road{nullptr, package + "/direct/package.7z", package + "/direct/package.7z", {kChromeAgent}};
     }},
    {"Feishu", "飞书", true,
     [](const std::string& package) {
         auto fake = std::make_shared<testing::FeishuFake>();
         fake->page = testing::FeishuFake::PageFor(package.substr(std::string("https://").size()), "boxcnTok9");
         return Road{fake,
                     fake->Url("/file/boxcnShare"),
                     package + "/space/api/box/stream/download/all/boxcnTok9",
                     {kMobileAgent, "Upgrade-Insecure-Requests: 1", "cookie: session=s1"}};
     }},
    {"EcWangpan", "ec网盘", false,
     [](const std::string& package) {
         auto fake = std::make_shared<testing::EcWangpanFake>();
         const std::string address = package + "/ecpan/package.7z?sign=0123456789abcdef0123456789abcdef";
         fake->Serve(testing::EcWangpanFake::FileInfoReply(true), R"({"var":{"downloadUrl":")" + address + R"("}})");
         return Road{fake,
                     "https://www.ecpan.cn/web/#/yunpanProxy?path=%2F%23%2Fdrive&data=Xy12&isShare=1",
                     address,
                     {kChromeAgent}};
     }},
    {"Pixeldrain", "pixeldrain", false,
     [](const std::string& package) {
         testing::SetEndpoint("pixeldrain", package);
         return Road{nullptr, "https://pixeldrain.com/u/Ab12", package + "/api/file/Ab12?download", {kChromeAgent}};
     }},
    {"YifangYun", "亿方云", false,
     [](const std::string& package) {
         // Its download address redirects to the file's host.
         auto fake = std::make_shared<testing::YifangYunFake>();
         fake->page = R"(<script>var share = {"file":"file_42","name":"UNIQ42"};</script>)";
         fake->download = package + "/yifang/package.7z";
         return Road{fake,
                     fake->Url("/share/p/q/UNIQ42"),
                     fake->Url("/apps/files/download?file_id=42&scenario=share&unique_name=UNIQ42"),
                     {kChromeAgent}};
     }},
    {"YiErSan", "一二三", true,
     [](const std::string& package) {
         auto fake = std::make_shared<testing::YiErSanFake>();
         fake->aReply = fake->InfoReply();
         fake->finalAddress = package + "/yiersan/package.7z?auth=1";
         return Road{fake, fake->Url("/s/abc-XYZ.html"), fake->finalAddress, {kEdgeAgent}};
     }},
    {"TaiPan", "钛盘", false,
     [](const std::string& package) {
         auto fake = std::make_shared<testing::TaiPanFake>();
         const std::string address = package + "/taipan/package.7z";
         fake->answers = {{"challenge", R"({"status":1,"data":"a b"})"},
                          {"token", R"({"status":1,"data":"tk"})"},
                          {"download_req", R"({"status":1,"data":")" + address + R"("})"}};
         return Road{fake, "https://tmp.link/f/ukey123", address, {kChromeAgent}};
     }},
};

class EachProvider : public ProviderRoadTest, public ::testing::WithParamInterface<ProviderCase> {};

TEST_P(EachProvider, DownloadsThePackageFromTheAddressItsProviderGives) {
    const ProviderCase& c = GetParam();
    const std::string content = testing::MakePackageBytes(768 << 10);
    testing::PackageServer server({.content = content}, c.secure ? &identity_ : nullptr);
    const Road road = c.road(server.Base());

    CloudConfig.ProviderName = Utf8ToGbk(c.name);
    CloudConfig.ShareAddress = road.shareAddress;
    ASSERT_TRUE(PressStart());
    EXPECT_EQ(EngineAddress(), road.address);
    EXPECT_EQ(installations_, 1);
    EXPECT_TRUE(FileText(Package()) == content) << "the package on disk differs";
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        SCOPED_TRACE(request.front());
        for (const std::string& line : road.lines) EXPECT_THAT(request, Contains(line));
        // A referer only where the row names one.
        for (const std::string& line : request) {
            if (line.starts_with("Referer:")) {
                EXPECT_THAT(road.lines, Contains(line));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DispatchTable, EachProvider, ::testing::ValuesIn(kProviderCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The demo services (scripts/demo/demo_server.py) on free ports of their own,
// serving the files of a folder (see WriteDemoFiles) as fast as they go or at
// the rate given; what they print goes to a file beside those files.
class DemoServices {
public:
    DemoServices(const fs::path& files, const char* provider, int bytesPerSecond = 0)
        : port_(testing::FreeTcpPort()), tlsPort_(testing::FreeTcpPort()), errors_(files / "demo-server.err") {
        const std::string script = std::string(QINGLAN_SOURCE_DIR) + "/scripts/demo/demo_server.py";
        const std::string port = std::to_string(port_), tlsPort = std::to_string(tlsPort_), folder = files.string(),
                          rate = std::to_string(bytesPerSecond);
        const char* argv[] = {"python3",    script.c_str(), port.c_str(), folder.c_str(),  rate.c_str(),
                              "--provider", provider,       "--tls-port", tlsPort.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~DemoServices() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    DemoServices(const DemoServices&) = delete;
    DemoServices& operator=(const DemoServices&) = delete;

    // True once both ports answer (Python starts slowly on a busy machine).
    bool Ready() const {
        for (int round = 0; round < 600; ++round) {
            if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) != 0) return false;
            if (Answers(port_) && Answers(tlsPort_)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    int Port() const { return port_; }
    int TlsPort() const { return tlsPort_; }

    // True once no connection is being handled any more: every connection has
    // a thread of its own while it is, beside the two that serve the ports.
    bool Idle() const {
        const std::string status = "/proc/" + std::to_string(pid_) + "/status";
        for (int round = 0; round < 600; ++round) {
            std::ifstream in(status);
            for (std::string line; std::getline(in, line);)
                if (line == "Threads:\t2") return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // What the services printed on their error output.
    std::string Errors() const { return FileText(errors_); }

private:
    static bool Answers(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return answered;
    }

    int port_, tlsPort_;
    fs::path errors_;
    pid_t pid_ = 0;
};

// The demo services' files: the package, and the certificate and key of the
// https port.
void WriteDemoFiles(const fs::path& files, const std::string& package, const curltest::SelfSignedIdentity& identity) {
    fs::create_directories(files);
    std::ofstream(files / "client.7z", std::ios::binary) << package;
    WritePem((files / "tls-cert.pem").string(), [&](FILE* file) { return PEM_write_X509(file, identity.cert); });
    WritePem((files / "tls-key.pem").string(), [&](FILE* file) {
        return PEM_write_PrivateKey(file, identity.key, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

class DemoProvider : public ProviderRoadTest, public ::testing::WithParamInterface<ProviderCase> {
protected:
    // The demo build's endpoint table, its port changed to the demo services' own.
    void UseDemoEndpoints(int port) {
        std::ifstream table(std::string(QINGLAN_SOURCE_DIR) + "/config/endpoints.loopback");
        const std::regex entry(R"(^([A-Za-z0-9_]+)=(.*)$)");
        std::smatch parts;
        for (std::string line; std::getline(table, line);) {
            if (!std::regex_match(line, parts, entry) || parts[1] == "engine_ca_certificate") continue;
            testing::SetEndpoint(parts[1], std::regex_replace(parts[2].str(), std::regex("127\\.0\\.0\\.1:27811"),
                                                              "127.0.0.1:" + std::to_string(port)));
        }
    }
};

TEST_P(DemoProvider, TheDemoDocumentNamesTheProviderWhoseServiceLeadsToThePackage) {
    const ProviderCase& c = GetParam();
    const fs::path files = home_.Path() / "demo-files";
    const std::string content = testing::MakePackageBytes(640 << 10);
    WriteDemoFiles(files, content, identity_);
    DemoServices demo(files, c.name);
    ASSERT_TRUE(demo.Ready()) << demo.Errors();
    UseDemoEndpoints(demo.Port());

    FetchTencentDocsConfig("QinglanDemoDoc01");
    EXPECT_EQ(CloudConfig.ProviderName, Utf8ToGbk(c.name));
    ASSERT_TRUE(PressStart());
    const std::string address = EngineAddress();
    EXPECT_TRUE(address.starts_with(c.secure ? "https://127.0.0.1:" : "http://127.0.0.1:")) << address;
    EXPECT_EQ(installations_, 1);
    EXPECT_TRUE(FileText(Package()) == content) << "the package on disk differs";
    EXPECT_EQ(demo.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(DemoServices, DemoProvider, ::testing::ValuesIn(kProviderCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A connection to the demo services, plain or over TLS (trusting any
// certificate), that asks for the package from its 100th byte on.
class PackageConnection {
public:
    PackageConnection(int port, bool tls) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        if (tls) {
            context_ = SSL_CTX_new(TLS_client_method());
            ssl_ = SSL_new(context_);
            SSL_set_fd(ssl_, fd_);
            if (SSL_connect(ssl_) != 1) return;
        }
        const std::string request = "GET /files/client.7z HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=100-\r\n\r\n";
        connected_ = Write(request);
    }
    // Goes as the engine goes when it has what it needs: the socket closed,
    // over TLS without the closing notice.
    ~PackageConnection() {
        if (ssl_) SSL_free(ssl_);
        if (context_) SSL_CTX_free(context_);
        ::close(fd_);
    }
    PackageConnection(const PackageConnection&) = delete;
    PackageConnection& operator=(const PackageConnection&) = delete;

    // True once `bytes` bytes of the reply have come.
    bool Receive(size_t bytes) {
        char buffer[16384];
        for (size_t got = 0; connected_ && got < bytes;) {
            const long n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return connected_;
    }

private:
    bool Write(const std::string& text) {
        const long n =
            ssl_ ? SSL_write(ssl_, text.data(), static_cast<int>(text.size())) : ::write(fd_, text.data(), text.size());
        return n == static_cast<long>(text.size());
    }

    int fd_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    bool connected_ = false;
};

// The engine ends connections in the middle of the package (it moves on to
// another range, or has what it needs), over https without TLS's closing
// notice, and a readiness check connects and goes without a word: the demo
// services end each such connection quietly, so that nothing on the terminal
// looks like a crash.
TEST(DemoServicesAlone, EndTheConnectionsTheirPeersCutWithoutATraceback) {
    testing::TempFolder home;
    const curltest::SelfSignedIdentity identity;
    WriteDemoFiles(home.Path(), testing::MakePackageBytes(4 << 20), identity);
    // Slow enough that each connection is still in the middle of the package
    // when it is cut.
    DemoServices demo(home.Path(), "直连", 1 << 20);
    ASSERT_TRUE(demo.Ready()) << demo.Errors();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        PackageConnection connection(tls ? demo.TlsPort() : demo.Port(), tls);
        ASSERT_TRUE(connection.Receive(64 << 10));
    }
    ASSERT_TRUE(demo.Idle());
    EXPECT_EQ(demo.Errors(), "");
}

}  // namespace
}  // namespace qinglan
