#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Api/core/ApiError.h"
#include "http/RequestFraming.h"

class QWebSocket;

// A refusal. Handlers throw it; the router answers it with its error object under its status.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, std::string code, std::string message);
    // For a refusal that names a limit, a time, a reference and so on.
    HttpError(int status, ApiError::ServerError body);

    int status() const { return status_; }
    const std::string& code() const { return body_.code; }
    const ApiError::ServerError& body() const { return body_; }

    static HttpError badRequest(std::string message);

private:
    int status_;
    ApiError::ServerError body_;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// What a handler answers. JSON by default; text() serves the rare page that is not JSON.
struct ServerResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    Headers headers;

    static ServerResponse json(const nlohmann::json& body, int status = 200);
    static ServerResponse text(std::string body, std::string contentType, int status = 200);
    static ServerResponse noContent();
    // Every refusal's body is the client's own ApiError::ServerError, so both sides read one shape.
    static ServerResponse error(int status, const ApiError::ServerError& body);
    static ServerResponse error(int status, std::string code, std::string message);
    static ServerResponse error(const HttpError& refusal) { return error(refusal.status(), refusal.body()); }
};

// One request as a handler sees it. Path parameters are percent-decoded bytes: a handler checks their
// shape before use and passes them to SQL only as bound parameters, never into a file path.
class ServerRequest {
public:
    ServerRequest(std::string method, std::string path);

    const std::string& method() const { return method_; }
    // The path as routes match it, still percent-encoded (in Qt's spelling of the escapes). Keep it
    // out of logs: it can carry tokens.
    const std::string& path() const { return path_; }
    // The path byte for byte as the request line carried it; path() when the request line was not seen.
    // Request signatures cover it, decoded.
    const std::string& rawPath() const { return rawPath_ ? *rawPath_ : path_; }

    // Throws std::out_of_range for a name the route's pattern does not have (a programming error).
    const std::string& param(std::string_view name) const;
    std::optional<std::string> query(std::string_view name) const;
    std::optional<std::string> header(std::string_view name) const;   // case-insensitive
    const std::string& body() const { return body_; }
    const std::string& remoteAddress() const { return remoteAddress_; }
    // The query byte for byte as the request line carried it, without the "?"; nothing when there was
    // no "?". Request signatures cover it in this form.
    const std::optional<std::string>& rawQuery() const { return rawQuery_; }

    // The body read as JSON on first use; an unreadable body refuses the request with "bad_request".
    const nlohmann::json& json() const;
    // As json(), and the body must be an object.
    const nlohmann::json& object() const;

    // Filled in by whoever builds the request (the server, or a test).
    ServerRequest& setParams(std::map<std::string, std::string, std::less<>> params);
    ServerRequest& setQuery(std::vector<std::pair<std::string, std::string>> query);
    ServerRequest& setHeaders(Headers headers);   // names are lowered here
    ServerRequest& setBody(std::string body);
    ServerRequest& setRemoteAddress(std::string address);
    ServerRequest& setRawQuery(std::optional<std::string> query);
    ServerRequest& setRawPath(std::string path);

private:
    std::string method_, path_;
    std::map<std::string, std::string, std::less<>> params_;
    std::vector<std::pair<std::string, std::string>> query_;
    Headers headers_;
    std::string body_, remoteAddress_;
    std::optional<std::string> rawPath_, rawQuery_;
    mutable std::optional<nlohmann::json> json_;
};

// A path pattern: literal segments and named parameters, "/v1/shares/:token/claim".
class RoutePattern {
public:
    explicit RoutePattern(std::string_view pattern);   // throws std::invalid_argument for a malformed one

    const std::string& text() const { return text_; }
    // The percent-decoded parameters when the raw (still encoded) path matches segment for segment.
    std::optional<std::map<std::string, std::string, std::less<>>> match(std::string_view rawPath) const;
    // Whether this pattern wins over another that matches the same path: the first literal wins.
    bool moreSpecificThan(const RoutePattern& other) const;

private:
    struct Segment {
        std::string text;
        bool parameter;
    };
    std::string text_;
    std::vector<Segment> segments_;
};

// How a route treats its requests beyond its handler.
struct RouteOptions {
    // The front refuses anything larger before it is read.
    static constexpr std::size_t kDefaultMaxBodyBytes = RequestLimits::kMaxBodyBytes;
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;   // a larger body is refused with "too_large"
};

// Routes (method, pattern) to synchronous handlers and answers every refusal with the error object.
class ServerRouter {
public:
    using Handler = std::function<ServerResponse(const ServerRequest&)>;
    // Takes over a web socket once its handshake is done; it owns the socket from then on.
    using SocketHandler = std::function<void(std::unique_ptr<QWebSocket>)>;
    // Checks an upgrade request (throwing HttpError to refuse) and says who takes the socket.
    using UpgradeHandler = std::function<SocketHandler(const ServerRequest&)>;

    // Adding a (method, pattern) twice, or a malformed pattern, throws std::logic_error.
    void add(std::string_view method, std::string_view pattern, Handler handler, RouteOptions options = {});
    void get(std::string_view pattern, Handler handler) { add("GET", pattern, std::move(handler)); }
    void post(std::string_view pattern, Handler handler, RouteOptions options = {});
    void put(std::string_view pattern, Handler handler, RouteOptions options = {});
    void del(std::string_view pattern, Handler handler) { add("DELETE", pattern, std::move(handler)); }
    // A GET route that takes a web socket instead of answering.
    void upgrade(std::string_view pattern, UpgradeHandler handler);

    // What the router made of one request. `pattern` is "-" when no route matched; it is the only
    // form of the path that may be logged.
    struct Outcome {
        std::string pattern = "-";
        ServerResponse response;
        SocketHandler socketHandler;   // set only when an upgrade was accepted; then no response is written
    };
    // Never throws: every failure becomes an error response (a handler's stray exception a logged 500).
    Outcome dispatch(ServerRequest& request, bool isUpgrade) const;
    // The body cap of the route a request line ("PUT /v1/selfie HTTP/1.1") goes to; nothing when no
    // route takes it. The front refuses a larger body before reading it.
    std::optional<std::size_t> bodyLimit(std::string_view requestLine) const;

    // A check in front of every route (the staging server's tester door); throwing HttpError refuses.
    void setGate(std::function<void(const ServerRequest&)> gate) { gate_ = std::move(gate); }

    // Where a handler's unexpected exception is reported; standard error unless set.
    void setFaultLog(std::function<void(const std::string&)> log) { faultLog_ = std::move(log); }

private:
    struct Route {
        std::string method;
        RoutePattern pattern;
        Handler handler;
        UpgradeHandler upgradeHandler;
        RouteOptions options;
    };
    struct Lookup {
        const Route* route = nullptr;
        std::map<std::string, std::string, std::less<>> params;
        std::vector<std::string> allowedMethods;
        std::string pattern = "-";
    };

    void addRoute(Route route);
    Lookup lookup(std::string_view method, std::string_view rawPath) const;
    Outcome run(const Route& route, const ServerRequest& request, bool isUpgrade) const;
    Outcome fault500(const Route& route, std::string_view what) const;

    std::vector<Route> routes_;
    std::function<void(const ServerRequest&)> gate_;
    std::function<void(const std::string&)> faultLog_;
};
