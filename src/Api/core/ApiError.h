#pragma once
// The one error of a failed server call, whichever feature made it. Features decide what to show by
// `code`; `message` is a sentence ready for the user and is what the error shows as its description.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class ApiError : public std::exception {
public:
    // The server's error object: the JSON body of a refusal.
    struct ServerError {
        std::string error;   // the sentence for the user
        std::string code;
        std::optional<std::int64_t> max;
        std::optional<std::string> who, until, reason, reviewId, ref, manageUrl;

        bool operator==(const ServerError&) const = default;
    };

    ApiError(std::optional<int> status, std::string code, std::string message);
    ApiError(const ServerError& server, std::optional<int> status);

    // The error for an answer that was not 2xx: the server's own object when the body is one, else
    // "http_<status>" (0 without an HTTP status) with the generic sentence. Never throws for bad input.
    static ApiError from(std::string_view body, std::optional<int> status);
    // An answer the client could not use. The detail goes to the system log only, never to the user.
    static ApiError badResponse(std::string_view detail);
    // The client's own failures, with their fixed sentences.
    static ApiError network();
    static ApiError tooLarge();
    static ApiError keychain();

    const char* what() const noexcept override { return message.c_str(); }

    std::optional<int> status;   // none when there was no HTTP answer or the client made the error
    std::string code;
    std::string message;
    // Carried unchanged from the server's error object; their meaning belongs to the feature that reads them.
    std::optional<std::int64_t> max;
    std::optional<std::string> who, until, reason, reviewId, ref, manageUrl;
};

// Strict: "error" and "code" are required text; a present member of the wrong type makes the whole
// object unreadable (DecodeError). Other members are ignored.
void from_json(const nlohmann::json& j, ApiError::ServerError& e);
// Absent details are left out, never written as null.
void to_json(nlohmann::json& j, const ApiError::ServerError& e);
