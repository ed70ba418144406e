/*
 * Sends every message-box call through one sink. A console sink at file scope serves until
 * SetMsgSink installs another, and MsgSink picks the sink again on each call, so a swapped sink
 * takes over at the next message. The detail wrappers send an empty detail to plain ShowError or
 * ShowMessage, so a sink's detail methods only see a non-empty detail.
 */
#include "uMsgHelper.h"

#include <cstdio>

namespace {

class TConsoleSink final : public TMsgSink {
public:
    void ShowDone(const QString& text) override { Print("完成", text); }
    bool AskConfirm(const QString& text, TDefaultButton) override
    {
        // Nobody can answer here: nothing is done that was not agreed to.
        Print("确认", text);
        return false;
    }
    void ShowError(const QString& text) override { Print("错误", text); }
    void ShowMessage(const QString& text) override { Print("", text); }
    void ShowErrorDetail(const QString& text, const QString& detail) override
    {
        Print("错误", detail.isEmpty() ? text : text + u'\n' + detail);
    }
    void ShowMessageDetail(const QString& text, const QString& detail) override
    {
        Print("", detail.isEmpty() ? text : text + u'\n' + detail);
    }

private:
    static void Print(const char* caption, const QString& text)
    {
        // ShowMessage passes an empty caption, so its lines start with "[] ". The text goes out in
        // the local 8-bit encoding.
        std::fprintf(stderr, "[%s] %s\n", caption, text.toLocal8Bit().constData());
    }
};

TConsoleSink g_console;
TMsgSink* g_sink = nullptr;

} // namespace

void SetMsgSink(TMsgSink* sink) { g_sink = sink; }
// A null g_sink falls back to the console sink, so callers always get a usable reference.
TMsgSink& MsgSink() { return g_sink ? *g_sink : g_console; }

void ShowDone(const QString& text) { MsgSink().ShowDone(text); }
bool AskConfirm(const QString& text, TDefaultButton Default) { return MsgSink().AskConfirm(text, Default); }
void ShowError(const QString& text) { MsgSink().ShowError(text); }
void ShowMessage(const QString& text) { MsgSink().ShowMessage(text); }
void ShowErrorDetail(const QString& text, const QString& detail)
{
    if (detail.isEmpty())
        MsgSink().ShowError(text);
    else
        MsgSink().ShowErrorDetail(text, detail);
}
void ShowMessageDetail(const QString& text, const QString& detail)
{
    if (detail.isEmpty())
        MsgSink().ShowMessage(text);
    else
        MsgSink().ShowMessageDetail(text, detail);
}
