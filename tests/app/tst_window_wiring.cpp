// The windows as start-up makes them: every way from one window into another
// (the stage's menu, the prize list's editor, the name list's import and
// number generator, the reloads after a save or an import, the winners'
// export from the stage) arrives, although no window knows another.

#include "TestSupport.h"
#include "uDbHelper.h"
#include "uGbk.h"
#include "uStageCues.h"
#include "uStartUp.h"
#include "uVirtualTreeHelper.h"
#include "ufrmCreateNum.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

class TestWindowWiring : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TTempProgramFolder> FFolder;
    TProgramWindows W;

    // Runs Act once Dialog runs modal; closes it if Act left it open.
    static bool WhileModal(QDialog* Dialog, const std::function<void()>& Open, const std::function<void()>& Act)
    {
        bool modal = false;
        QTimer::singleShot(0, Dialog, [&] {
            modal = Dialog->isVisible() && QApplication::activeModalWidget() == Dialog;
            if (modal && Act)
                Act();
            if (Dialog->isVisible())
                Dialog->close();
        });
        Open();
        return modal;
    }

    static QStringList Titles(TfrmName* Names)
    {
        QStringList out;
        for (int r = 0; r < Names->Adapter()->RowCount(); ++r)
            out << Names->Adapter()->GetRowNode(r)->value[2];
        return out;
    }

private Q_SLOTS:
    void init()
    {
        FSinks = std::make_unique<TTestSinks>();
        FFolder = std::make_unique<TTempProgramFolder>();
        W = CreateProgramWindows();
        W.Stage->SetCuePlayer(nullptr);
    }
    void cleanup()
    {
        DestroyWindows(W.Stage);
        W = TProgramWindows();
        FFolder.reset();
        FSinks.reset();
    }

    void theStageMenuOpensTheSetupWindows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("window");
        QTest::newRow("prizes") << "第一步：设置奖项" << "设置奖项";
        QTest::newRow("names") << "第二步：设置名单 " << "设置名单";
        QTest::newRow("settings") << "系统设置" << "系统设置";
    }
    void theStageMenuOpensTheSetupWindows()
    {
        QFETCH(QString, entry);
        QFETCH(QString, window);
        QAction* action = nullptr;
        for (QAction* a : {W.Stage->NPrize, W.Stage->NName, W.Stage->NSetting})
            if (a->text() == entry)
                action = a;
        QVERIFY(action);
        QDialog* const windows[] = {W.Prizes, W.Names, W.Setting};
        for (QDialog* d : windows)
            QVERIFY(!d->isVisible());
        action->trigger();
        QStringList shown;
        for (QDialog* d : windows)
            if (d->isVisible())
                shown << d->windowTitle();
        QCOMPARE(shown, QStringList{window});
    }

    // "增加" in the prize list opens the editor modal; its save shows the
    // new prize in the list at once, selected.
    void thePrizeEditorStoresIntoTheList()
    {
        W.Prizes->show();
        const bool modal = WhileModal(W.PrizeEditor, [&] { W.Prizes->btnAdd->click(); }, [&] {
            W.PrizeEditor->edtTitle->setText(QStringLiteral("一等奖"));
            W.PrizeEditor->btnSave->click();
        });
        QVERIFY(modal);
        QCOMPARE(W.Prizes->VST()->RowCount(), 1);
        const TGridData* focused = W.Prizes->vst->FocusedData();
        QVERIFY(focused);
        QCOMPARE(focused->value[2], QStringLiteral("一等奖"));

        // "修改" opens it on the focused row.
        QString shownTitle;
        QVERIFY(WhileModal(W.PrizeEditor, [&] { W.Prizes->btnEdit->click(); },
                           [&] { shownTitle = W.PrizeEditor->edtTitle->text(); }));
        QCOMPARE(shownTitle, QStringLiteral("一等奖"));
        QCOMPARE(W.PrizeEditor->btnSave->text(), TfrmPrizeEdit::kEditMode);
    }

    // The name list opens the import and the number generator, and shows
    // what each stored as soon as it has run.
    void theNameListFollowsImportsAndGeneration()
    {
        W.Names->show();
        W.Names->btnImport->click();
        QVERIFY(W.NameImport->isVisible());
        W.NameImport->mmName->setPlainText(QStringLiteral("甲\n乙"));
        W.NameImport->btnImport->click();
        QCOMPARE(Titles(W.Names), (QStringList{"甲", "乙"}));

        QVERIFY(WhileModal(W.CreateNum, [&] { W.Names->btnAutoCreate->click(); }, [&] {
            W.CreateNum->edtStartNum->setText(QStringLiteral("1"));
            W.CreateNum->edtEndNum->setText(QStringLiteral("2"));
            W.CreateNum->chkRemoveStr->setChecked(false);
            W.CreateNum->btnOK->click();
        }));
        QCOMPARE(Titles(W.Names), (QStringList{"甲", "乙", "001", "002"}));
        QVERIFY(FSinks->Errors.isEmpty());
    }

    // The stage's "导出中奖名单" has the hidden name list write the winners.
    void theStageExportsThroughTheNameList()
    {
        ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, Sort) values('一等奖', 1, 1, 1)"));
        ExecOrFail(QStringLiteral("insert into tb_Name(Title, PrizeID) values('甲', 1), ('乙', null)"));
        const QString file = FFolder->Path() + QStringLiteral("winners.txt");
        FSinks->SaveNames << file;
        W.Stage->NExportLucky->trigger();
        QVERIFY(!W.Names->isVisible());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(DecodeGbk(written.readAll()),
                 QStringLiteral("序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n1\t甲\t一等奖\t\r\n"));
        QVERIFY(FSinks->Errors.isEmpty());
    }
};

QTEST_MAIN(TestWindowWiring)
#include "tst_window_wiring.moc"
