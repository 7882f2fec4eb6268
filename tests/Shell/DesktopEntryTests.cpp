// The desktop entry the program writes for quillory:// links: the Exec line for paths that need
// quoting, and the same keys as the entry the installed program ships.
#include "Shell/core/DesktopEntry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {
TEST(DesktopEntry, ExecQuotesThePathOnlyWhereTheFormatAsks) {
    struct Case { std::string_view program; std::optional<std::string> exec; };
    const Case cases[] = {
        {"/home/ann/quillory/build/src/quillory", "/home/ann/quillory/build/src/quillory %u"},
        {"/home/ann/My Stuff/quillory", R"("/home/ann/My Stuff/quillory" %u)"},
        // Inside quotes `"`, `$`, `` ` `` and `\` are escaped, and the string value doubles every `\`.
        {R"(/opt/a"b$c`d\e)", R"("/opt/a\\"b\\$c\\`d\\\\e" %u)"},
        {"/opt/100%/quillory", "/opt/100%%/quillory %u"},
        {"/opt/it's/quillory", R"("/opt/it's/quillory" %u)"},
        {"/opt/line\nbreak/quillory", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopEntry::exec(c.program), c.exec) << c.program;
}

std::map<std::string, std::string> keys(std::istream& in) {
    std::map<std::string, std::string> found;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) found[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return found;
}

// The entry written at start and the one installed with the program say the same but for where the
// program is.
TEST(DesktopEntry, MatchesTheInstalledEntryButForTheProgram) {
    const auto text = DesktopEntry::text("/opt/q/quillory");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("[Desktop Entry]\n", 0), 0u);
    std::istringstream written(*text);
    std::ifstream shipped(QUILLORY_SOURCE_DIR "/resources/linux/quillory.desktop.in");
    ASSERT_TRUE(shipped) << "the shipped entry is in resources/linux";
    auto ours = keys(written), theirs = keys(shipped);
    EXPECT_EQ(ours["Exec"], "/opt/q/quillory %u");
    EXPECT_EQ(ours["TryExec"], "/opt/q/quillory");
    for (const char* key : {"Exec", "TryExec"}) {
        ours.erase(key);
        theirs.erase(key);
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours["MimeType"], std::string(DesktopEntry::kLinkType) + ";");
}
}
