#include "http/ServerRouter.h"

#include <algorithm>
#include <iostream>

#include "Base/core/Base64.h"
#include "Base/core/Text.h"
#include "Base/core/JsonReader.h"

namespace {

constexpr std::string_view kJsonType = "application/json; charset=utf-8";

// Strict: a stray '%' means the path is not one we route, rather than a guess at what was meant.
std::optional<std::string> percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = Text::hexDigitValue(s[i + 1]), lo = Text::hexDigitValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::vector<std::string_view> segmentsOf(std::string_view path) {
    if (path.empty() || path.front() != '/') return {};
    return Text::split(path.substr(1), '/');
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

constexpr std::string_view kWebSocketVersion = "13";
constexpr std::size_t kWebSocketKeyBytes = 16;

bool hasToken(std::string_view list, std::string_view token) {
    for (const auto item : Text::split(list, ','))
        if (Text::asciiLowered(Text::trimmedSpacesAndTabs(item)) == token) return true;
    return false;
}

// A handshake Qt's web-socket server would drop without a word gets its answer here: a version it does
// not speak 426 naming the one it does, anything else malformed 400.
std::optional<ServerResponse> upgradeRefusal(const ServerRequest& request) {
    const auto version = request.header("sec-websocket-version");
    if (version && *version != kWebSocketVersion) {
        auto response = ServerResponse::error(426, "websocket_version", "This server speaks web-socket version 13.");
        response.headers.emplace_back("Sec-WebSocket-Version", std::string(kWebSocketVersion));
        return response;
    }
    const auto key = request.header("sec-websocket-key");
    const auto keyBytes = key ? Base64::decode(*key) : std::nullopt;
    if (!version || !keyBytes || keyBytes->size() != kWebSocketKeyBytes ||
        !hasToken(request.header("connection").value_or(""), "upgrade"))
        return ServerResponse::error(HttpError::badRequest(
            "A web-socket handshake needs Connection: Upgrade, Sec-WebSocket-Version: 13 and a 16-byte "
            "Sec-WebSocket-Key."));
    return std::nullopt;
}

void toStandardError(const std::string& line) { std::cerr << line << std::endl; }

}  // namespace

// ---- HttpError

HttpError::HttpError(int status, std::string code, std::string message)
    : HttpError(status, ApiError::ServerError{std::move(message), std::move(code), {}, {}, {}, {}, {}, {}, {}}) {}

HttpError::HttpError(int status, ApiError::ServerError body)
    : std::runtime_error(body.error), status_(status), body_(std::move(body)) {}

HttpError HttpError::badRequest(std::string message) { return {400, "bad_request", std::move(message)}; }

// ---- ServerResponse

ServerResponse ServerResponse::json(const nlohmann::json& body, int status) {
    // Replacing invalid UTF-8 keeps one bad string from turning a whole answer into a 500.
    return {status, std::string(kJsonType), body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), {}};
}

ServerResponse ServerResponse::text(std::string body, std::string contentType, int status) {
    return {status, std::move(contentType), std::move(body), {}};
}

ServerResponse ServerResponse::noContent() { return {204, {}, {}, {}}; }

ServerResponse ServerResponse::error(int status, const ApiError::ServerError& body) { return json(body, status); }

ServerResponse ServerResponse::error(int status, std::string code, std::string message) {
    return error(HttpError(status, std::move(code), std::move(message)));
}

// ---- ServerRequest

ServerRequest::ServerRequest(std::string method, std::string path)
    : method_(std::move(method)), path_(std::move(path)) {}

const std::string& ServerRequest::param(std::string_view name) const {
    const auto it = params_.find(name);
    if (it == params_.end()) throw std::out_of_range("the route has no parameter " + std::string(name));
    return it->second;
}

std::optional<std::string> ServerRequest::query(std::string_view name) const {
    for (const auto& [key, value] : query_)
        if (key == name) return value;
    return std::nullopt;
}

std::optional<std::string> ServerRequest::header(std::string_view name) const {
    const auto wanted = Text::asciiLowered(name);
    for (const auto& [key, value] : headers_)
        if (key == wanted) return value;
    return std::nullopt;
}

