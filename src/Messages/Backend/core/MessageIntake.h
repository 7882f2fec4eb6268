#pragma once
// What an opened envelope becomes for the messages service. The content's "t" names its type and the
// envelope's class limits which types may travel in it; every value a sender chose is clipped or
// checked here before it can reach the store, and an edit or signal that does not fit the stored
// conversation is refused. A refusal is silent and yields nothing: only a failure that may heal is
// thrown, by the voice and file steps that the backend runs once their blob is downloaded.
//
// Pure: the state is read, never written. Where the intake must write (the user's own touches, the
// epoch of the user's own group information) or await (the group's verified chain, the blob), the read
// says so and the backend finishes the work.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/Bytes.h"
#include "Messages/Store/core/ChatMessage.h"
#include "Messages/Store/core/GroupChain.h"
#include "Messages/Store/core/Incoming.h"
#include "Messages/Store/core/MessagingState.h"

namespace MessageIntake {
inline constexpr std::size_t kMaxPlainBytes = 65'536;
inline constexpr long long kTextChars = 1'000;
inline constexpr long long kTextScalars = 4'000;
inline constexpr long long kGroupNameChars = 64;
inline constexpr std::size_t kMaxTaps = 80;
inline constexpr std::size_t kTodoNoticeChars = 200;
inline constexpr std::size_t kTodoLabelChars = 24;
inline constexpr std::size_t kMaxMentionsLooked = 128;
inline constexpr std::size_t kMaxMentions = 20;
inline constexpr std::size_t kMaxMentionChars = 64;
inline constexpr std::size_t kMaxShareBytes = 512;
inline constexpr long long kStickerTitleChars = 80;
inline constexpr std::size_t kMaxStickerThumbText = 12'000;
inline constexpr std::size_t kMaxStickerThumbBytes = 8'192;
inline constexpr int kMaxStickerThumbSide = 256;
inline constexpr std::size_t kMaxMediaThumbText = 8'000;
inline constexpr std::size_t kMaxMediaThumbBytes = 65'536;
inline constexpr int kMaxMediaThumbSide = 1'024;
inline constexpr std::int64_t kMaxVideoMs = 60'500;
inline constexpr std::int64_t kMaxVoiceBlobBytes = 3'145'728;
inline constexpr std::int64_t kMaxFileBlobBytes = 26'279'936;   // 25 MiB and 64 KiB of sealing
inline constexpr std::int64_t kMaxVoiceMs = 600'000;
inline constexpr std::size_t kMaxWords = 2'000;
inline constexpr long long kWordChars = 64;
inline constexpr long long kTimingChars = 16;
inline constexpr long long kTodoItemChars = 1'000;
inline constexpr std::size_t kMaxTypeBytes = 128;
inline constexpr std::int64_t kMaxPictureSide = 20'000;
inline constexpr std::int64_t kTouchMemoryMs = 30LL * 86'400'000;
inline constexpr std::size_t kMaxTouchMarks = 2'000;

// An opened envelope, as the decoder hands it on.
struct Arrival {
    nlohmann::json envelope;   // the whole envelope object: "seq", "epoch", "commitment", "sentAt", "blob"
    Bytes plain;
    int version = 2;
    std::string id, cid, ref, cls, person, device;
    MessageDate sentAt;
};

// The pixel size a picture's header claims; nothing for bytes that are not a picture.
using PictureSize = std::function<std::optional<std::pair<int, int>>(ByteView)>;

struct Read {
    enum class Next {
        done,        // `item`, if any, is what the service gets
        groupInfo,   // the sender must be the owner or an admin of the verified chain, and active
        voice,       // the blob must be fetched, checked and opened
        file,
    };
    Next next = Next::done;
    std::optional<Incoming> item;
    // done: a touch from another of the user's own devices, recorded and never played.
    std::optional<TouchMark> ownTouch;
    std::optional<std::string> log;
    // groupInfo: the name and look to hand on, the epoch the chain must reach, and for the user's own
    // devices the epoch the group's information went out for.
    std::string groupName;
    std::optional<GroupSettings> style;
    std::optional<std::int64_t> atLeast, ownEpoch;
    // voice and file: the message so far (template and reply fields), the content and its blob hash.
    ChatMessage message{};
    nlohmann::json content;
    std::optional<std::string> blobHash;
};

Read read(const Arrival& arrival, const MessageState& state, std::optional<std::int64_t> ownReadSeq, MessageDate now,
          const PictureSize& pictureSize);

// The group information stands when its sender owns or administers the group and is still in it.
bool mayNameGroup(const GroupChain::Result& group, const std::string& person);

// Where a voice or file blob lies (the envelope's "blob" "url") and the key the content names; throws
// E2E::Failure::malformed("voice blob" or "file blob") when either is missing or unreadable.
struct BlobPlace {
    std::string url;
    Bytes key;
};
BlobPlace blobPlace(const nlohmann::json& envelope, const nlohmann::json& content, bool voice);

// The message of an opened voice blob or file, its claimed values checked.
Incoming voice(ChatMessage message, const nlohmann::json& content, Bytes audio);
Incoming file(ChatMessage message, const nlohmann::json& content, Bytes data, const PictureSize& pictureSize);

// The rules of the neighbours the intake reads with.
std::optional<std::vector<std::string>> mentions(const nlohmann::json* value);
std::optional<TodoNoticeStatus> todoNoticeStatus(const nlohmann::json& value);
std::optional<std::string> stickerThumb(const std::string& text, const PictureSize& pictureSize);
struct Media {
    std::optional<std::string> media;
    std::optional<Bytes> thumb;
    std::optional<std::int64_t> durationMs;
    bool operator==(const Media&) const = default;
};
Media vettedMedia(const std::string& type, const std::optional<std::string>& claimedThumb,
                  std::optional<std::int64_t> claimedDuration, const PictureSize& pictureSize);
// The marks without those older than 30 days or of the same id, with the new one, by date, the newest
// 2,000.
std::vector<TouchMark> addingTouch(const TouchMark& mark, std::vector<TouchMark> marks, MessageDate now);
}
