// Bad input across the whole program: hostile participant texts through
// entry, import, the draw and the export; a read-only Data folder and a full
// disk under every command that writes; a database that will not open; and
// pictures that are cut short or claim to be enormous. Each gets a clear
// message, no crash, and nothing stored is lost.

#include "ProofProtocol.h"
#include "TestSupport.h"
#include "uAppWindows.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uGbk.h"
#include "uStageCues.h"
#include "uVirtualTreeHelper.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"
#include "uStartUp.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <unistd.h>


namespace {

QString DriverPath() { return QStringLiteral(PROOF_DRIVER); }

QByteArray Gbk(const QString& text) { return EncodeGbk(text); }

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString AddPrize(const QString& title, int all, int per, int sort, const QString& pic = QString())
{
    TDbCommand command;
    ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                              " values(?, ?, ?, '', ?, ?)"),
               {title, all, per, pic, sort});
    return QueryColumn(QStringLiteral("select max(id) from tb_Prize")).value(0);
}

void AddNames(const QStringList& names)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    for (const QString& n : names)
        command.Db().ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"), {n});
    command.Commit();
}

QStringList StoredTitles() { return QueryColumn(QStringLiteral("select Title from tb_Name order by id")); }

QStringList Sorted(QStringList l)
{
    l.sort();
    return l;
}

QStringList WinnersOf(const QString& prizeId)
{
    return Sorted(QueryColumn(QStringLiteral("select Title from tb_Name where PrizeID = ?"), {prizeId.toInt()}));
}

// Every row of both tables, one text per row: what "nothing lost" compares.
QStringList DatabaseContents()
{
    return QueryColumn(QStringLiteral("select 'P|' || id || '|' || Title || '|' || AllNum || '|' || PerNum || '|'"
                                      " || ifnull(PicName, '') || '|' || Sort from tb_Prize"
                                      " union all select 'N|' || id || '|' || Title || '|' || ifnull(PrizeID, '')"
                                      " from tb_Name order by 1"));
}

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
}

// ------------------------------------------------------------------ pictures

quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBE32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// A real picture of 200 x 150 (a gradient: small files, well under the
// stage's 200 KB rule for backgrounds).
QByteArray PictureBytes(const char* format)
{
    QImage image(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, (x + y) / 2));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture whose header claims 60000 x 60000 pixels.
QByteArray HugeBmp()
{
    QByteArray header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 60000);
    put32(22, 60000);
    header[26] = 1;
    header[28] = 24;
    return header;
}

QByteArray HugePng(quint32 side = 60000)
{
    QByteArray png = PictureBytes("PNG");
    // The IHDR chunk follows the 8-byte signature: length, "IHDR", width,
    // height, ..., then its CRC over type and data.
    PutBE32(png, 16, side);
    PutBE32(png, 20, side);
    PutBE32(png, 29, Crc32(png.mid(12, 17)));
    return png;
}

QByteArray HugeJpeg()
{
    QByteArray jpeg = PictureBytes("JPG");
    const qsizetype sof = jpeg.indexOf(QByteArray::fromHex("FFC0"));
    if (sof < 0)
        return {};
    // Marker, length (2), precision (1), height (2), width (2).
    jpeg[sof + 5] = char(0xEA);
    jpeg[sof + 6] = char(0x60);
    jpeg[sof + 7] = char(0xEA);
    jpeg[sof + 8] = char(0x60);
    return jpeg;
}

QByteArray Truncated(const QByteArray& bytes) { return bytes.left(bytes.size() / 2); }

// ------------------------------------------------------------------ windows

// The windows a test drives, registered as start-up registers them. The
// stage plays no sound.
struct TWindows {
    TFrmMain Stage;
    TfrmNameImport Import;
    TfrmName Names;
    TfrmSetting Setting;

    TWindows()
    {
        Stage.SetCuePlayer(nullptr);
        AppWindows().frmMain = &Stage;
        ConnectWindows({.Stage = &Stage, .NameImport = &Import, .Names = &Names, .Setting = &Setting});
    }
    ~TWindows() { AppWindows() = TAppWindows(); }

    QStringList GridTitles() const
    {
        QStringList out;
        for (int r = 0; r < Names.Adapter()->RowCount(); ++r)
            out << Names.Adapter()->GetRowNode(r)->value[2];
        return out;
    }

    // Types a title into a new row of the name list and commits it with
    // Enter, as the operator does.
    void EnterNewName(const QString& text)
    {
        Names.btnAdd->click();
        TGridView* vst = Names.vst;
        const int row = Names.vst->FocusedRow();
        vst->setCurrentIndex(vst->model()->index(row, 2));
        Names.vstClick();
        QVERIFY(vst->IsEditing());
        auto* editor = vst->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!vst->IsEditing());
        Settle();
    }

    // One round on the stage: Space loads the prize, Space rolls, one
    // tick draws, Space stops and records. Returns the names on show.
    QStringList DrawOneRound()
    {
        TDrawEngine& engine = Stage.Engine();
        if (engine.CurStatus() != TStatus::GamePause)
            engine.KeySpace();
        engine.KeySpace();
        engine.PreviewTick();
        const QStringList shown = engine.NameList_Preview();
        engine.KeySpace();
        return shown;
    }
};

QString NotStored(const QString& Reason)
{
    return QStringLiteral("本轮中奖名单未能保存，%1，已全部撤销，请重新抽取本轮。").arg(Reason);
}

