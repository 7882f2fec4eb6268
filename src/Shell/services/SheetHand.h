#pragma once
// Lifting stickers off the sheet onto the desk: the press that picks one up, the release that glues
// it (or leaves it in the hand when the pointer did not move), the popular sticker whose art is still
// on its way, and putting a sticker into the hand without a drag. The sheet and the desk are reached
// through `Surface`, so the rules run the same against the real popover and against a test's record.
#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "platform/Clock.h"

struct PopularEntry;
struct Sticker;

class SheetHand : public QObject {
    Q_OBJECT
public:
    struct Surface {
        std::function<void(const Sticker&)> pick;           // a held window under the pointer
        std::function<void(const Sticker&)> takeCopy;       // the same for a copy; pick when empty
        std::function<void()> dropHeld;                      // glue the held window where it is
        std::function<bool()> holding;                       // whether a sticker window is held
        std::function<std::optional<Sticker>(const std::string& id)> localPopular;
        // Fetches a popular sticker's art; answers the sticker, or an error text.
        std::function<void(const PopularEntry&, std::function<void(std::optional<Sticker>, std::string error)>)>
            fetchPopular;
        // An emoji's sticker into the hand, joining the collection once stuck; a plain pick when empty.
        std::function<void(const std::string& emoji)> takeEmoji;
        std::function<bool()> sheetShown;
        std::function<void()> openSheet;
        std::function<void()> closeSheet;
        std::function<void()> fadeSheet;
        std::function<void()> unfadeSheet;
        std::function<void()> closeMake;
    };

    static constexpr Clock::Duration kUnfadeDelay{300};
    static constexpr Clock::Duration kPeelDelay{800};
    static constexpr double kFailedToastSeconds = 1.8;

    SheetHand(Surface surface, Clock& clock, QObject* parent = nullptr);
    ~SheetHand() override;

    void dragOut(const Sticker& sticker, bool copy);
    void dragOutPopular(const PopularEntry& entry);
    void dragOutEmoji(const std::string& emoji);
    void release(bool moved);
    void peelIntoHand(const Sticker& sticker);

    // A popular press still waiting for its art.
    struct PendingTake {
        int token = 0;
        std::string id;
        bool released = false;
        bool failed = false;
    };
    const std::optional<PendingTake>& pendingTake() const { return pendingTake_; }

private:
    void popularArrived(int token, std::optional<Sticker> sticker, const std::string& id, const std::string& error);

    Surface surface_;
    Clock& clock_;
    std::optional<PendingTake> pendingTake_;
    int takeCount_ = 0;
    Clock::TimerId unfadeTimer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
