/*
 * Plays sound cues from local files through a QMediaPlayer that is created on the first Play, and
 * reports the end of each cue through OnEnd. A path that is not a file stops whatever is playing
 * instead.
 */
#include "uStageCues.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

TMediaCuePlayer::TMediaCuePlayer(QObject* parent) : QObject(parent) {}

void TMediaCuePlayer::Ensure()
{
    if (FPlayer)
        return;
    FPlayer = new QMediaPlayer(this);
    FOutput = new QAudioOutput(this);
    FPlayer->setAudioOutput(FOutput);
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia && OnEnd)
            OnEnd();
    });
    // A file that cannot be decoded, or no sound device: the cue is silent.
    connect(FPlayer, &QMediaPlayer::errorOccurred, this, [](QMediaPlayer::Error, const QString&) {});
}

void TMediaCuePlayer::Play(const QString& File)
{
    if (!QFileInfo(File).isFile()) {
        Stop();
        return;
    }
    Ensure();
    const QUrl url = QUrl::fromLocalFile(File);
    // The source is set only when it changes, so replaying the same cue rewinds it without loading
    // it again.
    if (FPlayer->source() != url)
        FPlayer->setSource(url);
    FPlayer->setPosition(0);
    FPlayer->play();
}

void TMediaCuePlayer::Stop()
{
    // Before the first Play there is no player and nothing to stop.
    if (FPlayer)
        FPlayer->stop();
}
