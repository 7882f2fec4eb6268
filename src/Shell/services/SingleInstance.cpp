#include "Shell/services/SingleInstance.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include <optional>

namespace {
// One message each way: the arguments as a JSON array of strings and a line feed; the answer "ok\n".
QByteArray encode(const QStringList& arguments) {
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QStringList> decode(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isArray()) return std::nullopt;
    QStringList arguments;
    for (const auto& value : document.array()) {
        if (!value.isString()) return std::nullopt;
        arguments << value.toString();
    }
    return arguments;
}
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOff(const QStringList& arguments, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Wait for the answer, so the links are safely across before this process goes. A copy that
    // accepted the connection is alive, only busy (still launching, say): it gets far longer to answer
    // than a dead socket gets to connect, or this process would take over from a live copy.
    const int answerMs = std::max(timeoutMs, kAnswerTimeoutMs);
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(answerMs)) return false;
    }
    return socket.readLine().trimmed() == "ok";
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        // A socket file left by a copy that crashed: nobody answered handOff, so it is safe to take over.
        QLocalServer::removeServer(socketPath_);
        if (!server_->listen(socketPath_))
            throw SingleInstanceError("could not listen on " + socketPath_.toStdString() + ": " +
                                      server_->errorString().toStdString());
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        if (socket->bytesAvailable() > 0) read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    if (socket->bytesAvailable() > kMaxMessage) {
        socket->abort();
        return;
    }
    if (!socket->canReadLine()) return;
    const auto arguments = decode(socket->readLine(kMaxMessage));
    if (!arguments) {
        socket->abort();
        return;
    }
    socket->write("ok\n");
    socket->flush();
    Q_EMIT received(*arguments);
}
