#pragma once
// What the stage's tests share: the draw tests' helpers, and a cue player
// that plays nothing and tells what it was asked.

#include "DrawTestKit.h"
#include "uStageCues.h"

#include <QFileInfo>
#include <QStringList>

class TFakeCuePlayer final : public ICuePlayer {
public:
    // "play:<file name>" and "stop", in order.
    QStringList Log;
    QStringList Files;
    void Play(const QString& File) override
    {
        Files << File;
        Log << QStringLiteral("play:") + QFileInfo(File).fileName();
    }
    void Stop() override { Log << QStringLiteral("stop"); }
    // The cue on play has reached its end.
    void End()
    {
        if (OnEnd)
            OnEnd();
    }
};
