#include "uRunningCopy.h"
#include "uAppWindows.h"
#include "uDataFolderLock.h"
#include "uDbHelper.h"
#include "uMsgHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShownReply = QByteArrayLiteral("shown\n");

// How long a second start waits: for the running program's server to
// appear (it listens as soon as it holds the folder), and for its answer
// (it answers once its stage is on screen, after its own start-up).
constexpr int kConnectMs = 3000;
constexpr int kAnswerMs = 15000;

void BringToFront(QWidget* stage)
{
    if (stage->isMinimized())
        stage->setWindowState((stage->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    stage->show();
    stage->raise();
    stage->activateWindow();
}

// Answers later starts on the same data folder. A request that arrives
// before the stage is on screen waits for it.
class TRunningCopyServer final : public QObject {
public:
    explicit TRunningCopyServer(QObject* parent) : QObject(parent)
    {
        FServer.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&FServer, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = FServer.nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
            }
        });
        FRetry.setInterval(200);
        connect(&FRetry, &QTimer::timeout, this, [this] { AnswerWaiting(); });
    }

    bool Listen(const QString& name)
    {
        if (FServer.listen(name))
            return true;
        // A server file left by a holder that was killed: this program holds
        // the folder now, so the name is its own.
        QLocalServer::removeServer(name);
        return FServer.listen(name);
    }

private:
    void Read(QLocalSocket* socket)
    {
        if (!socket->canReadLine())
            return;
        if (socket->readLine() != kShowRequest) {
            socket->disconnectFromServer();
            return;
        }
        FWaiting << socket;
        AnswerWaiting();
    }

    void AnswerWaiting()
    {
        QWidget* stage = AppWindows().frmMain;
        if (!stage || !stage->isVisible()) {
            if (!FRetry.isActive())
                FRetry.start();
            return;
        }
        FRetry.stop();
        BringToFront(stage);
        for (const QPointer<QLocalSocket>& socket : std::as_const(FWaiting)) {
            if (!socket)
                continue;
            socket->write(kShownReply);
            socket->flush();
            socket->disconnectFromServer();
        }
        FWaiting.clear();
    }

    QLocalServer FServer;
    QTimer FRetry;
    QList<QPointer<QLocalSocket>> FWaiting;
};

// Asks the program that holds the folder to bring its stage to the front;
// true once it says it did.
bool AskRunningCopyToShow(const QString& serverName)
{
    QLocalSocket socket;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        socket.connectToServer(serverName);
        if (socket.waitForConnected(500))
            break;
        socket.abort();
        if (clock.elapsed() > kConnectMs)
            return false; // a command-line job holds it, or a program that does not answer
        QThread::msleep(100);
    }
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(2000))
        return false;
    QByteArray reply;
    while (!reply.contains('\n') && clock.elapsed() < kConnectMs + kAnswerMs) {
        if (socket.waitForReadyRead(250))
            reply += socket.readAll();
        else if (socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    reply += socket.readAll();
    return reply == kShownReply;
}

} // namespace

std::optional<int> TakeDataFolder()
{
    const QString folder = DataFolder();
    switch (ClaimDataFolder()) {
    case TDataFolderClaim::Held:
        (new TRunningCopyServer(QCoreApplication::instance()))->Listen(RunningCopyServerName(folder));
        return std::nullopt;
    case TDataFolderClaim::CannotLock:
        return std::nullopt;
    case TDataFolderClaim::InUse:
        break;
    }
    if (AskRunningCopyToShow(RunningCopyServerName(folder)))
        return 0;
    ShowMessage(DataFolderInUseText(folder));
    return 1;
}
