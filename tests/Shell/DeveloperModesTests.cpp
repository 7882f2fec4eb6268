#include "Shell/app/DeveloperModes.h"
#include "Shell/app/SelfTest.h"
#include "support/TempDir.h"

#include <QCoro/QCoroTimer>
#include <QImage>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
using M = DeveloperMode;

// A table whose rows record which one ran.
struct Recorder {
    std::vector<std::string> ran;

    DeveloperMode row(std::string name, std::vector<std::string_view> switches, M::Match match, std::size_t needs, int status) {
        DeveloperMode mode;
        mode.switches = std::move(switches);
        mode.match = match;
        mode.needs = needs;
        mode.run = [this, name, status](const ModeContext&) { ran.push_back(name); return status; };
        return mode;
    }
};

std::optional<int> dispatch(const Args& args, const std::vector<DeveloperMode>& modes) {
    return DeveloperModes::dispatch({args, false}, modes);
}

TEST(DeveloperModes, FirstMatchInTableOrderWins) {
    Recorder r;
    const std::vector<DeveloperMode> modes = {
        r.row("peel", {"--render-peel"}, M::Match::Position1, 4, 0),
        r.row("glyph", {"--render-glyph"}, M::Match::Position1, 3, 0),
        r.row("finishes", {"--selftest-finishes"}, M::Match::Anywhere, 0, 1),
        r.row("launch", {"--selftest-launch", "--selftest-version-gate"}, M::Match::Anywhere, 0, 0),
    };
    struct Case { Args args; std::optional<int> status; std::vector<std::string> ran; };
    const Case cases[] = {
        {{"q", "--render-peel", "slug", "out.png"}, 0, {"peel"}},
        // Too few operands: not recognised, the later tests still run.
        {{"q", "--render-peel", "out.png"}, std::nullopt, {}},
        {{"q", "--render-peel", "--selftest-finishes"}, 1, {"finishes"}},
        {{"q", "--render-glyph", "out.png"}, 0, {"glyph"}},
        // Position-1 switches elsewhere do not count; anywhere switches do.
        {{"q", "x", "--render-glyph", "out.png"}, std::nullopt, {}},
        {{"q", "--selftest-finishes", "--render-glyph", "out.png"}, 1, {"finishes"}},
        {{"q", "-AppleLanguages", "(en)", "--selftest-version-gate"}, 0, {"launch"}},
        {{"q"}, std::nullopt, {}},
        {{"q", "--selftest-unknown"}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        r.ran.clear();
        EXPECT_EQ(dispatch(c.args, modes), c.status) << c.args[1 % c.args.size()];
        EXPECT_EQ(r.ran, c.ran);
    }
}

TEST(DeveloperModes, GuardGoesOnOrEndsDispatch) {
    Recorder r;
    bool allow = true;
    DeveloperMode guard;
    guard.switches = {"--selftest-api"};
    guard.run = [&](const ModeContext&) { r.ran.push_back("guard"); return allow ? DeveloperModes::kGoOn : 1; };
    const std::vector<DeveloperMode> modes = {guard, r.row("api", {"--selftest-api"}, M::Match::Anywhere, 0, 0)};

    EXPECT_EQ(dispatch({"q", "--selftest-api"}, modes), 0);
    EXPECT_EQ(r.ran, (std::vector<std::string>{"guard", "api"}));
    r.ran.clear();
    allow = false;
    EXPECT_EQ(dispatch({"q", "--selftest-api"}, modes), 1);
    EXPECT_EQ(r.ran, std::vector<std::string>{"guard"});
}

QCoro::Task<bool> later(bool verdict) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    co_return verdict;
}

QCoro::Task<bool> atOnce(bool verdict) { co_return verdict; }

