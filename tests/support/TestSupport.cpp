#include "TestSupport.h"
#include "uDbHelper.h"

#include <QTest>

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

bool TTestSinks::AskConfirm(const QString& text)
{
    Questions << text;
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