// Another connection to the database file, on a thread of its own, that
// holds a lock for a while: a reader in the middle of its transaction (as a
// second copy of the program showing a list), or a writer. HoldMs < 0 holds
// it until Release.
class TLockHolder {
public:
    TLockHolder(const QString& Kind, int HoldMs)
    {
        std::promise<void> locked;
        std::future<void> isLocked = locked.get_future();
        std::shared_future<void> released = FRelease.get_future().share();
        const QString path = GetExePath(kDbFile);
        const QByteArray key = DatabaseKey();
        FThread = std::thread([this, Kind, HoldMs, path, key, released, locked = std::move(locked)]() mutable {
            try {
                TSQLiteDatabase db(path, key);
                if (Kind == u"read") {
                    db.ExecSQL(QStringLiteral("BEGIN"));
                    db.GetTable(QStringLiteral("select count(*) from tb_Name"));
                } else {
                    db.ExecSQL(QStringLiteral("BEGIN EXCLUSIVE"));
                }
                locked.set_value();
                if (HoldMs < 0)
                    released.wait();
                else
                    released.wait_for(std::chrono::milliseconds(HoldMs));
                db.ExecSQL(QStringLiteral("COMMIT"));
            } catch (const std::exception& e) {
                FError = QString::fromUtf8(e.what());
                locked.set_value();
            }
        });
        isLocked.wait();
    }
    ~TLockHolder()
    {
        Release();
        Join();
    }
    // Lets the lock go now.
    void Release()
    {
        if (!FReleased) {
            FReleased = true;
            FRelease.set_value();
        }
    }
    // Waits for the lock to be let go; what went wrong on the thread, if anything.
    QString Join()
    {
        if (FThread.joinable())
            FThread.join();
        return FError;
    }

private:
    std::promise<void> FRelease;
    bool FReleased = false;
    std::thread FThread;
    QString FError;
};

// A scenario run by proof_driver in a child process.
struct TChild {
    int ExitCode = -1;
    QProcess::ExitStatus Status = QProcess::CrashExit;
    QString Output, Errors;
    Proof::TScenarioLog Log;
};

TChild RunChild(const QString& program, const QStringList& arguments)
{
    TChild child;
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        child.Errors = QStringLiteral("did not start or end: ") + p.errorString();
        return child;
    }
    child.ExitCode = p.exitCode();
    child.Status = p.exitStatus();
    child.Output = QString::fromUtf8(p.readAllStandardOutput());
    child.Errors = QString::fromLocal8Bit(p.readAllStandardError());
    child.Log = Proof::TScenarioLog::Parse(child.Output);
    return child;
}

// How a scenario run is made unable to write.
enum class TNoWrite { ReadOnlyTree, ReadOnlyFolder, FileSizeLimit };

} // namespace

Q_DECLARE_METATYPE(TNoWrite)

class TestBadInput : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TTempProgramFolder> FFolder;
    // A wrong key while a test wants one.
    std::optional<TDatabaseKeyOverride> FWrongKey;

    QString PicturePath(bool background, const QString& name) const
    {
        return GetExePath(background ? QStringLiteral("Data/背景图片/") : QStringLiteral("Data/奖品图片/")) + name;
    }

