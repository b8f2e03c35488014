/*
 * Checks the spawn helper on Linux by running /bin/sh scripts through it and reading back files
 * those scripts write into a temporary folder. RunScript builds the argument list, spawns the
 * child and waits up to thirty seconds for ReapInBackground's callback, using a promise. Each test
 * then compares the file contents with what the options should produce. Together the tests cover
 * the working folder, argument passing, descriptor inheritance, environment merging, PATH lookup,
 * and when the end is reported relative to the reap.
 */
#include "platform/process_spawn.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "helpers/temp_folder.h"

namespace qinglan::platform {
namespace {

// Reads the whole file as text. A file that was never created gives an empty string, so a script
// that did not run shows up as a failed comparison.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a shell script as the program (the helper itself never uses a shell)
// and waits until it has ended.
void RunScript(const std::string& script, const std::vector<std::string>& extra, const SpawnOptions& options) {
    // With sh -c the word after the script becomes $0, so "sh" fills that slot and the extra
    // arguments arrive as $1 onward.
    std::vector<std::string> arguments{"/bin/sh", "-c", script, "sh"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const pid_t child = SpawnProcess(arguments, options);
    ASSERT_GT(child, 0);
    std::promise<void> ended;
    // The promise turns the callback into something this thread can wait on with a time limit.
    ReapInBackground(child, [&] { ended.set_value(); });
    // The wait is bounded, so a child that never ends cannot hang the test. ASSERT only returns
    // from RunScript, so the caller carries on and its file checks fail instead.
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(ProcessSpawn, ArgumentsStayWholeInTheWorkingFolder) {
    testing::TempFolder folder;
    // The single extra argument holds spaces, quotes, a semicolon and a command substitution.
    // printf %s writes it back unchanged only if it reached the child as one word that no shell
    // had parsed.
    RunScript("pwd > where; printf %s \"$1\" > argument", {"a b \"c\"; $(x)"},
              {.workingFolder = folder.Path().string()});
    EXPECT_EQ(ReadFile(folder.Path() / "where"), folder.Path().string() + "\n");
    EXPECT_EQ(ReadFile(folder.Path() / "argument"), "a b \"c\"; $(x)");
}

TEST(ProcessSpawn, TheChildInheritsNoDescriptorBeyondTheStandardThree) {
    testing::TempFolder folder;
    // Both pipe ends, and a copy at descriptor 60, stay open without close-on-exec, so only the
    // spawner itself can keep them from the child.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // no close-on-exec
    const int high = ::dup2(ends[1], 60);
    ASSERT_EQ(high, 60);
    // The script names those of our descriptors that it has open, and whether
    // its standard three are there.
    RunScript("for fd; do [ -e /proc/$$/fd/$fd ] && echo $fd; done > open",
              {"0", "1", "2", std::to_string(ends[0]), std::to_string(ends[1]), "60"},
              {.workingFolder = folder.Path().string()});
    // The descriptors are closed only after the child has ended, so they are certainly open while
    // it runs.
    for (int fd : {ends[0], ends[1], high}) ::close(fd);
    // The script prints each listed number that has an entry under its own /proc fd folder, so the
    // output is exactly the set of asked-about descriptors the child holds.
    EXPECT_EQ(ReadFile(folder.Path() / "open"), "0\n1\n2\n");
}

TEST(ProcessSpawn, GivenEnvironmentEntriesReplaceTheProgramsOwn) {
    testing::TempFolder folder;
    ::setenv("QINGLAN_SPAWN_KEPT", "kept", 1);
    ::setenv("QINGLAN_SPAWN_REPLACED", "old", 1);
    // The value "new $ORIGIN" must arrive literally, and "x=y" shows that an entry is split only
    // at its first '='. QINGLAN_SPAWN_KEPT is not listed, so it must come through from the
    // program's own environment.
    RunScript("printf '%s|%s|%s' \"$QINGLAN_SPAWN_KEPT\" \"$QINGLAN_SPAWN_REPLACED\" \"$QINGLAN_SPAWN_NEW\" > env", {},
              {.workingFolder = folder.Path().string(),
               .environment = {"QINGLAN_SPAWN_REPLACED=new $ORIGIN", "QINGLAN_SPAWN_NEW=x=y"}});
    EXPECT_EQ(ReadFile(folder.Path() / "env"), "kept|new $ORIGIN|x=y");
    EXPECT_STREQ(std::getenv("QINGLAN_SPAWN_REPLACED"), "old");  // the program's own stays
    ::unsetenv("QINGLAN_SPAWN_KEPT");
    ::unsetenv("QINGLAN_SPAWN_REPLACED");
}

TEST(ProcessSpawn, ProgramNamesAreLookedUpOnlyWhenAsked) {
    testing::TempFolder folder;
    // Without searchPath, a bare name is not looked up on PATH, so this spawn fails with a
    // negative result. An empty argument list and a missing absolute program fail the same way,
    // from the spawn call itself.
    EXPECT_LT(SpawnProcess({"sh", "-c", "true"}, {.workingFolder = folder.Path().string()}), 0);
    EXPECT_LT(SpawnProcess({}), 0);
    EXPECT_LT(SpawnProcess({"/no/such/program"}), 0);
    // With searchPath and no working folder, sh is found on PATH; RunScript asserts that the child
    // started and ended.
    RunScript("true", {}, {.searchPath = true});
    const pid_t child =
        SpawnProcess({"sh", "-c", "touch found"}, {.workingFolder = folder.Path().string(), .searchPath = true});
    ASSERT_GT(child, 0);
    std::promise<void> ended;
    ReapInBackground(child, [&] { ended.set_value(); });
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // touch runs relative to the working folder, so the file appears there only if both the folder
    // option and the PATH search took effect.
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "found"));
}

TEST(ProcessSpawn, TheEndIsToldBeforeTheChildsIdIsReleased) {
    const pid_t child = SpawnProcess({"/bin/sh", "-c", "exit 3"});
    ASSERT_GT(child, 0);
    std::promise<std::string> ended;
    ReapInBackground(child, [&] {
        // Still the child's id: it is there as a process that has ended.
        const std::string stat = ReadFile("/proc/" + std::to_string(child) + "/stat");
        const size_t name = stat.rfind(')');
        ended.set_value(name == std::string::npos ? "" : stat.substr(name + 2, 1));
    });
    std::future<std::string> state = ended.get_future();
    ASSERT_EQ(state.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // "Z" means the child has ended but has not been waited for, so the callback ran before the
    // reap released the pid.
    EXPECT_EQ(state.get(), "Z");
}

}  // namespace
}  // namespace qinglan::platform
