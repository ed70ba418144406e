/*
 * Implements the shared test helpers. TTestSinks installs itself as the message and dialog sink
 * for as long as it lives. It logs every box and dialog and hands out the queued answers in order.
 * The folder, key, write-limit and FIFO helpers change state of the whole process or file system
 * and undo it in their destructors. The remaining functions build inputs (a GIF) or drive widgets,
 * queued calls and child processes the way an operator or a job would.
 */
#include "TestSupport.h"
#include "uDbHelper.h"

#include <QFile>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <csignal>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ToolsRequired() { return qEnvironmentVariableIntValue("RAFFLE_REQUIRE_TOOLS") == 1; }

TTestSinks::TTestSinks()
{
    SetMsgSink(this);
    SetDialogSink(this);
}

TTestSinks::~TTestSinks()
{
    SetMsgSink(nullptr);
    SetDialogSink(nullptr);
}

bool TTestSinks::AskConfirm(const QString& text, TDefaultButton Default)
{
    Questions << text;
    QuestionDefaults << Default;
    // With no answer queued, a question gets false (No), so an unplanned question declines rather
    // than blocks.
    return Answers.isEmpty() ? false : Answers.takeFirst();
}

QString TTestSinks::GetSaveFileName(const QString& filter, const QString& defaultSuffix, const QString& initialName)
{
    // The three arguments joined by '|' let a test check a whole dialog with one string compare.
    SaveDialogs << filter + u'|' + defaultSuffix + u'|' + initialName;
    return SaveNames.isEmpty() ? QString() : SaveNames.takeFirst();
}

QString TTestSinks::GetOpenFileName(const QString& caption, const QString& filter)
{
    OpenDialogs << caption + u'|' + filter;
    return OpenNames.isEmpty() ? QString() : OpenNames.takeFirst();
}

bool TTestSinks::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    InputDialogs << caption + u'|' + prompt;
    if (Inputs.isEmpty())
        return false;
    // A std::nullopt entry cancels just like an empty queue, but it uses up its place, so the next
    // input gets the entry after it.
    const std::optional<QString> answer = Inputs.takeFirst();
    if (!answer)
        return false;
    value = *answer;
    return true;
}

QStringList TTestSinks::ShownWithDetails() const
{
    QStringList shown;
    // value(i) gives an empty string past the end, so a box without a detail shows its text alone.
    // All errors come before all messages, so the order between the two kinds is not kept.
    for (qsizetype i = 0; i < Errors.size(); ++i)
        shown << (ErrorDetails.value(i).isEmpty() ? Errors.at(i) : Errors.at(i) + u'\n' + ErrorDetails.value(i));
    for (qsizetype i = 0; i < Messages.size(); ++i)
        shown << (MessageDetails.value(i).isEmpty() ? Messages.at(i) : Messages.at(i) + u'\n' + MessageDetails.value(i));
    return shown;
}

void TTestSinks::Reset()
{
    Done.clear();
    Errors.clear();
    Messages.clear();
    ErrorDetails.clear();
    MessageDetails.clear();
    Questions.clear();
    QuestionDefaults.clear();
    Answers.clear();
    SaveNames.clear();
    SaveDialogs.clear();
    Inputs.clear();
    InputDialogs.clear();
    OpenNames.clear();
    OpenDialogs.clear();
}

TTempProgramFolder::TTempProgramFolder()
{
    SetProgramFolder(FDir.path());
    EnsureDataFolder();
}

// The body runs before FDir is destroyed, so the program folder is cleared while the temporary
// folder still exists.
TTempProgramFolder::~TTempProgramFolder() { SetProgramFolder(QString()); }

QString TTempProgramFolder::DataPath(const QString& relative) const { return GetExePath(relative); }

// Both the value and whether it was set are kept, because an unset variable and an empty one
// differ. Restore uses FHadOld to choose between them.
TDatabaseKeyOverride::TDatabaseKeyOverride(const QByteArray& Key)
    : FOld(qgetenv("CHENCHUAN_DB_KEY")), FHadOld(qEnvironmentVariableIsSet("CHENCHUAN_DB_KEY"))
{
    if (Key.isEmpty())
        qunsetenv("CHENCHUAN_DB_KEY");
    else
        qputenv("CHENCHUAN_DB_KEY", Key);
}

void TDatabaseKeyOverride::Restore()
{
    // Restoring once only means an explicit Restore followed by the destructor does not overwrite
    // a key the test set in between.
    if (FRestored)
        return;
    FRestored = true;
    if (FHadOld)
        qputenv("CHENCHUAN_DB_KEY", FOld);
    else
        qunsetenv("CHENCHUAN_DB_KEY");
}

void ExecOrFail(const QString& sql, const QVariantList& params)
{
    TDbCommand command;
    try {
        command.Db().ExecSQL(sql, params);
    } catch (const std::exception& e) {
        // QFAIL records the failure and returns from this helper only. The calling test goes on
        // unless it checks QTest::currentTestFailed().
        QFAIL(e.what());
    }
}

QStringList QueryColumn(const QString& sql, const QVariantList& params)
{
    const TSQLiteTable t = OpenTable(sql, kDbFile, params);
    QStringList out;
    // Only column 0 of each row is read. Further columns are ignored.
    for (int r = 0; r < t.RowCount(); ++r)
        out << t.Cell(r, 0);
    return out;
}

