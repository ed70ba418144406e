#pragma once
// What the tests share: sinks that record every message box and answer the
// next question or file name, and a throw-away program folder with an empty
// database.

#include "uMsgHelper.h"
#include "uUiHelper.h"

#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

// True where every tool the tests use must be at hand: scripts/test.sh (and
// so CI, which installs them first) sets RAFFLE_REQUIRE_TOOLS=1.
bool ToolsRequired();

// Skips the test function because a tool it needs is missing, saying which;
// where the tools are required, fails it with the same words instead.
#define SKIP_WITHOUT_TOOL(why)                                                                       \
    do {                                                                                             \
        const QString skipReason = (why);                                                            \
        if (ToolsRequired())                                                                         \
            QFAIL(qPrintable(skipReason + QStringLiteral(" (RAFFLE_REQUIRE_TOOLS=1: every tool must be there)"))); \
        QSKIP(qPrintable(skipReason));                                                               \
    } while (false)

class TTestSinks final : public TMsgSink, public TDialogSink {
public:
    TTestSinks();
    ~TTestSinks() override;

    void ShowDone(const QString& text) override { Done << text; }
    bool AskConfirm(const QString& text, TDefaultButton Default) override;
    void ShowError(const QString& text) override
    {
        Errors << text;
        ErrorDetails << QString();
    }
    void ShowMessage(const QString& text) override
    {
        Messages << text;
        MessageDetails << QString();
    }
    void ShowErrorDetail(const QString& text, const QString& detail) override
    {
        Errors << text;
        ErrorDetails << detail;
    }
    void ShowMessageDetail(const QString& text, const QString& detail) override
    {
        Messages << text;
        MessageDetails << detail;
    }
    QString GetSaveFileName(const QString& filter, const QString& defaultSuffix, const QString& initialName) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    QString GetOpenFileName(const QString& caption, const QString& filter) override;

    void Reset();
    // Every error box, then every plain box, each with what stood behind it
    // (its detail) on the lines after its text.
    QStringList ShownWithDetails() const;

    QStringList Done, Errors, Messages, Questions;
    // What stood behind each error and message ("" for none), in the same order.
    QStringList ErrorDetails, MessageDetails;
    // The default button of each question, in the order asked.
    QList<TDefaultButton> QuestionDefaults;
    // Answers for the next questions, first first; an unexpected question is answered No.
    QList<bool> Answers;
    // Names for the next save dialogs; "" cancels.
    QStringList SaveNames;
    // What the save dialogs were opened with: "filter|suffix|initial name".
    QStringList SaveDialogs;
    // Answers for the next input dialogs; nothing cancels.
    QList<std::optional<QString>> Inputs;
    QStringList InputDialogs;
    // Files for the next open-file dialogs; "" cancels, nothing left cancels.
    QStringList OpenNames;
    // What the open-file dialogs were opened with: "caption|filter".
    QStringList OpenDialogs;
};

// A program folder of its own, with the Data folder and an empty database.
class TTempProgramFolder {
public:
    TTempProgramFolder();
    ~TTempProgramFolder();
    QString Path() const { return FDir.path() + QLatin1Char('/'); }
    QString DataPath(const QString& relative) const;
    bool IsValid() const { return FDir.isValid(); }

private:
    QTemporaryDir FDir;
};

// While it lives, the program reads Key as the database key (through
// CHENCHUAN_DB_KEY; an empty Key leaves the variable unset, so that the
// built-in default applies). Restore, or the end of its life, gives back the
// key the test ran with: CTest gives the tests a raw key, which spares every
// open the derivation of a passphrase.
class TDatabaseKeyOverride {
public:
    explicit TDatabaseKeyOverride(const QByteArray& Key);
    ~TDatabaseKeyOverride() { Restore(); }
    TDatabaseKeyOverride(const TDatabaseKeyOverride&) = delete;
    TDatabaseKeyOverride& operator=(const TDatabaseKeyOverride&) = delete;
    void Restore();

private:
    QByteArray FOld;
    bool FHadOld = false;
    bool FRestored = false;
};

// What a program run without any display printed, and how it ended: Code
// is -1 when it crashed or did not end within the time given (it is killed).
struct TProgramRun {
    int Code = -1;
    QString Out, Err;
};
// Runs a program as a command-line job runs: no display and no toolkit
// platform in its environment.
TProgramRun RunWithoutDisplay(const QString& Program, const QStringList& Args, int TimeoutMs = 120000);

// Runs one statement on the test database and fails the test on an error.
void ExecOrFail(const QString& sql, const QVariantList& params = {});
// The only column of a one-column query, as a list of texts.
QStringList QueryColumn(const QString& sql, const QVariantList& params = {});

// Watches a FIFO from the writing end: whoever opens it for reading is seen
// and let go at once (the writing end closes again, so the reader meets the
// end of the file instead of waiting for ever).
class TFifoWatch {
public:
    explicit TFifoWatch(const QString& path);
    ~TFifoWatch();
    TFifoWatch(const TFifoWatch&) = delete;
    TFifoWatch& operator=(const TFifoWatch&) = delete;
    bool ReaderSeen() const { return FOpened; }

private:
    QByteArray FPath;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FOpened{false};
    std::thread FThread;
};
// Makes a FIFO at Path; false when it cannot.
bool MakeFifo(const QString& path);

// A GIF picture of Width x Height (the toolkit writes none).
QByteArray GifBytes(int width, int height);

// While it lives, writes fail: on a full disk (every file of this process is
// limited to a few bytes), or because Path is read-only.
class TNoRoomToWrite {
public:
    enum TKind { FullDisk, ReadOnlyFile };
    TNoRoomToWrite(TKind kind, const QString& path);
    ~TNoRoomToWrite();
    TNoRoomToWrite(const TNoRoomToWrite&) = delete;
    TNoRoomToWrite& operator=(const TNoRoomToWrite&) = delete;

private:
    TKind FKind;
    QString FPath;
    long long FOldSoft = 0, FOldHard = 0;
    void (*FOldSignal)(int) = nullptr;
    int FOldPermissions = 0;
};
// For tests of the real modal boxes: once the next message box is open,
// Inspect sees it, then Answer is pressed the way Answer says: a button of
// the box, or, with Qt::Key_Return / Qt::Key_Space as AnswerKey, that key on
// the box (whatever its default button is). Gives up after five seconds.
void AnswerNextBox(const std::function<void(QMessageBox*)>& Inspect, QMessageBox::StandardButton Answer,
                   int AnswerKey = 0);

// Waits until every zero-delay call queued for Context so far has run: one
// queued after them runs after them. False when that takes over five seconds.
bool RunQueuedCalls(QObject* Context);

class QLineEdit;
// What an operator does to put Text into a field other than by typing it:
// Ctrl+V with Text on the clipboard, at the end of the field.
void PasteInto(QLineEdit* Field, const QString& Text);
// Text dragged from another program and dropped onto the field.
void DropOnto(QLineEdit* Field, const QString& Text);
