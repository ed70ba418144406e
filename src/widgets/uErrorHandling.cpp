#include "uErrorHandling.h"

void HandleException(const std::exception& e)
{
    if (const auto* re = dynamic_cast<const ERaffleError*>(&e)) {
        ShowError(re->Message());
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
    return false;
}
