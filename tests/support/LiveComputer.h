#pragma once
// A messaging computer for the live tests: a fake clock of its own, so the backend's timers fire only
// when the test moves it, and live sockets that trust the local server's test certificates.
#include <QCoreApplication>
#include <QWebSocket>

#include <initializer_list>
#include <memory>

#include "http/QuilloryServer.h"
#include "platform/testing/FakeClock.h"
#include "routes/MessagingRoutes.h"
#include "support/LocalServerFixture.h"
#include "support/MessagingComputer.h"

// The fake clock, made before the computer that runs on it.
struct OwnClock {
    FakeClock clock{std::chrono::system_clock::now()};
};

struct LiveComputer : OwnClock, MessagingComputer {
    explicit LiveComputer(QuilloryServer& server) : MessagingComputer(server, clock) {
        backend.setSocketFactory(&LiveComputer::testSocket);
    }
    // TLS that trusts the test certificates, for the backend's sockets and a test's own raw ones.
    static QSslConfiguration testTls() {
        struct Trust : LocalServerFixture {
            using LocalServerFixture::trustingTestCa;
        };
        return Trust::trustingTestCa();
    }
    static std::unique_ptr<QWebSocket> testSocket() {
        auto socket = std::make_unique<QWebSocket>();
        socket->setSslConfiguration(testTls());
        return socket;
    }
};

// Stops the computers' backends at the end of a test. Requests still on their way (a poll the fake
// clock fired, say) are cancelled and allowed to finish, so no task is left waiting on a reply its
// client has dropped; a sync after hello reads several lists one after another, and each read it
// starts after the cancel is cancelled in turn, until the sync has run out.
inline void stopComputers(std::initializer_list<MessagingComputer*> computers) {
    for (auto* c : computers) {
        c->backend.stop();
        c->api.api().cancelAll();
    }
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    const auto syncing = [&] {
        for (auto* c : computers)
            if (c->backend.liveState().syncing) return true;
        return false;
    };
    for (int turn = 0; turn < 500 && syncing(); ++turn) {
        for (auto* c : computers) c->api.api().cancelAll();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Two computers of two people who are friends on the local server's relay, A and B, and their
// conversation; stopped at the end of each test.
template <class Computer>
class TwoFriendsFixture : public LocalServerFixture {
protected:
    RelayStore& relay() { return server.messaging().store(); }

    void SetUp() override {
        LocalServerFixture::SetUp();
        a = std::make_unique<Computer>(server);
        b = std::make_unique<Computer>(server);
        for (auto* c : {a.get(), b.get()}) c->join(relay().mintCode());
        chat = befriend(relay(), *a, *b);
    }
    void TearDown() override {
        stopComputers({a.get(), b.get()});
        LocalServerFixture::TearDown();
    }

    std::unique_ptr<Computer> a, b;
    std::string chat;
};
