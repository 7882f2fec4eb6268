#include "Messages/Store/core/GroupChain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Base/core/Hex.h"
#include "Base/core/InternetDate.h"
#include "Messages/E2E/core/DeviceTrustRecords.h"
#include "Messages/E2E/core/MessageCrypto.h"

namespace GroupChain {
void from_json(const nlohmann::json& j, Head& head) {
    head.epoch = Decode::required<std::int64_t>(j, "epoch");
    head.digest = Decode::required<std::string>(j, "digest");
}

void to_json(nlohmann::json& j, const Head& head) { j = {{"epoch", head.epoch}, {"digest", head.digest}}; }

namespace {

using Reason = std::optional<std::string>;

bool contains(const std::set<std::string>& set, const std::string& id) { return set.contains(id); }

bool isOwner(const Result& r, const std::string& person) { return r.owner && *r.owner == person; }

bool manages(const Result& r, const std::string& actor) { return isOwner(r, actor) || contains(r.admins, actor); }

// Only a managing member who is still in the group may manage it.
bool managesFromInside(const Result& r, const std::string& actor) {
    return manages(r, actor) && contains(r.active, actor);
}

// The owner is gone: the heir (if any) takes over and gives up the admin role it now outranks.
void handOver(Result& r) {
    const std::string old = *r.owner;
    r.active.erase(old);
    r.admins.erase(old);
    r.since.erase(old);
    r.owner = r.heir(old);
    if (r.owner) r.admins.erase(*r.owner);
}

Reason create(const Change& c, Result& r) {
    if (c.epoch != 1 || c.member != c.actorPerson || r.owner) return "bad create";
    r.owner = c.member;
    r.active.insert(c.member);
    r.since[c.member] = 1;
    return std::nullopt;
}

Reason add(const Change& c, Result& r) {
    if (!managesFromInside(r, c.actorPerson)) return "add by someone who is not the owner or an admin";
    if (contains(r.active, c.member)) return "add of a member";
    r.invited.insert(c.member);
    return std::nullopt;
}

Reason join(const Change& c, Result& r) {
    if (c.member != c.actorPerson || !contains(r.invited, c.member)) return "join without an add";
    r.invited.erase(c.member);
    r.active.insert(c.member);
    r.since[c.member] = c.epoch;
    return std::nullopt;
}

Reason remove(const Change& c, Result& r) {
    if (!managesFromInside(r, c.actorPerson)) return "remove by someone who is not the owner or an admin";
    if (isOwner(r, c.member) || c.member == c.actorPerson) return "bad remove";
    if (!contains(r.active, c.member) && !contains(r.invited, c.member)) return "bad remove";
    if (contains(r.admins, c.member) && !isOwner(r, c.actorPerson))
        return "an admin removed by someone who is not the owner";
    r.active.erase(c.member);
    r.invited.erase(c.member);
    r.admins.erase(c.member);
    r.since.erase(c.member);
    return std::nullopt;
}

Reason leave(const Change& c, Result& r) {
    if (c.member != c.actorPerson || !contains(r.active, c.member)) return "bad leave";
    r.active.erase(c.member);
    r.admins.erase(c.member);
    r.since.erase(c.member);
    if (isOwner(r, c.member)) {
        r.owner = r.heir(c.member);
        if (r.owner) r.admins.erase(*r.owner);
    }
    return std::nullopt;
}

Reason owner(const Change& c, Result& r) {
    if (!isOwner(r, c.actorPerson) || !contains(r.active, c.member) || c.member == c.actorPerson)
        return "bad owner change";
    r.owner = c.member;
    r.admins.erase(c.member);
    return std::nullopt;
}

Reason rename(const Change& c, Result& r) {
    if (!managesFromInside(r, c.actorPerson) || c.member != c.actorPerson)
        return "rename by someone who is not the owner or an admin";
    return std::nullopt;
}

Reason admin(const Change& c, Result& r) {
    if (!managesFromInside(r, c.actorPerson)) return "admin by someone who is not the owner or an admin";
    if (!contains(r.active, c.member) || isOwner(r, c.member) || contains(r.admins, c.member)) return "bad admin";
    r.admins.insert(c.member);
    return std::nullopt;
}

Reason unadmin(const Change& c, Result& r) {
    if (!isOwner(r, c.actorPerson) || !contains(r.admins, c.member)) return "unadmin by someone who is not the owner";
    r.admins.erase(c.member);
    return std::nullopt;
}

using Rule = Reason (*)(const Change&, Result&);

Rule rule(std::string_view kind) {
    static const std::pair<std::string_view, Rule> rules[] = {
        {"create", create}, {"add", add},       {"join", join},     {"remove", remove},  {"leave", leave},
        {"owner", owner},   {"rename", rename}, {"admin", admin},   {"unadmin", unadmin},
    };
    for (const auto& [name, apply] : rules)
        if (name == kind) return apply;
    return nullptr;
}

bool ownerGone(const Result& r, const std::optional<std::set<std::string>>& listed) {
    return listed && r.owner && !listed->contains(*r.owner);
}

Result stopped(Result r, std::int64_t epoch, const std::string& reason) {
    r.problem = "epoch " + std::to_string(epoch) + ": " + reason;
    return r;
}

// The change applied to a copy of the current state; when the server no longer lists the owner, a
// change the heir could make is accepted as theirs. Nothing when refused (reason in `refusal`).
std::optional<Result> applied(const Change& c, const Result& current,
                              const std::optional<std::set<std::string>>& listed, std::string& refusal) {
    Result next = current;
    const Reason first = step(c, next);
    if (!first) return next;
    refusal = *first;
    if (!ownerGone(current, listed) || c.change == "create") return std::nullopt;
    Result handed = current;
    handOver(handed);
    if (step(c, handed)) return std::nullopt;
    return handed;
}

// Servers send "at" with fractional seconds; any other text keeps only its raw form.
std::optional<MessageDate> changeTime(std::string_view text) {
    if (text.find('.') == std::string_view::npos) return std::nullopt;
    const auto ms = InternetDate::millis(text);
    if (!ms) return std::nullopt;
    return MessageDates::fromMs(static_cast<double>(*ms));
}

}

std::optional<std::string> Result::heir(const std::optional<std::string>& excluding) const {
    std::vector<std::string> candidates;
    for (const auto& person : active)
        if (!excluding || person != *excluding) candidates.push_back(person);
    if (std::any_of(candidates.begin(), candidates.end(), [&](const auto& p) { return admins.contains(p); }))
        std::erase_if(candidates, [&](const auto& p) { return !admins.contains(p); });
    const auto joined = [&](const std::string& p) {
        const auto it = since.find(p);
        return it == since.end() ? std::numeric_limits<std::int64_t>::max() : it->second;
    };
    const auto earlier = [&](const std::string& a, const std::string& b) {
        return std::pair(joined(a), a) < std::pair(joined(b), b);
    };
    const auto best = std::min_element(candidates.begin(), candidates.end(), earlier);
    if (best == candidates.end()) return std::nullopt;
    return *best;
}

std::optional<std::string> step(const Change& change, Result& result) {
    const Rule apply = rule(change.change);
    if (!apply) return "unknown change";
    Result next = result;
    if (auto refused = apply(change, next)) return refused;
    result = std::move(next);
    return std::nullopt;
}

Result verify(std::string_view groupId, const std::vector<Change>& changes,
              const std::optional<std::set<std::string>>& listed, const PublicKeyLookup& publicKey) {
    std::vector<const Change*> ordered;
    for (const auto& c : changes) ordered.push_back(&c);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Change* a, const Change* b) { return a->epoch < b->epoch; });

    Result current;
    std::map<std::string, std::int64_t> positions;
    std::int64_t previous = 0;
    for (const Change* c : ordered) {
        if (c->epoch != previous + 1) return stopped(current, c->epoch, "out of order");
        previous = c->epoch;
        const auto held = positions.find(c->actorPerson);
        if (held != positions.end() && c->trustSeq && *c->trustSeq < held->second)
            return stopped(current, c->epoch, "position");
        const auto key = publicKey(c->actorPerson, c->actorDevice, c->trustSeq);
        if (!key) return stopped(current, c->epoch, "unknown device");
        const Bytes statement = E2E::groupChangeStatement(groupId, c->change, c->member, c->epoch);
        if (!E2E::verify(c->sig, statement, *key)) return stopped(current, c->epoch, "bad signature");
        std::string refusal;
        auto next = applied(*c, current, listed, refusal);
        if (!next) return stopped(current, c->epoch, refusal);
        current = std::move(*next);
        current.epoch = c->epoch;
        auto& position = positions[c->actorPerson];   // a new entry starts at 0
        position = std::max(position, c->trustSeq.value_or(0));
    }
    if (ownerGone(current, listed) && current.active.contains(*current.owner)) handOver(current);
    return current;
}

