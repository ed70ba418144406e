/*
 * Shows errors in the boxes of the message sink. HandleException uses the box with details for an
 * ERaffleError and the plain error box for other exceptions, and notify sends what an event
 * handler throws there.
 */
#include "uErrorHandling.h"

void HandleException(const std::exception& e)
{
    if (const auto* re = dynamic_cast<const ERaffleError*>(&e)) {
        ShowErrorDetail(re->Message(), re->Detail());
        return;
    }
    ShowError(QString::fromLocal8Bit(e.what()));
}

TRaffleApplication::TRaffleApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TRaffleApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException(ERaffleError(QStringLiteral("未知错误")));
    }
    // Reached only after a catch: the event is reported as not handled.
    return false;
}

void ShowSqlFailure(const TSqlResult& Result)
{
    // Shows nothing for a success or for an empty error text.
    if (Result || Result.Error().isEmpty())
        return;
    const QString cause = Result.Cause();
    if (cause.isEmpty())
        ShowMessage(Result.Error());
    else
        ShowMessageDetail(cause + QStringLiteral("。"), Result.Error());
}
