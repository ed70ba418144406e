// A child program for the reliability tests, built on the program's own code.
//
//   proof_driver draw-loop <program folder>
//   proof_driver import-loop <program folder>
//   proof_driver settings-loop <program folder>
//   proof_driver prize-loop <program folder> save|move|delete|restart
//       Run stops of the draw, name imports, settings saves, or one of the
//       commands that change prizes and winners (a save in the prize editor,
//       a move, a delete, "重新开始抽奖", with rounds of the draw in between),
//       one after the other, until killed. The crash test kills them at
//       random moments and looks at what they left.
//   proof_driver scenario <program folder> <export file> [<largest file size>]
//       Starts the program's windows as start-up does and runs each command
//       that writes (add, import, stop, settings save, export) once, printing
//       what the message boxes were asked to show. With a largest file size,
//       every write beyond it fails, as on a full disk.
//
// The line protocol is described in ProofProtocol.h.

#include "QuietDrawView.h"
#include "ProofProtocol.h"
#include "WriteBoundaries.h"
#include "uAppWindows.h"
#include "uDataAccess.h"
#include "uDrawLog.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uErrors.h"
#include "uStageCues.h"
#include "uStartUp.h"
#include "uUiHelper.h"
#include "uVirtualTreeHelper.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalBlocker>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// One line, written straight to the pipe: a kill right after it cannot lose it.
// A begin line starts the count of the operation's write boundaries, its
// done line reports them (see WriteBoundaries.h).
void Say(const QString& text)
{
    QString line = text;
    bool killAfter = false;
    if (line.startsWith(QStringLiteral("begin ")))
        Boundaries::OperationBegins(line.section(u' ', 1, 1));
    else if (line.startsWith(QStringLiteral("done ")))
        line += Boundaries::OperationEnds(killAfter);
    QByteArray bytes = line.toUtf8();
    bytes += '\n';
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
    if (killAfter)
        Boundaries::KillNow(QStringLiteral("kill after ") + line.section(u' ', 1, 1));
}

[[noreturn]] void Fatal(const QString& why)
{
    Say(QStringLiteral("fatal ") + Proof::EscapeLine(why));
    std::_Exit(2);
}

// The message boxes and dialogs: every text goes to the output; questions
// are answered No, the save dialog with the next name given.
class TPrintingSinks final : public TMsgSink, public TDialogSink {
public:
    TPrintingSinks()
    {
        SetMsgSink(this);
        SetDialogSink(this);
    }
    ~TPrintingSinks() override
    {
        SetMsgSink(nullptr);
        SetDialogSink(nullptr);
    }
    void ShowDone(const QString& text) override { Say(QStringLiteral("done: ") + Proof::EscapeLine(text)); }
    bool AskConfirm(const QString& text, TDefaultButton) override
    {
        Say(QStringLiteral("question: ") + Proof::EscapeLine(text));
        for (const QString& yes : std::as_const(YesTo))
            if (text.startsWith(yes))
                return true;
        return false;
    }
    void ShowError(const QString& text) override
    {
        ++Failures;
        Say(QStringLiteral("error: ") + Proof::EscapeLine(text));
    }
    void ShowMessage(const QString& text) override
    {
        ++Failures;
        Say(QStringLiteral("message: ") + Proof::EscapeLine(text));
    }
    QString GetSaveFileName(const QString&, const QString&, const QString&) override
    {
        return SaveNames.isEmpty() ? QString() : SaveNames.takeFirst();
    }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }

    int Failures = 0;
    QStringList SaveNames;
    // Questions beginning with one of these are answered Yes.
    QStringList YesTo;
};

qint64 CountOf(const QString& sql)
{
    const TSQLiteTable t = OpenTable(sql);
    return t.RowCount() > 0 ? t.Cell(0, 0).toLongLong() : 0;
}

qint64 RecordedWinners()
{
    return CountOf(QStringLiteral("select count(*) from tb_Name where PrizeID is not null and PrizeID <> ''"));
}

// ------------------------------------------------------------------ the draw

// The stage without a screen: nothing is shown, failures end the driver.
class TQuietView final : public TQuietDrawView {
public:
    void StepFailed(const std::exception& Error) override
    {
        const auto* re = dynamic_cast<const ERaffleError*>(&Error);
        Fatal(QStringLiteral("draw step failed: ") + (re ? re->Message() : QString::fromLocal8Bit(Error.what())));
    }
};

