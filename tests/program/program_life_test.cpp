// The program's life as a process, whatever the network, the user or the
// display does: a cloud document that comes after the start-up watchdog has
// fired, a close during a long installation, and the display going away. Each
// ends the program cleanly (an exit, never a signal) and its engine with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/common/working_folder.h"
#include "base/gbk.h"
#include "helpers/archive_files.h"
#include "helpers/curl_test_support.h"
#include "helpers/engine_test_support.h"
#include "helpers/program_process.h"
#include "helpers/temp_folder.h"
#include "helpers/virtual_display.h"
#include "platform/ini_file.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProgramOptions;
using testing::ProgramProcess;

// "exit N" or "signal N", for the failure messages.
std::string Describe(int status) {
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "exit " + std::to_string(WEXITSTATUS(status));
}

// What the sanitizers of a sanitized build reported on the program's
// standard error; empty when nothing.
std::string SanitizerReport(const ProgramProcess& program) {
    const std::string errors = program.ErrorOutput();
    for (const char* mark : {"Sanitizer", "runtime error:"})
        if (errors.find(mark) != std::string::npos) return errors;
    return {};
}

// The program ends by itself within `wait`, with status 0, having run its exit
// routines once; `stuck` is the failure message when it is still alive then.
void ExpectEndsCleanly(ProgramProcess& program, std::chrono::seconds wait, const char* stuck) {
    const std::optional<int> status = program.WaitForExit(wait);
    ASSERT_TRUE(status) << stuck;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Describe(*status);
    EXPECT_EQ(program.CountLines("ended"), 1) << "the exit routines did not run once";
}

// Once the program has ended (and while it is not reaped, so that an engine
// watching for its end still sees it): no process that names the data folder
// (its engine) runs on.
bool NothingOfItRunsOn(const fs::path& home) {
    for (int i = 0; i < 500 && !testing::ProcessesNaming(home.string()).empty(); ++i) std::this_thread::sleep_for(20ms);
    return testing::ProcessesNaming(home.string()).empty();
}

// A service whose answer to one address waits until the test lets it go; the
// cloud document, when that is not the held address, comes at once, and so
// does a picture (which is none) at kPicturePath.
class HeldService {
public:
    HeldService(const std::string& heldPath, std::string document) : document_(std::move(document)) {
        const auto held = [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            asked_ = true;
            released_.notify_all();
            released_.wait_for(lock, 30s, [this] { return letGo_; });
            response.set_content(document_, "text/plain; charset=utf-8");
            answered_ = true;
            released_.notify_all();
        };
        server_.Server().Get(heldPath, held);
        server_.Server().Post(heldPath, held);
        server_.Server().Get(kDocumentPath, [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            response.set_content(document_, "text/plain; charset=utf-8");
        });
        server_.Server().Get(kPicturePath, [](const httplib::Request&, httplib::Response& response) {
            response.set_content("no picture", "image/png");
        });
        server_.Start();
    }
    // `document` with "$SERVICE" replaced by the service's address.
    void SetDocument(const std::string& document) {
        std::string text = document;
        for (size_t at; (at = text.find("$SERVICE")) != std::string::npos;) text.replace(at, 8, Address());
        std::lock_guard lock(mutex_);
        document_ = text;
    }
    ~HeldService() { LetGo(); }
    std::string Address() const { return server_.Url(""); }
    void LetGo() {
        std::lock_guard lock(mutex_);
        letGo_ = true;
        released_.notify_all();
    }
    bool WaitUntilAsked() {
        std::unique_lock lock(mutex_);
        return released_.wait_for(lock, 30s, [this] { return asked_; });
    }
    bool WaitUntilAnswered() {
        std::unique_lock lock(mutex_);
        return released_.wait_for(lock, 30s, [this] { return answered_; });
    }

