#include "platform/media_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <mutex>

#include "base/gbk.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {
namespace {

// Qt's FFmpeg backend plays on its own; the GStreamer one stalls the event
// loop where the system lacks some of its plugins. Chosen before Qt
// Multimedia is first touched.
void ChooseBackend() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    });
}

QMediaPlayer* Player() {
    ChooseBackend();
    static QMediaPlayer* player = [] {
        auto* p = new QMediaPlayer;
        p->setAudioOutput(new QAudioOutput(p));
        return p;
    }();
    return player;
}

}  // namespace

void PlayMusic(const Text& path, int repeatCount) {
    RunOnUiThread([&] {
        // Without a sound device there is nothing to play on (and Qt's FFmpeg
        // backend would write into a device that does not exist).
        ChooseBackend();
        if (QMediaDevices::audioOutputs().isEmpty()) return;
        QMediaPlayer* player = Player();
        player->stop();
        player->setSource(QUrl::fromLocalFile(QString::fromStdString(GbkToUtf8(path))));
        player->setLoops(repeatCount < 0 ? QMediaPlayer::Infinite : repeatCount);
        player->play();
    });
}

void PauseMusic() {
    RunOnUiThread([] { Player()->pause(); });
}

void ResumeMusic() {
    RunOnUiThread([] { Player()->play(); });
}

void StopMusic() {
    RunOnUiThread([] {
        Player()->stop();
        Player()->setSource(QUrl());  // lets the file be deleted
    });
}

bool IsMusicPlaying() {
    return CallOnUiThread([] { return Player()->playbackState() == QMediaPlayer::PlayingState; });
}

}  // namespace qinglan::platform
