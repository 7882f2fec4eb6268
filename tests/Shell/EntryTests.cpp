// The executable as a user or developer starts it.
#include "support/TempDir.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <gtest/gtest.h>

namespace {
const QString app = QStringLiteral(QUILLORY_APP_EXE);

struct Outcome {
    int status;
    QString out, err;
};

// A run with a home of its own, so no test touches the user's files or a running Quillory.
class EntryTest : public ::testing::Test {
protected:
    TempDir home;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = QString::fromStdString(home.path().string());
        env.insert(QStringLiteral("HOME"), root);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) env.remove(QString::fromLatin1(name));
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    Outcome run(const QStringList& arguments, QProcessEnvironment env) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(app, arguments);
        EXPECT_TRUE(process.waitForFinished(20000)) << arguments.join(' ').toStdString();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }
    Outcome run(const QStringList& arguments) { return run(arguments, environment()); }

    QString file(const char* name) const { return QString::fromStdString((home / name).string()); }
};

TEST_F(EntryTest, RenderGlyphWritesThePng) {
    auto result = run({QStringLiteral("--render-glyph"), file("glyph.png")});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(QImage(file("glyph.png")).size(), QSize(144, 144));
}

TEST_F(EntryTest, LanguageRestartRunsTheModeOnce) {
    // The restart replaces the process; the restarted one finds the mode at position 1 again.
    auto result = run({QStringLiteral("--lang"), QStringLiteral("pt-BR"), QStringLiteral("--render-glyph"), file("glyph.png")});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(QImage(file("glyph.png")).width() == 144);
}

TEST_F(EntryTest, NoDisplayIsAClearFailure) {
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    auto result = run({}, env);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("no X display"))) << result.err.toStdString();
}

TEST_F(EntryTest, SecondStartHandsItsLinkToTheFirst) {
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(app, {});
    ASSERT_TRUE(first.waitForStarted());
    const auto socket = home / "run" / "Quillory" / "instance.sock";
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) first.waitForFinished(25);
    ASSERT_TRUE(std::filesystem::exists(socket)) << first.readAllStandardError().toStdString();

    auto second = run({QStringLiteral("quillory://claim/SecretToken123?venue=cafe&amount=3")});
    EXPECT_EQ(second.status, 0) << second.err.toStdString();

    QString log;
    for (int i = 0; i < 200 && !log.contains(QStringLiteral("opened by")); ++i) {
        first.waitForReadyRead(25);
        log += QString::fromUtf8(first.readAllStandardError());
    }
    first.terminate();
    first.waitForFinished(5000);
    EXPECT_TRUE(log.contains(QStringLiteral("Quillory: opened by quillory://claim/…?venue&amount"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("SecretToken123")));
}
}