int DrawLoop()
{
    TPrintingSinks sinks;
    TQuietView view;
    TDrawEngine engine(view);
    qint64 total = RecordedWinners();
    Say(QStringLiteral("ready total=%1").arg(total));
    for (;;) {
        switch (engine.CurStatus()) {
        case TStatus::ExeRun:
        case TStatus::GameOver:
        case TStatus::ShowLucky:
            Say(QStringLiteral("begin load"));
            engine.KeySpace();
            Say(QStringLiteral("done load"));
            if (engine.CurStatus() == TStatus::GameOver) {
                // Every prize has its winners: start the draw over.
                Say(QStringLiteral("begin clear"));
                if (!ClearAllWinners(kClearRestart))
                    Fatal(QStringLiteral("clearing the winners failed"));
                total = 0;
                Say(QStringLiteral("done clear total=0"));
            }
            break;
        case TStatus::GamePause:
            Say(QStringLiteral("begin start"));
            engine.KeySpace();
            engine.PreviewTick();
            Say(QStringLiteral("done start"));
            break;
        case TStatus::GameStart: {
            const qsizetype n = engine.NameList_Preview().size();
            QElapsedTimer clock;
            clock.start();
            Say(Proof::NamesLine(engine.PrizeID(), engine.NameList_Preview()));
            Say(QStringLiteral("begin stop n=%1 prize=%2").arg(n).arg(engine.PrizeID()));
            engine.KeySpace();
            total += n;
            Say(QStringLiteral("done stop total=%1 us=%2").arg(total).arg(clock.nsecsElapsed() / 1000));
            break;
        }
        }
        if (sinks.Failures > 0)
            Fatal(QStringLiteral("a message box reported a failure"));
    }
}

// ------------------------------------------------------------------ prize commands

// The prizes as "id:sort" pairs in id order, the form the move lines use.
QString SortsText(const QMap<qint64, qint64>& sorts)
{
    QStringList parts;
    for (auto it = sorts.cbegin(); it != sorts.cend(); ++it)
        parts << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    return parts.join(u',');
}

QMap<qint64, qint64> PrizeSorts()
{
    QMap<qint64, qint64> sorts;
    const TSQLiteTable t = OpenTable(QStringLiteral("select id, Sort from tb_Prize"));
    for (int r = 0; r < t.RowCount(); ++r)
        sorts.insert(t.Cell(r, 0).toLongLong(), t.Cell(r, 1).toLongLong());
    return sorts;
}