private Q_SLOTS:
    void init()
    {
        FSinks = std::make_unique<TTestSinks>();
        FFolder = std::make_unique<TTempProgramFolder>();
        QVERIFY(FFolder->IsValid());
    }
    void cleanup()
    {
        FWrongKey.reset();
        FFolder.reset();
        FSinks.reset();
    }

    // ------------------------------------------------------------ hostile texts

    void hostileTexts_data()
    {
        QTest::addColumn<QString>("typed");    // entered in a new row of the name list
        QTest::addColumn<QString>("pasted");   // a line pasted into the import window
        QTest::addColumn<QString>("imported"); // what the import stores of it
        QTest::addColumn<QByteArray>("typedGbk");
        QTest::addColumn<QByteArray>("importedGbk");

        const QString sqlQuote = QStringLiteral("d'Artagnan\"); delete from tb_Name; --");
        QTest::newRow("quotes") << QStringLiteral("O'Neil \"Q\" ''") << sqlQuote << sqlQuote
                                << QByteArray("O'Neil \"Q\" ''") << sqlQuote.toLatin1();
        const QString share = QStringLiteral("50%_off \\\\server\\share\\");
        QTest::newRow("backslash and percent") << QStringLiteral("C:\\new\\table 100% _x_") << share << share
                                               << QByteArray("C:\\new\\table 100% _x_") << share.toLatin1();
        QTest::newRow("NUL inside") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                                    << QString(QStringLiteral("c") + QChar(0) + QStringLiteral("d"))
                                    << QString(QStringLiteral("c") + QChar(0) + QStringLiteral("d"))
                                    << QByteArray("a\0b", 3) << QByteArray("c\0d", 3);
        // One '?' for each character code page 936 cannot hold; the thumb
        // with its skin tone is two characters.
        QTest::newRow("emoji") << QStringLiteral("抽奖🎉") << QStringLiteral("👍🏽好") << QStringLiteral("👍🏽好")
                               << Gbk(QStringLiteral("抽奖")) + "?" << "??" + Gbk(QStringLiteral("好"));
        const QString longTyped(10000, QChar(u'名'));
        const QString longPasted = QString(9999, u'x') + u'Y';
        QTest::newRow("10,000 characters") << longTyped << longPasted << longPasted
                                           << QByteArray::fromHex("C3FB").repeated(10000) << longPasted.toLatin1();
        QTest::newRow("right to left") << QStringLiteral("שלום עולם") << QStringLiteral("مرحبا \u202Eexe.txt")
                                       << QStringLiteral("مرحبا \u202Eexe.txt") << QByteArray("???? ????")
                                       << QByteArray("????? ?exe.txt");
        QTest::newRow("tabs inside") << QStringLiteral("张三\t财务部\t001") << QStringLiteral("\t李四\t人事部\t")
                                     << QStringLiteral("李四\t人事部")
                                     << QByteArray::fromHex("D5C5C8FD") + "\t" + Gbk(QStringLiteral("财务部")) + "\t001"
                                     << Gbk(QStringLiteral("李四")) + "\t" + Gbk(QStringLiteral("人事部"));
        // Entry keeps every blank as typed; the import trims blanks and
        // control characters only, not the ideographic space.
        QTest::newRow("blanks around") << QStringLiteral("  王五  ") << QStringLiteral(" \t 赵六 \x01")
                                       << QStringLiteral("赵六") << "  " + Gbk(QStringLiteral("王五")) + "  "
                                       << Gbk(QStringLiteral("赵六"));
        QTest::newRow("ideographic blanks around")
            << QStringLiteral("\u3000孙七\u3000") << QStringLiteral("\t\u3000周八\u3000 ")
            << QStringLiteral("\u3000周八\u3000")
            << QByteArray::fromHex("A1A1") + Gbk(QStringLiteral("孙七")) + QByteArray::fromHex("A1A1")
            << QByteArray::fromHex("A1A1") + Gbk(QStringLiteral("周八")) + QByteArray::fromHex("A1A1");
    }
    void hostileTexts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, imported);
        QFETCH(QByteArray, typedGbk);
        QFETCH(QByteArray, importedGbk);
        TWindows w;

        // Entry in a new row of the name list stores the text as typed.
        w.Names.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Names));
        w.EnterNewName(typed);
        QCOMPARE(StoredTitles(), QStringList{typed});
        QCOMPARE(w.GridTitles(), QStringList{typed});

        // The import stores the line once and finds it the second time.
        w.Import.mmName->setPlainText(pasted + u'\n' + pasted);
        w.Import.btnImport->click();
        QCOMPARE(w.Import.lblSaveCount->text(), QStringLiteral("1"));
        QCOMPARE(w.Import.lblRepeatCount->text(), QStringLiteral("1"));
        QCOMPARE(w.Import.lblEmptyCount->text(), QStringLiteral("0"));
        QCOMPARE(StoredTitles(), (QStringList{typed, imported}));
        QCOMPARE(w.GridTitles(), (QStringList{typed, imported}));

        // The draw shows both and records exactly them.
        const QString prize = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        FSinks->Answers << true; // show the results once every place is drawn
        TDrawEngine& engine = w.Stage.Engine();
        engine.KeySpace();
        engine.KeySpace();
        engine.PreviewTick();
        QCOMPARE(Sorted(engine.NameList_Preview()), Sorted({typed, imported}));
        QStringList onStage = w.Stage.lblLucky->text().split(u'\n');
        QCOMPARE(onStage.takeLast(), QString());
        QCOMPARE(Sorted(onStage), Sorted({typed, imported}));
        engine.KeySpace();
        QCOMPARE(WinnersOf(prize), Sorted({typed, imported}));
        QCOMPARE(engine.CurStatus(), TStatus::ShowLucky);
        const QString results = BuildLuckyResultText(QStringLiteral("标题"));
        QVERIFY(results.contains(u'\r' + typed + u'\r'));
        QVERIFY(results.contains(u'\r' + imported + u'\r'));
        QVERIFY(w.Stage.lblLucky->text().contains(u'\n' + typed + u'\n'));
        QVERIFY(w.Stage.lblLucky->text().contains(u'\n' + imported + u'\n'));

        // The export writes code page 936, '?' for what it cannot hold.
        const QString file = FFolder->Path() + QStringLiteral("export.txt");
        FSinks->SaveNames << file;
        w.Names.btnExportAll->click();
        const QByteArray prizeGbk = Gbk(QStringLiteral("一等奖"));
        QCOMPARE(FileBytes(file), Gbk(QStringLiteral("序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n")) + "1\t" + typedGbk + "\t"
                                      + prizeGbk + "\t\r\n2\t" + importedGbk + "\t" + prizeGbk + "\t\r\n");

        QCOMPARE(FSinks->Errors, QStringList());
        QCOMPARE(FSinks->Messages, QStringList());
    }

    // ------------------------------------------------------------ no room to write

    void writesThatCannotBeStored_data()
    {
        QTest::addColumn<TNoWrite>("how");
        QTest::addColumn<qint64>("room"); // for the size limit: bytes beyond the database's size; -1: none at all
        QTest::addColumn<QStringList>("failing");
        const QStringList all{"add", "import", "stop", "settings", "export"};
        QTest::newRow("read-only Data folder and files") << TNoWrite::ReadOnlyTree << qint64(0) << all;
        QTest::newRow("read-only Data folder, writable files") << TNoWrite::ReadOnlyFolder << qint64(0) << all;
        QTest::newRow("full disk, no room at all") << TNoWrite::FileSizeLimit << qint64(-1) << all;
        QTest::newRow("full disk, room runs out during an import")
            << TNoWrite::FileSizeLimit << qint64(64 * 1024) << QStringList{"import"};
    }
    void writesThatCannotBeStored()
    {
        QFETCH(TNoWrite, how);
        QFETCH(qint64, room);
        QFETCH(QStringList, failing);
        QVERIFY2(QFileInfo(DriverPath()).isExecutable(), qPrintable(DriverPath()));

        // What is stored before: participants, one prize of three a round,
        // the settings of the stage and the draw.
        QStringList names;
        for (int i = 0; i < 30; ++i)
            names << QStringLiteral("参选人%1 'x'").arg(i);
        AddNames(names);
        const QString prize = AddPrize(QStringLiteral("一等奖"), 6, 3, 1);
        QVERIFY(WriteIniStrings(kMainSection, {{QStringLiteral("MainTitle"), QStringLiteral("旧的标题")},
                                               {QStringLiteral("NotAllowRepeat"), QStringLiteral("1")},
                                               {QStringLiteral("HidePrizeNameAndPic"), QStringLiteral("1")}}));
        const QStringList contentsBefore = DatabaseContents();
        const QString dbPath = GetExePath(kDbFile);
        const QString iniPath = GetExePath(kConfigFile);
        const QByteArray dbBefore = FileBytes(dbPath);
        const QByteArray iniBefore = FileBytes(iniPath);

        const QString data = GetExePath(QStringLiteral("Data"));
        const QStringList folders{data, data + QStringLiteral("/奖品图片"), data + QStringLiteral("/背景图片"),
                                  data + QStringLiteral("/抽奖音乐")};
        QString exportFile = FFolder->Path() + QStringLiteral("全部名单.txt");
        QString program = DriverPath();
        QStringList arguments{QStringLiteral("scenario"), FFolder->Path()};
        bool locked = false;
        auto unlock = qScopeGuard([&] {
            if (!locked)
                return;
            for (const QString& f : folders)
                QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            for (const QString& f : {dbPath, iniPath})
                QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
        });
        if (how == TNoWrite::FileSizeLimit) {
            arguments << exportFile << QString::number(room < 0 ? 0 : QFileInfo(dbPath).size() + room);
        } else {
            const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
            const auto enterable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
            QVERIFY(QFile::setPermissions(FFolder->Path(), enterable | QFile::WriteOwner));
            // Root writes wherever it likes: the scenario then runs as
            // another user, who may read the folder but not write it.
            const bool root = ::geteuid() == 0;
            if (root) {
                const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
                if (setpriv.isEmpty())
                    SKIP_WITHOUT_TOOL(QStringLiteral("running as root and setpriv (util-linux) is missing: root ignores "
                                                     "permission bits, so a read-only folder cannot be made"));
                const QStringList asOther{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                          QStringLiteral("--clear-groups")};
                // The build folder may be closed to other users: the driver
                // runs from the program folder, as the program itself would.
                const QString copy = FFolder->Path() + QStringLiteral("proof_driver");
                QVERIFY(QFile::copy(program, copy));
                QProcess probe;
                probe.start(setpriv, asOther + QStringList{copy});
                probe.waitForFinished(30000);
                if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 64)
                    QSKIP(qPrintable(QStringLiteral("running as root, and no other user can be taken on to make a "
                                                    "folder read-only (root ignores permission bits): ")
                                     + QString::fromLocal8Bit(probe.readAllStandardError()).trimmed()));
                arguments = asOther + QStringList{copy} + arguments;
                program = setpriv;
            }
            exportFile = data + QStringLiteral("/全部名单.txt");
            arguments << exportFile;
            locked = true;
            for (const QString& f : folders)
                QVERIFY(QFile::setPermissions(f, enterable));
            for (const QString& f : {dbPath, iniPath}) {
                if (how == TNoWrite::ReadOnlyTree) {
                    QVERIFY(QFile::setPermissions(f, readable));
                } else {
                    QVERIFY(QFile::setPermissions(f, readable | QFile::WriteOwner));
                    if (root)
                        QVERIFY(::chown(QFile::encodeName(f).constData(), 65534, 65534) == 0);
                }
            }
        }

        const TChild child = RunChild(program, arguments);
        unlock.dismiss();
        if (locked) {
            for (const QString& f : folders)
                QVERIFY(QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            for (const QString& f : {dbPath, iniPath})
                QVERIFY(QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner));
        }

        // No crash: every step ran and the program ended normally.
        const QString shown = child.Output.left(4000) + QStringLiteral("\n--- errors:\n") + child.Errors.left(2000);
        QVERIFY2(child.Status == QProcess::NormalExit && child.ExitCode == 0, qPrintable(shown));
        QVERIFY2(child.Log.Fatal.isEmpty(), qPrintable(shown));
        QCOMPARE(child.Log.Order, (QStringList{"startup", "list", "add", "import", "stop", "settings", "export",
                                               "list-again", "results", "end"}));
        auto fails = [&](const char* step) { return failing.contains(QLatin1String(step)); };

        // Nothing stored before is lost; only what succeeded was added.
        QCOMPARE(QueryColumn(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        QStringList expectedNames = names;
        if (!fails("add"))
            expectedNames << QStringLiteral("新来的 O'Neil");
        QCOMPARE(StoredTitles(), expectedNames);
        QCOMPARE(WinnersOf(prize).size(), fails("stop") ? 0 : 3);
        if (fails("add") && fails("import") && fails("stop")) {
            QCOMPARE(DatabaseContents(), contentsBefore);
            QVERIFY(FileBytes(dbPath) == dbBefore);
        }
        if (fails("settings")) {
            QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("旧的标题"));
            QVERIFY(FileBytes(iniPath) == iniBefore);
        } else {
            QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("新的标题"));
            QCOMPARE(ReadIniString(kMainSection, QStringLiteral("NotAllowRepeat"), QString()), QStringLiteral("1"));
        }

        const auto& steps = child.Log.Steps;
        for (const QString& step : child.Log.Order)
            for (const QString& box : steps.value(step).Failures())
                qInfo("%s: %s", qPrintable(step), qPrintable(box.left(300).replace(u'\n', QStringLiteral(" | "))));
        // A failing command says so once (a statement and its command may
        // each have a word), not once per row.
        auto clearFailure = [&](const char* step) {
            const QStringList boxes = steps.value(QLatin1String(step)).Failures();
            QVERIFY2(!boxes.isEmpty() && boxes.size() <= 2,
                     qPrintable(QStringLiteral("%1: %2 boxes, the first ones:\n%3")
                                    .arg(QLatin1String(step))
                                    .arg(boxes.size())
                                    .arg(boxes.mid(0, 4).join(QStringLiteral("\n---\n")))));
            for (const QString& box : boxes)
                QVERIFY2(box.trimmed().size() > 10, qPrintable(box));
        };
        auto noFailure = [&](const char* step) {
            QVERIFY2(steps.value(QLatin1String(step)).Failures().isEmpty(),
                     qPrintable(QLatin1String(step) + QStringLiteral(": ")
                                + steps.value(QLatin1String(step)).Failures().join(u'\n')));
        };

        noFailure("startup");
        noFailure("list");
        QCOMPARE(steps["list"].Facts.value("rows"), QString::number(names.size()));

        if (fails("add")) {
            clearFailure("add");
            QCOMPARE(steps["add"].Facts.value("rows"), QString::number(names.size()));
        } else {
            noFailure("add");
            QCOMPARE(steps["add"].Facts.value("rows"), QString::number(names.size() + 1));
        }

        if (fails("import")) {
            clearFailure("import");
            QCOMPARE(steps["import"].Facts.value("saved"), QStringLiteral("0"));
        } else {
            noFailure("import");
        }
        if (how != TNoWrite::FileSizeLimit) {
            // A folder that cannot be written is named, in the operator's
            // words, once: no engine English comes first.
            const QString folder = QDir::toNativeSeparators(QDir::cleanPath(data));
            const QString cause = QStringLiteral("数据文件夹 %1 不能写入（只读）").arg(folder);
            QCOMPARE(steps["import"].Failures(),
                     QStringList{QStringLiteral("导入已中断：%1。数据库撤销了本次导入的全部记录，名单没有改变。"
                                                "请排除这个问题后重新导入。")
                                     .arg(cause)});
            QCOMPARE(steps["add"].Failures(), QStringList{cause + QStringLiteral("。")});
            QCOMPARE(steps["stop"].Failures(),
                     QStringList{QStringLiteral("本轮中奖名单未能保存，%1，已全部撤销，请重新抽取本轮。").arg(cause)});
        }
        QCOMPARE(steps["import"].Facts.value("enabled"), QStringLiteral("1"));

        QCOMPARE(steps["stop"].Facts.value("onshow"), QStringLiteral("3"));
        QCOMPARE(steps["stop"].Facts.value("status"), QString::number(int(TStatus::GamePause)));
        if (fails("stop")) {
            // The round was not recorded; it waits to be drawn again.
            clearFailure("stop");
            QCOMPARE(steps["stop"].Facts.value("hadnum"), QStringLiteral("0"));
        } else {
            noFailure("stop");
            QCOMPARE(steps["stop"].Facts.value("hadnum"), QStringLiteral("3"));
        }

        noFailure("settings"); // its own label tells
        const QString label = steps["settings"].Facts.value("label");
        QVERIFY2(label.contains(fails("settings") ? QStringLiteral("保存失败") : QStringLiteral("保存成功")),
                 qPrintable(label));

        if (fails("export")) {
            clearFailure("export");
            QVERIFY(steps["export"].Failures().join(u'\n').contains(QFileInfo(exportFile).fileName()));
            // Why, in the operator's words: the file may not grow (as on a
            // full disk), or the folder may not be written.
            const QString why = how == TNoWrite::FileSizeLimit
                ? QStringLiteral("文件太大，超过了这个磁盘或系统允许的大小（请保存到别的磁盘）")
                : QStringLiteral("没有写入这个位置的权限（请保存到别的位置）");
            QCOMPARE(steps["export"].Failures(),
                     QStringList{QStringLiteral("无法写入文件 %1：%2").arg(exportFile, why)});
            QCOMPARE(steps["export"].Facts.value("exported"), QStringLiteral("0"));
        } else {
            noFailure("export");
            QCOMPARE(steps["export"].Facts.value("exported"), QStringLiteral("1"));
        }

        // The program goes on: what is stored still reads.
        noFailure("list-again");
        QCOMPARE(steps["list-again"].Facts.value("rows"), steps["add"].Facts.value("rows"));
        noFailure("results");

    }

    // A stop whose winners cannot all be written records none of them: the
    // round stays whole and waits to be drawn again.
    void aStopThatCannotBeStored_data()
    {
        QTest::addColumn<QString>("failure");
        // Both strike at the second winner of the round, after the first
        // one's update has gone through.
        QTest::newRow("the engine rolls the stop back") << "rollback";
        QTest::newRow("the second winner's update is refused") << "abort";
    }
    void aStopThatCannotBeStored()
    {
        QFETCH(QString, failure);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁"),
                  QStringLiteral("戊")});
        const QString prize = AddPrize(QStringLiteral("一等奖"), 6, 3, 1);
        ExecOrFail(QStringLiteral("create trigger trouble before update of PrizeID on tb_Name"
                                  " when new.PrizeID is not null"
                                  " and (select count(*) from tb_Name where PrizeID is not null) >= 1"
                                  " begin select raise(%1, 'disk trouble'); end")
                       .arg(failure));
        TWindows w;
        TDrawEngine& engine = w.Stage.Engine();
        engine.KeySpace();
        engine.KeySpace();
        engine.PreviewTick();
        QCOMPARE(engine.NameList_Preview().size(), 3);
        engine.KeySpace();

        QCOMPARE(WinnersOf(prize), QStringList());
        // The round's message, with the engine's words behind it.
        const QStringList boxes = FSinks->ShownWithDetails();
        QVERIFY2(!boxes.isEmpty() && boxes.size() <= 2, qPrintable(boxes.join(QStringLiteral("\n---\n"))));
        QVERIFY(boxes.join(u'\n').contains(QStringLiteral("disk trouble")));
        QCOMPARE(engine.CurStatus(), TStatus::GamePause);
        QCOMPARE(engine.HadNum(), 0);
        QCOMPARE(engine.CurTimes(), 1);

        // Once the trouble is gone the same round is drawn and recorded whole.
        ExecOrFail(QStringLiteral("drop trigger trouble"));
        FSinks->Reset();
        const QStringList shown = w.DrawOneRound();
        QCOMPARE(WinnersOf(prize), Sorted(shown));
        QCOMPARE(shown.size(), 3);
        QCOMPARE(FSinks->Errors + FSinks->Messages, QStringList());
    }

    // The fault a hall once saw: a name on show deleted in the name list
    // while the names roll. The stop stores none of the round, says why,
    // takes the names off the stage and prepares the same round again.
    void aNameOnShowDeletedInTheNameListWhileTheNamesRoll()
    {
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        const QString prize = AddPrize(QStringLiteral("一等奖"), 3, 3, 1);
        TWindows w;
        TDrawEngine& engine = w.Stage.Engine();
        engine.KeySpace();
        const QString ready = w.Stage.lblCurrentPrize->text();
        QCOMPARE(ready, QStringLiteral("准备抽取 一等奖，本轮抽取 3 名（第1轮 / 总1轮，已抽0名 / 共 3名）"));
        engine.KeySpace();
        engine.PreviewTick();
        const QStringList shown = engine.NameList_Preview();
        QCOMPARE(shown.size(), 3);

        // 第二步: the name list, where the operator deletes one of them.
        w.Names.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Names));
        const QString victim = shown.at(1);
        const int row = w.Names.Adapter()->GetNodeIndexByText(2, victim, false);
        QVERIFY(row >= 0);
        w.Names.Adapter()->SelectNodeByIndex(quint32(row), true);
        FSinks->Answers << true;
        w.Names.btnDelete->click();
        QCOMPARE(FSinks->Questions, QStringList{QStringLiteral("删除后不能恢复，是否确定删除：") + victim + QStringLiteral(" ？")});
        w.Names.close();

        engine.KeySpace();
        QCOMPARE(FSinks->Errors, QStringList{NotStored(QStringLiteral("参选人“%1”已从名单中删除").arg(victim))});
        QCOMPARE(FSinks->Messages, QStringList());
        QCOMPARE(WinnersOf(prize), QStringList());
        QCOMPARE(w.Stage.lblLucky->text(), QString());
        QCOMPARE(w.Stage.lblCurrentPrize->text(), ready);
        QCOMPARE(engine.CurStatus(), TStatus::GamePause);

        // Drawn again: the two who are left, both stored.
        FSinks->Reset();
        const QStringList again = w.DrawOneRound();
        QStringList left = shown;
        left.removeAll(victim);
        QCOMPARE(Sorted(again), Sorted(left));
        QCOMPARE(WinnersOf(prize), Sorted(again));
        QCOMPARE(FSinks->Errors + FSinks->Messages, QStringList());
    }

    // Another program reading or writing the file at the moment of the stop:
    // a short wait is waited out; a long one ends in the round-not-stored
    // message, with nothing stored.
    void aStopWhileAnotherConnectionHoldsALock_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<int>("holdMs"); // < 0: until the stop has given up
        QTest::addColumn<bool>("stored");
        QTest::newRow("a reader, briefly") << "read" << 1500 << true;
        QTest::newRow("a writer, briefly") << "write" << 1500 << true;
        QTest::newRow("a reader, longer than the wait") << "read" << -1 << false;
        QTest::newRow("a writer, longer than the wait") << "write" << -1 << false;
    }
    void aStopWhileAnotherConnectionHoldsALock()
    {
        QFETCH(QString, lock);
        QFETCH(int, holdMs);
        QFETCH(bool, stored);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")});
        const QString prize = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        TWindows w;
        TDrawEngine& engine = w.Stage.Engine();
        engine.KeySpace();
        const QString ready = w.Stage.lblCurrentPrize->text();
        engine.KeySpace();
        engine.PreviewTick();
        const QStringList shown = engine.NameList_Preview();
        QCOMPARE(shown.size(), 2);

        TLockHolder holder(lock, holdMs);
        QElapsedTimer clock;
        clock.start();
        engine.KeySpace();
        const qint64 waited = clock.elapsed();
        holder.Release();
        QCOMPARE(holder.Join(), QString());
        if (stored) {
            QCOMPARE(FSinks->Errors + FSinks->Messages, QStringList());
            QCOMPARE(WinnersOf(prize), Sorted(shown));
            QCOMPARE(engine.CurStatus(), TStatus::GameOver);
            return;
        }
        // The wait is a few seconds, not none.
        QVERIFY2(waited >= 3000, qPrintable(QString::number(waited)));
        // One box, the round's, saying who holds the file; the engine's
        // English stays behind it.
        QCOMPARE(FSinks->Errors, QStringList{NotStored(QStringLiteral("数据文件正被其他程序占用（请先关闭占用它的程序）"))});
        QCOMPARE(FSinks->Messages, QStringList());
        QVERIFY2(FSinks->ErrorDetails.value(0).contains(QStringLiteral("database is locked")),
                 qPrintable(FSinks->ErrorDetails.value(0)));
        QCOMPARE(WinnersOf(prize), QStringList());
        QCOMPARE(w.Stage.lblLucky->text(), QString());
        QCOMPARE(w.Stage.lblCurrentPrize->text(), ready);
        QCOMPARE(engine.CurStatus(), TStatus::GamePause);

        // The lock gone, the same round is drawn and stored.
        FSinks->Reset();
        const QStringList again = w.DrawOneRound();
        QCOMPARE(WinnersOf(prize), Sorted(again));
        QCOMPARE(again.size(), 2);
        QCOMPARE(FSinks->Errors + FSinks->Messages, QStringList());
    }

    // A lone surrogate (half of a pair, as a broken paste can bring) does not
    // survive the trip through the database engine. Where a title enters, it
    // becomes U+FFFD, so the stored title is found again, exported and drawn.
    void loneSurrogatesWhereTitlesEnter()
    {
        const QChar high(0xD83D), low(0xDE00), replacement(0xFFFD);
        TWindows w;
        w.Names.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Names));

        // Entry of a new row, and the rename of an existing one.
        w.EnterNewName(QStringLiteral("新") + high);
        const QString entered = QStringLiteral("新") + replacement;
        QCOMPARE(StoredTitles(), QStringList{entered});
        RunGuarded([&] { w.Names.vstNewText(TNameEdit{QueryColumn(QStringLiteral("select id from tb_Name")).value(0), entered}, 2,
                                          QStringLiteral("改") + low + QStringLiteral("名")); });
        const QString renamed = QStringLiteral("改") + replacement + QStringLiteral("名");
        QCOMPARE(StoredTitles(), QStringList{renamed});

        // The same line imported in two runs is stored once.
        const QString line = QStringLiteral("导入") + high;
        const QString imported = QStringLiteral("导入") + replacement;
        for (const char* saved : {"1", "0"}) {
            w.Import.mmName->setPlainText(line);
            w.Import.btnImport->click();
            QCOMPARE(w.Import.lblSaveCount->text(), QLatin1String(saved));
        }
        QCOMPARE(w.Import.lblRepeatCount->text(), QStringLiteral("1"));
        QCOMPARE(StoredTitles(), (QStringList{renamed, imported}));
        QCOMPARE(FSinks->Errors + FSinks->Messages, QStringList());

        // The draw records every one of them.
        const QString prize = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        const QStringList shown = w.DrawOneRound();
        QCOMPARE(Sorted(shown), Sorted({renamed, imported}));
        QCOMPARE(WinnersOf(prize), Sorted({renamed, imported}));
        QCOMPARE(FSinks->Errors + FSinks->Messages, QStringList());
    }

    // ------------------------------------------------------------ a database that will not open

    void unreadableDatabase_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("says");
        const QList<std::pair<QString, QString>> states{
            {QStringLiteral("wrong key"), QStringLiteral("is not a database")},
            {QStringLiteral("not a database"), QStringLiteral("is not a database")},
            {QStringLiteral("empty file"), QStringLiteral("no such table")},
            {QStringLiteral("missing file"), QStringLiteral("unable to open database file")},
        };
        const QStringList commands{"name list shown", "name list: winners", "name list: entry", "name list: export",
                                   "import", "stage: Space", "stage: export winners", "stage: draw again"};
        for (const auto& [state, says] : states)
            for (const QString& command : commands)
                QTest::addRow("%s, %s", qPrintable(state), qPrintable(command)) << state << command << says;
    }
    void unreadableDatabase()
    {
        QFETCH(QString, state);
        QFETCH(QString, command);
        QFETCH(QString, says);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙")});
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        const QStringList contentsBefore = DatabaseContents();
        const QString db = GetExePath(kDbFile);
        TWindows w;

        if (state == u"wrong key") {
            FWrongKey.emplace("not the key");
        } else if (state == u"not a database") {
            QByteArray junk;
            for (int i = 0; i < 8192; ++i)
                junk += char((i * 7919) & 0xFF);
            QVERIFY(WriteFile(db, junk));
        } else if (state == u"empty file") {
            QVERIFY(WriteFile(db, QByteArray()));
        } else {
            QVERIFY(QFile::remove(db));
        }
        const QByteArray fileBefore = FileBytes(db);

        if (command == u"name list shown") {
            w.Names.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w.Names));
            QCOMPARE(w.Names.Adapter()->RowCount(), 0);
        } else if (command == u"name list: winners") {
            w.Names.btnLucky->click();
        } else if (command == u"name list: entry") {
            // What the commit of a text typed into a new row runs.
            RunGuarded([&] { w.Names.vstNewText(TNameEdit{}, 2, QStringLiteral("丙")); });
        } else if (command == u"name list: export") {
            FSinks->SaveNames << FFolder->Path() + QStringLiteral("out.txt");
            w.Names.btnExportAll->click();
            QCOMPARE(FSinks->SaveDialogs, QStringList()); // nothing to export: no dialog
        } else if (command == u"import") {
            w.Import.mmName->setPlainText(QStringLiteral("丙\n丁"));
            w.Import.btnImport->click();
            QCOMPARE(w.Import.lblSaveCount->text(), QStringLiteral("0"));
            QVERIFY(w.Import.btnImport->isEnabled());
        } else if (command == u"stage: Space") {
            w.Stage.Engine().KeySpace();
            QCOMPARE(w.Stage.CurStatus(), TStatus::ExeRun);
        } else if (command == u"stage: export winners") {
            w.Stage.NExportLucky->trigger();
            QCOMPARE(FSinks->SaveDialogs, QStringList());
        } else if (command == u"stage: draw again") {
            FSinks->Answers << true;
            w.Stage.NPrizeAgain->trigger();
            QCOMPARE(FSinks->Done, QStringList()); // never reported as done
        } else {
            QFAIL("unknown command");
        }

        // One clear message, naming the trouble (in its text, or in the
        // engine's words behind the operator's).
        const QStringList boxes = FSinks->ShownWithDetails();
        QVERIFY2(boxes.size() == 1, qPrintable(boxes.join(QStringLiteral("\n---\n"))));
        QVERIFY2(boxes.at(0).contains(says), qPrintable(boxes.at(0)));

        // Nothing written, nothing made in its place. (An empty file holds
        // nothing to lose: a command that begins a write may leave the
        // engine's header in it.)
        if (state != u"empty file")
            QVERIFY(FileBytes(db) == fileBefore);
        QCOMPARE(QFileInfo::exists(db), state != u"missing file");
        if (state == u"wrong key") {
            FWrongKey.reset();
            QCOMPARE(DatabaseContents(), contentsBefore);
        }

        // The program goes on: with the database back, the same windows work.
        FWrongKey.reset();
        if (state != u"wrong key") {
            QFile::remove(db);
            EnsureDataFolder();
            AddNames({QStringLiteral("戊")});
            AddPrize(QStringLiteral("二等奖"), 1, 1, 1);
        }
        FSinks->Reset();
        w.Names.btnAllName->click();
        QVERIFY(w.Names.Adapter()->RowCount() > 0);
        if (w.Stage.CurStatus() == TStatus::GameOver || w.Stage.CurStatus() == TStatus::ExeRun)
            QCOMPARE(w.DrawOneRound().size(), 1);
        QCOMPARE(FSinks->Errors + FSinks->Messages, QStringList());
    }

    // ------------------------------------------------------------ pictures

    void badPictures_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says"); // a pattern
        const QString cannotRead = QStringLiteral("无法读取图片");
        const QString tooLarge = QStringLiteral("图片太大");
        const QString cut = QStringLiteral("无法读取图片：.*（文件不完整，已损坏）$");
        const QString tooLargeSentence = QStringLiteral("图片太大，无法显示：.*（\\d+ × \\d+ 像素，超出了程序能载入的大小）。请换一张较小的图片。$");
        // Qt's BMP reader gives up on this header itself, before the size is asked.
        const QString tooLargeOrUnread = tooLarge + u'|' + cannotRead;
        const QList<std::tuple<const char*, QString, QByteArray, QString>> pictures{
            {"truncated PNG", QStringLiteral("cut.png"), Truncated(PictureBytes("PNG")), cut},
            {"truncated JPEG", QStringLiteral("cut.jpg"), Truncated(PictureBytes("JPG")), cut},
            {"truncated BMP", QStringLiteral("cut.bmp"), Truncated(PictureBytes("BMP")), cut},
            // The GIF reader draws what it has and leaves the rest black.
            {"truncated GIF", QStringLiteral("cut.gif"), Truncated(GifBytes(200, 150)), cut},
            {"60000 x 60000 BMP", QStringLiteral("huge.bmp"), HugeBmp(), tooLargeOrUnread},
            {"60000 x 60000 PNG", QStringLiteral("huge.png"), HugePng(), tooLargeSentence},
            {"60000 x 60000 JPEG", QStringLiteral("huge.jpg"), HugeJpeg(), tooLargeSentence},
            // Below the program's limit of pixels, above what the toolkit
            // may allocate for one picture.
            {"6000 x 6000 PNG", QStringLiteral("large.png"), HugePng(6000), tooLargeSentence},
            {"empty file", QStringLiteral("empty.png"), QByteArray(), cannotRead},
            {"text named as a picture", QStringLiteral("note.jpg"), QByteArray("not a picture at all\r\n"), cannotRead},
        };
        const QStringList places{"background at start", "background chosen in the settings", "prize picture"};
        for (const QString& where : places)
            for (const auto& [label, name, bytes, says] : pictures)
                QTest::addRow("%s, %s", qPrintable(where), label) << where << name << bytes << says;
    }
    void badPictures()
    {
        QFETCH(QString, where);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        QVERIFY(!bytes.isEmpty() || name.startsWith(QStringLiteral("empty")));
        const bool background = where.startsWith(QStringLiteral("background"));
        QVERIFY(WriteFile(PicturePath(background, name), bytes));
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        const QString prize = AddPrize(QStringLiteral("一等奖"), 2, 1, 1, background ? QString() : name);
        QVERIFY(WriteIniStrings(kMainSection, {{QStringLiteral("HidePrizeNameAndPic"), QStringLiteral("0")}}));
        if (where == u"background at start")
            QVERIFY(WriteIniString(kMainSection, QStringLiteral("BackgroundPic"), name));

        TWindows w;
        w.Stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Stage));
        const QImage shownBefore = w.Stage.imgBg->Picture();

        if (where == u"background chosen in the settings") {
            QVERIFY(FSinks->Errors.isEmpty());
            w.Setting.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w.Setting));
            const int at = w.Setting.cbbBackgroundPicList->findText(name);
            QVERIFY(at >= 0);
            w.Setting.cbbBackgroundPicList->setCurrentIndex(at);
            emit w.Setting.cbbBackgroundPicList->activated(at);
            // The choice is stored; the stage could not take it up.
            QCOMPARE(ReadIniString(kMainSection, QStringLiteral("BackgroundPic"), QString()), name);
            QCOMPARE(w.Stage.imgBg->Picture(), shownBefore);
        }

        // The draw goes on: the first round, with the prize on show.
        const QStringList first = w.DrawOneRound();
        QCOMPARE(first.size(), 1);
        QCOMPARE(WinnersOf(prize), first);
        if (!background)
            QVERIFY(!w.Stage.imgPrizePic->HasPicture());

        // One clear message, naming the file.
        const QStringList boxes = FSinks->Errors + FSinks->Messages;
        QVERIFY2(boxes.size() == 1, qPrintable(boxes.join(QStringLiteral("\n---\n"))));
        QVERIFY2(boxes.at(0).contains(name) && boxes.at(0).contains(QRegularExpression(says)), qPrintable(boxes.at(0)));

        // The next round too. The banner keeps the prize's picture from the
        // prize's load to the next prize, so a broken one is told once per
        // prize, not again in front of the hall at every round.
        FSinks->Reset();
        const QStringList second = w.DrawOneRound();
        QCOMPARE(second.size(), 1);
        QCOMPARE(WinnersOf(prize), Sorted(first + second));
        QCOMPARE(FSinks->Errors + FSinks->Messages, QStringList());
        if (!background)
            QVERIFY(!w.Stage.imgPrizePic->HasPicture());
        QVERIFY(FileBytes(PicturePath(background, name)) == bytes || bytes.isEmpty());
    }

    // A FIFO or a device among the pictures, in either folder and even as
    // the stored choice, is neither listed nor opened: the windows and the
    // stage go on as if it were not there.
    void pictureFoldersHoldingNoFiles()
    {
        const QString backgrounds = GetExePath(kBackgroundPicFolder);
        const QString prizes = GetExePath(kPrizePicFolder);
        QVERIFY(MakeFifo(backgrounds + QStringLiteral("fifo.png")));
        QVERIFY(MakeFifo(prizes + QStringLiteral("fifo.png")));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), backgrounds + QStringLiteral("zero.jpg")));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), prizes + QStringLiteral("zero.jpg")));
        QVERIFY(WriteFile(backgrounds + QStringLiteral("real.png"), PictureBytes("PNG")));
        QVERIFY(WriteFile(prizes + QStringLiteral("real.png"), PictureBytes("PNG")));
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        const QString prize = AddPrize(QStringLiteral("一等奖"), 2, 1, 1, QStringLiteral("fifo.png"));
        QVERIFY(WriteIniStrings(kMainSection, {{QStringLiteral("HidePrizeNameAndPic"), QStringLiteral("0")},
                                               {QStringLiteral("BackgroundPic"), QStringLiteral("fifo.png")}}));
        TFifoWatch backgroundWatch(backgrounds + QStringLiteral("fifo.png"));
        TFifoWatch prizeWatch(prizes + QStringLiteral("fifo.png"));
        QElapsedTimer clock;
        clock.start();

        TWindows w;
        w.Stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Stage));
        w.Setting.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Setting));
        QStringList listed;
        for (int i = 0; i < w.Setting.cbbBackgroundPicList->count(); ++i)
            listed << w.Setting.cbbBackgroundPicList->itemText(i);
        QCOMPARE(listed, (QStringList{QStringLiteral("默认背景"), QStringLiteral("real.png")}));
        QCOMPARE(w.Setting.lblFileSize->text(), QStringLiteral("0 KB"));

        TfrmPrizeEdit editor;
        listed.clear();
        for (int i = 0; i < editor.cbbPicName->count(); ++i)
            listed << editor.cbbPicName->itemText(i);
        QCOMPARE(listed, (QStringList{QStringLiteral("real.png"), QStringLiteral("不显示奖品图片")}));

        // The stage draws on; the prize shows no picture, as for a missing one.
        const QStringList first = w.DrawOneRound();
        QCOMPARE(WinnersOf(prize), first);
        QVERIFY(!w.Stage.imgPrizePic->HasPicture());
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!backgroundWatch.ReaderSeen());
        QVERIFY(!prizeWatch.ReaderSeen());
        QCOMPARE(FSinks->Errors + FSinks->Messages, QStringList());
    }
};

QTEST_MAIN(TestBadInput)
#include "tst_bad_input.moc"
