#include "Api/core/ApiError.h"

#include "Base/core/Encode.h"
#include "Base/core/JsonReader.h"

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Base/core/Localized.h"
#include "Base/core/SystemLog.h"

namespace {
std::optional<ApiError::ServerError> readServerError(std::string_view body) {
    const auto json = JsonReader::tryParse(body);
    if (!json) return std::nullopt;
    try {
        return Decode::value<ApiError::ServerError>(*json);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}
}

ApiError::ApiError(std::optional<int> status_, std::string code_, std::string message_)
    : status(status_), code(std::move(code_)), message(std::move(message_)) {}

ApiError::ApiError(const ServerError& server, std::optional<int> status_)
    : status(status_), code(server.code), message(server.error), max(server.max), who(server.who),
      until(server.until), reason(server.reason), reviewId(server.reviewId), ref(server.ref),
      manageUrl(server.manageUrl) {}

ApiError ApiError::from(std::string_view body, std::optional<int> status) {
    if (auto server = readServerError(body)) return ApiError(*server, status);
    const std::string number = std::to_string(status.value_or(0));
    return ApiError(status, "http_" + number,
                    Localized::format(LOCALIZED("ApiError", "Quillory had a problem (%1). Try again in a moment."),
                                      {number}));
}

ApiError ApiError::badResponse(std::string_view detail) {
    SystemLog::write("Quillory: bad response: " + std::string(detail));
    return ApiError(std::nullopt, "bad_response",
                    LOCALIZED("ApiError", "Quillory answered with something unexpected. Try again in a moment."));
}

ApiError ApiError::network() {
    return ApiError(std::nullopt, "network",
                    LOCALIZED("ApiError", "Couldn't reach Quillory. Check your connection and try again."));
}

ApiError ApiError::tooLarge() {
    // Not translated: it never reaches the user as a sentence of its own.
    return ApiError(std::nullopt, "too_large", "too large");
}

ApiError ApiError::keychain() {
    return ApiError(std::nullopt, "keychain",
                    LOCALIZED("ApiError", "Quillory couldn't read its key from your keyring, so it didn't make a "
                                          "new one. Unlock your login keyring and try again."));
}

void from_json(const nlohmann::json& j, ApiError::ServerError& e) {
    e.error = Decode::required<std::string>(j, "error");
    e.code = Decode::required<std::string>(j, "code");
    e.max = Decode::optional<std::int64_t>(j, "max");
    e.who = Decode::optional<std::string>(j, "who");
    e.until = Decode::optional<std::string>(j, "until");
    e.reason = Decode::optional<std::string>(j, "reason");
    e.reviewId = Decode::optional<std::string>(j, "reviewId");
    e.ref = Decode::optional<std::string>(j, "ref");
    e.manageUrl = Decode::optional<std::string>(j, "manageUrl");
}

void to_json(nlohmann::json& j, const ApiError::ServerError& e) {
    j = {{"error", e.error}, {"code", e.code}};
    Encode::putIfPresent(j, "max", e.max);
    Encode::putIfPresent(j, "who", e.who);
    Encode::putIfPresent(j, "until", e.until);
    Encode::putIfPresent(j, "reason", e.reason);
    Encode::putIfPresent(j, "reviewId", e.reviewId);
    Encode::putIfPresent(j, "ref", e.ref);
    Encode::putIfPresent(j, "manageUrl", e.manageUrl);
}