// Runs Target again and again, with what it needs in between: rounds of
// the draw (winners for a delete or a restart to meet), a new prize after
// each delete.
int PrizeLoop(const QString& Target)
{
    QStringList cycle;
    if (Target == u"save")
        cycle = {"add", "draw", "edit", "draw"};
    else if (Target == u"move")
        cycle = {"move", "draw"};
    else if (Target == u"delete")
        cycle = {"delete", "add", "draw", "draw"};
    else if (Target == u"restart")
        cycle = {"restart", "draw", "draw"};
    else
        return 64;

    TPrintingSinks sinks;
    sinks.YesTo << QStringLiteral("删除奖项的同时删除该奖项的中奖记录") << QStringLiteral("执行此操作将清除所有中奖记录");
    const TProgramWindows windows = CreateProgramWindows();
    TFrmMain* stage = windows.Stage;
    stage->SetCuePlayer(nullptr);
    TFrmPrize* list = windows.Prizes;
    TfrmPrizeEdit* editor = windows.PrizeEditor;
    TDrawEngine& engine = stage->Engine();
    QRandomGenerator* random = QRandomGenerator::system();

    // Counts the saves for their titles and counts.
    qint64 serial = CountOf(QStringLiteral("select ifnull(max(seq), 0) from sqlite_sequence where name = 'tb_Prize'"));
    Say(QStringLiteral("ready serial=%1").arg(serial));
    // Focuses the prize list's row of prize Id, as a click on it does.
    auto focusPrize = [&](qint64 id) {
        LoadPrizeList(*list->VST());
        const int row = list->VST()->GetNodeIndexByText(1, QString::number(id), false);
        if (row < 0)
            Fatal(QStringLiteral("prize %1 is not in the list").arg(id));
        list->VST()->SelectNodeByIndex(quint32(row), true);
    };
    auto anyPrize = [&](const QString& where) {
        return CountOf(QStringLiteral("select id from tb_Prize ") + where + QStringLiteral(" order by random() limit 1"));
    };
    QElapsedTimer clock;
    auto begin = [&](const QString& line) {
        Say(QStringLiteral("begin ") + line);
        clock.start();
    };
    auto done = [&](const QString& op) { Say(QStringLiteral("done %1 us=%2").arg(op).arg(clock.nsecsElapsed() / 1000)); };

    bool movedOnce = false;
    for (qint64 step = 0;; ++step) {
        const QString op = cycle.at(step % cycle.size());
        if (op == u"draw") {
            // "第三步：开始抽奖", then a round: the stage takes up whatever the
            // other commands changed.
            engine.NOpenPrizeTaskClick();
            if (engine.CurStatus() != TStatus::GamePause)
                continue;
            engine.KeySpace();
            engine.PreviewTick();
            Say(Proof::NamesLine(engine.PrizeID(), engine.NameList_Preview()));
            begin(QStringLiteral("stop n=%1 prize=%2").arg(engine.NameList_Preview().size()).arg(engine.PrizeID()));
            engine.KeySpace();
            done(QStringLiteral("stop"));
        } else if (op == u"add" || op == u"edit") {
            ++serial;
            const QString title = QStringLiteral("奖项%1").arg(serial);
            const qint64 all = 3 + serial % 8, per = 1 + serial % 3;
            QString line;
            if (op == u"edit") {
                const qint64 id = anyPrize(QString());
                if (id <= 0)
                    continue;
                focusPrize(id);
                editor->InitData(list->vst->FocusedData());
                editor->btnSave->setText(TfrmPrizeEdit::kEditMode);
                line = QStringLiteral("save mode=edit id=%1").arg(id);
            } else {
                editor->btnSave->setText(TfrmPrizeEdit::kAddMode);
                // The id the database is to give the new prize.
                const qint64 next =
                    CountOf(QStringLiteral("select ifnull(max(seq), 0) from sqlite_sequence where name = 'tb_Prize'")) + 1;
                line = QStringLiteral("save mode=add id=%1").arg(next);
            }
            editor->edtTitle->setText(title);
            editor->edtAllNum->setText(QString::number(all));
            editor->edtPerNum->setText(QString::number(per));
            begin(line + QStringLiteral(" title=%1 all=%2 per=%3").arg(title).arg(all).arg(per));
            editor->btnSaveClick();
            done(QStringLiteral("save"));
        } else if (op == u"move") {
            const qint64 id = anyPrize(QString());
            if (id <= 0)
                continue;
            focusPrize(id);
            bool up = random->bounded(2) == 0;
            // What the move is to leave: the prize one place up or down, the
            // neighbour in its place.
            const QMap<qint64, qint64> before = PrizeSorts();
            QMap<qint64, qint64> after = before;
            const qint64 sort = before.value(id);
            qint64 maxSort = 0;
            for (qint64 v : before)
                maxSort = qMax(maxSort, v);
            // The first move of a run always moves: the test learns the write
            // boundaries of a move from it, and a move past the top or the
            // bottom of the list writes nothing.
            if (!movedOnce && before.size() > 1 && (up ? sort <= 1 : sort == maxSort))
                up = !up;
            movedOnce = true;
            if (up ? sort > 1 : sort != maxSort) {
                const qint64 target = up ? sort - 1 : sort + 1;
                for (auto it = after.begin(); it != after.end(); ++it)
                    if (it.value() == target)
                        it.value() = sort;
                after[id] = target;
            }
            begin(QStringLiteral("move id=%1 after=%2").arg(id).arg(SortsText(after)));
            (up ? list->btnMoveUp : list->btnMoveDown)->click();
            done(QStringLiteral("move"));
            if (PrizeSorts() != after)
                Fatal(QStringLiteral("the move left %1, not %2").arg(SortsText(PrizeSorts()), SortsText(after)));
        } else if (op == u"delete") {
            // A prize with winners when there is one: their release is half the delete.
            qint64 id = anyPrize(QStringLiteral("where exists (select 1 from tb_Name n where n.PrizeID = tb_Prize.id)"));
            if (id <= 0)
                id = anyPrize(QString());
            if (id <= 0)
                continue;
            focusPrize(id);
            begin(QStringLiteral("delete id=%1").arg(id));
            list->btnDelete->click();
            done(QStringLiteral("delete"));
            if (list->lblMsg->text() != QStringLiteral("删除成功！"))
                Fatal(QStringLiteral("the delete ended with: ") + list->lblMsg->text());
        } else {
            begin(QStringLiteral("restart"));
            stage->NPrizeAgainClick();
            done(QStringLiteral("restart"));
        }
        if (sinks.Failures > 0)
            Fatal(QStringLiteral("a message box reported a failure"));
    }
}

