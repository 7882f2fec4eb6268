#include "Messages/Store/core/ReplyQuote.h"

#include "Messages/Store/core/MessageCodec.h"

void from_json(const nlohmann::json& j, ReplyQuote& quote) {
    quote.text = Decode::optional<std::string>(j, "text");
    quote.label = Decode::optional<std::string>(j, "label");
    quote.thumb = MessageCodec::optionalBytes(j, "thumb");
}

void to_json(nlohmann::json& j, const ReplyQuote& quote) {
    j = nlohmann::json::object();
    MessageCodec::put(j, "text", quote.text);
    MessageCodec::put(j, "label", quote.label);
    MessageCodec::putBytes(j, "thumb", quote.thumb);
}
