#include "Api/core/ApiError.h"

#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Base/core/Localized.h"
#include "Base/core/SystemLog.h"

using nlohmann::json;

namespace {
// Restores the identity translation however the test ends.
struct ScopedTranslator {
    explicit ScopedTranslator(Localized::Translator translator) { Localized::setTranslator(std::move(translator)); }
    ~ScopedTranslator() { Localized::setTranslator({}); }
};

struct ScopedSystemLog {
    ScopedSystemLog() {
        SystemLog::setSink([this](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
    }
    ~ScopedSystemLog() { SystemLog::setSink({}); }
    std::mutex mutex;
    std::vector<std::string> lines;
};
}

TEST(ApiError, FromRefusal) {
    struct Case {
        const char* name;
        std::string_view body;
        std::optional<int> status;
        std::string code;
        std::string message;
        std::optional<std::int64_t> max;
    };
    const Case cases[] = {
        {"error, code and max", R"({"error":"Only 3 a day.","code":"limit","max":3})", 429, "limit", "Only 3 a day.", 3},
        {"code without error", R"({"code":"limit"})", 429, "http_429",
         "Quillory had a problem (429). Try again in a moment.", {}},
        {"max as text", R"({"error":"e","code":"limit","max":"3"})", 400, "http_400",
         "Quillory had a problem (400). Try again in a moment.", {}},
        {"empty body", "", 502, "http_502", "Quillory had a problem (502). Try again in a moment.", {}},
        {"no HTTP answer", "", std::nullopt, "http_0", "Quillory had a problem (0). Try again in a moment.", {}},
        {"who as number", R"({"error":"e","code":"c","who":5})", 403, "http_403",
         "Quillory had a problem (403). Try again in a moment.", {}},
        {"max as boolean", R"({"error":"e","code":"c","max":true})", 400, "http_400",
         "Quillory had a problem (400). Try again in a moment.", {}},
        {"max written as 3.0", R"({"error":"e","code":"c","max":3.0})", 400, "c", "e", 3},
        {"null details, extra members", R"({"error":"e","code":"c","max":null,"extra":[1]})", 409, "c", "e", {}},
        {"html page", "<html>Bad Gateway</html>", 502, "http_502",
         "Quillory had a problem (502). Try again in a moment.", {}},
        {"array body", R"([{"error":"e","code":"c"}])", 500, "http_500",
         "Quillory had a problem (500). Try again in a moment.", {}},
    };
    for (const auto& c : cases) {
        const ApiError error = ApiError::from(c.body, c.status);
        EXPECT_EQ(error.status, c.status) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_EQ(error.message, c.message) << c.name;
        EXPECT_EQ(error.max, c.max) << c.name;
        EXPECT_EQ(error.who, std::nullopt) << c.name;
        EXPECT_EQ(error.manageUrl, std::nullopt) << c.name;
        EXPECT_STREQ(error.what(), error.message.c_str()) << c.name;
    }
}

TEST(ApiError, CarriesEveryDetailThrough) {
    const auto error = ApiError::from(R"({"error":"e","code":"media_refused","max":9,"who":"w","until":"u",
        "reason":"r","reviewId":"rv","ref":"rf","manageUrl":"https://example.com/m"})",
                                      403);
    EXPECT_EQ(error.code, "media_refused");
    EXPECT_EQ(error.max, 9);
    EXPECT_EQ(error.who, "w");
    EXPECT_EQ(error.until, "u");
    EXPECT_EQ(error.reason, "r");
    EXPECT_EQ(error.reviewId, "rv");
    EXPECT_EQ(error.ref, "rf");
    EXPECT_EQ(error.manageUrl, "https://example.com/m");
}

TEST(ApiError, ServerErrorWritesWhatItReads) {
    ApiError::ServerError full{"e", "c", 2, "w", "u", "r", "rv", "rf", "m"};
    EXPECT_EQ(json(full).get<ApiError::ServerError>(), full);
    EXPECT_EQ(json(ApiError::ServerError{"e", "c", {}, {}, {}, {}, {}, {}, {}}).dump(), R"({"code":"c","error":"e"})");
}

TEST(ApiError, BadResponseLogsTheDetailButDoesNotShowIt) {
    ScopedSystemLog log;
    const auto error = ApiError::badResponse("unexpected answer for Board");
    EXPECT_EQ(error.status, std::nullopt);
    EXPECT_EQ(error.code, "bad_response");
    EXPECT_STREQ(error.what(), "Quillory answered with something unexpected. Try again in a moment.");
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Quillory: bad response: unexpected answer for Board"});
}

TEST(ApiError, SentencesGoThroughTheTranslator) {
    ScopedTranslator translator([](const char* context, const char* source) {
        EXPECT_STREQ(context, "ApiError");
        return std::string_view(source).starts_with("Quillory had a problem") ? "Problème %1, réessayez."
                                                                               : "[" + std::string(source) + "]";
    });
    EXPECT_EQ(ApiError::from("", 503).message, "Problème 503, réessayez.");
    EXPECT_EQ(ApiError::network().message, "[Couldn't reach Quillory. Check your connection and try again.]");
    EXPECT_EQ(ApiError::tooLarge().message, "too large");
}

TEST(Localized, FormatFillsNumberedMarkers) {
    struct Case {
        std::string_view sentence;
        std::string expected;
    };
    for (const auto& [sentence, expected] :
         {Case{"(%1)", "(7)"}, Case{"%2 before %1", "b before 7"}, Case{"100% sure", "100% sure"},
          Case{"%3 has no value", "%3 has no value"}, Case{"ends in %", "ends in %"}, Case{"%1%1", "77"}})
        EXPECT_EQ(Localized::format(sentence, {"7", "b"}), expected) << sentence;
}
