#pragma once
// The player of the stage's sound cues. There is one: starting a cue ends the
// one playing. A missing file or a machine without sound plays nothing and
// changes nothing else.

#include <QObject>
#include <QString>
#include <functional>

class QAudioOutput;
class QMediaPlayer;

class ICuePlayer {
public:
    virtual ~ICuePlayer() = default;
    // Opens File, rewinds it and plays it without waiting.
    virtual void Play(const QString& File) = 0;
    virtual void Stop() = 0;
    // Called when a cue has played to its end (not when it was cut off).
    std::function<void()> OnEnd;
};

// The cue player over Qt Multimedia, made at the first cue that exists.
class TMediaCuePlayer final : public QObject, public ICuePlayer {
    Q_OBJECT
public:
    explicit TMediaCuePlayer(QObject* parent = nullptr);
    void Play(const QString& File) override;
    void Stop() override;

private:
    void Ensure();
    QMediaPlayer* FPlayer = nullptr;
    QAudioOutput* FOutput = nullptr;
};
