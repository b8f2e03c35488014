// The engine launch and the JSON-RPC client against the real aria2c on the
// loopback address, downloading from an in-process server that serves ranges.
#include "app/engine/engine_launch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/engine/engine_process.h"
#include "app/engine/engine_rpc_client.h"
#include "app/engine/engine_secret.h"
#include "base/gbk.h"
#include "helpers/engine_test_support.h"
#include "helpers/temp_folder.h"
#include "helpers/test_configuration.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/loopback_ports.h"
#include "support/text/size_texts.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bigger than twice the engine's smallest piece (10 MiB), so it splits the
// download over several connections; the odd size leaves a short last piece.
constexpr size_t kFileSize = 32 * 1024 * 1024 + 12345;

std::string MakeContent(size_t size) {
    std::string data(size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (char& c : data) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = static_cast<char>(state >> 24);
    }
    return data;
}

const std::string& Content() {
    static const std::string kContent = MakeContent(kFileSize);
    return kContent;
}

// Serves the content at /files/package.bin (ranges included); a slow server
// hands it out in small pieces with pauses, so a download stays running.
class FileServer {
public:
    explicit FileServer(bool slow = false) {
        server_.Get("/files/package.bin", [this, slow](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(Content().size(), "application/octet-stream",
                                     [this, slow](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (stopping_) return false;
                                         const size_t piece = slow ? std::min<size_t>(length, 16 * 1024) : length;
                                         if (slow) std::this_thread::sleep_for(20ms);
                                         return sink.write(Content().data() + offset, piece);
                                     });
        });
        server_.Get("/ip", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<dl><dd class=\"fz24\">203.0.113.7 --on-download-complete=/bin/false</dd></dl>",
                            "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~FileServer() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::thread thread_;
};

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The engine process's arguments as the system sees them.
std::vector<std::string> EngineCommandLine() {
    const std::string raw = FileText("/proc/" + std::to_string(EngineProcessId()) + "/cmdline");
    std::vector<std::string> arguments;
    for (size_t at = 0; at < raw.size();) {
        const size_t end = raw.find('\0', at);
        arguments.push_back(raw.substr(at, end - at));
        at = end + 1;
    }
    return arguments;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A blank in the working folder's path: every path must reach the
        // engine as one argument.
        appData_ = home_.Path() / "app data";
        fs::create_directories(appData_);
        ::setenv("XDG_DATA_HOME", appData_.c_str(), 1);
        PrepareWorkingFolder();
        ASSERT_TRUE(
            platform::WriteIniText(WorkingFolderFile("downloadconfig.ini"), Gbk("配置"), Gbk("引擎密钥"), "4096"));
        options_.rpcPort = std::to_string(testing::FreeTcpPort());
        options_.listenPort = std::to_string(testing::FreeTcpPort());
        options_.dhtPort = std::to_string(testing::FreeUdpPort());
        downloads_ = home_.Path() / "下载 目录";
        downloadFolder_ = Utf8ToGbk(downloads_.string());
    }
    void TearDown() override { testing::ClearEndpoints(); }

    bool Launch() { return LaunchEngine(WorkingFolderFile("aria2c"), options_); }

    // Polls the task until it is done or in error (at most a minute).
    TaskStatus WaitUntilFinished(Text& gid) {
        TaskStatus status;
        for (int round = 0; round < 600; ++round) {
            status = TellStatus(gid);
            if (status.StatusText == Gbk("完成") || status.StatusText == "error") break;
            std::this_thread::sleep_for(100ms);
        }
        return status;
    }

    testing::TempFolder home_;
    fs::path appData_;
    fs::path downloads_;
    Text downloadFolder_;  // the same, as the program's text
    EngineLaunchOptions options_;
};

TEST_F(EngineTest, StartsWithOneArgumentPerOptionAndAnswersOnlyToItsSecret) {
    FileServer server;
    testing::SetEndpoint("ip_lookup", server.Url("/ip"));
    ASSERT_TRUE(Launch());
    EXPECT_EQ(EngineRpcClient.RpcPort, options_.rpcPort);
    EXPECT_EQ(EngineRpcClient.RpcSecret, "4096");  // from the settings file

    const std::vector<std::string> arguments = EngineCommandLine();
    const std::string folder = (appData_ / kWorkingFolderName).string() + "/";
    // The run configuration had a name of its own, and is gone.
    const std::string runConfiguration = arguments.at(1).substr(std::string("--conf-path=").size());
    EXPECT_TRUE(runConfiguration.starts_with(folder + "aria2.run-") && runConfiguration.ends_with(".conf") &&
                runConfiguration.size() == folder.size() + std::string("aria2.run-XXXXXX.conf").size())
        << runConfiguration;
    EXPECT_FALSE(fs::exists(runConfiguration));
    for (const std::string& expected :
         {"#--save-session=" + folder + "aria2.session", "--dht-file-path=" + folder + "dht.dat",
          "--rpc-listen-port=" + options_.rpcPort,
          std::string("--bt-external-ip=203.0.113.7 --on-download-complete=/bin/false")})
        EXPECT_NE(std::find(arguments.begin(), arguments.end(), expected), arguments.end()) << expected;
    EXPECT_EQ(arguments.size(), 16u);
    // The secret is nowhere that another account can read: not among the
    // arguments (/proc/PID/cmdline is open to all), and its file is gone.
    for (const std::string& argument : arguments) EXPECT_EQ(argument.find("4096"), std::string::npos) << argument;

    EngineRpcClient.RpcSecret = "4097";
    EXPECT_FALSE(GetEngineVersion());
    EngineRpcClient.RpcSecret = "4096";
    EXPECT_TRUE(GetEngineVersion());
}

TEST_F(EngineTest, DownloadsTheWholeFileWithAndWithoutAName) {
    FileServer server;
    ASSERT_TRUE(Launch());
    struct Case {
        Text out;
        const char* savedAs;
    };
    for (const Case& c : {Case{Gbk("客户端 包.7z"), "客户端 包.7z"}, Case{"", "package.bin"}}) {
        SCOPED_TRACE(c.savedAs);
        Text gid = AddUri(server.Url("/files/package.bin"), {.out = c.out, .dir = downloadFolder_});
        ASSERT_EQ(TextView(gid).size(), 16u) << gid;
        const Text added = gid;
        const TaskStatus status = WaitUntilFinished(gid);
        EXPECT_EQ(gid, added);  // a plain download has no follower
        EXPECT_EQ(status.StatusText, Gbk("完成"));
        EXPECT_EQ(status.PercentText, "100");
        EXPECT_EQ(status.TotalLengthText, std::to_string(kFileSize));
        EXPECT_EQ(status.CompletedText, FormatByteSize(kFileSize));
        EXPECT_EQ(status.RemainingText, "0:0:0");
        EXPECT_TRUE(status.ErrorText.empty());
        const fs::path file = downloads_ / c.savedAs;
        EXPECT_TRUE(FileText(file) == Content()) << "the file on disk differs: " << file;
        fs::remove(file);
    }
}

TEST_F(EngineTest, RemoveTaskEndsARunningDownload) {
    FileServer server(/*slow=*/true);
    ASSERT_TRUE(Launch());
    Text gid = AddUri(server.Url("/files/package.bin"), {.out = "slow.bin", .dir = downloadFolder_});
    ASSERT_FALSE(TextView(gid).empty());
    TaskStatus status;
    for (int round = 0; round < 600 && status.StatusText != Gbk("下载"); ++round) {
        std::this_thread::sleep_for(50ms);
        status = TellStatus(gid);
    }
    ASSERT_EQ(status.StatusText, Gbk("下载"));

    RemoveTask(gid);
    // The task leaves the engine: removed, then its result dropped as well.
    for (int round = 0; round < 600 && !status.StatusText.empty(); ++round) {
        std::this_thread::sleep_for(50ms);
        status = TellStatus(gid);
        EXPECT_NE(status.StatusText, Gbk("下载"));
    }
    EXPECT_TRUE(status.StatusText.empty() || status.StatusText == Gbk("无项目")) << status.StatusText;
}

TEST_F(EngineTest, EmptyTaskIdGivesTheEmptyStatus) {
    ASSERT_TRUE(Launch());
    Text gid;
    const TaskStatus status = TellStatus(gid);
    EXPECT_EQ(gid, "");
    EXPECT_EQ(status.StatusText, "");
    EXPECT_EQ(status.TotalLengthText, "");
    EXPECT_EQ(status.CompletedText, "0Byte");
    EXPECT_EQ(status.SpeedText, "0Byte");
    EXPECT_EQ(status.PercentText, "0");
    EXPECT_EQ(status.RemainingText, "0:0:0");
    // An engine that refuses the request: no task id.
    EngineRpcClient.RpcSecret = "wrong";
    EXPECT_EQ(AddUri("http://127.0.0.1:1/a", {.dir = downloadFolder_}), "");
}

// A JSON-RPC request straight to the engine, as any local process or web page
// could send it; the reply's body and its headers.
struct RawReply {
    std::string body;
    httplib::Headers headers;
};
RawReply AskEngine(const std::string& method, const std::string& secret, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", std::stoi(EngineRpcClient.RpcPort));
    const std::string body =
        R"({"jsonrpc":"2.0","method":")" + method + R"(","params":["token:)" + secret + R"("],"id":1})";
    RawReply reply;
    if (auto result = method == "OPTIONS" ? client.Options("/jsonrpc", headers)
                                          : client.Post("/jsonrpc", headers, body, "application/json")) {
        reply.body = result->body;
        reply.headers = result->headers;
    }
    return reply;
}

TEST_F(EngineTest, AnswersOnlyToThisStartsSecretAndToNoOtherOrigin) {
    // No secret of the user's: a new one of 128 bits at every start.
    ASSERT_TRUE(platform::WriteIniText(WorkingFolderFile("downloadconfig.ini"), Gbk("配置"), Gbk("引擎密钥"), ""));
    ASSERT_TRUE(Launch());
    const Text secret = EngineRpcClient.RpcSecret;
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_NE(AskEngine("aria2.getVersion", secret).body.find("\"version\""), std::string::npos);
    // The fixed three digits of old, and the secret of an earlier start, are refused.
    for (const std::string& refused : {std::string("738"), std::string("")}) {
        EXPECT_NE(AskEngine("aria2.getVersion", refused).body.find("Unauthorized"), std::string::npos) << refused;
    }
    ASSERT_TRUE(Launch());
    EXPECT_NE(EngineRpcClient.RpcSecret, secret);
    EXPECT_NE(AskEngine("aria2.getVersion", secret).body.find("Unauthorized"), std::string::npos);

    // A web page of another origin gets no leave to read an answer or to send
    // a JSON request: the engine grants no origin in its answer or its preflight.
    const httplib::Headers page{{"Origin", "http://evil.example"}};
    const RawReply answer = AskEngine("aria2.getVersion", EngineRpcClient.RpcSecret, page);
    EXPECT_NE(answer.body.find("\"version\""), std::string::npos);
    EXPECT_EQ(answer.headers.count("Access-Control-Allow-Origin"), 0u);
    const RawReply preflight = AskEngine("OPTIONS", "",
                                         {{"Origin", "http://evil.example"},
                                          {"Access-Control-Request-Method", "POST"},
                                          {"Access-Control-Request-Headers", "content-type"}});
    for (const char* grant :
         {"Access-Control-Allow-Origin", "Access-Control-Allow-Methods", "Access-Control-Allow-Headers"})
        EXPECT_EQ(preflight.headers.count(grant), 0u) << grant;

    // The three digits work only when the user has set them.
    ASSERT_TRUE(platform::WriteIniText(WorkingFolderFile("downloadconfig.ini"), Gbk("配置"), Gbk("引擎密钥"), "738"));
    ASSERT_TRUE(Launch());
    EXPECT_NE(AskEngine("aria2.getVersion", "738").body.find("\"version\""), std::string::npos);
}

TEST_F(EngineTest, ATakenPortGivesAFreeOneAndTheDownloadGoesThroughIt) {
    FileServer server;
    const testing::PortHolder other(std::stoi(options_.rpcPort));
    ASSERT_NE(other.Port(), 0);
    ASSERT_TRUE(Launch());
    EXPECT_NE(EngineRpcClient.RpcPort, options_.rpcPort);
    EXPECT_EQ(platform::LoopbackPortListener(std::stoi(EngineRpcClient.RpcPort), EngineProcessId()),
              platform::PortListener::Process);
    Text gid = AddUri(server.Url("/files/package.bin"), {.out = "taken.bin", .dir = downloadFolder_});
    EXPECT_EQ(WaitUntilFinished(gid).StatusText, Gbk("完成"));
    EXPECT_TRUE(FileText(downloads_ / "taken.bin") == Content());
}

// A local process of another kind on a loopback port, answering every
// JSON-RPC request as an engine would (or as no engine would), and counting
// the requests it gets.
class Impostor {
public:
    explicit Impostor(const char* reply, int port = 0) {
        server_.Post("/jsonrpc", [this, reply](const httplib::Request&, httplib::Response& res) {
            ++asked;
            res.set_content(reply, "application/json-rpc");
        });
        port_ = port ? (server_.bind_to_port("127.0.0.1", port) ? port : 0) : server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (port_ > 0 && !server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~Impostor() {
        server_.stop();
        thread_.join();
    }
    int Port() const { return port_; }
    std::atomic<int> asked{0};

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// Every request of the engine client, as the program's roads send them.
void SendEveryRequest() {
    EXPECT_FALSE(GetEngineVersion());
    EXPECT_EQ(AddUri("http://127.0.0.1:1/a", {.out = "a"}), "");
    Text gid = "2089b05ecca3d829";
    EXPECT_EQ(TellStatus(gid).StatusText, "");
    RemoveTask(gid);
    ShutdownEngine();
}

TEST_F(EngineTest, AListenerThatIsNotTheEngineIsNeverAsked) {
    ASSERT_TRUE(Launch());
    const Text enginePort = EngineRpcClient.RpcPort;
    // Answers that an engine would give, and one that a careless reader
    // would run as script.
    for (const char* reply :
         {R"({"id":1,"jsonrpc":"2.0","result":{"version":"1.36.0","status":"complete"}})", "0); for(;;){} (0"}) {
        SCOPED_TRACE(reply);
        Impostor impostor(reply);
        ASSERT_GT(impostor.Port(), 0);
        EngineRpcClient.RpcPort = std::to_string(impostor.Port());
        SendEveryRequest();
        EXPECT_EQ(impostor.asked, 0) << "the secret went to another process";
    }
    // The engine itself still counts, and no longer once it has ended.
    EngineRpcClient.RpcPort = enginePort;
    EXPECT_TRUE(GetEngineVersion());
    ASSERT_TRUE(StopEngineProcess());
    EXPECT_FALSE(GetEngineVersion());
    EXPECT_TRUE(platform::LoopbackPortFree(std::stoi(enginePort)));  // ended at once, its port free again
    // Whoever takes its port then gets nothing either.
    Impostor successor(R"({"id":1,"jsonrpc":"2.0","result":{"version":"1.36.0","status":"complete"}})",
                       std::stoi(enginePort));
    ASSERT_GT(successor.Port(), 0);
    SendEveryRequest();
    EXPECT_EQ(successor.asked, 0) << "the secret went to the port's next holder";
}

TEST_F(EngineTest, LoadsItsOwnLibraryFromItsFolder) {
    ASSERT_TRUE(Launch());
    const std::string maps = FileText("/proc/" + std::to_string(EngineProcessId()) + "/maps");
    const std::string own = (appData_ / kWorkingFolderName / "libaria2.so.0").string();
    EXPECT_NE(maps.find(own), std::string::npos);
    EXPECT_EQ(maps.find("/libaria2.so.0.0.0"), std::string::npos) << "the system's library was loaded";
}

TEST_F(EngineTest, ShutdownEngineEndsTheProcess) {
    ASSERT_TRUE(Launch());
    ShutdownEngine();
    EXPECT_TRUE(WaitForEngineProcessEnd(10s));
    EXPECT_FALSE(GetEngineVersion());
}

TEST_F(EngineTest, AnEngineThatDoesNotRunGivesFalse) {
    // Missing: nothing to start.
    EXPECT_FALSE(LaunchEngine((home_.Path() / "nowhere" / "aria2c").string(), options_));
    // Started, but refused by the engine: it ends at once.
    EngineLaunchOptions badPort = options_;
    badPort.rpcPort = "70000";
    EXPECT_FALSE(LaunchEngine(WorkingFolderFile("aria2c"), badPort));
    EXPECT_TRUE(WaitForEngineProcessEnd(1s));
}

TEST_F(EngineTest, AnEngineThatNeverAnswersIsGivenUpAfterTheBoundedWait) {
    const fs::path fake = home_.Path() / "mute" / "aria2c";
    fs::create_directories(fake.parent_path());
    std::ofstream(fake) << "#!/bin/sh\nexec sleep 20\n";
    fs::permissions(fake, fs::perms::owner_all);
    std::ofstream(fake.parent_path() / "aria2.conf") << "enable-rpc=true\n";
    EXPECT_FALSE(LaunchEngine(fake.string(), options_));
    EXPECT_TRUE(EngineProcessRunning());  // it was still there: the wait ended by time
}

TEST(EngineArguments, DefaultsAndPathsAsTheEngineReadsThem) {
    struct Case {
        const char* enginePath;
        const char* folder;
    };
    // A "\\" is a character of a folder's name here, kept in every path.
    for (const Case& c :
         {Case{"/home/u/.local/share/qinglan-downloader/aria2c", "/home/u/.local/share/qinglan-downloader/"},
          Case{"/home/u/back\\slash/aria2c", "/home/u/back\\slash/"},
          Case{"/opt/aria2c/bin/aria2c", "/opt/aria2c/bin/"}, Case{"aria2c", ""},
          Case{"/opt/engine/aria2c-1.36", ""}}) {
        SCOPED_TRACE(c.enginePath);
        EngineCommand command = ResolveEngineCommand(c.enginePath, {.secret = "123"});
        EXPECT_EQ(command.runConfigurationPath, "");  // named only when written
        const std::string folder = c.folder;
        command.runConfigurationPath = folder + "aria2.run-Ab12Cd.conf";
        const std::vector<Text> expected{
            "--conf-path=" + folder + "aria2.run-Ab12Cd.conf",
            "#--save-session=" + folder + "aria2.session",
            "--input-file=" + folder + "aria2.session",
            "--rpc-listen-port=7022",
            "--listen-port=7055",
            "--dht-listen-port=7033",
            "--enable-rpc=true",
            "--rpc-allow-origin-all=false",
            "--disable-ipv6=false",
            "--enable-dht=true",
            "--enable-dht6=true",
            "--dht-file-path=" + folder + "dht.dat",
            "--dht-file-path6=" + folder + "dht6.dat",
            "--bt-external-ip=",
            "--stop-with-process=4711",
        };
        EXPECT_EQ(EngineArguments(command, "", "4711"), expected);
        EXPECT_EQ(command.configurationPath, folder + "aria2.conf");
    }
    // Given paths are taken as they are, blanks and all.
    testing::TempFolder home;
    home.UseAsAppData();
    const EngineCommand given =
        ResolveEngineCommand("/x/aria2c", {.configurationPath = "/my conf/a.conf", .sessionPath = "/s s"});
    EXPECT_EQ(given.configurationPath, "/my conf/a.conf");
    EXPECT_EQ(given.sessionPath, "/s s");
    EXPECT_EQ(EngineArguments(given, "1.2.3.4 --enable-rpc=false", "1")[13],
              "--bt-external-ip=1.2.3.4 --enable-rpc=false");
}

TEST(EngineSecret, IsTheSettingWhenSetElseNewAtEveryStart) {
    testing::TempFolder home;
    home.UseAsAppData();
    fs::create_directories(home.WorkingFolder());
    const Text settings = WorkingFolderFile("downloadconfig.ini");
    const auto expectNew = [](const char* why) {
        const Text first = EngineSecret();
        const Text second = EngineSecret();
        EXPECT_EQ(first.size(), kEngineSecretBits / 4u) << why;  // hex digits of 128 random bits
        EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), Text::npos) << why;
        EXPECT_NE(first, second) << why;
        EXPECT_EQ(EngineSecretSetting(), "") << why;
    };
    expectNew("no file");
    ASSERT_TRUE(platform::WriteIniText(settings, Gbk("配置"), Gbk("下载目录"), "/d"));
    expectNew("no key");
    ASSERT_TRUE(platform::WriteIniText(settings, Gbk("配置"), Gbk("引擎密钥"), ""));
    expectNew("empty");
    ASSERT_TRUE(platform::WriteIniText(settings, Gbk("配置"), Gbk("引擎密钥"), "k3y"));
    EXPECT_EQ(EngineSecretSetting(), "k3y");
    EXPECT_EQ(EngineSecret(), "k3y");
    EXPECT_EQ(ResolveEngineCommand("/x/aria2c", {}).secret, "k3y");
}

TEST(EngineSecret, ReachesTheEngineInANewFileOfTheOwnersAloneForEachStart) {
    testing::TempFolder home;
    const fs::path conf = home.Path() / "aria2.conf";
    std::ofstream(conf) << "enable-rpc=true\nrpc-secret=from-the-file";  // no line end at the end
    // What an earlier version left, and a link another program planted: neither is taken.
    std::ofstream(home.Path() / "aria2.run.conf") << "left over";
    fs::create_symlink(home.Path() / "elsewhere", home.Path() / "aria2.run-XXXXXX.conf");
    EngineCommand command = ResolveEngineCommand((home.Path() / "aria2c").string(), {.secret = "s3cret"});
    ASSERT_TRUE(WriteRunConfiguration(command));
    const fs::path first = command.runConfigurationPath;
    EXPECT_EQ(first.parent_path(), home.Path());
    EXPECT_EQ(FileText(first), "enable-rpc=true\nrpc-secret=from-the-file\nrpc-secret=s3cret\n");
    EXPECT_EQ(fs::status(first).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // A second start beside it gets a file of its own. A build that names a
    // certificate for the engine to trust (the demo's) puts it in.
    testing::SetEndpoint("engine_ca_certificate", "/demo/tls-cert.pem");
    ASSERT_TRUE(WriteRunConfiguration(command));
    testing::ClearEndpoints();
    EXPECT_NE(fs::path(command.runConfigurationPath), first);
    EXPECT_EQ(FileText(command.runConfigurationPath),
              "enable-rpc=true\nrpc-secret=from-the-file\nca-certificate=/demo/tls-cert.pem\nrpc-secret=s3cret\n");
    EXPECT_EQ(FileText(first), "enable-rpc=true\nrpc-secret=from-the-file\nrpc-secret=s3cret\n");
    EXPECT_EQ(FileText(home.Path() / "aria2.run.conf"), "left over");
    EXPECT_FALSE(fs::exists(home.Path() / "elsewhere"));
    // No configuration file: nothing is written, and the engine is not started.
    command.configurationPath = (home.Path() / "missing.conf").string();
    EXPECT_FALSE(WriteRunConfiguration(command));
}

TEST(ExternalIp, IsTheTextBetweenTheMarkersOrEmpty) {
    httplib::Server server;
    server.Get("/with", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<dd>x</dd><dd class=\"fz24\">198.51.100.4</dd><dd class=\"fz24\">9</dd>", "text/html");
    });
    server.Get("/without", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<dd class=fz24>198.51.100.4</dd>", "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    struct Case {
        std::string address;
        const char* ip;
    };
    for (const Case& c : {Case{base + "/with", "198.51.100.4"}, Case{base + "/without", ""},
                          Case{base + "/missing", ""}, Case{"", ""}}) {
        testing::SetEndpoint("ip_lookup", c.address);
        EXPECT_EQ(LookupExternalIp(), c.ip) << c.address;
    }
    testing::ClearEndpoints();
    server.stop();
    thread.join();
    testing::SetEndpoint("ip_lookup", base + "/with");  // the server is gone
    EXPECT_EQ(LookupExternalIp(), "");
    testing::ClearEndpoints();
}

}  // namespace
}  // namespace qinglan
