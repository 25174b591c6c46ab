/*
 * Lets processes find and address each other with one text line per request and one per answer
 * over a local socket. The asking side opens a new connection for each call through request; the
 * serving side listens after serve and answers in onConnection. The lock file is independent of
 * the socket and decides which process is first. Take the mutex before calling serve, because
 * serve removes a socket file already at its path.
 */
#include "instance_channel.h"

#include <QDir>
#include <QLocalSocket>

namespace kv::shell {
namespace {
constexpr int kConnectMs = 1000;
constexpr int kReplyMs = 5000;
constexpr qint64 kMaxLine = 512;
}  // namespace

InstanceChannel::InstanceChannel(QString runtimeFolder, QObject* parent)
    : QObject(parent), runtimeFolder_(std::move(runtimeFolder)) {
    connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::onConnection);
}

InstanceChannel::~InstanceChannel() {
    stopServing();
    releaseMutex();
}

QString InstanceChannel::socketPath(const QString& title) const {
    // The main window of this program is reached through the socket of the mutex.
    const QString name = title == kMainWindowTitle ? QString(kMutexName) : title;
    return QDir(runtimeFolder_).filePath(name + ".socket");
}

bool InstanceChannel::createMutex() {
    QDir().mkpath(runtimeFolder_);
    lock_ = std::make_unique<QLockFile>(QDir(runtimeFolder_).filePath(QString(kMutexName) + ".lock"));
    lock_->setStaleLockTime(0);  // only a lock whose process is gone is stale
    if (lock_->tryLock(0)) return true;
    // Dropping the object on failure makes releaseMutex do nothing for a lock that another process
    // holds.
    lock_.reset();
    return false;
}

void InstanceChannel::releaseMutex() {
    if (lock_) lock_->unlock();
    lock_.reset();
}

// Blocks the caller while it connects, writes and waits. Each failure returns an empty string,
// which the callers' comparisons with "1" turn into false.
QString InstanceChannel::request(const QString& title, const QString& line) {
    QLocalSocket socket;
    socket.connectToServer(socketPath(title));
    if (!socket.waitForConnected(kConnectMs)) return {};
    socket.write((line + "\n").toUtf8());
    if (!socket.waitForBytesWritten(kConnectMs)) return {};
    // The answer may arrive in pieces, so the loop waits for a full line. kReplyMs limits each
    // wait, not the total.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kReplyMs)) return {};
    return QString::fromUtf8(socket.readLine(kMaxLine)).trimmed();
}

bool InstanceChannel::windowExists(const QString& title) {
    return request(title, "exists " + title) == "1";
}

bool InstanceChannel::sendMessage(const QString& title, unsigned msg, WParam wParam,
                                  LParam lParam) {
    const QString line = QString("send %1 %2 %3").arg(msg).arg(wParam).arg(lParam);
    // A handled message is answered with "1" and the handler's result, such as "1 0", so only the
    // start is compared. The result itself is not passed on.
    return request(title, line).startsWith("1");
}

bool InstanceChannel::bringToFront(const QString& title) {
    return request(title, "restore") == "1";
}

bool InstanceChannel::serve(const QString& title, MessageSink* sink, Restore restore) {
    // Clears the old sink and callback first, so a failed listen leaves nothing to be called.
    stopServing();
    const QString path = socketPath(title);
    // A socket file left by a crashed instance: the mutex says that instance is gone.
    QLocalServer::removeServer(path);
    // The access option takes effect only if it is set before listen.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) return false;
    servedTitle_ = title;
    sink_ = sink;
    restore_ = std::move(restore);
    return true;
}

// Connections already accepted outlive the close. With sink_ and restore_ null, their "send" and
// "restore" requests get "0" instead of calling into a window that may be gone.
void InstanceChannel::stopServing() {
    if (server_.isListening()) server_.close();
    sink_ = nullptr;
    restore_ = nullptr;
}

void InstanceChannel::onConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // An incomplete line waits for the next readyRead, but a peer that sends more than
                // kMaxLine bytes without a line end is cut off, which bounds the buffering.
                if (socket->bytesAvailable() > kMaxLine) socket->abort();
                return;
            }
            const QStringList words =
                QString::fromUtf8(socket->readLine(kMaxLine)).trimmed().split(' ');
            // "0" remains the answer for an unknown verb, a wrong word count, a bad number or a
            // message that is not accepted.
            QString answer = "0";
            const QString verb = words.value(0);
            if (verb == "exists") {
                // Titles contain blanks, so the words after the verb are joined again before the
                // comparison.
                answer = words.mid(1).join(' ') == servedTitle_ ? "1" : "0";
            } else if (verb == "send" && words.size() == 4 && sink_) {
                bool ok1 = false, ok2 = false, ok3 = false;
                const unsigned msg = words[1].toUInt(&ok1);
                const WParam w = words[2].toULongLong(&ok2);
                const LParam l = words[3].toLongLong(&ok3);
                // Other programs may only ask the window to come forward.
                if (ok1 && ok2 && ok3 && msg == kMsgActivate) answer = "1 " + QString::number(sink_->sendMessage(msg, w, l));
            } else if (verb == "restore" && restore_) {
                restore_();
                answer = "1";
            }
            socket->write((answer + "\n").toUtf8());
            socket->flush();
        });
    }
}

}  // namespace kv::shell
