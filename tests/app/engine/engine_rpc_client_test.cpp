// The engine's request bodies byte for byte, and the client's reading of the
// replies, against a small stand-in for the engine's JSON-RPC interface.
#include "app/engine/engine_rpc_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <thread>

#include "app/common/program_values.h"
#include "app/engine/engine_process.h"
#include "app/engine/rpc_body_text.h"
#include "app/engine/task_status.h"
#include "base/gbk.h"
#include "helpers/script_time_limit.h"
#include "support/json/json_document.h"
#include "support/text/code_pages.h"

namespace qinglan {
namespace {

// With a file name given, AddUriBody builds a tab-indented layout: CRLF line ends, a tab after
// each colon, and each array and object opening on its own line. Options left unset come out as
// their defaults: an empty user agent, split 32, continue true and max-tries 0.
TEST(EngineRpcBodies, AddUriWithAFileNameIsTabIndented) {
    const Text body = AddUriBody("http://h/p.7z",
                                 {.out = "p.7z",
                                  .dir = "/games/back\\slash/",
                                  .referer = "http://r/",
                                  .header = "A: b",
                                  .fileAllocation = "trunc"},
                                 "738");
    // The expected text goes through Gbk like the body does. The backslash in dir is doubled by
    // JSON escaping, and the secret travels as the first parameter, "token:738".
    EXPECT_EQ(body, Gbk("{\r\n"
                        "\t\"jsonrpc\":\t\"2.0\",\r\n"
                        "\t\"method\":\t\"aria2.addUri\",\r\n"
                        "\t\"params\":\t\r\n"
                        "\t[\r\n"
                        "\t\t\"token:738\",\r\n"
                        "\t\t[\r\n"
                        "\t\t\t\"http://h/p.7z\"\r\n"
                        "\t\t],\r\n"
                        "\t\t{\r\n"
                        "\t\t\t\"out\":\t\"p.7z\",\r\n"
                        "\t\t\t\"dir\":\t\"/games/back\\\\slash/\",\r\n"
                        "\t\t\t\"referer\":\t\"http://r/\",\r\n"
                        "\t\t\t\"header\":\t\"A: b\",\r\n"
                        "\t\t\t\"user-agent\":\t\"\",\r\n"
                        "\t\t\t\"split\":\t\"32\",\r\n"
                        "\t\t\t\"continue\":\t\"true\",\r\n"
                        "\t\t\t\"file-allocation\":\t\"trunc\",\r\n"
                        "\t\t\t\"max-tries\":\t\"0\"\r\n"
                        "\t\t}\r\n"
                        "\t],\r\n"
                        "\t\"id\":\t1\r\n"
                        "}"));
}

// Without a file name the layout changes: a space follows each colon, params opens on one line,
// and there is no out member. Referer and header stay as empty strings, and file-allocation falls
// back to prealloc. The text is all ASCII, so it is compared without Gbk.
TEST(EngineRpcBodies, AddUriWithoutAFileNameHasNoOut) {
    const Text body = AddUriBody("http://h/p.7z",
                                 {.dir = "/d/", .userAgent = "UA", .continueDownload = "false", .split = "4"}, "738");
    EXPECT_EQ(body,
              "{\r\n"
              "\t\"jsonrpc\": \"2.0\",\r\n"
              "\t\"method\": \"aria2.addUri\",\r\n"
              "\t\"params\": [\"token:738\", [\"http://h/p.7z\"], {\r\n"
              "\t\t\"dir\": \"/d/\",\r\n"
              "\t\t\"referer\": \"\",\r\n"
              "\t\t\"header\": \"\",\r\n"
              "\t\t\"user-agent\": \"UA\",\r\n"
              "\t\t\"split\": \"4\",\r\n"
              "\t\t\"continue\": \"false\",\r\n"
              "\t\t\"file-allocation\": \"prealloc\",\r\n"
              "\t\t\"max-tries\": \"0\"\r\n"
              "\t}],\r\n"
              "\t\"id\": 1\r\n"
              "}");
}

TEST(EngineRpcBodies, TellStatusAndOneLineBodies) {
    // The id comes before params here, unlike in addUri. The last four key lines are indented with
    // spaces rather than tabs, and the comparison pins those bytes exactly.
    EXPECT_EQ(TellStatusBody("2089b05ecca3d829", "738"),
              "{\r\n"
              "\t\"jsonrpc\": \"2.0\",\r\n"
              "\t\"method\": \"aria2.tellStatus\",\r\n"
              "\t\"id\": 1,\r\n"
              "\t\"params\": [\r\n"
              "\t\t\"token:738\",\r\n"
              "\t\t\"2089b05ecca3d829\", [\r\n"
              "\t\t\t\"gid\",\r\n"
              "\t\t\t\"status\",\r\n"
              "\t\t\t\"errorCode\",\r\n"
              "\t\t\t\"totalLength\",\r\n"
              "\t\t\t\"completedLength\",\r\n"
              "\t\t\t\"connections\",\r\n"
              "\t\t\t\"numSeeders\",\r\n"
              "\t\t\t\"downloadSpeed\",\r\n"
              "\t\t\t\"uploadSpeed\",\r\n"
              "                        \"followedBy\",\r\n"
              "                        \"dir\",\r\n"
              "                        \"files\",\r\n"
              "                        \"bittorrent\"\r\n"
              "\t\t]\r\n"
              "\t]\r\n"
              "}");
    struct Case {
        Text body;
        const char* expected;
    };
    // The one-line bodies are compact JSON, with the token first and then the task id where the
    // method takes one.
    for (const Case& c : {
             Case{GetVersionBody("738"),
                  R"({"jsonrpc":"2.0","method":"aria2.getVersion","params":["token:738"],"id":1})"},
             Case{ShutdownBody("738"), R"({"jsonrpc":"2.0","method":"aria2.shutdown","params":["token:738"],"id":1})"},
             Case{ForceRemoveBody("abc", "738"),
                  R"({"jsonrpc":"2.0","method":"aria2.forceRemove","params":["token:738","abc"],"id":1})"},
             Case{RemoveDownloadResultBody("abc", "738"),
                  R"({"jsonrpc":"2.0","method":"aria2.removeDownloadResult","params":["token:738","abc"],"id":1})"},
         })
        EXPECT_EQ(c.body, c.expected);
}

TEST(EngineRpcBodies, ValuesStayInsideTheirStrings) {
    // A quote, a backslash and a line break cannot end the string or add options.
    const Text hostile = "a\"b\\c\r\nd\t\x01";
    const Text escaped = "a\\\"b\\\\c\\r\\nd\\t\\u0001";
    EXPECT_EQ(JsonStringText(hostile), escaped);
    // The trail byte of 誠 (D5 5C) is no backslash.
    const Text sincere = Utf8ToGbk("誠");
    ASSERT_EQ(sincere, "\xD5\x5C");
    EXPECT_EQ(JsonStringText(sincere), sincere);
    EXPECT_EQ(JsonStringText(sincere + "\\"), sincere + "\\\\");

    // A value holding a later placeholder word keeps it; every value is escaped.
    const Text body = AddUriBody("http://h/\"], {\"on-download-complete\": \"/bin/sh",
                                 {.out = Gbk("保存目录\"x.7z"), .dir = "/d"}, "7\"8");
    EXPECT_NE(body.find("\"token:7\\\"8\""), Text::npos);
    EXPECT_NE(body.find("\"http://h/\\\"], {\\\"on-download-complete\\\": \\\"/bin/sh\""), Text::npos);
    EXPECT_NE(body.find(Gbk("\"out\":\t\"保存目录\\\"x.7z\"")), Text::npos);
    EXPECT_NE(body.find("\"dir\":\t\"/d\""), Text::npos);
    // Parsing the body back proves the escaping held. out keeps its quote, and the options object
    // has exactly nine members (out, dir, referer, header, user-agent, split, continue,
    // file-allocation, max-tries), so no injected on-download-complete was added.
    JsonDocument parsed;
    ASSERT_TRUE(parsed.Parse(body));
    EXPECT_EQ(parsed.GetText("params[2].out"), Gbk("保存目录\"x.7z"));
    EXPECT_EQ(parsed.MemberNames(nullptr, "params[2]"), 9);
    // Worked example: replacing in order would turn 甲乙甲 into 乙乙乙 and then xxx. The result 乙x乙
    // shows each part of the original text is replaced once, and text produced by one replacement
    // is not matched by a later one.
    EXPECT_EQ(FillPlaceholders(Gbk("甲乙甲"), {{Gbk("甲"), Gbk("乙")}, {Gbk("乙"), "x"}}), Gbk("乙x乙"));
}

// Codes 1 through 32 each have a message. Zero and 33, just outside that range, give empty text.
TEST(EngineErrorTexts, ThirtyTwoMessagesByCode) {
    struct Case {
        int code;
        const char* text;
    };
    for (const Case& c :
         {Case{1, "未知错误"}, Case{4, "指定数量的“资源未找到”错误"}, Case{9, "磁盘空间不足"},
          Case{25, "无法解析bencoded文件（通常是“种子”文件）"}, Case{32, "校验和失败"}, Case{0, ""}, Case{33, ""}})
        EXPECT_EQ(EngineErrorText(c.code), Utf8ToGbk(c.text)) << c.code;
}

TEST(EngineStatusReading, AReplyThatRunsTooLongGivesEmptyTexts) {
    // limit holds the short script time limit for the whole test. The reply is an object literal
    // whose totalLength getter never returns.
    ShortScriptTimeLimit limit;
    JsonDocument reply;
    reply.Parse(R"(({ result: { status: "active", get totalLength() { for (;;) {} }, completedLength: "1" } }))");
    // ReadTaskStatus must come back under the limit, leaving the texts it could not read empty
    // rather than hanging.
    const TaskStatus status = ReadTaskStatus(reply);  // returns
    EXPECT_EQ(status.TotalLengthText, "");
    EXPECT_EQ(status.ErrorText, "");
}

TEST(EngineStatusReading, PercentOfATinyTotalStaysANumber) {
    // A tiny total makes the ratio enormous, and the text is clamped to the largest signed 64-bit
    // value. A zero total gives 0, and 50 of 200 gives 25.
    EXPECT_EQ(PercentDoneText(1, 1e-300), "9223372036854775807");
    EXPECT_EQ(PercentDoneText(1, 0), "0");
    EXPECT_EQ(PercentDoneText(50, 200), "25");
}

// Stands in for the engine: answers tellStatus from a table by task id, and
// records the method and the parameters of every request.
class FakeEngine {
public:
    // The server binds to any free loopback port first, so the client's port is known before
    // EngineRpcClient is pointed at it with the secret 738. The wait loop ensures requests are not
    // sent before listening starts.
    FakeEngine() {
        // Each request is logged as its method plus params[1], which is the task id. Methods
        // without an id, such as getVersion or shutdown, log an empty id.
        server_.Post("/jsonrpc", [this](const httplib::Request& req, httplib::Response& res) {
            JsonDocument request;
            request.Parse(req.body);
            const Text method = request.GetText("method");
            const Text id = request.GetText("params[1]");
            // Handlers run on the server's thread while the test reads the logs, so every access
            // to the tables goes through mutex_.
            std::lock_guard lock(mutex_);
            requests_.push_back(method + " " + id);
            bodies_.push_back(req.body);
            // An unknown method or id gets an error reply with no result. addUri always yields the
            // same fixed task id, and tellStatus answers only ids that SetStatus put in the table.
            std::string reply = R"({"id":1,"jsonrpc":"2.0","error":{"code":1,"message":"GID is not found"}})";
            if (method == "aria2.addUri") reply = R"({"id":1,"jsonrpc":"2.0","result":"2089b05ecca3d829"})";
            if (method == "aria2.tellStatus" && statuses_.count(id))
                reply = R"({"id":1,"jsonrpc":"2.0","result":{)" + statuses_[id] + "}}";
            if (method == "aria2.forceRemove" || method == "aria2.removeDownloadResult")
                reply = R"({"id":1,"jsonrpc":"2.0","result":"OK"})";
            res.set_content(reply, "application/json-rpc");
        });
        const int port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EngineRpcClient.RpcPort = std::to_string(port);
        EngineRpcClient.RpcSecret = "738";
        StandInForEngineProcess();
    }
    ~FakeEngine() {
        server_.stop();
        thread_.join();
    }
    // members is the inside of the result object, without braces; the handler wraps it when it
    // replies.
    void SetStatus(const std::string& id, const std::string& members) {
        std::lock_guard lock(mutex_);
        statuses_[id] = members;
    }
    // Requests and Bodies return copies taken under the lock, so the test never reads a log while
    // the handler appends to it.
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> Bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, std::string> statuses_;
    std::vector<std::string> requests_;
    std::vector<std::string> bodies_;
};

// AddUri converts the body to UTF-8 before sending it. The bytes received equal AddUriBody's text
// passed through GbkTextToUtf8Text, and the file name arrives as plain UTF-8.
TEST(EngineRpcClient, AddUriSendsUtf8AndGivesTheTaskId) {
    FakeEngine engine;
    const AddUriOptions options{.out = Gbk("客户端.7z"), .dir = Gbk("/下载/")};
    EXPECT_EQ(AddUri("http://h/a.7z", options), "2089b05ecca3d829");
    ASSERT_EQ(engine.Bodies().size(), 1u);
    EXPECT_EQ(engine.Bodies()[0], GbkTextToUtf8Text(AddUriBody("http://h/a.7z", options, "738")));
    EXPECT_NE(engine.Bodies()[0].find("\"out\":\t\"客户端.7z\""), std::string::npos);
}

TEST(EngineRpcClient, StatusTextsFromTheEngineReply) {
    FakeEngine engine;
    struct Case {
        const char* members;
        const char* status;
        const char* total;
        const char* completed;
        const char* speed;
        const char* percent;
        const char* remaining;
        const char* error;
    };
    // Worked numbers: 1048576 bytes shows as 1MB. Active: 1000 of 3726000 is under one percent, so
    // 0, and 3725000 bytes left at 1000 per second is 3725 s, shown as 1:2:5. Paused: 141 of 200
    // is 70.5, truncated to 70, with 59 s left at 1 per second. Error code 9 maps to its message.
    // removed becomes 无项目 with no total, while seeding passes through unchanged.
    const Case cases[] = {
        {R"("status":"complete","totalLength":"1048576","completedLength":"1048576","downloadSpeed":"0")", "完成",
         "1048576", "1MB", "0Byte", "100", "0:0:0", ""},
        {R"("status":"active","totalLength":"3726000","completedLength":"1000","downloadSpeed":"1000")", "下载",
         "3726000", "1000Byte", "1000Byte", "0", "1:2:5", ""},
        {R"("status":"paused","totalLength":"200","completedLength":"141","downloadSpeed":"1")", "暂停", "200",
         "141Byte", "1Byte", "70", "0:0:59", ""},
        {R"("status":"waiting","totalLength":"0","completedLength":"0","downloadSpeed":"0")", "开始中", "0", "0Byte",
         "0Byte", "0", "0:0:0", ""},
        {R"("status":"error","errorCode":"9","totalLength":"10","completedLength":"5")", "error", "10", "5Byte",
         "0Byte", "50", "0:0:0", "磁盘空间不足"},
        {R"("status":"removed")", "无项目", "", "0Byte", "0Byte", "0", "0:0:0", ""},
        {R"("status":"seeding","totalLength":"7")", "seeding", "7", "0Byte", "0Byte", "0", "0:0:0", ""},
        // Size unknown while data arrives: no time can be told.
        {R"("status":"active","totalLength":"0","completedLength":"500","downloadSpeed":"100")", "下载", "0", "500Byte",
         "100Byte", "0", "0:0:0", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own id, so the table entries never overwrite one another.
        const std::string id = "t" + std::to_string(n++);
        engine.SetStatus(id, c.members);
        Text gid = id;
        const TaskStatus s = TellStatus(gid);
        SCOPED_TRACE(c.members);
        // None of these statuses has a follower, so gid must come back unchanged.
        EXPECT_EQ(gid, id);
        EXPECT_EQ(s.StatusText, Utf8ToGbk(c.status));
        EXPECT_EQ(s.TotalLengthText, c.total);
        EXPECT_EQ(s.CompletedText, c.completed);
        EXPECT_EQ(s.SpeedText, c.speed);
        EXPECT_EQ(s.PercentText, c.percent);
        EXPECT_EQ(s.RemainingText, c.remaining);
        EXPECT_EQ(s.ErrorText, Utf8ToGbk(c.error));
    }
    // A reply without a result (an unknown or empty id).
    Text unknown;
    const TaskStatus none = TellStatus(unknown);
    EXPECT_EQ(none.StatusText, "");
    EXPECT_EQ(none.CompletedText, "0Byte");
    EXPECT_EQ(none.PercentText, "0");
    EXPECT_EQ(none.RemainingText, "0:0:0");
}

TEST(EngineRpcClient, FollowerIsFollowedOnceAndRemovedAfterward) {
    FakeEngine engine;
    // meta is followed by data, and data in turn by more. TellStatus moves gid on one step only,
    // to data, and reports data's numbers: 25 of 100 is 25 percent, and 75 bytes left at 25 per
    // second is 3 s.
    engine.SetStatus("meta", R"("status":"complete","followedBy":["data"],"totalLength":"5")");
    engine.SetStatus("data", R"("status":"active","followedBy":["more"],"totalLength":"100",)"
                             R"("completedLength":"25","downloadSpeed":"25")");
    Text gid = "meta";
    const TaskStatus status = TellStatus(gid);
    EXPECT_EQ(gid, "data");
    EXPECT_EQ(status.StatusText, Gbk("下载"));
    EXPECT_EQ(status.PercentText, "25");
    EXPECT_EQ(status.RemainingText, "0:0:3");

    // RemoveTask resolves the follower the same way, then force-removes data and drops its result.
    // meta itself is never removed, and more is never asked about.
    gid = "meta";
    RemoveTask(gid);
    EXPECT_EQ(gid, "data");
    const std::vector<std::string> expected{"aria2.tellStatus meta",  "aria2.tellStatus data",
                                            "aria2.tellStatus meta",  "aria2.tellStatus data",
                                            "aria2.forceRemove data", "aria2.removeDownloadResult data"};
    EXPECT_EQ(engine.Requests(), expected);
}

TEST(EngineRpcClient, NoEngineGivesEmptyResults) {
    // Without a fake engine, nothing answers on port 1. Every call must give empty results and
    // leave gid as it was, and RemoveTask and ShutdownEngine must simply return.
    EngineRpcClient.RpcPort = "1";  // nothing listens there
    EXPECT_EQ(AddUri("http://h/a"), "");
    Text gid = "abc";
    EXPECT_EQ(TellStatus(gid).StatusText, "");
    EXPECT_EQ(gid, "abc");
    RemoveTask(gid);
    ShutdownEngine();
}

}  // namespace
}  // namespace qinglan
