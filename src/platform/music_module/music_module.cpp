// The music module: one QMediaPlayer on the UI thread, made at its first use.
// Built apart from the program (see music_module.h) so that Qt Multimedia and
// what it loads in turn stay out of the program's start.
#include "platform/music_module/music_module.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QString>
#include <QUrl>

namespace {

// Qt's FFmpeg backend plays on its own; the GStreamer one stalls the event
// loop where the system lacks some of its plugins. Chosen on the UI thread
// before Qt Multimedia is first touched.
void ChooseBackend() {
    static const bool chosen = [] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    (void)chosen;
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

void Play(const char* path, int repeatCount) {
    // Without a sound device there is nothing to play on (and Qt's FFmpeg
    // backend would write into a device that does not exist).
    ChooseBackend();
    if (QMediaDevices::audioOutputs().isEmpty()) return;
    QMediaPlayer* player = Player();
    player->stop();
    player->setSource(QUrl::fromLocalFile(QString::fromUtf8(path)));
    player->setLoops(repeatCount < 0 ? QMediaPlayer::Infinite : repeatCount);
    player->play();
}

void Pause() { Player()->pause(); }

void Resume() { Player()->play(); }

void Stop() {
    Player()->stop();
    Player()->setSource(QUrl());  // lets the file be deleted
}

bool IsPlaying() { return Player()->playbackState() == QMediaPlayer::PlayingState; }

constexpr qinglan::platform::MusicModuleEntries kEntries{Play, Pause, Resume, Stop, IsPlaying};

}  // namespace

extern "C" const qinglan::platform::MusicModuleEntries* QinglanMusicModuleEntries() { return &kEntries; }