const nlohmann::json& ServerRequest::json() const {
    if (!json_) {
        auto parsed = JsonReader::tryParse(body_);
        if (!parsed) throw HttpError::badRequest("The request body is not readable JSON.");
        json_ = std::move(*parsed);
    }
    return *json_;
}

const nlohmann::json& ServerRequest::object() const {
    const auto& body = json();
    if (!body.is_object()) throw HttpError::badRequest("The request body must be a JSON object.");
    return body;
}

ServerRequest& ServerRequest::setParams(std::map<std::string, std::string, std::less<>> params) {
    params_ = std::move(params);
    return *this;
}

ServerRequest& ServerRequest::setQuery(std::vector<std::pair<std::string, std::string>> query) {
    query_ = std::move(query);
    return *this;
}

ServerRequest& ServerRequest::setHeaders(Headers headers) {
    for (auto& header : headers) header.first = Text::asciiLowered(header.first);
    headers_ = std::move(headers);
    return *this;
}

ServerRequest& ServerRequest::setBody(std::string body) {
    body_ = std::move(body);
    json_.reset();
    return *this;
}

ServerRequest& ServerRequest::setRemoteAddress(std::string address) {
    remoteAddress_ = std::move(address);
    return *this;
}

ServerRequest& ServerRequest::setRawQuery(std::optional<std::string> query) {
    rawQuery_ = std::move(query);
    return *this;
}

ServerRequest& ServerRequest::setRawPath(std::string path) {
    rawPath_ = std::move(path);
    return *this;
}

// ---- RoutePattern

RoutePattern::RoutePattern(std::string_view pattern) : text_(pattern) {
    if (pattern.empty() || pattern.front() != '/')
        throw std::invalid_argument("a route pattern starts with '/': " + text_);
    for (auto segment : segmentsOf(pattern)) {
        const bool parameter = !segment.empty() && segment.front() == ':';
        if (parameter) segment.remove_prefix(1);
        if (segment.empty() || segment.find_first_of("%:?#") != std::string_view::npos)
            throw std::invalid_argument("malformed route pattern: " + text_);
        segments_.push_back({std::string(segment), parameter});
    }
}

std::optional<std::map<std::string, std::string, std::less<>>> RoutePattern::match(std::string_view rawPath) const {
    const auto segments = segmentsOf(rawPath);
    if (segments.size() != segments_.size()) return std::nullopt;
    std::map<std::string, std::string, std::less<>> params;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        auto decoded = percentDecoded(segments[i]);
        if (!decoded || decoded->empty()) return std::nullopt;
        if (segments_[i].parameter)
            params.emplace(segments_[i].text, std::move(*decoded));
        else if (*decoded != segments_[i].text)
            return std::nullopt;
    }
    return params;
}

bool RoutePattern::moreSpecificThan(const RoutePattern& other) const {
    const auto count = std::min(segments_.size(), other.segments_.size());
    for (std::size_t i = 0; i < count; ++i)
        if (segments_[i].parameter != other.segments_[i].parameter) return !segments_[i].parameter;
    return false;
}

// ---- ServerRouter

void ServerRouter::add(std::string_view method, std::string_view pattern, Handler handler, RouteOptions options) {
    addRoute({std::string(method), RoutePattern(pattern), std::move(handler), {}, options});
}

void ServerRouter::post(std::string_view pattern, Handler handler, RouteOptions options) {
    add("POST", pattern, std::move(handler), options);
}

void ServerRouter::put(std::string_view pattern, Handler handler, RouteOptions options) {
    add("PUT", pattern, std::move(handler), options);
}

void ServerRouter::upgrade(std::string_view pattern, UpgradeHandler handler) {
    // A handshake carries no body worth reading.
    addRoute({"GET", RoutePattern(pattern), {}, std::move(handler), RouteOptions{0}});
}

void ServerRouter::addRoute(Route route) {
    const bool taken = std::any_of(routes_.begin(), routes_.end(), [&](const Route& r) {
        return r.method == route.method && r.pattern.text() == route.pattern.text();
    });
    if (taken) throw std::logic_error("route added twice: " + route.method + " " + route.pattern.text());
    routes_.push_back(std::move(route));
}