// ------------------------------------------------------------------ imports

using Proof::kImportBatch;

// The pasted text of one batch: kImportBatch new names, names of the same
// batch again in other letter case, blank lines and lines of blanks.
QString BatchText(qint64 serial)
{
    QStringList lines;
    for (int i = 0; i < kImportBatch; ++i) {
        const QString name = Proof::ImportBatchName(serial, i);
        lines << (i % 3 == 0 ? QStringLiteral("  ") + name + QStringLiteral("\t") : name);
        if (i % 10 == 0)
            lines << name.toUpper();
        if (i % 20 == 0)
            lines << (i % 40 == 0 ? QString() : QStringLiteral(" \t "));
    }
    return lines.join(u'\n');
}

int ImportLoop()
{
    TPrintingSinks sinks;
    TfrmName names;
    TfrmNameImport import;
    ConnectWindows({.NameImport = &import, .Names = &names});

    qint64 count = CountOf(QStringLiteral("select count(*) from tb_Name"));
    qint64 serial = count / kImportBatch;
    Say(QStringLiteral("ready count=%1 batch=%2").arg(count).arg(kImportBatch));
    for (;;) {
        import.mmName->setPlainText(BatchText(serial));
        QElapsedTimer clock;
        clock.start();
        Say(QStringLiteral("begin import serial=%1").arg(serial));
        import.btnImport->click();
        if (import.lblSaveCount->text() != QString::number(kImportBatch) || sinks.Failures > 0)
            Fatal(QStringLiteral("import of batch %1 stored %2").arg(serial).arg(import.lblSaveCount->text()));
        count += kImportBatch;
        Say(QStringLiteral("done import count=%1 us=%2").arg(count).arg(clock.nsecsElapsed() / 1000));
        ++serial;
    }
}

// ------------------------------------------------------------------ settings saves

// Re-reads every key a store writes, as the stage does after each store.
class TReadingStage final : public IStageWindow {
public:
    void InitSetting() override
    {
        for (const QString& key : TfrmSetting::SettingKeys())
            ReadIniString(kMainSection, key, QString());
    }
};

int SettingsLoop()
{
    TPrintingSinks sinks;
    TReadingStage stage;
    TfrmSetting form;
    form.ServeStage(&stage);
    form.LoadBackgroundPicList();
    RunGuarded([&] { form.LoadSetting(); });
    if (!form.SettingLoadDone() || sinks.Failures > 0)
        Fatal(QStringLiteral("the settings did not load"));

    const QString title = ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString());
    qint64 serial = title.startsWith(QStringLiteral("标题")) ? title.mid(2).toLongLong() + 1 : 0;
    Say(QStringLiteral("ready serial=%1").arg(serial));
    for (;;) {
        {
            // All fields of one save change together: the save below is the
            // one store that writes them.
            QSignalBlocker b1(form.edtMainTitle), b2(form.edtSubTitle), b3(form.edtMainTitleTop),
                b4(form.edtSubTitleLeft);
            form.edtMainTitle->setText(QStringLiteral("标题%1").arg(serial));
            form.edtSubTitle->setText(QStringLiteral("副标题%1").arg(serial));
            form.edtMainTitleTop->setText(QString::number(serial % 71));
            form.edtSubTitleLeft->setText(QString::number((serial * 7) % 71));
        }
        QElapsedTimer clock;
        clock.start();
        Say(QStringLiteral("begin save serial=%1").arg(serial));
        form.btnSave->click();
        if (!form.lblMsg->text().contains(QStringLiteral("保存成功")) || sinks.Failures > 0)
            Fatal(QStringLiteral("save %1 ended with: %2").arg(serial).arg(form.lblMsg->text()));
        Say(QStringLiteral("done save serial=%1 us=%2").arg(serial).arg(clock.nsecsElapsed() / 1000));
        ++serial;
    }
}

// ------------------------------------------------------------------ scenario

void Step(const QString& name) { Say(QStringLiteral("step ") + name); }
void Fact(const QString& key, const QString& value)
{
    Say(QStringLiteral("fact ") + key + u'=' + Proof::EscapeLine(value));
}

