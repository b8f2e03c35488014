// One large download over the loopback address, twice per round: by a plain
// aria2c run with the program's options, and through the program's own road
// (LaunchEngine, AddUri, TellStatus once a second). Goal: the program's
// download at least 0.97 of plain aria2c's speed, the polling's CPU cost small.
//
//     engine_download_bench [MiB=1024] [rounds=5] [server=sendfile|httplib]
//
// A download's time runs from its start (the spawn, or AddUri) to the last
// write of the file (its modification time), so the once-a-second polling does
// not blur the end. The file is made in a temporary folder and deleted at the
// end; each downloaded copy is compared with it and deleted at once.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/common/working_folder.h"
#include "app/engine/engine_process.h"
#include "app/engine/engine_rpc_client.h"
#include "base/gbk.h"
#include "helpers/download_bench_support.h"

namespace {

namespace fs = std::filesystem;
using namespace qinglan::bench;

// The engine's user and system CPU seconds so far, from /proc.
double ProcessCpu(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces or ')', so splitting starts after the last
    // ')'; close + 2 skips the ')' and the space after it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size()) {
        const size_t end = stat.find(' ', at);
        // The last field has no space after it: end is npos, substr takes the rest, and the loop
        // stops.
        fields.push_back(stat.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // Fields from the state on: utime and stime are the 12th and 13th.
    if (fields.size() < 13) return 0;
    // Clock ticks become seconds: 250 + 50 ticks at 100 ticks per second give 3.0 s.
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Writes `size` bytes of pseudo-random words from a fixed starting state, so each run makes the
// same file; the block holds 2^17 words of 8 bytes, which is 1 MiB.
void MakeFile(const fs::path& path, std::uint64_t size) {
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t written = 0; written < size;) {
        for (auto& word : block) {
            // One shift-and-xor step per word; each word follows from the one before it.
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            word = state;
        }
        // The last piece can be short: 2.5 MiB is written as 1, 1 and 0.5 MiB.
        const std::uint64_t n = std::min<std::uint64_t>(size - written, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
}

// Equal only when both files open and stat, their sizes match, and their mapped bytes compare
// equal. Empty files of the same size are equal without being mapped.
bool SameContent(const fs::path& a, const fs::path& b) {
    const int fa = ::open(a.c_str(), O_RDONLY), fb = ::open(b.c_str(), O_RDONLY);
    struct stat sa {
    }, sb{};
    bool same = fa >= 0 && fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && sa.st_size == sb.st_size;
    if (same && sa.st_size > 0) {
        const size_t size = static_cast<size_t>(sa.st_size);
        void* ma = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fa, 0);
        void* mb = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fb, 0);
        same = ma != MAP_FAILED && mb != MAP_FAILED && std::memcmp(ma, mb, size) == 0;
        if (ma != MAP_FAILED) ::munmap(ma, size);
        if (mb != MAP_FAILED) ::munmap(mb, size);
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

// The file's bytes sent straight from the page cache with sendfile.
class SendfileServer {
public:
    // `last` is inclusive, so the sending stops at last + 1. sendfile moves `offset` forward by
    // itself, so after a short send the loop goes on from where it stopped. Each call sends at
    // most 1 GiB (1 << 30), and a zero or failed send makes the callback return false.
    explicit SendfileServer(const fs::path& file)
        : file_(file), server_(fs::file_size(file), [this](int socket, std::uint64_t first, std::uint64_t last) {
              off_t offset = static_cast<off_t>(first);
              const off_t stopAt = static_cast<off_t>(last + 1);
              while (offset < stopAt) {
                  const ssize_t sent = ::sendfile(socket, file_.fd, &offset,
                                                  static_cast<size_t>(std::min<off_t>(stopAt - offset, 1 << 30)));
                  if (sent <= 0) return false;
              }
              return true;
          }) {}
    int Port() const { return server_.Port(); }

private:
    // Closed only after the server has stopped.
    struct OpenFile {
        // file_ is declared before server_, so the descriptor is open before the server is built
        // and is closed only after the server has been destroyed.
        explicit OpenFile(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY)) {}
        ~OpenFile() { ::close(fd); }
        int fd;
    } file_;
    LoopbackByteServer server_;
};

// The same file through cpp-httplib, read in 1 MiB pieces.
class HttplibServer {
public:
    explicit HttplibServer(const fs::path& file) : file_(::open(file.c_str(), O_RDONLY)) {
        struct stat s {};
        ::fstat(file_, &s);
        const auto size = static_cast<size_t>(s.st_size);
        // The provider reads at most 1 MiB per call at the requested offset with pread, so
        // requests share the descriptor without moving any file position; it returns false when
        // nothing was read or the sink rejects the bytes.
        server_.Get("/file.bin", [this, size](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                size, "application/octet-stream", [this](size_t offset, size_t length, httplib::DataSink& sink) {
                    std::vector<char> piece(std::min<size_t>(length, 1 << 20));
                    const ssize_t n = ::pread(file_, piece.data(), piece.size(), static_cast<off_t>(offset));
                    return n > 0 && sink.write(piece.data(), static_cast<size_t>(n));
                });
        });
        // Binds a free port on the loopback address first, so the port is known before the
        // listening thread starts.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The constructor waits until the server reports running, so the URL built from the port
        // is served before any download starts.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop must come before join, or the listening thread would never return; the descriptor is
    // closed only after that thread, and with it every content provider, has finished.
    ~HttplibServer() {
        server_.stop();
        thread_.join();
        ::close(file_);
    }
    int Port() const { return port_; }

private:
    int file_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

struct PlainResult {
    double seconds = 0;      // start to the file's last write
    double exitSeconds = 0;  // start to the process's end
    double cpu = 0;          // aria2c's own CPU
    // True only when aria2c succeeded and its copy matches the source byte for byte.
    bool whole = false;
};

// Plain aria2c, the program's configuration and the options AddUri gives.
PlainResult RunPlain(const fs::path& work, const fs::path& source, const std::string& url) {
    const fs::path out = work / "plain";
    fs::create_directories(out);
    const fs::path list = work / "plain.list";
    // aria2c's input file: the URL line, then indented options that apply to that URL.
    std::ofstream(list) << url << "\n  dir=" << out.string() << "\n  out=file.bin\n  split=32\n  continue=true\n"
                        << "  file-allocation=trunc\n  max-tries=0\n";
    const ProcessRun run = RunPlainAria2c(list);
    PlainResult result;
    // When aria2c did not start, every figure stays zero and whole stays false.
    if (!run.started) return result;
    result.exitSeconds = run.end - run.start;
    // Measured to the file's last write, so the time aria2c spends after that until it exits is
    // left out; exitSeconds keeps it.
    result.seconds = ModificationTime(out / "file.bin") - run.start;
    result.cpu = run.cpu;
    result.whole = run.succeeded && SameContent(source, out / "file.bin");
    fs::remove_all(out);
    return result;
}

struct ProgramResult {
    double seconds = 0;      // AddUri to the file's last write
    double seenSeconds = 0;  // AddUri to the poll that saw "完成"
    double engineCpu = 0;
    double pollCpu = 0;  // this thread's CPU inside TellStatus
    int polls = 0;
    bool whole = false;
};

ProgramResult RunProgram(const fs::path& work, const fs::path& source, const std::string& url) {
    using namespace qinglan;
    const fs::path out = work / "program";
    fs::create_directories(out);
    ProgramResult result;
    // The engine's CPU is read before AddUri, so its difference later covers only this download.
    const double cpuBefore = ProcessCpu(EngineProcessId());
    const double start = Now();
    // The folder is passed in GBK, converted from the UTF-8 path.
    Text gid = AddUri(url, {.out = "file.bin", .dir = Utf8ToGbk(out.string()), .fileAllocation = "trunc"});
    // An empty gid means AddUri failed; the result stays zero, with whole false.
    if (gid.empty()) return result;
    // The polls fall at start + 1, start + 2, and so on, not one second after each poll, so the
    // time TellStatus takes does not push the later ones back.
    for (double tick = start + 1;; tick += 1) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, tick - Now())));
        // The thread's CPU is read around TellStatus alone, so pollCpu leaves out the sleeping.
        const double cpu = ThreadCpu();
        const TaskStatus status = TellStatus(gid);
        result.pollCpu += ThreadCpu() - cpu;
        ++result.polls;
        // The loop ends on the completion text, on "error" or on an empty status; only the
        // completion text can make the result whole.
        if (status.StatusText == Gbk("完成") || status.StatusText == "error" || status.StatusText.empty()) {
            result.whole = status.StatusText == Gbk("完成");
            break;
        }
    }
    result.seenSeconds = Now() - start;
    // seenSeconds can trail this by up to one polling interval, since it stops at the poll that
    // saw the end.
    result.seconds = ModificationTime(out / "file.bin") - start;
    result.engineCpu = ProcessCpu(EngineProcessId()) - cpuBefore;
    RemoveTask(gid);  // drops the finished task's result, so the next round starts clean
    result.whole = result.whole && SameContent(source, out / "file.bin");
    fs::remove_all(out);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qinglan;
    // Arguments: MiB (default 1024), rounds (default 5, at least 1) and the server kind; any kind
    // but "httplib" selects sendfile.
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string serverKind = argc > 3 ? argv[3] : "sendfile";
    ::signal(SIGPIPE, SIG_IGN);

