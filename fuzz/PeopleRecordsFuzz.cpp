// What the people refresh reads of the server's answers about the user's own account, on arbitrary
// bytes read as JSON: the own sticker, the devices waiting for approval, the age step and the group
// change lines. None of them throws, and what they give keeps to what the answer carries: a sticker
// version the answer names and above 0, waiting devices only from the answer's own pending entries
// (never this computer's), and at most one line per change above the notice epoch.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "Messages/Backend/core/GroupNotices.h"
#include "Messages/Store/core/AgeStep.h"
#include "Messages/Store/core/PeopleRecords.h"

namespace {
const nlohmann::json* field(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

void checkSelfie(const nlohmann::json& answer) {
    const auto* raw = field(answer, "selfie");
    const auto& selfie = raw ? *raw : answer;
    const auto own = OwnSelfie::parse(selfie, "pe_me");
    if (!own) return;
    const auto* version = field(selfie, "version");
    Fuzz::require(version && version->is_number_integer() && version->get<std::int64_t>() == own->version && own->version > 0,
                  "a sticker version the answer does not carry");
    Fuzz::require(own->personId == "pe_me" && !own->kind.empty(), "a sticker without its person or kind");
}

void checkDevices(const nlohmann::json& answer) {
    const auto* devices = field(answer, "devices");
    const auto* keys = field(answer, "keys");
    const auto list = devices ? *devices : answer;
    const auto waiting = PendingDevice::parse(list, keys ? *keys : nlohmann::json(), "pe_me", Bytes(32, 1));
    std::multiset<std::string> pending;
    if (list.is_array())
        for (const auto& entry : list) {
            const auto* id = field(entry, "deviceId");
            const auto* status = field(entry, "status");
            const auto* current = field(entry, "current");
            if (id && id->is_string() && status && status->is_string() && status->get<std::string>() == "pending" &&
                !(current && current->is_boolean() && current->get<bool>()))
                pending.insert(id->get<std::string>());
        }
    for (const auto& device : waiting) {
        const auto it = pending.find(device.deviceId);
        Fuzz::require(it != pending.end(), "a waiting device the answer does not list as waiting");
        pending.erase(it);
        Fuzz::require(device.fingerprint.size() == 19, "a device code out of shape");
    }
}

void checkNotices(const nlohmann::json& answer) {
    const auto changes = GroupChain::changes(field(answer, "changes") ? *field(answer, "changes") : answer);
    std::vector<nlohmann::json> members;
    if (const auto* listed = field(answer, "members"); listed && listed->is_array())
        members.assign(listed->begin(), listed->end());
    const std::int64_t epoch = 2;
    std::size_t above = 0;
    for (const auto& c : changes) above += c.epoch > epoch ? 1 : 0;
    for (const auto& me : {std::optional<std::string>("pe_me"), std::optional<std::string>()})
        Fuzz::require(GroupNotices::lines(changes, epoch, members, me).size() <= above, "a line for a change told already");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto answer = Fuzz::json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer) return 0;
    Fuzz::noThrow("the people readers", [&] {
        checkSelfie(*answer);
        checkDevices(*answer);
        checkNotices(*answer);
        (void)AgeStep::known(*answer);
        return 0;
    });
    return 0;
}
