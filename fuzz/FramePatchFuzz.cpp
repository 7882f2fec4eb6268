// The live frames the server pushes, on arbitrary bytes read as JSON the way the socket reads them.
// The frame readers promise never to throw (what they cannot read plans a refresh or changes nothing),
// and what they hand back keeps its shape: a selfie is the frame's own object or nothing, a version
// is one the frame carries or 0, members come only from entries that name a person and a known status,
// a plan names only what the frame names, and the built frames read back as what went in.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "Messages/Backend/core/FramePatch.h"
#include "Messages/Store/core/MessageDate.h"

namespace {
const nlohmann::json* field(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

bool isText(const nlohmann::json* value, std::string_view expected) {
    return value && value->is_string() && value->get<std::string>() == expected;
}

// The version a selfie object carries, if it is a whole number a signed 64-bit integer holds.
std::optional<std::int64_t> versionOf(const nlohmann::json& selfie) {
    const auto* v = field(selfie, "version");
    if (!v || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return v->get<std::int64_t>();
}

void checkSelfie(const nlohmann::json& frame) {
    const auto selfie = FramePatch::selfie(frame);
    const auto* raw = field(frame, "selfie");
    if (const auto* object = std::get_if<nlohmann::json>(&selfie))
        Fuzz::require(raw && raw->is_object() && *object == *raw, "a selfie that is not the frame's object");
    else if (std::holds_alternative<FramePatch::SelfieNull>(selfie))
        Fuzz::require(raw && raw->is_null(), "a null selfie the frame does not carry");
    else
        Fuzz::require(!raw || (!raw->is_null() && !raw->is_object()), "a selfie object or null read as absent");

    const std::optional<nlohmann::json> picture = raw ? std::optional(*raw) : std::nullopt;
    for (const bool active : {true, false}) {
        const auto version = FramePatch::memberVersion(picture, active);
        Fuzz::require(version == 0 || (picture && versionOf(*picture) == version), "a version the selfie does not carry");
        if (active && picture && isText(field(*picture, "kind"), "placeholder"))
            Fuzz::require(version == 0, "an active placeholder with a version");
    }

    auto contact = Contact::fresh("cv_f", MessageDates::fromMs(0));
    contact.selfieVersion = -7;
    const auto patch = FramePatch::friendSelfie(contact, picture, [](const std::string&) { return false; });
    Fuzz::require(patch.contact.id == contact.id, "a friend patch for another contact");
    if (patch.contact.selfieVersion != contact.selfieVersion)
        Fuzz::require(picture && versionOf(*picture) == patch.contact.selfieVersion, "a friend version the selfie does not carry");
    if (patch.fetch)
        Fuzz::require(picture && isText(field(*picture, "artUrl"), *patch.fetch) && !isText(field(*picture, "kind"), "placeholder"),
                      "a picture fetched that the selfie does not name");
    const auto known = FramePatch::friendSelfie(contact, picture, [](const std::string&) { return true; });
    Fuzz::require(!known.fetch, "a picture fetched that this computer has");
}

void checkMembers(const nlohmann::json& members) {
    const std::map<std::string, std::string> joined = {{"pe_a", "2026-01-01T00:00:00Z"}};
    const auto out = FramePatch::groupMembers(members, joined);
    const std::size_t entries = members.is_array() ? members.size() : 0;
    Fuzz::require(out.active.size() + out.invited.size() <= entries, "more members than entries");
    auto fromEntry = [&](const Contact::Member& m, const char* status) {
        for (const auto& e : members)
            if (isText(field(e, "personId"), m.personId) && isText(field(e, "status"), status)) return true;
        return false;
    };
    for (const auto& m : out.active) {
        Fuzz::require(fromEntry(m, "active"), "an active member no active entry names");
        Fuzz::require(!(m.owner && m.admin.value_or(false)), "a member both owner and admin");
        const auto it = joined.find(m.personId);
        Fuzz::require(m.joinedAt == (it == joined.end() ? std::nullopt : std::optional(it->second)),
                      "a join date the change chain does not give");
    }
    for (const auto& m : out.invited) {
        Fuzz::require(fromEntry(m, "invited"), "an invited member no invited entry names");
        Fuzz::require(!m.owner && !m.admin && !m.joinedAt, "an invited member with a role or join date");
    }
}

void checkPlans(const nlohmann::json& frame, bool haveDevice) {
    const auto plan = FramePatch::conversation(frame, [](const std::string& id) {
        auto c = Contact::fresh(id, MessageDates::fromMs(0));
        c.kind = Contact::Kind::group;
        c.invited = false;
        return std::optional(c);
    });
    if (plan.patch)
        Fuzz::require(isText(field(frame, "change"), "members") && isText(field(frame, "conversationId"), *plan.patch),
                      "a conversation patched that the frame does not name");

    auto known = Contact::fresh("cv_friend", MessageDates::fromMs(0));
    known.kind = Contact::Kind::friend_;
    known.connectionId = "cn_1";
    const auto connection = FramePatch::connection(frame, {known});
    const auto* object = field(frame, "connection");
    if (connection.kind != FramePatch::ConnectionPlan::Kind::refresh) {
        Fuzz::require(object && isText(field(*object, "id"), connection.id), "a connection plan for another id");
        const bool ended = connection.kind == FramePatch::ConnectionPlan::Kind::ended;
        Fuzz::require(isText(field(*object, "status"), ended ? "ended" : "pending"), "a connection plan against its status");
        Fuzz::require(connection.conversation == (ended && connection.id == "cn_1" ? std::optional<std::string>("cv_friend") : std::nullopt),
                      "an ended connection matched to the wrong conversation");
    }

    const std::optional<std::string> me = haveDevice ? std::optional<std::string>("dv_me") : std::nullopt;
    if (const auto devices = FramePatch::ownDevices(frame, me)) {
        const auto* raw = field(frame, "devices");
        Fuzz::require(me && raw && devices->is_array() && devices->size() == raw->size(), "devices that are not the frame's");
        std::size_t current = 0;
        for (std::size_t i = 0; i < devices->size(); ++i) {
            const auto& d = (*devices)[i];
            const auto* flag = field(d, "current");
            Fuzz::require(flag && flag->is_boolean(), "a device without its current flag");
            current += flag->get<bool>();
            auto without = d;
            without.erase("current");
            auto rawWithout = (*raw)[i];
            rawWithout.erase("current");
            Fuzz::require(without == rawWithout, "a device changed beyond its current flag");
        }
        Fuzz::require(current >= 1, "own devices without this one");
    }
    if (FramePatch::isPong(frame)) Fuzz::require(frame == nlohmann::json{{"t", "pong"}}, "a pong that is more than a pong");
}

// The frames the client builds read back as what went in, split into frames of at most the cap.
void checkBuilt(const nlohmann::json& frame) {
    std::vector<std::string> ids;
    if (frame.is_array())
        for (const auto& e : frame)
            if (e.is_string()) ids.push_back(e.get<std::string>());
    for (std::size_t repeat = 0; !ids.empty() && ids.size() <= FramePatch::kAckIdsPerFrame; ++repeat) ids.push_back(ids[repeat]);
    const auto acks = FramePatch::ackFrames(ids);
    std::vector<std::string> back;
    for (const auto& ack : acks) {
        Fuzz::require(ack.at("t") == "ack" && ack.at("ids").size() <= FramePatch::kAckIdsPerFrame && !ack.at("ids").empty(),
                      "an acknowledgement frame out of shape");
        for (const auto& id : ack.at("ids")) back.push_back(id.get<std::string>());
        Fuzz::requireWritable(ack, "an acknowledgement frame");
    }
    Fuzz::require(back == ids, "acknowledgements that are not the ids given");

    const std::string conversation = frame.is_string() ? frame.get<std::string>() : std::string("cv_1");
    const std::int64_t seq = frame.is_number_integer() ? frame.get<std::int64_t>() : 3;
    const auto read = FramePatch::readFrame(conversation, seq);
    Fuzz::requireWritable(read, "a read frame");
    Fuzz::require(read == nlohmann::json{{"t", "read"}, {"conversationId", conversation}, {"seq", seq}}, "a read frame out of shape");
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::Input input(data, size);
    const bool haveDevice = input.byte() & 0x01;
    const Bytes rest = input.rest();
    const auto frame = Fuzz::json(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    if (!frame) return 0;
    Fuzz::noThrow("the frame readers", [&] {
        checkSelfie(*frame);
        checkMembers(*frame);
        if (const auto* members = field(*frame, "members")) checkMembers(*members);
        checkPlans(*frame, haveDevice);
        checkBuilt(*frame);
        return 0;
    });
    return 0;
}
