#include "Shell/services/SingleInstance.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include <future>
#include <gtest/gtest.h>

namespace {
// handOff blocks, and the running instance answers from the event loop, so the later start runs on
// another thread while this one serves events.
bool handOffFromAnotherThread(const QString& path, const QStringList& arguments) {
    auto handed = std::async(std::launch::async, [&] { return SingleInstance(path).handOff(arguments, 3000); });
    while (handed.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return handed.get();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    TempDir dir;
    QString path = QString::fromStdString((dir / "instance.sock").string());
};

TEST_F(SingleInstanceTest, NobodyRunningMeansNoHandOff) {
    EXPECT_FALSE(SingleInstance(path).handOff({QStringLiteral("quillory://add/x")}, 500));
}

TEST_F(SingleInstanceTest, LaterStartHandsItsArgumentsOver) {
    SingleInstance running(path);
    running.listen();
    QSignalSpy spy(&running, &SingleInstance::received);

    const QStringList arguments = {QStringLiteral("quillory://claim/tok_1?venue=v"), QStringLiteral("ünïcode link"), QString()};
    EXPECT_TRUE(handOffFromAnotherThread(path, arguments));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toStringList(), arguments);

    EXPECT_TRUE(handOffFromAnotherThread(path, {}));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(SingleInstanceTest, ABusyRunningCopyIsWaitedForNotReplaced) {
    SingleInstance running(path);
    running.listen();
    QSignalSpy spy(&running, &SingleInstance::received);
    // The running copy is still launching: its event loop starts well after the connect time-out.
    auto handed = std::async(std::launch::async, [&] { return SingleInstance(path).handOff({}, 100); });
    EXPECT_EQ(handed.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    while (handed.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
    EXPECT_TRUE(handed.get());
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(SingleInstanceTest, StaleSocketOfACrashedCopyIsTakenOver) {
    {
        // A server that goes away without cleaning up leaves its socket file behind.
        QLocalServer crashed;
        crashed.listen(path);
    }
    QFile(path).open(QIODevice::WriteOnly);
    SingleInstance running(path);
    EXPECT_NO_THROW(running.listen());
    EXPECT_TRUE(handOffFromAnotherThread(path, {QStringLiteral("a")}));
}

TEST_F(SingleInstanceTest, GarbageIsDroppedWithoutASignal) {
    SingleInstance running(path);
    running.listen();
    QSignalSpy spy(&running, &SingleInstance::received);
    for (const QByteArray& garbage : {QByteArray("{\"not\":\"a list\"}\n"), QByteArray("[1,2]\n"), QByteArray("nonsense\n")}) {
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(garbage);
        socket.flush();
        for (int i = 0; i < 20 && socket.state() == QLocalSocket::ConnectedState; ++i) {
            QCoreApplication::processEvents();
            socket.waitForDisconnected(10);
        }
        EXPECT_NE(socket.state(), QLocalSocket::ConnectedState) << garbage.constData();
    }
    EXPECT_EQ(spy.count(), 0);
}
}
