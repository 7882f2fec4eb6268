// The relay's people on the live socket: friend requests and friendships, selfies and their pictures,
// and the frames that tell connected devices of a changed friendship, group, picture or device list.
// These frames are hints: a device that is offline misses them and reads the lists when it comes back,
// so none is kept for later the way envelopes are.
#include "routes/MessagingRoutes.h"

#include <QString>
#include <QUrl>

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <iterator>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Base/core/Hex.h"
#include "Messages/E2E/core/Hkdf.h"
#include "http/ServerRouter.h"
#include "http/SignedRequestVerifier.h"

namespace {
constexpr int kNotFound = 404;
constexpr int kForbidden = 403;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

std::string escaped(const std::string& segment) {
    return QUrl::toPercentEncoding(QString::fromStdString(segment)).toStdString();
}

// A picture as the upload carries it: Base64 of a PNG no larger than the cap.
std::optional<std::vector<std::byte>> pictureAt(const nlohmann::json& body, std::string_view key, bool required) {
    const auto text = Decode::lenient<std::string>(body, key);
    if (!text) {
        if (required) throw HttpError::badRequest("\"" + std::string(key) + "\" must be a PNG in standard Base64.");
        return std::nullopt;
    }
    const auto raw = Base64::decode(*text);
    if (!raw || raw->size() < kPngSignature.size() ||
        std::string_view(reinterpret_cast<const char*>(raw->data()), kPngSignature.size()) != kPngSignature)
        throw HttpError::badRequest("\"" + std::string(key) + "\" must be a PNG in standard Base64.");
    if (raw->size() > MessagingRoutes::kMaxSelfieBytes)
        throw HttpError(413, "too_large", "A selfie picture may hold at most 8 MiB.");
    const auto bytes = std::as_bytes(std::span(raw->data(), raw->size()));
    return std::vector<std::byte>(bytes.begin(), bytes.end());
}

// "<version>.png" or "<version>-bare.png".
struct PictureFile {
    std::int64_t version = 0;
    bool bare = false;
};
std::optional<PictureFile> pictureFile(std::string_view file) {
    constexpr std::string_view png = ".png", bareMark = "-bare";
    if (!file.ends_with(png)) return std::nullopt;
    file.remove_suffix(png.size());
    PictureFile out;
    out.bare = file.ends_with(bareMark);
    if (out.bare) file.remove_suffix(bareMark.size());
    const auto [end, error] = std::from_chars(file.data(), file.data() + file.size(), out.version);
    if (file.empty() || error != std::errc() || end != file.data() + file.size() || out.version < 1) return std::nullopt;
    return out;
}

std::set<std::string, std::less<>> both(const RelayStore::Connection& c) { return {c.requester, c.addressee}; }
}  // namespace

