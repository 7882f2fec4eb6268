#include "Messages/Backend/core/ReceiveChecks.h"

#include <cmath>

#include "Base/core/Base64.h"
#include "Base/core/Hex.h"
#include "Base/core/JsonReader.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/Store/core/ReplyEdit.h"

namespace ReceiveChecks {

std::optional<std::string> token(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 128) return std::nullopt;
    return text;
}

Stamps stamps(ByteView content) {
    Stamps out;
    if (content.size() > kMaxStampedContentBytes) return out;
    const auto json = JsonReader::tryParse(content);
    if (!json || !json->is_object()) return out;
    if (const auto ts = json->find("ts"); ts != json->end() && ts->is_number()) {
        const double value = ts->get<double>();
        if (std::isfinite(value) && value >= static_cast<double>(kEarliestStampMs) &&
            value <= static_cast<double>(kLatestStampMs))
            out.ts = ts->is_number_integer() ? ts->get<std::int64_t>() : static_cast<std::int64_t>(std::trunc(value));
    }
    const auto text = [&](std::string_view key) -> std::optional<std::string> {
        const auto it = json->find(key);
        if (it == json->end() || !it->is_string()) return std::nullopt;
        return token(it->get<std::string>());
    };
    out.fk = text("fk");
    out.blobHash = text("blobHash");
    return out;
}

bool editAccepted(const ChatMessage* original, const std::string& sender, const std::optional<std::string>& me,
                  const std::string& conversation, const std::optional<std::string>& cls, MessageDate sentAt,
                  std::optional<std::int64_t> ts) {
    if (cls != "edit" || !original || original->conversation != conversation) return false;
    if (!EditRules::accepts(*original, sender, me)) return false;
    if (ts && original->ts) {
        const auto after = *ts - *original->ts;
        return after >= 0 && after <= kEditStampWindowMs;
    }
    return MessageDates::ms(sentAt) - MessageDates::ms(original->sentAt) <= kEditServerWindowMs;
}

std::optional<std::string> signalTarget(const std::vector<ChatMessage>& messages, const nlohmann::json* target,
                                        const std::string& conversation) {
    if (!target || !target->is_string() || target->get_ref<const std::string&>().empty()) return std::nullopt;
    const auto& wanted = target->get_ref<const std::string&>();
    for (const auto& m : messages)
        if (m.conversation == conversation && (m.serverId == wanted || m.id == wanted)) return m.id;
    return std::nullopt;
}

bool blobMatches(ByteView blob, const std::optional<std::string>& hash, int version) {
    if (version < 2) return true;
    if (!hash) return false;
    const auto digest = E2E::data(Hex::sha256(blob));
    return digest && Base64::encode(*digest) == *hash;
}

}
