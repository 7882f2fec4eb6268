// Fills the data folder's message store (XDG_DATA_HOME) with a long-time user's history: COUNT kept
// messages among 200 friends, sealed as the application seals them, under the store key the session's
// keyring keeps, so a start-up measure starts the application over a full store.
//
//   messages_fixture COUNT      (on the session bus whose unlocked keyring the measure's app uses)
#include <charconv>
#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>

#include "Base/core/AppPaths.h"
#include "Base/core/UserDefaults.h"
#include "MessageHistory.h"
#include "Messages/Store/core/MessageNotifier.h"
#include "Messages/Store/core/MessageStore.h"
#include "Messages/Store/core/TouchOverrides.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/testing/FakeClock.h"

int main(int argc, char** argv) {
    int count = 0;
    const std::string_view argument = argc == 2 ? argv[1] : "";
    const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), count);
    if (argc != 2 || error != std::errc{} || end != argument.data() + argument.size() || count < 0) {
        std::fprintf(stderr, "usage: %s COUNT\n", argv[0]);
        return 2;
    }
    try {
        // The save is made at once, so the clock never needs to move.
        FakeClock clock{std::chrono::system_clock::now()};
        SecretServiceKeychain keychain;
        MessageNotifier notifier(nullptr);
        TouchOverrides overrides(UserDefaults::standard());
        const auto temporary = AppPaths::runtimeDir().value_or(AppPaths::caches()) / "Quillory";
        const MessageStore::Services services{clock, keychain, notifier, overrides, temporary};
        MessageStore store(services, MessageStore::defaultFolder());
        // Kept, as a history that stays must be: read messages disappear a day after reading.
        MessageState history = MessageHistory::state(count);
        for (auto& message : history.messages) {
            message.kept = true;
            message.keptAt = message.sentAt;
        }
        store.setState(std::move(history));
        store.saveNow();
        // A save logs its failures and goes on; reading the store back shows that it was kept.
        MessageStore reread(services, MessageStore::defaultFolder());
        reread.load();
        if (reread.state().messages.size() != static_cast<std::size_t>(count)) {
            std::fprintf(stderr, "messages_fixture: the store read back %zu messages, not %d (%s)\n",
                         reread.state().messages.size(), count, reread.keyProblem().value_or("no key problem").c_str());
            return 1;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "messages_fixture: %s\n", failure.what());
        return 1;
    }
    std::printf("%d messages among %d friends in %s\n", count, MessageHistory::kConversations,
                MessageStore::defaultFolder().c_str());
    return 0;
}
