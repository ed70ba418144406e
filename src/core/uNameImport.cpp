/*
 * Runs a name import as one database transaction. RunImportCommand opens a transaction command and
 * loads the title index inside RunWriteCommand's body. It then hands both to the caller's body,
 * which for RunNameImport is ImportTitleLines counting each line. RunWriteCommand commits whatever
 * the body stored even when it raised, and it turns a cancel into a silent rollback. It also
 * rewrites a database failure with a known cause into the operator's text from ImportLostText.
 */
#include "uNameImport.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uPeople.h"
#include "uTextUtil.h"
#include "uTitleIndex.h"

QString ImportLostText(const QString& Cause)
{
    if (!Cause.isEmpty())
        return QStringLiteral("导入已中断：%1。数据库撤销了本次导入的全部记录，名单没有改变。"
                              "请排除这个问题后重新导入。")
            .arg(Cause);
    return QStringLiteral("导入已中断：数据库撤销了本次导入的全部记录，名单没有改变。"
                          "请排除上面报告的问题后重新导入。");
}

void ImportTitleLines(const QStringList& Lines, TTitleIndex& Titles, const TDbCommand& Command,
                      TImportCounts& Counts, const std::function<void(qsizetype)>& Tick,
                      const std::function<void(const TSqlResult&)>& RowFailed)
{
    const auto lost = [](const QString& Cause) { return ImportLostText(Cause); };
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        if (Tick)
            Tick(i);
        // The blank check comes before Exists, so blank lines never reach the index. A line whose
        // AddNew returns false is counted in none of the three counters.
        const QString text = ReplaceLoneSurrogates(TrimControl(Lines.at(i)));
        // A line of nothing but white space (U+3000 included) is empty too.
        if (IsBlankName(text))
            ++Counts.Empty;
        else if (Titles.Exists(text))
            ++Counts.Repeated;
        else if (Titles.AddNew(text, Command, lost, RowFailed))
            ++Counts.Saved;
    }
}

namespace {

// The engine's failure in the operator's words, when it names a cause.
std::exception_ptr InOperatorsWords(std::exception_ptr Failure,
                                    const std::function<QString(const QString& Cause)>& LostText)
{
    try {
        // Rethrowing is how the exception's type is inspected. Anything but an ESQLiteException
        // with a known cause, or a call with an empty LostText, comes back unchanged.
        std::rethrow_exception(Failure);
    } catch (const ESQLiteException& e) {
        const QString cause = DatabaseFailureCause(e.ErrorCode());
        if (!cause.isEmpty() && LostText)
            return std::make_exception_ptr(ERaffleError(LostText(cause), e.Message()));
    } catch (...) {
    }
    return Failure;
}

} // namespace

std::exception_ptr RunWriteCommand(TDbCommand& Command, const std::function<void()>& Body, bool& NothingStored,
                                   const std::function<QString(const QString& Cause)>& LostText)
{
    NothingStored = false;
    std::exception_ptr failure;
    try {
        Body();
    } catch (const ERunCancelled&) {
        NothingStored = true;
        return nullptr;
    } catch (...) {
        failure = std::current_exception();
    }
    // The commit runs even after Body failed, so rows stored before the failure stay stored. A
    // commit failure sets NothingStored, but an earlier failure from Body is still the one
    // returned.
    try {
        Command.Commit();
    } catch (...) {
        NothingStored = true;
        if (!failure)
            failure = std::current_exception();
    }
    return failure ? InOperatorsWords(failure, LostText) : failure;
}

TImportCounts RunNameImport(const QStringList& Lines, const std::function<void(const TSqlResult&)>& RowFailed)
{
    return RunImportCommand([&](TTitleIndex& Titles, TDbCommand& Command, TImportCounts& Counts) {
        ImportTitleLines(Lines, Titles, Command, Counts, {}, RowFailed);
    });
}

TImportCounts RunImportCommand(const std::function<void(TTitleIndex&, TDbCommand&, TImportCounts&)>& Body)
{
    TImportCounts counts;
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    bool nothingStored = false;
    const std::exception_ptr failure = RunWriteCommand(
        command,
        [&] {
            TTitleIndex titles;
            titles.Load();
            Body(titles, command, counts);
        },
        nothingStored, [](const QString& Cause) { return ImportLostText(Cause); });
    // The rolled-back rows were already counted as saved or updated while Body ran, so those two
    // counts are zeroed. Repeated and Empty stay as counted.
    if (nothingStored) {
        counts.Saved = 0;
        counts.Updated = 0;
    }
    if (failure)
        std::rethrow_exception(failure);
    return counts;
}
