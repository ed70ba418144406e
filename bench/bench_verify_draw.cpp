// Figures of the verifiable draw at 100,000 participants: the commitment
// (both fingerprints and the stored seed), one round's winners computed from
// the seed (100 of 100,000 candidates: sort, hash, key, stream, shuffle), and
// a whole verifiable stop of 100 winners through the engine, with what the
// roll has sorted beside the names by then.
// Prints one line per figure: name, value, unit.

#include "QuietDrawView.h"
#include "uDbHelper.h"
#include "uDrawCommitment.h"
#include "uDrawEngine.h"
#include "uUiHelper.h"
#include "uVerifiableDraw.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class TQuietView final : public TQuietDrawView {
public:
    void ProcessMessages() override { ::ProcessMessages(); }
    void StepFailed(const std::exception& e) override { std::fprintf(stderr, "error: %s\n", e.what()); }
    bool InputPublicValue(QString& Value) override
    {
        Value = QStringLiteral("8527");
        return true;
    }
};

constexpr int kNames = 100000;

QStringList Titles()
{
    QStringList titles;
    titles.reserve(kNames);
    for (int i = 0; i < kNames; ++i)
        titles << QStringLiteral("参与者%1").arg((i * 7919) % kNames, 6, 10, QLatin1Char('0'));
    return titles;
}

void Fill(const QStringList& titles, int places)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    TSQLiteDatabase& db = command.Db();
    db.ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                              " values('一等奖', ?, ?, '', '', 1)"),
               {places, places});
    for (const QString& t : titles)
        db.ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"), {t});
    command.Commit();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList titles = Titles();
    const QByteArray seed = NewSeed();

    std::vector<double> rounds;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        const TRoundDraw draw = DrawRound(seed, QStringLiteral("8527"), 1, i + 1, 0, titles, 100);
        rounds.push_back(t.nsecsElapsed() / 1e6);
        if (draw.Winners.size() != 100)
            return 1;
    }
    Print("verify_round_winners_100_of_100000_ms", Median(rounds), "ms");

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    Fill(titles, 100);
    SetVerifiableDrawEnabled(true);

    TQuietView view;
    TDrawEngine engine(view);
    QElapsedTimer commit;
    commit.start();
    engine.KeySpace(); // the commitment: both fingerprints, the seed stored
    Print("verify_commitment_100000_participants_ms", commit.nsecsElapsed() / 1e6, "ms");
    engine.KeySpace(); // the public value; the prize is loaded
    engine.KeySpace(); // the roll starts
    engine.PreviewTick();
    // On stage the names roll for seconds, while the candidates are sorted
    // and hashed beside them; the stop finds that done.
    QElapsedTimer sort;
    sort.start();
    engine.RollSortedCandidates();
    Print("verify_sort_still_to_wait_for_after_one_tick_ms", sort.nsecsElapsed() / 1e6, "ms");
    QElapsedTimer stop;
    stop.start();
    engine.KeySpace(); // the stop: 100 winners computed, shown and stored
    Print("verify_stop_100_winners_of_100000_ms", stop.nsecsElapsed() / 1e6, "ms");
    return engine.LastRound().Winners.size() == 100 ? 0 : 1;
}