    static constexpr char kDocumentPath[] = "/dop-api/opendoc";
    static constexpr char kPicturePath[] = "/picture";

private:
    std::string document_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool letGo_ = false;
    bool asked_ = false;
    bool answered_ = false;
    curltest::LoopbackServer<> server_;
};

// The cloud-document service whose answer is held.
class HeldDocumentService : public HeldService {
public:
    HeldDocumentService() : HeldService(kDocumentPath, "公告内容：【晚到的公告】") {}
};

constexpr char kWatchdogMessage[] = "信息：|获取云端数据失败，请尝试重新运行";

ProgramOptions LateDocumentProgram(const std::string& home, const HeldDocumentService& service) {
    return {.home = home,
            .configuration = "下载器标题<晚到测试>下载器标题\r\n文档名称<腾讯文档id>文档名称",
            .endpoints = {"tencent_docs=" + service.Address()},
            .timerPeriods = {"判断预加载窗口=500"}};
}

// The document comes while the watchdog's message shows: the worker finishes
// its start-up and destroys the loading window beneath the message, which the
// user confirms afterwards. The program ends as the watchdog says, by itself.
TEST(ProgramLife, ADocumentThatComesAfterTheWatchdogMeetsItsMessageAndTheProgramEnds) {
    testing::HoldProgramPortsLock();
    testing::TempFolder home;
    HeldDocumentService service;
    ProgramProcess program(LateDocumentProgram(home.Path().string(), service));
    EXPECT_EQ(program.WaitForLine("message"), kWatchdogMessage);
    service.LetGo();
    ASSERT_TRUE(service.WaitUntilAnswered());
    ExpectEndsCleanly(program, 20s, "the program did not end");
    EXPECT_TRUE(NothingOfItRunsOn(home.Path())) << "the engine outlives the program";
}

// The user confirms the message while the document is still on its way: the
// program ends at once, the worker's fetch notwithstanding.
TEST(ProgramLife, TheWatchdogsMessageConfirmedDuringTheFetchEndsTheProgramAtOnce) {
    testing::HoldProgramPortsLock();
    testing::TempFolder home;
    HeldDocumentService service;
    ProgramOptions options = LateDocumentProgram(home.Path().string(), service);
    options.environment = {"QINGLAN_TEST_ANSWER=at-once"};
    ProgramProcess program(options);
    EXPECT_EQ(program.WaitForLine("message"), kWatchdogMessage);
    ExpectEndsCleanly(program, 20s, "the program did not end");
    EXPECT_TRUE(NothingOfItRunsOn(home.Path())) << "the engine outlives the program";
}

// How the user ends the program while it installs.
struct InstallationEnd {
    const char* name;
    const char* command;  // a command of the test program, or null for SIGTERM
};

void PrintTo(const InstallationEnd& end, std::ostream* out) { *out << end.name; }

// The package lies complete in the download folder, so the start button goes
// straight to its installation.
class InstallationUnderWay : public ::testing::Test {
protected:
    void SetUp() override {
        testing::HoldProgramPortsLock();
        downloads_ = home_.Path() / "下载";
        fs::create_directories(downloads_);
        // A package whose extraction takes a while (a gigabyte of zeros), which
        // a cancel cuts short at once.
        testing::RunTool("head -c 1G /dev/zero | 7z a -bd -mx=1 -sizeros.bin " +
                         testing::Quoted(downloads_ / "client.7z"));
        // The download folder the user chose in an earlier run.
        fs::create_directories(home_.WorkingFolder());
        fs::permissions(home_.WorkingFolder(), fs::perms::owner_all);
        ASSERT_TRUE(platform::WriteIniText(Utf8ToGbk((home_.WorkingFolder() / "downloadconfig.ini").string()),
                                           Gbk("配置"), Gbk("下载目录"), Utf8ToGbk(downloads_.string() + "/")));
    }

    ProgramOptions Program(const std::string& display = {}) const {
        return {.home = home_.Path().string(),
                .configuration = "下载器标题<安装测试>下载器标题\r\n下载器文件名<client.7z>下载器文件名",
                .display = display};
    }

