#pragma once
// One running Quillory per user: a later start hands its arguments (links) to the running one over a
// local socket in the user's private folder, and exits.
#include <QObject>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QLocalServer;
class QLocalSocket;

class SingleInstanceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath`: a path in a folder only this user can enter.
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // How long a running copy that accepted the connection may take to answer.
    static constexpr int kAnswerTimeoutMs = 30000;

    // Hands the arguments to a running instance. True when one took them: this process is not needed.
    bool handOff(const QStringList& arguments, int timeoutMs = 3000);
    // Becomes the running instance. Throws SingleInstanceError when it cannot listen.
    void listen();

    static constexpr qint64 kMaxMessage = 256 * 1024;

Q_SIGNALS:
    // Arguments handed over by a later start, in the order they were given.
    void received(const QStringList& arguments);

private:
    void accept();
    void read(QLocalSocket* socket);

    QString socketPath_;
    QLocalServer* server_ = nullptr;
};