std::vector<Change> sorted(std::vector<Change> changes) {
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.epoch < b.epoch; });
    return changes;
}

Head head(const std::vector<Change>& changes, std::optional<std::int64_t> through) {
    Head out;
    std::string lines;
    for (const auto& c : sorted(changes)) {
        if (through && c.epoch > *through) continue;
        lines += std::to_string(c.epoch);
        for (const auto* field : {&c.change, &c.actorPerson, &c.actorDevice, &c.member}) {
            lines += '\0';
            lines += *field;
        }
        lines += '\0';
        lines += Base64::encode(c.sig);
        lines += '\n';
        out.epoch = c.epoch;
    }
    out.digest = Hex::sha256(lines);
    return out;
}

bool extends(const std::vector<Change>& changes, const std::optional<Head>& held) {
    if (!held) return true;
    if (changes.empty()) return false;
    const auto highest = std::max_element(changes.begin(), changes.end(),
                                          [](const Change& a, const Change& b) { return a.epoch < b.epoch; });
    if (highest->epoch < held->epoch) return false;
    return head(changes, held->epoch) == *held;
}

std::set<std::string> activeAt(const std::vector<Change>& changes, std::int64_t epoch, const Result& current) {
    if (epoch >= current.epoch) return current.active;
    Result replayed;
    for (const auto& c : sorted(changes)) {
        if (c.epoch > epoch) continue;
        if (step(c, replayed)) return current.active;
        replayed.epoch = c.epoch;
    }
    return replayed.active;
}