    // Takes the program to its installation, and returns once the archiver
    // writes the file; false when it did not get there.
    bool StartInstalling(ProgramProcess& program) {
        if (!program.WaitForFirstPage()) return false;
        engine_ = program.Engine();
        program.Send("click 按钮EX10");  // the welcome page's 开始安装: the folder page
        program.Send("click 按钮EX2");   // 开始下载: the package is there, so it is installed
        if (program.WaitForLine("dialog") != "Extracting") return false;
        for (int i = 0; i < 3000 && !(fs::exists(Unpacked()) && fs::file_size(Unpacked()) > 0); ++i)
            std::this_thread::sleep_for(10ms);
        return true;
    }

    // The program ends by itself, and nothing of it stays behind; the
    // extraction stopped short (the whole file would take a gigabyte), and
    // what it wrote stays as the archiver left it.
    void ExpectEndedSoon(ProgramProcess& program) {
        ExpectEndsCleanly(program, 10s, "the program stays alive");
        EXPECT_TRUE(testing::WaitForProcessGone(engine_, 5s));
        if (fs::exists(Unpacked())) {
            EXPECT_LT(fs::file_size(Unpacked()), 1u << 30);
        }
    }

    fs::path Unpacked() const { return downloads_ / "zeros.bin"; }

    testing::TempFolder home_;
    fs::path downloads_;
    pid_t engine_ = 0;
};

class EndDuringTheInstallation : public InstallationUnderWay, public ::testing::WithParamInterface<InstallationEnd> {};

