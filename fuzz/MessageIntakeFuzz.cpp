// An opened content as a sender wrote it, on arbitrary bytes (the first byte picks the envelope class):
// reading it never throws, and whatever it yields stays within the limits on received content.
#include <cstdint>

#include "FuzzSupport.h"
#include "Messages/Backend/core/MessageIntake.h"
#include "Messages/Store/core/Graphemes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kClasses[] = {"message", "edit", "control", "touch", "reaction", "voice", "file"};
    if (size == 0) return 0;
    MessageIntake::Arrival a;
    a.envelope = {{"id", "env_1"}, {"seq", 4}, {"epoch", 2}, {"commitment", "c"}};
    a.plain = Bytes(data + 1, data + size);
    a.version = data[0] & 0x80 ? 1 : 2;
    a.id = "env_1";
    a.cid = "cv_1";
    a.ref = "ref-fuzzed-1";
    a.cls = kClasses[data[0] % std::size(kClasses)];
    a.person = data[0] & 0x40 ? "pe_me" : "pe_friend";
    a.device = "dv_1";
    MessageState state;
    state.personId = "pe_me";
    const auto read = Fuzz::noThrow("reading a content", [&] {
        return MessageIntake::read(a, state, 3, MessageDates::fromMs(0), [](ByteView bytes) {
            return bytes.size() > 4 ? std::optional(std::make_pair(int(bytes[4]), int(bytes[4]))) : std::nullopt;
        });
    });
    Fuzz::require(read.groupName.empty() || Graphemes::count(read.groupName) <= MessageIntake::kGroupNameChars,
                  "a group name over its limit");
    if (!read.item) return 0;
    if (const auto* m = std::get_if<Incoming::Message>(&read.item->item)) {
        if (m->message.text)
            Fuzz::require(Graphemes::count(*m->message.text) <= MessageIntake::kTextChars &&
                              Graphemes::scalarCount(*m->message.text) <= MessageIntake::kTextScalars,
                          "a text over its limits");
        if (m->message.taps) Fuzz::require(m->message.taps->size() <= MessageIntake::kMaxTaps, "too many taps");
        if (m->message.mentions) Fuzz::require(m->message.mentions->size() <= MessageIntake::kMaxMentions, "too many mentions");
    }
    if (const auto* e = std::get_if<Incoming::Edit>(&read.item->item))
        Fuzz::require(Graphemes::count(e->text) <= MessageIntake::kTextChars, "an edit over its limit");
    return 0;
}
