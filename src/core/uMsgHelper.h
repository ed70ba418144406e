#pragma once
// The standard message boxes of the program. They go through one replaceable
// sink: the window layer installs real modal boxes, tests install a sink that
// records what was shown and answers the next question.

#include <QString>

// The button a question box starts on, the one Space and Enter press. A
// question that leads on (show the results) starts on Yes; one that destroys
// (clear, delete, overwrite) starts on No.
enum class TDefaultButton { No, Yes };

class TMsgSink {
public:
    virtual ~TMsgSink() = default;
    // "完成", information icon, OK.
    virtual void ShowDone(const QString& text) = 0;
    // "确认", question icon, Yes/No; true only for Yes.
    virtual bool AskConfirm(const QString& text, TDefaultButton Default) = 0;
    // "错误", error icon, OK.
    virtual void ShowError(const QString& text) = 0;
    // The plain box: the program's title as caption, OK.
    virtual void ShowMessage(const QString& text) = 0;
    // The same boxes with the words of the part that failed behind a
    // details button; a sink without one shows the text alone.
    virtual void ShowErrorDetail(const QString& text, const QString& detail)
    {
        (void)detail;
        ShowError(text);
    }
    virtual void ShowMessageDetail(const QString& text, const QString& detail)
    {
        (void)detail;
        ShowMessage(text);
    }
};

// Installs the sink (not owned); nullptr restores the console sink, which
// writes to the error output and answers every question with No.
void SetMsgSink(TMsgSink* sink);
TMsgSink& MsgSink();

void ShowDone(const QString& text);
bool AskConfirm(const QString& text, TDefaultButton Default = TDefaultButton::No);
void ShowError(const QString& text);
void ShowMessage(const QString& text);
// Without a detail these are ShowError and ShowMessage.
void ShowErrorDetail(const QString& text, const QString& detail);
void ShowMessageDetail(const QString& text, const QString& detail);
