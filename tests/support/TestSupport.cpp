#include "TestSupport.h"
#include "uDbHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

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
    return Answers.isEmpty() ? false : Answers.takeFirst();
}

QString TTestSinks::GetSaveFileName(const QString& filter, const QString& defaultSuffix, const QString& initialName)
{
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
    const std::optional<QString> answer = Inputs.takeFirst();
    if (!answer)
        return false;
    value = *answer;
    return true;
}

void TTestSinks::Reset()
{
    Done.clear();
    Errors.clear();
    Messages.clear();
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

TTempProgramFolder::~TTempProgramFolder() { SetProgramFolder(QString()); }

QString TTempProgramFolder::DataPath(const QString& relative) const { return GetExePath(relative); }

void ExecOrFail(const QString& sql, const QVariantList& params)
{
    TDbCommand command;
    try {
        command.Db().ExecSQL(sql, params);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

QStringList QueryColumn(const QString& sql, const QVariantList& params)
{
    const TSQLiteTable t = OpenTable(sql, kDbFile, params);
    QStringList out;
    for (int r = 0; r < t.RowCount(); ++r)
        out << t.Cell(r, 0);
    return out;
}

void AnswerNextBox(const std::function<void(QMessageBox*)>& Inspect, QMessageBox::StandardButton Answer,
                   int AnswerKey)
{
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
        poll->stop();
        poll->deleteLater();
        delete since;
        if (Inspect)
            Inspect(box);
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

void PasteInto(QLineEdit* Field, const QString& Text)
{
    QGuiApplication::clipboard()->setText(Text);
    Field->setFocus();
    Field->end(false);
    QTest::keyClick(Field, Qt::Key_V, Qt::ControlModifier);
}

void DropOnto(QLineEdit* Field, const QString& Text)
{
    QMimeData data;
    data.setText(Text);
    const QPointF at(Field->width() - 2, Field->height() / 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Field, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Field, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Field, &drop);
}
