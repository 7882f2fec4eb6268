#pragma once
// What the sticker sheet asks of the application. The sheet does not know the application
// delegate: the launch fills these in and hands them to the sheet once, and an empty one does
// nothing. Kinds of sheet cells that do not exist yet have no action here; each joins with its cell.
#include <functional>
#include <string>

struct PopularEntry;
struct Sticker;

struct SheetActions {
    // A press that starts lifting a sticker off the sheet.
    std::function<void(const Sticker&)> dragOut;
    std::function<void(const Sticker&)> dragOutCopy;
    std::function<void(const PopularEntry&)> dragOutPopular;
    std::function<void(const std::string& emoji)> dragOutEmoji;
    // The mouse came up after one of the presses above; `moved` says whether the pointer moved.
    std::function<void(bool moved)> release;
    std::function<void()> make;
    std::function<void()> checkForUpdates;
    std::function<void()> quit;
    std::function<void()> redeem;
    std::function<void()> openAdvent;
    std::function<void()> linkBrowser;
    std::function<void()> deleteData;
    std::function<void()> uninstall;
};
