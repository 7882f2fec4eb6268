#include "Api/app/CanonicalSelfTest.h"
#include "Shell/app/SelfTest.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/AppPaths.h"
#include "Base/core/AtomicFile.h"
#include "Base/core/CanonicalJSON.h"
#include "Base/core/Decode.h"
#include "Api/core/StickerSignature.h"

namespace SelfTest {
namespace {
// The bytes of a living sticker's manifest exactly as the server signed them. It gathers what broke
// canonical forms before: keys whose UTF-16 order differs from a case-insensitive one, numbers that
// other writers spell 1e-07 or 0.00001 differently, unescaped slashes, escapes of control characters
// and literal non-ASCII text.
constexpr std::string_view kLivingManifest =
    R"({"createdAt":"2025-05-01T09:30:00Z","cutout":"subject","finish":"gloss","id":"st_pet_boo",)"
    R"("link":"https://quillory.app/pets/boo?from=sticker&size=big","living":{"Zed":null,"_under":1e-7,)"
    R"("behaviour":"pet","big":1e+21,"frameInner":0.875,"frameSide":1024,"frames":["f1","f2","f3"],)"
    R"("moods":["calm","glad","sly"],"name":"Boo","neg":-2.5,"small":0.00001,"source":"starter",)"
    R"("sourceKind":"pet","starter":true,"tab":"\t\u0001"},"maker":"Quillory","style":"vinyl",)"
    R"("title":"“Boo” \\ the\nghost 👻 café","v":1})";
constexpr std::string_view kLivingArt = "the art of a pet called Boo";
// A key pair made for this check alone; only its public half and one signature are kept.
constexpr std::array<std::uint8_t, 32> kSamplePublicKey = {
    0x5e, 0x35, 0x34, 0xe0, 0xbd, 0xd5, 0x43, 0x5e, 0xe5, 0x6c, 0x44, 0x6b, 0x2c, 0x84, 0x10, 0xf7,
    0x9f, 0x89, 0xc2, 0xe5, 0x98, 0x18, 0xf6, 0xd1, 0x5a, 0xe8, 0x59, 0x76, 0xb0, 0x09, 0x14, 0x5d};
constexpr std::array<std::uint8_t, 64> kSampleSignature = {
    0x5b, 0x74, 0xa5, 0x1f, 0x0b, 0xd5, 0x14, 0x56, 0x0b, 0x28, 0xfd, 0xb1, 0x9f, 0xe7, 0x34, 0x0a,
    0xd6, 0xd7, 0xbb, 0x82, 0x35, 0x0b, 0x5b, 0x02, 0xcb, 0x51, 0xd1, 0xab, 0xd0, 0x32, 0x9c, 0x00,
    0x4d, 0xb9, 0x4d, 0x45, 0x13, 0x6e, 0xa3, 0x7d, 0x6a, 0xbc, 0x87, 0x4e, 0x0a, 0x9e, 0xee, 0x82,
    0x47, 0x44, 0x06, 0x74, 0x43, 0xcc, 0xef, 0x93, 0xe3, 0xf9, 0xfa, 0xea, 0x1e, 0xf5, 0xe6, 0x0a};

struct NumberCase {
    double value;
    std::string_view text;
};
constexpr NumberCase kNumbers[] = {
    {0.1, "0.1"},
    {-2.5, "-2.5"},
    {123.456, "123.456"},
    {0.875, "0.875"},
    {1e-7, "1e-7"},
    {1.5e-7, "1.5e-7"},
    {1e-6, "0.000001"},
    {1e-5, "0.00001"},
    {1e-4, "0.0001"},
    {1e21, "1e+21"},
    {1.5e21, "1.5e+21"},
    {5e20, "500000000000000000000"},
    {9007199254740993.0, "9007199254740992"},   // the literal rounds to 2^53
    {1024.0, "1024"},
    {-0.0, "0"},
};

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }


void checkLivingManifest(Report& report) {
    const std::vector<Bytes> keys = {Bytes(kSamplePublicKey.begin(), kSamplePublicKey.end())};
    const Bytes signature(kSampleSignature.begin(), kSampleSignature.end());
    const Bytes art = bytesOf(kLivingArt);
    const auto parsed = CanonicalJSON::parse(kLivingManifest);
    const Bytes produced = StickerSignature::canonicalJSON(parsed);
    const std::string producedText = textOf(produced);

    const bool same = producedText == kLivingManifest;
    report.check(same, "the server's living manifest encodes back to its bytes", same ? "" : producedText);
    report.check(StickerSignature::isValid(art, produced, signature, keys), "and its signature verifies");
    // The general writer sorts keys and leaves slashes alone too, yet spells numbers its own way.
    const bool writerVerifies = StickerSignature::isValid(art, bytesOf(parsed.dump()), signature, keys);
    report.check(!writerVerifies, "(JSONSerialization's .sortedKeys does not, which was the bug)");
    const bool utf16Order = producedText.find(R"("frameInner":0.875,"frameSide":1024,"frames":)") != std::string::npos;
    report.check(utf16Order, "frameInner, frameSide, frames in that order");
}

void checkNumbers(Report& report) {
    for (const auto& [value, text] : kNumbers) {
        const std::string got = CanonicalJSON::doubleText(value);
        report.check(got == text, "number " + std::string(text), got == text ? "" : "got " + got);
    }
    report.check(CanonicalJSON::string(nlohmann::json::array({true, false, nullptr})) == "[true,false,null]",
                 "true, false, null");
    report.check(CanonicalJSON::string(nlohmann::json{{"n", 12}}) == R"({"n":12})", "an integer stays an integer");
}

// Whether a stored manifest reads and encodes back to exactly its bytes.
bool encodesBack(const std::string& bytes) {
    try {
        const auto parsed = CanonicalJSON::parse(bytes);
        return parsed.is_object() && CanonicalJSON::string(parsed) == bytes;
    } catch (const DecodeError&) {
        return false;
    }
}

void checkKeptManifests(Report& report, const std::filesystem::path& madeRoot) {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    for (std::filesystem::directory_iterator it(madeRoot, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error)) folders.push_back(it->path());
    std::sort(folders.begin(), folders.end());

    int count = 0;
    std::string failed;
    for (const auto& folder : folders) {
        std::optional<std::string> bytes;
        try {
            bytes = AtomicFile::read(folder / "manifest.json");
        } catch (const FileError&) {
        }
        if (!bytes) continue;
        ++count;
        if (encodesBack(*bytes)) continue;
        if (!failed.empty()) failed += ", ";
        failed += folder.filename().string();
    }
    report.check(failed.empty(),
                 "the " + std::to_string(count) + " sticker(s) kept on this computer encode back to their bytes",
                 failed);
}
}

bool canonical(std::ostream& out, const std::filesystem::path& madeRoot) {
    Report report(out);
    checkLivingManifest(report);
    checkNumbers(report);
    checkKeptManifests(report, madeRoot);
    return report.finish();
}

bool canonical() {
    // The made-sticker store keeps one folder per sticker under "made" in the data folder.
    return canonical(std::cout, AppPaths::data() / "made");
}
}
