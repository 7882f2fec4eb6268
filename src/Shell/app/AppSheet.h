#pragma once
// The sticker sheet as the application makes it: the real sheet over the launch's desktop store, in
// the popover the launch made, built the first time the popover opens (see SheetHost). Tests make the
// same sheet through this, so what they see of its controls is what the user gets.
#include "Shell/app/App.h"

#include <memory>
#include <string>
#include <vector>

class Clock;
class SheetRoom;
class SheetThumbs;
class UserDefaults;

class AppSheet {
public:
    // `room`, `defaults` and `clock` must outlive the sheet; `arguments` are the command line's after
    // the program's name.
    AppSheet(std::vector<std::string> arguments, SheetRoom& room, UserDefaults& defaults, Clock& clock);
    ~AppSheet();
    AppSheet(const AppSheet&) = delete;
    AppSheet& operator=(const AppSheet&) = delete;

    // For the delegate's constructor; the sheet it makes needs the delegate named by `attach`, and is a
    // plain placeholder until then.
    AppDelegate::SheetMaker maker();
    void attach(AppDelegate& delegate) { delegate_ = &delegate; }

private:
    std::vector<std::string> arguments_;
    SheetRoom& room_;
    UserDefaults& defaults_;
    Clock& clock_;
    AppDelegate* delegate_ = nullptr;
    std::unique_ptr<SheetThumbs> thumbs_;
};
