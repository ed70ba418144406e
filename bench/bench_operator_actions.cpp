// Every operator action that reads or writes the database, on the windows as
// start-up makes them, with 100,000 participants (or the number given):
// the name list, the import and the number generator, the prize list and
// its editor, the settings window and the stage's menu commands. Each
// action runs several times; one line per action gives the median and the
// slowest run in milliseconds, events processed included, and the median of
// the processor time the program spent on it (what the action costs on a
// machine busy with other work).
//
//   bench_operator_actions [participants] [runs]

#include "uDbHelper.h"
#include "uMsgHelper.h"
#include "uStageCues.h"
#include "uStartUp.h"
#include "uUiHelper.h"
#include "uVirtualTreeHelper.h"
#include "ufrmCreateNum.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Every question is answered Yes, every save dialog with the next name,
// every input box with the next text; what would be shown is counted.
class TAnsweringSinks final : public TMsgSink, public TDialogSink {
public:
    TAnsweringSinks()
    {
        SetMsgSink(this);
        SetDialogSink(this);
    }
    ~TAnsweringSinks() override
    {
        SetMsgSink(nullptr);
        SetDialogSink(nullptr);
    }
    void ShowDone(const QString&) override {}
    bool AskConfirm(const QString&, TDefaultButton) override { return true; }
    void ShowError(const QString& text) override { Report(text); }
    void ShowMessage(const QString& text) override { Report(text); }
    QString GetSaveFileName(const QString&, const QString&, const QString&) override { return SaveName; }
    bool InputQuery(const QString&, const QString&, QString& value) override
    {
        value = Input;
        return true;
    }

    QString SaveName;
    QString Input;

private:
    static void Report(const QString& text)
    {
        std::fprintf(stderr, "shown: %s\n", qPrintable(text.left(300)));
    }
};

int g_runs = 5;

// Processor time of this thread: on a machine shared with other work it
// shows what the action itself costs, apart from the time spent waiting.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs Action (given the run's number) g_runs times, each after Prepare,
// and prints the median and the slowest run.
void Measure(const char* name, const std::function<void(int)>& Action, const std::function<void(int)>& Prepare = {})
{
    std::vector<double> ms;
    std::vector<double> cpu;
    for (int run = 0; run < g_runs; ++run) {
        if (Prepare)
            Prepare(run);
        QCoreApplication::processEvents();
        QElapsedTimer t;
        const double cpuBefore = ThreadCpuMs();
        t.start();
        Action(run);
        QCoreApplication::processEvents();
        ms.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(ThreadCpuMs() - cpuBefore);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-44s %8.1f ms median %8.1f ms slowest of %d, %8.1f ms processor median\n", name,
                ms[ms.size() / 2], ms.back(), g_runs, cpu[cpu.size() / 2]);
    std::fflush(stdout);
}

void FillDatabase(int n)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    for (int p = 1; p <= 5; ++p)
        command.Db().ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                            " values(?, 500, 10, ?, '', ?)"),
                             {QStringLiteral("%1等奖").arg(p), QStringLiteral("奖品%1").arg(p), p});
    for (int i = 0; i < n; ++i)
        command.Db().ExecSQL(QStringLiteral("insert into tb_Name(Title, PrizeID) values(?, ?)"),
                             {QStringLiteral("参选人%1").arg(i, 6, 10, QLatin1Char('0')),
                              i % 50 == 0 ? QVariant(1 + i / 50 % 5) : QVariant()});
    command.Commit();
}

// Winners again, for the actions that clear them.
void DrawSomeWinners()
{
    TDbCommand command;
    command.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = 1 + id % 5 where id % 50 = 0"));
}

// The names roll for a moment, as on the stage, before the operator stops them.
void LetTheNamesRoll()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void LetTheNamesRollThenStop(const std::function<void()>& PressSpace)
{
    LetTheNamesRoll();
    PressSpace();
}