// The user ends the program while the archiver extracts. The extraction is
// cancelled and the program ends as soon as it returns: nothing of the program
// stays behind.
TEST_P(EndDuringTheInstallation, CancelsTheExtractionAndEndsTheProgram) {
    ProgramProcess program(Program());
    ASSERT_TRUE(StartInstalling(program));
    if (GetParam().command) {
        program.Send(GetParam().command);
    } else {
        ::kill(program.Pid(), SIGTERM);
    }
    ExpectEndedSoon(program);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndDuringTheInstallation,
                         ::testing::Values(InstallationEnd{"CloseButton", "click 按钮_关闭"},
                                           InstallationEnd{"WindowManagerClose", "close"},
                                           InstallationEnd{"TerminationSignal", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// The session ends while the start button's handler waits for a provider that
// keeps its answer (a stalled network, each of its requests allowed minutes):
// the termination signal ends the program at once, and its engine with it.
TEST(ProgramLife, ATerminationSignalWhileAProviderKeepsItsAnswerEndsTheProgramAtOnce) {
    testing::HoldProgramPortsLock();
    testing::TempFolder home;
    HeldService provider("/api_v2/token", "网盘名称：【钛盘】分享地址：【http://127.0.0.1/f/key】");
    fs::create_directories(home.WorkingFolder());
    fs::permissions(home.WorkingFolder(), fs::perms::owner_all);
    ASSERT_TRUE(platform::WriteIniText(Utf8ToGbk((home.WorkingFolder() / "downloadconfig.ini").string()), Gbk("配置"),
                                       Gbk("下载目录"), Utf8ToGbk((home.Path() / "下载/").string())));
    ProgramProcess program({.home = home.Path().string(),
                            .configuration =
                                "下载器标题<提供者测试>下载器标题\r\n下载器文件名<client.7z>下载器文件名\r\n"
                                "文档名称<腾讯文档id>文档名称",
                            .endpoints = {"tencent_docs=" + provider.Address(), "taipan_api=" + provider.Address()}});
    ASSERT_TRUE(program.WaitForFirstPage());
    const pid_t engine = program.Engine();
    program.Send("click 按钮EX10");  // 开始安装: the folder page
    program.Send("click 按钮EX2");   // 开始下载: the provider is asked for the address
    ASSERT_TRUE(provider.WaitUntilAsked());
    ::kill(program.Pid(), SIGTERM);
    ExpectEndsCleanly(program, 10s, "the program waits for the provider");
    EXPECT_TRUE(testing::WaitForProcessGone(engine, 5s)) << "the engine outlives the program";
}

// Another client of the display destroys a window of the program, as a tool's
// close does that destroys the window itself (xdotool windowclose): the
// program's top-level window whose title matches `title` exactly.
void DestroyWindowOnDisplay(const testing::VirtualDisplay& display, pid_t program, const std::string& title) {
    // Both conditions (xdotool takes windows that meet either by default), the
    // titles compared in the encoding they have: UTF-8.
    testing::RunTool("LC_ALL=C.UTF-8 DISPLAY=" + display.Name() + " xdotool search --all --pid " +
                     std::to_string(program) + " --name '^" + title + "$' windowclose");
}

// The main window destroyed that way while the archiver extracts: the program
// does not live on without a window, it ends as a close of the main window
// ends it.
TEST_F(InstallationUnderWay, AMainWindowDestroyedByAnotherClientEndsTheProgram) {
    testing::VirtualDisplay display(1024, 640);
    ASSERT_FALSE(display.Name().empty());
    ProgramProcess program(Program(display.Name()));
    ASSERT_TRUE(StartInstalling(program));
    DestroyWindowOnDisplay(display, program.Pid(), "正在安装");
    ExpectEndedSoon(program);
}

// The watchdog's message destroyed that way, while the document is still on
// its way: the message counts as confirmed, and the program ends.
TEST(ProgramLife, TheWatchdogsMessageDestroyedByAnotherClientEndsTheProgram) {
    testing::HoldProgramPortsLock();
    testing::TempFolder home;
    testing::VirtualDisplay display(1024, 640);
    ASSERT_FALSE(display.Name().empty());
    HeldDocumentService service;
    ProgramOptions options = LateDocumentProgram(home.Path().string(), service);
    options.display = display.Name();
    ProgramProcess program(options);
    EXPECT_EQ(program.WaitForLine("message"), kWatchdogMessage);
    DestroyWindowOnDisplay(display, program.Pid(), "信息：");
    ExpectEndsCleanly(program, 10s, "the program stays alive");
}

// How the user closes the main window on a real display, where it fades in
// and out: one or two commands to the test program, the first some time after
// the window first shows, the second 60 ms after the first.
struct CloseOnTheDisplay {
    const char* name;
    std::chrono::milliseconds settle;  // from the window's first showing to the first command
    const char* first;
    const char* second;  // or null
};

void PrintTo(const CloseOnTheDisplay& close, std::ostream* out) { *out << close.name; }

class CloseWhileTheWindowFades : public ::testing::TestWithParam<CloseOnTheDisplay> {};

// Each step of a fade lets waiting events run, a close among them: a close
// while the window fades in, or a second click on the close button while it
// fades out, closes the window under the fade. The program ends by itself,
// never by a signal, and leaves no engine behind.
TEST_P(CloseWhileTheWindowFades, EndsTheProgram) {
    testing::HoldProgramPortsLock();
    testing::TempFolder home;
    testing::VirtualDisplay display(1024, 640);
    ASSERT_FALSE(display.Name().empty());
    ProgramProcess program(
        {.home = home.Path().string(), .configuration = "下载器标题<淡入测试>下载器标题", .display = display.Name()});
    ASSERT_TRUE(program.WaitForFirstPage());
    const pid_t engine = program.Engine();
    std::this_thread::sleep_for(GetParam().settle);
    program.Send(GetParam().first);
    if (GetParam().second) {
        std::this_thread::sleep_for(60ms);  // well inside the fade-out
        program.Send(GetParam().second);
    }
    ExpectEndsCleanly(program, 10s, "the program stays alive");
    EXPECT_TRUE(testing::WaitForProcessGone(engine, 5s)) << "the engine outlives the program";
}

INSTANTIATE_TEST_SUITE_P(Closes, CloseWhileTheWindowFades,
                         ::testing::Values(CloseOnTheDisplay{"CloseButtonAsItOpens", 0ms, "click 按钮_关闭", nullptr},
                                           CloseOnTheDisplay{"WindowManagerCloseAsItOpens", 0ms, "close", nullptr},
                                           CloseOnTheDisplay{"DoubleClickOnTheCloseButton", 500ms, "click 按钮_关闭",
                                                             "click 按钮_关闭"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The X server goes away under the running program (a crash of the display, a
// session whose server ends first): the program ends by an exit, not by a
// signal, and its engine ends with it.
TEST(ProgramLife, LosingTheDisplayEndsTheProgramAndItsEngine) {
    testing::HoldProgramPortsLock();
    testing::TempFolder home;
    testing::VirtualDisplay display(1024, 640);
    ASSERT_FALSE(display.Name().empty());
    ProgramProcess program(
        {.home = home.Path().string(), .configuration = "下载器标题<显示测试>下载器标题", .display = display.Name()});
    ASSERT_TRUE(program.WaitForFirstPage());
    const pid_t engine = program.Engine();
    // Then waiting in its message loop, as it mostly is.
    std::this_thread::sleep_for(300ms);
    display.KillServer();
    const std::optional<int> status = program.WaitForExit(20s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << Describe(*status);
    EXPECT_EQ(program.CountLines("ended"), 1) << "the exit routines did not run once";
    EXPECT_TRUE(testing::WaitForProcessGone(engine, 5s)) << "the engine outlives the program";
    EXPECT_EQ(SanitizerReport(program), "");
}

// Where start-up is when its end comes.
enum class StartupMoment {
    LoadingWindowShows,  // the worker has just begun
    IpLookup,            // the worker waits for the IP-lookup page, before the engine's start
    EngineStart,         // the engine has read its run configuration and the worker waits for its answer
    CloudDocument,       // the engine runs and the worker waits for the cloud document
};

struct StartupEnd {
    const char* name;
    StartupMoment moment;
    bool displayLost;  // the X display goes away; otherwise a termination signal comes
};

void PrintTo(const StartupEnd& end, std::ostream* out) { *out << end.name; }

class EndDuringStartup : public ::testing::TestWithParam<StartupEnd> {
protected:
    fs::path Working() const { return home_.Path() / kWorkingFolderName; }

    // The run configurations (with the engine's secret) in the working folder.
    std::vector<std::string> RunConfigurations() const {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(Working(), error))
            if (entry.path().filename().string().rfind("aria2.run-", 0) == 0) found.push_back(entry.path());
        return found;
    }

    // The worker has written the run configuration and started the engine.
    bool WaitUntilTheEngineStarts() const {
        for (int i = 0; i < 3000; ++i) {
            if (!RunConfigurations().empty() && !testing::ProcessesNaming(home_.Path().string()).empty()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    testing::TempFolder home_;
};

// The end comes at one moment of start-up, while the worker is still at work:
// the worker goes on meanwhile (whatever it waited for is let go at once), and
// must meet nothing that the end has destroyed. The program ends by an exit,
// never a signal, having run its exit routines once; its engine goes with it
// (the program stays unreaped until this is seen, so the engine's own watch on
// it cannot end it); the engine's secret stays nowhere on disk; the settings
// of an earlier run stay; and a sanitized build reports nothing.
TEST_P(EndDuringStartup, EndsTheProgramWithItsEngineAndLeavesNoSecret) {
    const StartupEnd& end = GetParam();
    testing::HoldProgramPortsLock();
    fs::create_directories(Working());
    fs::permissions(Working(), fs::perms::owner_all);
    const fs::path settings = Working() / "downloadconfig.ini";
    ASSERT_TRUE(platform::WriteIniText(Utf8ToGbk(settings.string()), Gbk("配置"), Gbk("下载目录"),
                                       Utf8ToGbk((home_.Path() / "下载/").string())));
    std::optional<testing::VirtualDisplay> display;
    if (end.displayLost) {
        display.emplace(1024, 640);
        ASSERT_FALSE(display->Name().empty());
    }
    const bool documentHeld = end.moment == StartupMoment::CloudDocument;
    HeldService service(documentHeld ? HeldService::kDocumentPath : "/ip", "");
    // A document that sends the worker on to another request, the picture's.
    service.SetDocument("公告内容：【启动中的结束】img：【$SERVICE" + std::string(HeldService::kPicturePath) + "】");
    ProgramOptions options{.home = home_.Path().string(),
                           .configuration = "下载器标题<启动测试>下载器标题\r\n文档名称<腾讯文档id>文档名称",
                           .endpoints = {"tencent_docs=" + service.Address()},
                           .display = display ? display->Name() : ""};
    if (end.moment == StartupMoment::IpLookup) options.endpoints.push_back("ip_lookup=" + service.Address() + "/ip");
    if (end.moment == StartupMoment::EngineStart) {
        // A certificate file that is a pipe nobody writes to: the engine opens
        // its port, then waits at reading it, and never answers.
        const fs::path pipe = home_.Path() / "ca.pem";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        options.endpoints.push_back("engine_ca_certificate=" + pipe.string());
    }
    // Where the worker then goes on without the window system (the engine is
    // yet to start or to answer), the end waits for it to finish, as a slow
    // end would: what it does after the end has begun is all done by then.
    if (end.moment == StartupMoment::IpLookup || end.moment == StartupMoment::EngineStart)
        options.environment.push_back("QINGLAN_TEST_END_AWAITS_WORKER=1");
    ProgramProcess program(options);

    switch (end.moment) {
        case StartupMoment::LoadingWindowShows:
            ASSERT_TRUE(program.WaitForLine("loading", 60s)) << "no loading window";
            break;
        case StartupMoment::IpLookup:
        case StartupMoment::CloudDocument:
            ASSERT_TRUE(service.WaitUntilAsked()) << "the worker never got there";
            break;
        case StartupMoment::EngineStart:
            ASSERT_TRUE(WaitUntilTheEngineStarts()) << "the engine did not start";
            break;
    }
    if (end.displayLost) {
        display->KillServer();
    } else {
        ::kill(program.Pid(), SIGTERM);
    }
    service.LetGo();

    const std::optional<int> status = program.WaitForExit(60s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << Describe(*status);
    if (!end.displayLost) {
        EXPECT_EQ(WEXITSTATUS(*status), 0) << Describe(*status);
    }
    EXPECT_EQ(program.CountLines("ended"), 1) << "the exit routines did not run once";
    EXPECT_TRUE(NothingOfItRunsOn(home_.Path())) << "the engine outlives the program";
    EXPECT_EQ(RunConfigurations(), std::vector<std::string>{}) << "the engine's secret stays on disk";
    EXPECT_TRUE(fs::exists(settings)) << "the working folder went with the end";
    EXPECT_EQ(SanitizerReport(program), "");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, EndDuringStartup,
    ::testing::Values(StartupEnd{"DisplayLostAsTheLoadingWindowShows", StartupMoment::LoadingWindowShows, true},
                      StartupEnd{"DisplayLostDuringTheIpLookup", StartupMoment::IpLookup, true},
                      StartupEnd{"DisplayLostAsTheEngineStarts", StartupMoment::EngineStart, true},
                      StartupEnd{"DisplayLostDuringTheCloudDocument", StartupMoment::CloudDocument, true},
                      StartupEnd{"TerminationSignalDuringTheIpLookup", StartupMoment::IpLookup, false},
                      StartupEnd{"TerminationSignalAsTheEngineStarts", StartupMoment::EngineStart, false},
                      StartupEnd{"TerminationSignalDuringTheCloudDocument", StartupMoment::CloudDocument, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qinglan
