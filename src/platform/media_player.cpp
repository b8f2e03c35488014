#include "platform/media_player.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/gbk.h"
#include "platform/music_module/music_module.h"
#include "platform/runtime/program.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {
namespace {

struct PlayRequest {
    std::string path;  // UTF-8
    int repeatCount;
};

std::mutex stateMutex;
// The player's load, once begun: its entries, or none when it could not load.
std::shared_future<const MusicModuleEntries*> load;
// A play asked for while the player was still loading.
std::optional<PlayRequest> pendingPlay;

// Loads the module from where the dynamic linker finds the program's own
// libraries (the program's run path).
const MusicModuleEntries* LoadModule() {
    void* module = ::dlopen(kMusicModuleFile, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        qWarning("No background music: %s", ::dlerror());
        return nullptr;
    }
    using EntriesFunction = const MusicModuleEntries* (*)();
    const auto entries = reinterpret_cast<EntriesFunction>(::dlsym(module, kMusicModuleEntriesSymbol));
    return entries ? entries() : nullptr;
}

// On the UI thread: starts the play asked for while the player loaded, if it
// is still to start.
void StartPendingPlay(const MusicModuleEntries* module) {
    std::optional<PlayRequest> play;
    {
        std::lock_guard lock(stateMutex);
        play.swap(pendingPlay);
    }
    if (play && module) module->play(play->path.c_str(), play->repeatCount);
}

std::shared_future<const MusicModuleEntries*> CurrentLoad() {
    std::lock_guard lock(stateMutex);
    return load;
}

// Begins the load on a thread of its own unless it has begun. Once loaded, a
// play asked for meanwhile starts as soon as the UI thread is free.
void BeginLoading() {
    std::lock_guard lock(stateMutex);
    if (load.valid()) return;
    std::packaged_task<const MusicModuleEntries*()> task([] {
        const MusicModuleEntries* module = LoadModule();
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [module] { StartPendingPlay(module); }, Qt::QueuedConnection);
        return module;
    });
    load = task.get_future().share();
    // The program's end waits for a load under way rather than ending in the
    // middle of the libraries' own start.
    RegisterExitRoutine([loading = load] { loading.wait(); });
    std::thread(std::move(task)).detach();
}

// On the UI thread: the player, once loaded, with a play asked for meanwhile
// started first (waiting for a load under way); none when no music was ever
// asked for, so that nothing plays, or when it could not be loaded.
const MusicModuleEntries* LoadedPlayer() {
    const std::shared_future<const MusicModuleEntries*> loading = CurrentLoad();
    if (!loading.valid()) return nullptr;
    const MusicModuleEntries* module = loading.get();
    StartPendingPlay(module);
    return module;
}

}  // namespace

void PlayMusic(const Text& path, int repeatCount) {
    const std::string utf8 = GbkToUtf8(path);
    RunOnUiThread([&] {
        {
            std::lock_guard lock(stateMutex);
            pendingPlay = PlayRequest{utf8, repeatCount};
        }
        BeginLoading();
        const std::shared_future<const MusicModuleEntries*> loading = CurrentLoad();
        if (loading.wait_for(std::chrono::seconds(0)) == std::future_status::ready) StartPendingPlay(loading.get());
    });
}

void PauseMusic() {
    RunOnUiThread([] {
        if (const MusicModuleEntries* module = LoadedPlayer()) module->pause();
    });
}

void ResumeMusic() {
    RunOnUiThread([] {
        if (const MusicModuleEntries* module = LoadedPlayer()) module->resume();
    });
}

void StopMusic() {
    RunOnUiThread([] {
        if (const MusicModuleEntries* module = LoadedPlayer()) module->stop();
    });
}

bool IsMusicPlaying() {
    return CallOnUiThread([] {
        const MusicModuleEntries* module = LoadedPlayer();
        return module && module->isPlaying();
    });
}

}  // namespace qinglan::platform