int Scenario(const QString& exportFile, qint64 largestFile)
{
    TPrintingSinks sinks;
    if (largestFile >= 0) {
        // Writes past the limit fail with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(largestFile), rlim_t(largestFile)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            Fatal(QStringLiteral("setrlimit failed"));
    }

    Step(QStringLiteral("startup"));
    const TProgramWindows windows = CreateProgramWindows();
    TFrmMain* stage = windows.Stage;
    stage->SetCuePlayer(nullptr);
    TfrmName* names = windows.Names;
    TfrmNameImport* import = windows.NameImport;
    TfrmSetting* settings = windows.Setting;

    Step(QStringLiteral("list"));
    RunGuarded([&] { names->ShowNameList(false); });
    Fact(QStringLiteral("rows"), QString::number(names->Adapter()->RowCount()));

    Step(QStringLiteral("add"));
    // What committing a text typed into the row "新增" added does.
    RunGuarded([&] { names->vstNewText(TNameEdit{}, 2, QStringLiteral("新来的 O'Neil")); });
    Fact(QStringLiteral("rows"), QString::number(names->Adapter()->RowCount()));

    Step(QStringLiteral("import"));
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("导入的参选人%1 with a longer tail to fill the pages").arg(i);
    import->mmName->setPlainText(lines.join(u'\n'));
    import->btnImport->click();
    Fact(QStringLiteral("saved"), import->lblSaveCount->text());
    Fact(QStringLiteral("repeated"), import->lblRepeatCount->text());
    Fact(QStringLiteral("enabled"), import->btnImport->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"));

    Step(QStringLiteral("stop"));
    TDrawEngine& engine = stage->Engine();
    engine.KeySpace(); // the first prize
    engine.KeySpace(); // the roll starts
    engine.PreviewTick();
    Fact(QStringLiteral("onshow"), QString::number(engine.NameList_Preview().size()));
    engine.KeySpace(); // the stop records the names on show
    Fact(QStringLiteral("status"), QString::number(int(engine.CurStatus())));
    Fact(QStringLiteral("hadnum"), QString::number(engine.HadNum()));

    Step(QStringLiteral("settings"));
    settings->LoadBackgroundPicList();
    RunGuarded([&] { settings->LoadSetting(); });
    settings->edtMainTitle->setText(QStringLiteral("新的标题")); // a change stores at once
    Fact(QStringLiteral("label"), settings->lblMsg->text());

    Step(QStringLiteral("export"));
    sinks.SaveNames << exportFile;
    names->btnExportAll->click();
    Fact(QStringLiteral("exported"), QFileInfo::exists(exportFile) ? QStringLiteral("1") : QStringLiteral("0"));

    Step(QStringLiteral("list-again"));
    RunGuarded([&] { names->ShowNameList(false); });
    Fact(QStringLiteral("rows"), QString::number(names->Adapter()->RowCount()));

    Step(QStringLiteral("results"));
    RunGuarded([&] { Fact(QStringLiteral("lines"), QString::number(BuildLuckyResultText(QStringLiteral("T")).count(u'\r'))); });

    Step(QStringLiteral("end"));
    DestroyWindows(stage);
    return 0;
}

int Usage()
{
    std::fputs("usage: proof_driver draw-loop|import-loop|settings-loop <program folder>\n"
               "       proof_driver prize-loop <program folder> save|move|delete|restart\n"
               "       proof_driver scenario <program folder> <export file> [<largest file size>]\n",
               stderr);
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (!QFileInfo(folder).isDir())
        return Usage();

    TRaffleApplication app(argc, argv);
    SetProgramFolder(folder);
    Boundaries::Install(QFileInfo(GetExePath(kDbFile)).absolutePath());
    try {
        if (mode == u"draw-loop")
            return DrawLoop();
        if (mode == u"import-loop")
            return ImportLoop();
        if (mode == u"settings-loop")
            return SettingsLoop();
        if (mode == u"prize-loop" && argc >= 4)
            return PrizeLoop(QString::fromLocal8Bit(argv[3]));
        if (mode == u"scenario" && argc >= 4)
            return Scenario(QString::fromLocal8Bit(argv[3]), argc >= 5 ? QByteArray(argv[4]).toLongLong() : -1);
    } catch (const std::exception& e) {
        Fatal(QStringLiteral("raised: ") + QString::fromLocal8Bit(e.what()));
    }
    return Usage();
}