ServerRouter::Lookup ServerRouter::lookup(std::string_view method, std::string_view rawPath) const {
    Lookup found;
    const RoutePattern* allowedFor = nullptr;
    for (const auto& route : routes_) {
        auto params = route.pattern.match(rawPath);
        if (!params) continue;
        if (route.method != method) {
            found.allowedMethods.push_back(route.method);
            if (!allowedFor || route.pattern.moreSpecificThan(*allowedFor)) allowedFor = &route.pattern;
            continue;
        }
        if (found.route && !route.pattern.moreSpecificThan(found.route->pattern)) continue;
        found.route = &route;
        found.params = std::move(*params);
    }
    if (found.route)
        found.pattern = found.route->pattern.text();
    else if (allowedFor)
        found.pattern = allowedFor->text();
    std::sort(found.allowedMethods.begin(), found.allowedMethods.end());
    found.allowedMethods.erase(std::unique(found.allowedMethods.begin(), found.allowedMethods.end()),
                               found.allowedMethods.end());
    return found;
}

std::optional<std::size_t> ServerRouter::bodyLimit(std::string_view requestLine) const {
    const auto space = requestLine.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto method = requestLine.substr(0, space);
    auto target = requestLine.substr(space + 1);
    target = target.substr(0, target.find(' '));
    target = target.substr(0, target.find('?'));
    const auto found = lookup(method, target);
    if (!found.route) return std::nullopt;
    return found.route->options.maxBodyBytes;
}

ServerRouter::Outcome ServerRouter::dispatch(ServerRequest& request, bool isUpgrade) const {
    auto found = lookup(request.method(), request.path());
    if (!found.route && found.allowedMethods.empty())
        return {"-", ServerResponse::error(404, "not_found", "There is nothing at this address."), {}};
    if (!found.route) {
        auto response = ServerResponse::error(405, "method_not_allowed",
                                              "This address does not take a " + request.method() + " request.");
        response.headers.emplace_back("Allow", joined(found.allowedMethods, ", "));
        return {found.pattern, std::move(response), {}};
    }
    request.setParams(std::move(found.params));
    auto outcome = run(*found.route, request, isUpgrade);
    outcome.pattern = found.pattern;
    return outcome;
}

ServerRouter::Outcome ServerRouter::run(const Route& route, const ServerRequest& request, bool isUpgrade) const {
    Outcome outcome;
    try {
        if (gate_) gate_(request);
        if (isUpgrade != static_cast<bool>(route.upgradeHandler))
            throw HttpError::badRequest(isUpgrade ? "This address does not take a web socket."
                                                  : "This address only takes a web socket.");
        if (request.body().size() > route.options.maxBodyBytes)
            throw HttpError(413, "too_large", "The request body is too large.");
        if (isUpgrade) {
            if (auto refusal = upgradeRefusal(request)) {
                outcome.response = std::move(*refusal);
                return outcome;
            }
            outcome.socketHandler = route.upgradeHandler(request);
            if (!outcome.socketHandler) throw std::logic_error("an accepted upgrade names nobody to take the socket");
        } else
            outcome.response = route.handler(request);
    } catch (const HttpError& refusal) {
        outcome.socketHandler = nullptr;
        outcome.response = ServerResponse::error(refusal);
    } catch (const std::exception& fault) {
        outcome = fault500(route, fault.what());
    } catch (...) {
        outcome = fault500(route, "an exception that is not a std::exception");
    }
    return outcome;
}

// The fault goes to our log only: the client learns that something failed, never what.
ServerRouter::Outcome ServerRouter::fault500(const Route& route, std::string_view what) const {
    (faultLog_ ? faultLog_ : toStandardError)("quillory-server: " + route.method + " " + route.pattern.text() +
                                              " failed: " + std::string(what));
    return {route.pattern.text(),
            ServerResponse::error(500, "server_error", "Something went wrong on the server. Try again in a moment."),
            {}};
}