    std::string pattern = (fs::temp_directory_path() / "engine-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable string.
    const fs::path work = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", work.c_str(), 1);
    const fs::path source = work / "source.bin";
    // MiB become bytes: 1024 << 20 is 1 GiB.
    const std::uint64_t size = mib << 20;
    std::printf("making a %llu MiB file in %s\n", static_cast<unsigned long long>(mib), work.c_str());
    MakeFile(source, size);

    PrepareWorkingFolder();
    int port = 0;
    std::unique_ptr<SendfileServer> sendfileServer;
    std::unique_ptr<HttplibServer> httplibServer;
    if (serverKind == "httplib") {
        httplibServer = std::make_unique<HttplibServer>(source);
        port = httplibServer->Port();
    } else {
        sendfileServer = std::make_unique<SendfileServer>(source);
        port = sendfileServer->Port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file.bin";

    // The servers are freed by their unique_ptrs when main returns here.
    if (!LaunchEngineOnFreePorts()) {
        std::fprintf(stderr, "the engine did not start\n");
        fs::remove_all(work);
        return 1;
    }

    std::vector<double> plainTimes, programTimes;
    bool whole = true;
    double pollCpu = 0, engineCpu = 0, plainCpu = 0;
    int polls = 0;
    // Each round runs plain aria2c first and then the program, against the same server and URL.
    for (int round = 1; round <= rounds; ++round) {
        const PlainResult plain = RunPlain(work, source, url);
        const ProgramResult program = RunProgram(work, source, url);
        // One broken copy in any round marks the whole run as broken.
        whole = whole && plain.whole && program.whole;
        plainTimes.push_back(plain.seconds);
        programTimes.push_back(program.seconds);
        pollCpu += program.pollCpu;
        polls += program.polls;
        engineCpu += program.engineCpu;
        plainCpu += plain.cpu;
        std::printf(
            "round %d: plain aria2c %.3f s (exit %.3f s, %.0f MiB/s, cpu %.2f s, %s) | program %.3f s "
            "(seen %.3f s, %.0f MiB/s, engine cpu %.2f s, %d polls %.2f ms cpu, %s)\n",
            round, plain.seconds, plain.exitSeconds, static_cast<double>(mib) / plain.seconds, plain.cpu,
            plain.whole ? "whole" : "BROKEN", program.seconds, program.seenSeconds,
            static_cast<double>(mib) / program.seconds, program.engineCpu, program.polls, program.pollCpu * 1e3,
            program.whole ? "whole" : "BROKEN");
    }
    // The engine is shut down (waiting up to 10 s) before the servers are destroyed and the folder
    // holding the source file is removed.
    ShutdownEngine();
    WaitForEngineProcessEnd(std::chrono::seconds(10));
    sendfileServer.reset();
    httplibServer.reset();
    fs::remove_all(work);

    // Medians keep one slow round from moving the result. The ratio plain / program is the
    // program's speed as a share of plain aria2c's: 1.00 s against 1.03 s gives 0.971, which meets
    // the goal.
    const double plain = Median(plainTimes), program = Median(programTimes);
    std::printf("server %s, %llu MiB, %d rounds (medians)\n", serverKind.c_str(), static_cast<unsigned long long>(mib),
                rounds);
    std::printf("plain aria2c      %.3f s  %.0f MiB/s  (aria2c cpu %.2f s per run)\n", plain,
                static_cast<double>(mib) / plain, plainCpu / rounds);
    std::printf("through program   %.3f s  %.0f MiB/s  (engine cpu %.2f s per run)\n", program,
                static_cast<double>(mib) / program, engineCpu / rounds);
    std::printf("speed ratio       %.3f  (goal >= 0.97)\n", plain / program);
    std::printf("polling           %d TellStatus calls, %.3f ms cpu in all, %.3f ms per call\n", polls, pollCpu * 1e3,
                polls ? pollCpu * 1e3 / polls : 0.0);
    // Exit codes: 1 when any copy was broken, which takes precedence; 2 when the speed ratio is
    // below 0.97; 0 otherwise.
    if (!whole) {
        std::fprintf(stderr, "a downloaded copy was not whole\n");
        return 1;
    }
    return plain / program >= 0.97 ? 0 : 2;
}
