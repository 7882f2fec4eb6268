// A group's change list as the server sends it, and a stored chain head, on arbitrary JSON. Reading the
// list and verifying it never throw; every change applied by the rules alone keeps the group's state
// whole (admins are members, the owner is no admin, nobody is both member and invited), and a refused
// change leaves it untouched. A head that reads survives a save and a load.
#include <algorithm>
#include <cstdint>
#include <string>

#include "Api/core/Ed25519.h"
#include "FuzzSupport.h"
#include "Messages/Store/core/GroupChain.h"

namespace {
// Each person's one device signs with the key grown from 32 copies of the first letter of their id, so
// the seeds can carry signatures that verify and the fuzzer gets past them into the rules.
std::optional<Bytes> publicKey(const std::string& personId, const std::string&, std::optional<std::int64_t>) {
    if (personId.empty()) return std::nullopt;
    const auto key = Ed25519::PrivateKey::fromRaw(Bytes(32, static_cast<std::uint8_t>(personId.front())))->publicKey();
    return Bytes(key.begin(), key.end());
}

void requireWhole(const GroupChain::Result& group) {
    Fuzz::require(std::includes(group.active.begin(), group.active.end(), group.admins.begin(), group.admins.end()),
                  "an admin who is not a member");
    Fuzz::require(!group.owner || !group.admins.contains(*group.owner), "the owner among the admins");
    for (const auto& person : group.invited)
        Fuzz::require(!group.active.contains(person), "a member who is also invited");
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = Fuzz::json(Fuzz::text(data, size));
    if (!json) return 0;
    const auto changes = Fuzz::noThrow("reading a change list", [&] { return GroupChain::changes(*json); });
    requireWhole(Fuzz::noThrow("verifying a change list", [&] {
        return GroupChain::verify("gr_fuzz", changes, std::nullopt, publicKey);
    }));
    GroupChain::Result group;
    for (const auto& change : changes) {
        const GroupChain::Result before = group;
        if (Fuzz::noThrow("a step", [&] { return GroupChain::step(change, group); }))
            Fuzz::require(group == before, "a refused change altered the group");
        requireWhole(group);
    }
    // A chain always extends its own head, and the members at its last epoch are its current ones.
    const auto held = GroupChain::head(changes);
    Fuzz::require(changes.empty() || GroupChain::extends(changes, held), "a chain that does not extend its own head");
    const auto verified = GroupChain::verify("gr_fuzz", changes, std::nullopt, publicKey);
    Fuzz::require(GroupChain::activeAt(changes, verified.epoch, verified) == verified.active,
                  "members at the current epoch that are not the current members");
    Fuzz::decodeRoundTrip<GroupChain::Head>(*json, "group chain head");
    return 0;
}