TEST(DeveloperModes, TaskVerdictBecomesStatus) {
    struct Case { const char* name; std::function<QCoro::Task<bool>(const ModeContext&)> task; int status; };
    const Case cases[] = {
        {"passes later", [](const ModeContext&) { return later(true); }, 0},
        {"fails later", [](const ModeContext&) { return later(false); }, 1},
        {"passes at once", [](const ModeContext&) { return atOnce(true); }, 0},
    };
    for (const auto& c : cases) {
        DeveloperMode mode;
        mode.switches = {"--selftest-usage"};
        mode.loop = M::Loop::Dispatch;
        mode.task = c.task;
        EXPECT_EQ(dispatch({"q", "--selftest-usage"}, {mode}), c.status) << c.name;
    }
}

TEST(DeveloperModes, ServerSelfTestsOnlyAgainstLocalOrStaging) {
    struct Case { const char* base; bool debug; bool answers; };
    const Case cases[] = {
        {"https://127.0.0.1:8443", false, true},
        {"https://localhost/", false, true},
        {"https://LOCALHOST:1", false, true},
        {"https://[::1]:8443", false, true},
        {"https://dev.localhost", false, true},
        {"https://staging-api.quillory.app", false, true},
        {"https://quillory.app", false, false},
        {"https://localhost.example.com", false, false},
        {"https://quillory.app", true, true},
        {"file:///tmp/x", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelfTest::answersServerSelfTests(QUrl(QString::fromUtf8(c.base)), c.debug), c.answers) << c.base;
}

// The application's own table: which mode a command line runs, in the order its rows are tested.
TEST(DeveloperModes, RealTableChoosesInItsOrder) {
    struct Case { Args args; std::optional<std::string_view> runs; };
    const Case cases[] = {
        {{"q", "--selftest-canonical", "--selftest-messages"}, "--selftest-messages"},
        {{"q", "--selftest-messages", "--selftest-canonical"}, "--selftest-messages"},
        {{"q", "--selftest-desk-hover", "--selftest-canonical"}, "--selftest-canonical"},
        {{"q", "--selftest-desk-hover"}, "--selftest-desk-hover"},
        {{"q", "--selftest-canonical"}, "--selftest-canonical"},
        // The renders at position 1 come before every self-test, but only with their operands.
        {{"q", "--render-glyph", "out.png", "--selftest-messages"}, "--render-glyph"},
        {{"q", "--render-glyph"}, std::nullopt},
        {{"q", "--selftest-messages", "--render-glyph", "out.png"}, "--selftest-messages"},
        // The server guard is no mode of its own.
        {{"q", "--selftest-api"}, std::nullopt},
        {{"q", "--selftest-api", "--selftest-canonical"}, "--selftest-canonical"},
        {{"q"}, std::nullopt},
        {{"q", "quillory://claim/abc"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const DeveloperMode* mode = DeveloperModes::chosen(c.args, DeveloperModes::table());
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(mode ? std::optional(mode->switches.front()) : std::nullopt, c.runs) << line;
    }
}

TEST(DeveloperModes, RealTableRendersTheGlyph) {
    TempDir dir;
    const std::string out = (dir / "glyph.png").string();
    EXPECT_EQ(dispatch({"q", "--render-glyph", out}, DeveloperModes::table()), 0);
    QImage image(QString::fromStdString(out));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(144, 144));
    // An unwritable output is a failure, not a silent success.
    EXPECT_EQ(dispatch({"q", "--render-glyph", (dir / "missing" / "glyph.png").string()}, DeveloperModes::table()), 1);
}

// A file name is bytes: one that is not UTF-8 is written under exactly those bytes, and nothing else.
TEST(DeveloperModes, RenderGlyphKeepsTheOutputNamesBytes) {
    TempDir dir;
    for (std::string name : {"glyph-\xff.png", "caf\xe9.png", "\xc3(\x80.png"}) {
        const auto out = dir / name;
        EXPECT_EQ(dispatch({"q", "--render-glyph", out.string()}, DeveloperModes::table()), 0) << name;
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) written.push_back(entry.path().filename().string());
        EXPECT_EQ(written, std::vector<std::string>{name});
        std::ifstream file(out, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        QImage image;
        EXPECT_TRUE(image.loadFromData(QByteArray::fromStdString(bytes), "PNG")) << name;
        EXPECT_EQ(image.size(), QSize(144, 144)) << name;
        std::filesystem::remove(out);
    }
}
}