int RowOfTitle(TfrmName* Names, const QString& Title)
{
    return Names->Adapter()->GetNodeIndexByText(2, Title, false);
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TRaffleApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    g_runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    FillDatabase(n);
#ifndef RAFFLE_BENCH_BEFORE_KEPT_CONNECTION
    CloseKeptConnection(); // the program starts with nothing open
#endif

    TAnsweringSinks sinks;
    const TProgramWindows windows = CreateProgramWindows();
    TFrmMain* stage = windows.Stage;
    stage->SetCuePlayer(nullptr);
    TfrmName* names = windows.Names;
    TfrmNameImport* import = windows.NameImport;
    TfrmCreateNum* generator = windows.CreateNum;
    TFrmPrize* prizes = windows.Prizes;
    TfrmPrizeEdit* editor = windows.PrizeEditor;
    TfrmSetting* settings = windows.Setting;
    std::printf("participants %d, runs per action %d\n", n, g_runs);

    // ---------------------------------------------------------- the name list
    Measure("name list: open (all participants)", [&](int) { names->show(); },
            [&](int) { names->hide(); });
    Measure("name list: search", [&](int run) {
        sinks.Input = QStringLiteral("参选人%1").arg(n / 2 + run, 6, 10, QLatin1Char('0'));
        names->btnSearchClick();
    });
    Measure("name list: show the winners", [&](int) { names->btnLuckyClick(); });
    Measure("name list: show all participants", [&](int) { names->btnAllNameClick(); });
    Measure("name list: show the absentees", [&](int) { names->btnAbsentClick(); });
    names->btnAllNameClick();
    Measure("name list: add a participant", [&](int run) {
        names->btnAddClick();
        names->vstNewText(TNameEdit{QString(), QString()}, 2, QStringLiteral("新来的%1").arg(run));
    });
    Measure("name list: rename a participant", [&](int run) {
        const QString title = QStringLiteral("参选人%1").arg(1000 + run, 6, 10, QLatin1Char('0'));
        const TGridData* row = names->Adapter()->GetRowNode(RowOfTitle(names, title));
        names->vstNewText(TNameEdit{row->value[1], title}, 2, title + QStringLiteral("改"));
    });
    Measure("name list: delete a participant", [&](int) { names->btnDeleteClick(); }, [&](int run) {
        names->Adapter()->SelectNodeByIndex(quint32(RowOfTitle(names, QStringLiteral("新来的%1").arg(run))), true);
    });
    Measure("name list: clear the winners", [&](int) { names->btnCleanAllLuckyClick(); },
            [&](int) { DrawSomeWinners(); });
    DrawSomeWinners();
    Measure("name list: export all participants (.txt)", [&](int) { names->btnExportAllClick(); },
            [&](int run) { sinks.SaveName = dir.filePath(QStringLiteral("names%1.txt").arg(run)); });
    Measure("name list: export the winners (.txt)", [&](int) { names->btnExportLuckyClick(); },
            [&](int run) { sinks.SaveName = dir.filePath(QStringLiteral("winners%1.txt").arg(run)); });
    Measure("name list: export the winners (.xlsx)", [&](int) { names->btnExportLuckyClick(); },
            [&](int run) { sinks.SaveName = dir.filePath(QStringLiteral("winners%1.xlsx").arg(run)); });
    Measure("name list: export all participants (.xlsx)", [&](int) { names->btnExportAllClick(); },
            [&](int run) { sinks.SaveName = dir.filePath(QStringLiteral("names%1.xlsx").arg(run)); });
    Measure("import: 10 pasted lines", [&](int) { import->btnImportClick(); }, [&](int run) {
        QStringList lines;
        for (int i = 0; i < 10; ++i)
            lines << QStringLiteral("导入%1-%2").arg(run).arg(i);
        import->mmName->setPlainText(lines.join(u'\n'));
    });
    Measure("number generator: 10 numbers", [&](int) { generator->btnOKClick(); }, [&](int run) {
        generator->edtPrefix->setText(QStringLiteral("号%1-").arg(run));
        generator->edtStartNum->setText(QStringLiteral("1"));
        generator->edtEndNum->setText(QStringLiteral("10"));
    });
    names->hide();

    // ---------------------------------------------------------- the prize list
    Measure("prize list: open and refresh", [&](int) {
        prizes->show();
        prizes->btnRefreshClick();
    }, [&](int) { prizes->hide(); });
    Measure("prize editor: add a prize", [&](int) { editor->btnSaveClick(); }, [&](int run) {
        editor->btnSave->setText(TfrmPrizeEdit::kAddMode);
        editor->edtTitle->setText(QStringLiteral("加奖%1").arg(run));
        editor->edtAllNum->setText(QStringLiteral("3"));
        editor->edtPerNum->setText(QStringLiteral("1"));
    });
    Measure("prize editor: change a prize", [&](int) { editor->btnSaveClick(); }, [&](int run) {
        prizes->VST()->SelectNodeByIndex(0, true);
        editor->InitData(prizes->vst->FocusedData());
        editor->btnSave->setText(TfrmPrizeEdit::kEditMode);
        editor->edtPrizeTitle->setText(QStringLiteral("奖品%1").arg(run));
    });
    Measure("prize list: move a prize up", [&](int) { prizes->btnMoveUpClick(); },
            [&](int) { prizes->VST()->SelectNodeByIndex(3, true); });
    Measure("prize list: move a prize down", [&](int) { prizes->btnMoveDownClick(); },
            [&](int) { prizes->VST()->SelectNodeByIndex(1, true); });
    Measure("prize list: change a draw option", [&](int) { prizes->chkNotAllowRepeat->click(); });
    Measure("prize list: clear the winners", [&](int) { prizes->btnCleanLuckyClick(); },
            [&](int) { DrawSomeWinners(); });
    Measure("prize list: delete a prize", [&](int) { prizes->btnDeleteClick(); }, [&](int) {
        prizes->VST()->SelectNodeByIndex(quint32(prizes->VST()->RowCount() - 1), true);
        DrawSomeWinners();
    });
    prizes->hide();

    // ---------------------------------------------------------- settings and stage
    settings->show();
    QCoreApplication::processEvents();
    Measure("settings: save (the stage applies them)", [&](int) { settings->btnSaveClick(); },
            [&](int run) { settings->edtMainTitle->setText(QStringLiteral("年会抽奖%1").arg(run)); });
    settings->hide();
    Measure("stage: export the winners (.txt)", [&](int) { stage->NExportLuckyClick(); },
            [&](int run) { sinks.SaveName = dir.filePath(QStringLiteral("stage-winners%1.txt").arg(run)); });
    Measure("stage: export the draw log", [&](int) { stage->NExportLogClick(); },
            [&](int run) { sinks.SaveName = dir.filePath(QStringLiteral("log%1.csv").arg(run)); });
    // The draw itself, by the Space key the operator presses on the stage:
    // the first press shows the first prize (it reads the prizes and the
    // candidates), the next starts the roll, the one after stops it (the
    // round's winners stored in one transaction, the next round shown).
    stage->show();
    QCoreApplication::processEvents();
    auto pressSpace = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(stage, &press);
    };
    // Once only: the program starts there, and nothing leads back to it.
    const int runs = g_runs;
    g_runs = 1;
    Measure("stage: Space, the first prize shown", [&](int) { pressSpace(); });
    g_runs = runs;
    Measure("stage: Space, the names roll", [&](int) { pressSpace(); }, [&](int run) {
        if (run > 0)
            LetTheNamesRollThenStop(pressSpace);
    });
    Measure("stage: Space, the round stored (10 winners)", [&](int) { pressSpace(); },
            [&](int run) {
                if (run > 0)
                    pressSpace(); // the names roll again
                LetTheNamesRoll();
            });
    Measure("stage: start the draw again", [&](int) { stage->NPrizeAgainClick(); },
            [&](int) { DrawSomeWinners(); });

    DestroyWindows(stage);
    SetProgramFolder(QString());
    return 0;
}
