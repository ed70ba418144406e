#pragma once
// A draw view that shows nothing, for tests and benchmarks that run the
// draw without a stage: each overrides only what it watches or answers.
// Its questions and error texts go to the message sink, where a test sees
// them and answers.

#include "uDrawEngine.h"
#include "uMsgHelper.h"

class TQuietDrawView : public IDrawView {
public:
    void ShowStatusLine(const QString&) override {}
    void ShowLuckyNames(const QStringList&) override {}
    void ShowStageTitles() override {}
    void ClearPrizeInfo() override {}
    void SetShowLuckyNameEnabled(bool) override {}
    void SetPreviewTimerEnabled(bool) override {}
    void PlayRollingSound() override {}
    void PlayStopSound() override {}
    void ShowPrizeInfo() override {}
    void ShowLuckyResult() override {}
    void ProcessMessages() override {}
    void StepFailed(const std::exception&) override {}
    bool AskConfirm(const QString& Text, TDefaultButton Default) override { return ::AskConfirm(Text, Default); }
    void ShowError(const QString& Text) override { ::ShowError(Text); }
};
