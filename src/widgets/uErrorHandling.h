#pragma once
// The general error handling of the windows: what an event handler raises
// is shown in the error box and goes no further; the program goes on.

#include "uDbHelper.h"
#include "uErrors.h"
#include "uMsgHelper.h"

#include <QApplication>
#include <exception>

// The general error handling: shows the error's text in the error box, with
// its detail behind the box's details button; the program goes on.
void HandleException(const std::exception& e);

// Shows a failed database command in the plain message box: its cause in the
// operator's words with the engine's error as the detail, or the engine's
// error itself when it names no cause the operator can act on. Nothing for a
// success, or for a failure that has already been reported.
void ShowSqlFailure(const TSqlResult& Result);

// Runs an event handler; whatever it raises is shown by HandleException and
// goes no further. What the handler did before the raise stays done.
template <class F>
void RunGuarded(F&& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException(ERaffleError(QStringLiteral("未知错误")));
    }
}

// A slot that runs a member handler under RunGuarded, for connect().
template <class T, class... Args>
auto Guarded(T* object, void (T::*handler)(Args...))
{
    return [object, handler](Args... args) { RunGuarded([&] { (object->*handler)(args...); }); };
}

// The application object: also catches what an event handler raises
// outside RunGuarded, so that nothing crosses into the event loop.
class TRaffleApplication : public QApplication {
public:
    TRaffleApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
