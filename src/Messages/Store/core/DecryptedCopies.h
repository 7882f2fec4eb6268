#pragma once
// Where the plain copies of what friends send live, how they are named, and their clean-up. Everything
// received stays sealed in the message store; a feature that needs a plain file (opening a received
// file, playing or transcribing media, a notification picture, a lightbox share, a to-do's voice note)
// writes it at one of these places. Every id and name that comes from another person passes through
// SafePath first, so nothing a sender picks can reach outside these folders.
//
// "The temporary folder" here is always the per-user private folder (0700, under XDG_RUNTIME_DIR), never
// the shared /tmp: decrypted bytes must not be readable by other users of the machine.
//
// Nothing here creates folders (the writers of copies do) or reports errors: a folder that cannot be
// listed counts as empty, a deletion that fails is skipped, an unreadable date makes an entry old.
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DecryptedCopies {
// Folder names inside the temporary folder, and "Received" inside the application's data folder.
inline constexpr std::string_view received = "Quillory-Received";
inline constexpr std::string_view opened = "Received";
inline constexpr std::string_view media = "Quillory-Media";
inline constexpr std::string_view voice = "Quillory-Voice";
inline constexpr std::string_view todoVoice = "Quillory-TodoVoice";
inline constexpr std::string_view notifications = "Quillory-Notifications";
inline constexpr std::string_view share = "Quillory-Share";

// The six folders of the temporary folder that hold copies, in this order: voice, media,
// notifications, received, to-do voice, share.
const std::vector<std::string_view>& tempFolders();

// The application's data folder (~/.local/share/Quillory), the root of the opened files.
std::filesystem::path support();

// temporary / "Quillory-Received" / id / name.
std::filesystem::path receivedFile(std::string_view id, std::string_view name, const std::filesystem::path& in);
// support / "Received" / id / name.
std::filesystem::path openedFile(std::string_view id, std::string_view name, const std::filesystem::path& in);
// temporary / "Quillory-Media" / id "." ext.
std::filesystem::path playable(std::string_view id, std::string_view ext, const std::filesystem::path& in);
// temporary / "Quillory-TodoVoice" / "todo-" item ".m4a".
std::filesystem::path todoVoiceFile(std::string_view item, const std::filesystem::path& in);
void removeTodoVoice(std::string_view item, const std::filesystem::path& in);

// Deletes every copy of one message: its opened file, its received folder, its playable media and
// notification pictures, and its voice audio for transcription.
void remove(std::string_view messageId, const std::filesystem::path& in, const std::filesystem::path& support);

// The launch sweep: removes the copies of messages that are gone and whatever has grown stale, sparing
// the paths in `keepFiles` for 24 hours. Returns how many entries went.
std::size_t sweep(const std::set<std::string>& live, const std::set<std::string>& keepFiles,
                  const std::filesystem::path& in, const std::filesystem::path& support,
                  std::chrono::system_clock::time_point now);

// To-do voice notes that older builds left directly in a folder ("todo-*.m4a").
std::vector<std::filesystem::path> legacyFiles(const std::filesystem::path& in);
}
