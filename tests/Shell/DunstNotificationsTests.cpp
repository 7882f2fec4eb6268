// The notifications against a real notification server (dunst on a private session bus): a shown
// notification carries its buttons, and a click on it comes back to the responder with its identifier
// and user information.
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/SystemClock.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QString dunstctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(DunstNotifications, AClickComesBackWithTheNotificationsIdentity) {
    ASSERT_TRUE(DBusNotifications::serverAvailable());
    DBusNotifications notifications(SystemClock::shared());
    notifications.setCategories({{"MESSAGE", {{"MSG_HEART", "Heart", false}}}});
    std::vector<Notifications::Response> responses;
    notifications.setResponder([&](const Notifications::Response& r) { responses.push_back(r); });

    Notifications::Request request;
    request.identifier = "msg-42";
    request.title = "Ada";
    request.body = "See you at noon";
    request.category = "MESSAGE";
    request.userInfo = {{"conversation", "c1"}, {"message", "m1"}};
    notifications.add(request);
    EXPECT_EQ(notifications.deliveredIdentifiers(), std::vector<std::string>{"msg-42"});
    ASSERT_TRUE(QTest::qWaitFor([] { return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == "1"; }, 10000));

    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !responses.empty(); }, 10000));
    EXPECT_EQ(responses[0].identifier, "msg-42");
    EXPECT_EQ(responses[0].action, Notifications::kDefaultAction);
    EXPECT_EQ(responses[0].userInfo.at("conversation"), "c1");
}

TEST(DunstNotifications, WithdrawnRequestsNeverShow) {
    DBusNotifications notifications(SystemClock::shared());
    Notifications::Request request;
    request.identifier = "habit-reminder-1";
    request.title = "Water the plants";
    request.delay = std::chrono::hours(1);
    notifications.add(request);
    EXPECT_EQ(notifications.pendingIdentifiers(), std::vector<std::string>{"habit-reminder-1"});
    notifications.removePending({"habit-reminder-1"});
    EXPECT_TRUE(notifications.pendingIdentifiers().empty());
    EXPECT_TRUE(notifications.deliveredIdentifiers().empty());
}
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