TFifoWatch::TFifoWatch(const QString& path) : FPath(QFile::encodeName(path))
{
    if (FPath.isEmpty())
        return;
    // The thread uses this object's members, so the destructor must join it before they go.
    FThread = std::thread([this] {
        while (!FStop) {
            // A non-blocking write-only open of a FIFO fails while no reader has it open, so a
            // success means a reader came. Closing at once gives that reader end-of-file.
            const int fd = ::open(FPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                FOpened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

TFifoWatch::~TFifoWatch()
{
    // The thread sees the flag within one 5 ms sleep, so the join waits at most about that long.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

bool MakeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; }

// A grey palette of 256 entries; every pixel is a 9-bit literal
// code, with a clear code before the code table would grow to 10 bits.
QByteArray GifBytes(int width, int height)
{
    QByteArray gif("GIF89a");
    auto put16 = [&](int v) {
        gif += char(v & 0xFF);
        gif += char((v >> 8) & 0xFF);
    };
    put16(width);
    put16(height);
    gif += char(0xF7); // a global colour table of 256 entries
    gif += char(0);
    gif += char(0);
    for (int i = 0; i < 256; ++i)
        gif += QByteArray(3, char(i));
    gif += char(0x2C); // the image
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    gif += char(0);
    gif += char(8); // smallest code size
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Codes are packed least significant bit first, 9 bits each. At most 7 leftover bits plus 9
    // new ones sit in bits at once.
    auto code = [&](int c) {
        bits |= quint32(c) << count;
        count += 9;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    code(256);
    int run = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // After each clear the decoder's table starts at 258 entries. A clear every 254 pixels
            // keeps it short of 512, so every code stays 9 bits wide.
            if (run == 254) {
                code(256);
                run = 0;
            }
            // The pixel value is (x + 2y) mod 256, e.g. x=3, y=2 gives 7, a diagonal ramp over the
            // grey palette.
            code((x + 2 * y) & 0xFF);
            ++run;
        }
    }
    code(257);
    // The last partial byte is flushed with its unused high bits zero.
    if (count > 0)
        data += char(bits & 0xFF);
    // Image data goes in sub-blocks of at most 255 bytes, each led by its length. The zero byte
    // after them ends the data.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += char(0);
    gif += char(0x3B); // the trailer
    return gif;
}

TNoRoomToWrite::TNoRoomToWrite(TKind kind, const QString& path) : FKind(kind), FPath(path)
{
    if (FKind == FullDisk) {
        // A write past the limit fails with EFBIG instead of ending the process.
        FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        FOldSoft = (long long)old.rlim_cur;
        FOldHard = (long long)old.rlim_max;
        rlimit tight = old;
        // Only the soft limit drops to 8 bytes. The hard limit stays, so the destructor may raise
        // the soft limit back.
        tight.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &tight);
    } else {
        // Permissions are saved as an int so the destructor can give them back exactly.
        FOldPermissions = int(QFile::permissions(FPath));
        QFile::setPermissions(FPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

TNoRoomToWrite::~TNoRoomToWrite()
{
    if (FKind == FullDisk) {
        rlimit old{rlim_t(FOldSoft), rlim_t(FOldHard)};
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, FOldSignal);
    } else {
        QFile::setPermissions(FPath, QFile::Permissions(FOldPermissions));
    }
}

void AnswerNextBox(const std::function<void(QMessageBox*)>& Inspect, QMessageBox::StandardButton Answer,
                   int AnswerKey)
{
    // The timer is parented to qApp and freed with deleteLater from inside its own slot. The
    // elapsed timer lives on the heap so every copy of the lambda sees one clock.
    auto* poll = new QTimer(qApp);
    auto* since = new QElapsedTimer;
    since->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, since, Inspect, Answer, AnswerKey] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (since->elapsed() > 5000) {
                poll->stop();
                poll->deleteLater();
                delete since;
            }
            return;
        }
        // Polling stops before the box is touched, so a later tick cannot handle the same box
        // twice.
        poll->stop();
        poll->deleteLater();
        delete since;
        if (Inspect)
            Inspect(box);
        // A non-zero AnswerKey wins over Answer. A box without the Answer button is rejected.
        if (AnswerKey != 0)
            // The key goes where a key press goes: to the control with the focus.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(AnswerKey));
        else if (QAbstractButton* b = box->button(Answer))
            b->click();
        else
            box->reject();
    });
    poll->start();
}

bool RunQueuedCalls(QObject* Context)
{
    auto ran = std::make_shared<bool>(false);
    // A zero-delay call queued now on Context's thread runs after the ones queued earlier.
    // qWaitFor spins the event loop until it does. The shared flag stays valid if the wait times
    // out and the call runs later.
    QTimer::singleShot(0, Context, [ran] { *ran = true; });
    return QTest::qWaitFor([ran] { return *ran; }, 5000);
}

void PasteInto(QLineEdit* Field, const QString& Text)
{
    QGuiApplication::clipboard()->setText(Text);
    Field->setFocus();
    // The cursor goes to the end without selecting, so the paste appends rather than replaces.
    Field->end(false);
    QTest::keyClick(Field, Qt::Key_V, Qt::ControlModifier);
}

void DropOnto(QLineEdit* Field, const QString& Text)
{
    QMimeData data;
    data.setText(Text);
    // Near the right edge at mid-height, so the drop lands after the text of a field that is not
    // full.
    const QPointF at(Field->width() - 2, Field->height() / 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Field, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Field, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Field, &drop);
}

TProgramRun RunWithoutDisplay(const QString& Program, const QStringList& Args, int TimeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the child has no display to reach and no platform chosen for it, as
    // under a command-line job.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(Program, Args);
    TProgramRun r;
    // On timeout the child is killed and reaped, and the default run (Code -1, no output) is
    // returned.
    if (!p.waitForFinished(TimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash counts as -1. Output is read only after the process has ended.
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.Err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}