std::optional<std::int64_t> trustSeq(const nlohmann::json* value) {
    if (!value || !value->is_number()) return std::nullopt;   // booleans are not numbers here
    if (value->is_number_integer()) {
        const auto limit = 9'000'000'000'000'000LL;
        if (value->is_number_unsigned()) {
            const auto n = value->get<std::uint64_t>();
            return n < static_cast<std::uint64_t>(limit) ? std::optional(static_cast<std::int64_t>(n)) : std::nullopt;
        }
        const auto n = value->get<std::int64_t>();
        return (n < limit && n > -limit) ? std::optional(n) : std::nullopt;
    }
    const double d = value->get<double>();
    if (!std::isfinite(d) || std::round(d) != d || std::fabs(d) >= 9e15) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

std::optional<Change> change(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    try {
        Change c;
        c.change = Decode::required<std::string>(object, "change");
        c.epoch = Decode::required<std::int64_t>(object, "epoch");
        const auto& actor = Decode::required<nlohmann::json>(object, "actor");
        if (!actor.is_object()) return std::nullopt;
        c.actorPerson = Decode::required<std::string>(actor, "personId");
        c.actorDevice = Decode::required<std::string>(actor, "deviceId");
        c.member = Decode::required<std::string>(object, "member");
        const auto sig = Base64::decode(Decode::required<std::string>(object, "sig"));
        if (!sig) return std::nullopt;
        c.sig = *sig;
        if (const auto at = object.find("at"); at != object.end() && at->is_string()) {
            c.atISO = at->get<std::string>();
            c.at = changeTime(*c.atISO);
        }
        const auto seq = object.find("trustSeq");
        c.trustSeq = trustSeq(seq == object.end() ? nullptr : &*seq);
        return c;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

std::vector<Change> changes(const nlohmann::json& list) {
    std::vector<Change> out;
    if (!list.is_array()) return out;
    for (const auto& object : list)
        if (auto c = change(object)) out.push_back(std::move(*c));
    return out;
}

}
