#include "routes/CopyEventsRoutes.h"

#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "store/ServerDatabase.h"
#include "http/ServerRouter.h"
#include "http/SignedRequestVerifier.h"

namespace {
using Stored = CopyEventsRoutes::Stored;

const std::set<std::string, std::less<>> kEventMembers = {"stickerId", "kind", "at", "where"};

[[noreturn]] void refuse(const std::string& why) { throw HttpError::badRequest(why); }

std::string text(const nlohmann::json& event, std::string_view key, bool required) {
    try {
        if (required) return Decode::required<std::string>(event, key);
        return Decode::optional<std::string>(event, key).value_or("desktop");
    } catch (const DecodeError& error) {
        refuse(error.what());
    }
}

// The app writes UTC with milliseconds; other offsets and precisions are still ISO 8601 times.
bool isIsoTime(const std::string& at) {
    static const std::regex shape(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2}))");
    return std::regex_match(at, shape);
}

Stored eventOf(const nlohmann::json& event, const std::string& device) {
    if (!event.is_object()) refuse("Each copy event must be an object.");
    for (const auto& [key, value] : event.items())
        if (!kEventMembers.contains(key)) refuse("A copy event holds only stickerId, kind, at and where.");
    Stored out{device, text(event, "stickerId", true), text(event, "kind", true), text(event, "at", true),
               text(event, "where", false)};
    if (out.stickerId.empty() || out.stickerId.size() > CopyEventsRoutes::kMaxStickerIdLength)
        refuse("\"stickerId\" must be 1 to 200 characters.");
    if (out.kind != "placed" && out.kind != "peeled") refuse("\"kind\" must be \"placed\" or \"peeled\".");
    if (!isIsoTime(out.at)) refuse("\"at\" must be an ISO 8601 time.");
    if (out.place.empty() || out.place.size() > CopyEventsRoutes::kMaxPlaceLength)
        refuse("\"where\" must be 1 to 64 characters.");
    return out;
}

std::vector<Stored> eventsOf(const nlohmann::json& body, const std::string& device) {
    if (body.size() != 1 || !body.contains("events")) refuse("The body holds only \"events\".");
    const auto& events = body.at("events");
    if (!events.is_array()) refuse("\"events\" must be an array.");
    if (events.size() > CopyEventsRoutes::kMaxEvents) refuse("At most 100 copy events go in one request.");
    std::vector<Stored> out;
    out.reserve(events.size());
    for (const auto& event : events) out.push_back(eventOf(event, device));
    return out;
}
}  // namespace

CopyEventsRoutes::CopyEventsRoutes(ServerDatabase& database, SignedRequestVerifier& signatures)
    : database_(database), signatures_(signatures) {}

void CopyEventsRoutes::addTo(ServerRouter& router) {
    RouteOptions options;
    options.maxBodyBytes = kMaxBodyBytes;
    router.post(
        "/v1/copies/events",
        [this](const ServerRequest& request) {
            take(request);
            return ServerResponse::json(nlohmann::json::object());
        },
        options);
}

void CopyEventsRoutes::take(const ServerRequest& request) {
    const auto device = signatures_.verify(request);
    const auto events = eventsOf(request.object(), device);
    database_.transaction([&] {
        for (const auto& event : events)
            database_.execute("INSERT INTO copy_events (device_id, sticker_id, kind, at, place) VALUES (?, ?, ?, ?, ?)",
                              event.deviceId, event.stickerId, event.kind, event.at, event.place);
    });
}

std::vector<Stored> CopyEventsRoutes::stored() {
    auto query = database_.prepare("SELECT device_id, sticker_id, kind, at, place FROM copy_events ORDER BY id");
    std::vector<Stored> out;
    while (query.step()) out.push_back({query.text(0), query.text(1), query.text(2), query.text(3), query.text(4)});
    return out;
}