std::string MessagingRoutes::artSignature(std::string_view path, std::int64_t expires) const {
    const auto message = std::string(path) + "\n" + std::to_string(expires);
    const auto digest = Hkdf::hmacSha256(artKey_, ByteView(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
    return Hex::encode(digest);
}

nlohmann::json MessagingRoutes::selfieObject(const std::string& person) const {
    const auto selfie = store_.selfie(person);
    if (!selfie) return nullptr;
    const auto expires = signatures_.now() + kArtAddressLifeSeconds;
    // Pictures are fetched by the plain download, which never carries a device's signature: the
    // address itself is the permission, signed here and given only to whoever may see the person.
    const auto address = [&](const std::string& file) {
        return "/v1/selfies/" + escaped(person) + "/" + file + "?exp=" + std::to_string(expires) +
               "&sig=" + artSignature(person + "/" + file, expires);
    };
    const auto version = std::to_string(selfie->version);
    nlohmann::json out = {{"version", selfie->version}, {"kind", selfie->kind}, {"artUrl", address(version + ".png")}};
    if (selfie->hasBare) out["bareArtUrl"] = address(version + "-bare.png");
    if (selfie->labelled) out["labelled"] = *selfie->labelled;
    return out;
}

void MessagingRoutes::pushToPeople(const std::set<std::string, std::less<>>& people, const nlohmann::json& frame,
                                   std::string_view except) {
    if (!push_) return;
    for (const auto& person : people)
        for (const auto& device : store_.deviceIds(person))
            if (device != except) push_(device, frame);
}

nlohmann::json MessagingRoutes::connectionEntry(const RelayStore::Connection& c, std::string_view viewer) const {
    const auto& other = c.other(viewer);
    nlohmann::json person = {{"id", other}, {"name", ""}};
    if (const auto selfie = store_.selfie(other)) person["name"] = selfie->name;
    if (auto selfie = selfieObject(other); selfie.is_object()) person["selfie"] = std::move(selfie);
    nlohmann::json connection = {{"id", c.id}, {"status", c.status}, {"person", person}};
    if (c.status == "pending") connection["awaiting"] = viewer == c.addressee ? "you" : "them";
    if (c.conversationId && c.status == "active") connection["conversationId"] = *c.conversationId;
    return connection;
}

nlohmann::json MessagingRoutes::memberEntry(const std::string& person, std::string_view status) const {
    nlohmann::json entry = {{"personId", person}, {"status", status}, {"selfie", selfieObject(person)}};
    // A name the relay does not know is left out, so a client keeps the one it holds.
    if (const auto selfie = store_.selfie(person); selfie && !selfie->name.empty()) entry["name"] = selfie->name;
    return entry;
}

std::string_view MessagingRoutes::roleIn(const GroupChain::Result& group, const std::string& person) {
    if (group.owner == person) return "owner";
    return group.admins.contains(person) ? "admin" : "member";
}

void MessagingRoutes::pushConnection(const RelayStore::Connection& c) {
    for (const auto& viewer : both(c))
        pushToPeople({viewer}, nlohmann::json{{"t", "connection"}, {"connection", connectionEntry(c, viewer)}});
}

void MessagingRoutes::pushMembers(const std::string& groupId, const std::set<std::string, std::less<>>& before) {
    const auto c = store_.conversation(groupId);
    if (!c || !c->group) return;
    const auto state = replay(groupId);
    nlohmann::json members = nlohmann::json::array();
    const auto entry = [&](const std::string& person, const char* status) {
        auto member = memberEntry(person, status);
        member["role"] = roleIn(state, person);
        return member;
    };
    for (const auto& person : state.active) members.push_back(entry(person, "active"));
    for (const auto& person : state.invited) members.push_back(entry(person, "invited"));
    nlohmann::json frame = {{"t", "conversation"}, {"change", "members"}, {"conversationId", groupId}, {"epoch", c->epoch}};
    std::set<std::string, std::less<>> now(c->members.begin(), c->members.end());
    now.insert(c->invited.begin(), c->invited.end());
    std::set<std::string, std::less<>> left;
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::inserter(left, left.end()));
    // Whoever is no longer in it gets the frame without the list: theirs is read again.
    pushToPeople(left, frame);
    frame["members"] = std::move(members);
    pushToPeople(now, frame);
}

void MessagingRoutes::pushDevices(const std::string& person) {
    nlohmann::json devices = nlohmann::json::array();
    for (const auto& id : store_.deviceIds(person)) {
        const auto d = store_.device(id);
        devices.push_back({{"deviceId", id}, {"status", d && !d->pending ? "active" : "pending"}});
    }
    pushToPeople({person}, nlohmann::json{{"t", "devices"}, {"personId", person}, {"devices", devices}});
}

void MessagingRoutes::addPeopleRoutes(ServerRouter& router) {
    // A friend request. A request to someone who already asked this person is that person's yes.
    router.post("/v1/people/:person/friend-request", [this](const ServerRequest& request) {
        const auto who = callerOf(request);
        const auto& other = request.param("person");
        if (other == who.person || !store_.person(other)) throw HttpError(kNotFound, "not_found", "There is no such person.");
        auto c = store_.requestConnection(who.person, other);
        if (c.status == "pending" && c.addressee == who.person) {
            c = store_.approve(c);
            pushConnection(c);
        } else if (c.status == "pending" && c.requester == who.person) {
            pushConnection(c);
        }
        return ServerResponse::json({{"connection", {{"id", c.id}, {"status", c.status}}}});
    });

    const auto open = [this](const ServerRequest& request, const std::string& person) {
        auto c = store_.connection(request.param("id"));
        if (!c || c->status == "ended" || (c->requester != person && c->addressee != person))
            throw HttpError(kNotFound, "not_found", "There is no such connection.");
        return *c;
    };
    // Only the person asked answers a request.
    const auto answer = [this, open](const ServerRequest& request, bool approve) {
        const auto who = callerOf(request);
        const auto c = open(request, who.person);
        if (c.status != "pending" || c.addressee != who.person)
            throw HttpError(kForbidden, "not_allowed", "That request is not yours to answer.");
        pushConnection(approve ? store_.approve(c) : store_.end(c));
        return ServerResponse::json({{"ok", true}});
    };
    router.post("/v1/connections/:id/approve", [answer](const ServerRequest& request) { return answer(request, true); });
    router.post("/v1/connections/:id/decline", [answer](const ServerRequest& request) { return answer(request, false); });
    // Either side ends a friendship, or takes back a request it made.
    router.del("/v1/connections/:id", [this, open](const ServerRequest& request) {
        const auto who = callerOf(request);
        pushConnection(store_.end(open(request, who.person)));
        return ServerResponse::json({{"ok", true}});
    });

    // The person's selfie sticker: kept as the next version, and everyone who sees the person hears of
    // it, the person's other devices too. The owner is always the signed caller.
    router.put("/v1/selfie", [this](const ServerRequest& request) {
        const auto who = callerOf(request);
        const auto& body = request.object();
        const auto ref = Decode::lenient<std::string>(body, "ref").value_or("");
        const auto held = store_.selfie(who.person);
        if (held && !ref.empty() && held->ref == ref)   // an upload whose answer was lost, sent again
            return ServerResponse::json({{"selfie", {{"state", "passed"}, {"version", held->version}}}});
        const auto art = pictureAt(body, "png", true);
        const auto bare = pictureAt(body, "bareArt", false);
        RelayStore::Selfie next;
        next.kind = Decode::lenient<bool>(body, "thisIsMe").value_or(true) ? "selfie" : "placeholder";
        next.labelled = Decode::lenient<bool>(body, "labelled");
        next.name = Decode::lenient<std::string>(body, "name").value_or("");
        next.ref = ref;
        std::optional<std::span<const std::byte>> bareView;
        if (bare) bareView = std::span<const std::byte>(*bare);
        const auto stored = store_.putSelfie(who.person, next, *art, bareView);
        auto watchers = store_.watchers(who.person);
        watchers.insert(who.person);
        pushToPeople(watchers, nlohmann::json{{"t", "selfie"}, {"personId", who.person}, {"selfie", selfieObject(who.person)}},
                     who.device);
        return ServerResponse::json({{"selfie", {{"state", "passed"}, {"version", stored.version}}}});
    }, RouteOptions{3 * kMaxSelfieBytes});

    // A selfie picture, for an address this relay signed and that has not run out; only the current
    // version is kept.
    router.get("/v1/selfies/:person/:file", [this](const ServerRequest& request) {
        const auto& person = request.param("person");
        const auto& file = request.param("file");
        const auto expires = request.query("exp").value_or("");
        const auto sig = request.query("sig").value_or("");
        std::int64_t until = 0;
        const auto [end, error] = std::from_chars(expires.data(), expires.data() + expires.size(), until);
        const bool dated = !expires.empty() && error == std::errc() && end == expires.data() + expires.size();
        const auto expected = dated ? artSignature(person + "/" + file, until) : std::string();
        const bool signedHere =
            dated && sig.size() == expected.size() && sodium_memcmp(sig.data(), expected.data(), expected.size()) == 0;
        const auto shape = pictureFile(file);
        if (!signedHere || until < signatures_.now() || !shape)
            throw HttpError(kNotFound, "not_found", "There is no such picture.");
        const auto art = store_.selfieArt(person, shape->version, shape->bare);
        if (!art) throw HttpError(kNotFound, "not_found", "There is no such picture.");
        return ServerResponse::text(std::string(reinterpret_cast<const char*>(art->data()), art->size()), "image/png");
    });
}
