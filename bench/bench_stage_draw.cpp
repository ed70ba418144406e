// Figures of the draw: one roll tick (100 of 100,000 candidates; 10,000 of
// 10,000), the start of a roll at 100,000 candidates, and one stop that
// records 100 winners (keyed open, one transaction, the next prize read).
// The same figures again for a weighted draw of a prize limited to groups:
// 120,000 participants in 12 部门 with weights 1 to 1000, the prize limited
// to 10 of the 部门, so that 100,000 are candidates.
// Prints one line per figure: name, value, unit.

#include "QuietDrawView.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uPrizeRange.h"
#include "uUiHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

class TQuietView final : public TQuietDrawView {
public:
    void ShowLuckyNames(const QStringList& Names) override { Shown = int(Names.size()); }
    // The stage's own, throttled: its cost belongs to the figures.
    void ProcessMessages() override { ::ProcessMessages(); }
    void StepFailed(const std::exception& e) override { std::fprintf(stderr, "error: %s\n", e.what()); }
    int Shown = 0;
};

// The weighted draw of a prize limited to groups, or the plain one.
bool g_weightedRanges = false;
constexpr int kGroups = 12;
constexpr int kGroupsInRange = 10;

QString Figure(const char* name)
{
    return QString::fromLatin1(name) + (g_weightedRanges ? QStringLiteral("_weighted_ranges") : QString());
}

// Names candidates: with weights and ranges, that many in the prize's range
// and a fifth as many again outside it.
void Fill(int names, int allNum, int perNum)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    TSQLiteDatabase& db = command.Db();
    db.ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                              " values('一等奖', ?, ?, '', '', 1)"),
               {allNum, perNum});
    const QString insert = QStringLiteral("insert into tb_Name(Title) values(?)");
    const QString person = QStringLiteral("insert into tb_Person(NameID, Name, Dept, Weight) values(?, ?, ?, ?)");
    const int all = g_weightedRanges ? names / kGroupsInRange * kGroups : names;
    for (int i = 0; i < all; ++i) {
        const QString title = QStringLiteral("参与者%1").arg(i, 6, 10, QLatin1Char('0'));
        db.ExecSQL(insert, {title});
        if (g_weightedRanges)
            db.ExecSQL(person, {db.LastInsertRowId(), title, QStringLiteral("部门%1").arg(i % kGroups),
                                1 + (i * 7919) % 1000});
    }
    command.Commit();
    if (g_weightedRanges) {
        QStringList groups;
        for (int g = 0; g < kGroupsInRange; ++g)
            groups << QStringLiteral("部门%1").arg(g);
        StorePrizeGroups(1, groups);
    }
    WriteWeightedDrawSetting(g_weightedRanges);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Processor time of this thread: on a machine shared with other work it
// shows what the step itself costs, apart from the time spent waiting.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

constexpr int kRollStarts = 7;

// Ticks of a roll of `take` names out of `names` candidates.
void TickFigure(const char* name, int names, int take)
{
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    Fill(names, names == 100000 ? take * kRollStarts : take, take);
    TQuietView view;
    TDrawEngine engine(view);
    engine.KeySpace(); // load the prize
    QElapsedTimer start;
    const double cpuBefore = ThreadCpuMs();
    start.start();
    engine.KeySpace(); // start the roll: the candidates are loaded
    const double startMs = start.nsecsElapsed() / 1e6;
    const double startCpuMs = ThreadCpuMs() - cpuBefore;
    if (engine.NameList_All().size() != names)
        std::fprintf(stderr, "a roll of %lld candidates, not %d\n", qlonglong(engine.NameList_All().size()), names);
    std::vector<double> ticks;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        engine.PreviewTick();
        ticks.push_back(t.nsecsElapsed() / 1e6);
    }
    if (view.Shown != take)
        std::fprintf(stderr, "a tick showed %d names, not %d\n", view.Shown, take);
    Print(qPrintable(Figure(name)), Median(ticks), "ms");
    if (names == 100000) {
        // The median of several roll starts, one a round: a single start
        // swings with whatever else the machine does.
        std::vector<double> starts{startMs}, startsCpu{startCpuMs};
        for (int round = 1; round < kRollStarts; ++round) {
            engine.KeySpace(); // stop
            QElapsedTimer again;
            const double cpu = ThreadCpuMs();
            again.start();
            engine.KeySpace(); // the next roll starts
            starts.push_back(again.nsecsElapsed() / 1e6);
            startsCpu.push_back(ThreadCpuMs() - cpu);
        }
        Print(qPrintable(Figure("roll_start_load_100000_candidates")), Median(starts), "ms");
        Print(qPrintable(Figure("roll_start_load_100000_candidates_cpu")), Median(startsCpu), "ms");
    }
    SetProgramFolder(QString());
}

void StopFigure()
{
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    Fill(100000, 2000, 100);
    TQuietView view;
    TDrawEngine engine(view);
    engine.KeySpace();
    std::vector<double> stops, hashes;
    for (int round = 0; round < 10; ++round) {
        engine.KeySpace();
        engine.PreviewTick();
        // On stage the names roll for seconds, while the candidates' hash
        // for the draw log is worked out beside them; the stop finds it done.
        QElapsedTimer hash;
        hash.start();
        engine.RollCandidateHash();
        hashes.push_back(hash.nsecsElapsed() / 1e6);
        QElapsedTimer t;
        t.start();
        engine.KeySpace(); // stop: record 100 winners and the log entry, read the next round
        stops.push_back(t.nsecsElapsed() / 1e6);
        if (engine.HadNum() != (round + 1) * 100)
            std::fprintf(stderr, "recorded %d winners after %d stops\n", engine.HadNum(), round + 1);
    }
    Print(qPrintable(Figure("stop_recording_100_winners_of_100000")), Median(stops), "ms");
    Print(qPrintable(Figure("candidate_hash_still_to_wait_for_after_one_tick")), Median(hashes), "ms");
    SetProgramFolder(QString());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (bool weightedRanges : {false, true}) {
        g_weightedRanges = weightedRanges;
        TickFigure("tick_100_of_100000_candidates", 100000, 100);
        TickFigure("tick_10000_of_10000_candidates", 10000, 10000);
        StopFigure();
    }
    return 0;
}
