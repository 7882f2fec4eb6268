// A settings suite file on arbitrary bytes. Opening the suite never throws (a damaged file is kept
// aside), every key answers every kind of read, and what the suite writes back reads again to a suite
// that writes the very same file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Base/core/AtomicFile.h"
#include "Base/core/UserDefaults.h"
#include "FuzzSupport.h"

namespace {
// A scratch folder of this process, gone when it exits normally.
struct Scratch {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quillory-fuzz-defaults-" + std::to_string(::getpid()));
    // The trace lines of damaged files go here too, not to the user's logs.
    Scratch() { ::setenv("XDG_STATE_HOME", path.c_str(), 1); }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& folder() {
    static const Scratch scratch;
    return scratch.path;
}

std::string fileText(const std::filesystem::path& path) {
    const auto bytes = AtomicFile::read(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void readEveryKind(const UserDefaults& suite) {
    for (const auto& key : suite.keys()) {
        Fuzz::require(suite.object(key).has_value(), "a listed key without a value");
        (void)suite.boolean(key);
        (void)suite.integer(key);
        (void)suite.number(key);
        (void)suite.string(key);
        (void)suite.data(key);
        (void)suite.array(key);
        (void)suite.dictionary(key);
        (void)suite.stringArray(key);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    const auto file = folder() / "fuzz.json";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const std::string written = Fuzz::noThrow("opening, reading and writing a suite", [&] {
        UserDefaults suite(folder(), "fuzz");
        readEveryKind(suite);
        suite.set("fuzz.probe", true);
        return fileText(file);
    });
    UserDefaults again(folder(), "fuzz");
    again.set("fuzz.probe", true);
    Fuzz::require(fileText(file) == written, "a suite that does not write back the file it read");
    return 0;
}
