// Fills the data folder (XDG_DATA_HOME) with what a long-time user has: every popular sticker kept,
// a few emoji stickers, and 200 stickers placed over the first display, so the start-up measure
// starts the application with a populated store.
//
//   startup_fixture QUILLORY_EXECUTABLE     (on the X display the measure uses)
#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Base/core/Uuid.h"
#include "Desk/core/CopyStore.h"
#include "Desk/core/EmojiStore.h"
#include "Desk/core/Placements.h"
#include "Desk/render/Catalog.h"
#include "Desk/render/EmojiCatalog.h"
#include "platform/MainBundle.h"
#include "platform/linux/QtScreens.h"
#include "platform/testing/MemoryBundle.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s QUILLORY_EXECUTABLE\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    // The packs are read from the application's own resources.
    auto bundle = std::make_shared<MemoryBundle>();
    bundle->setExecutablePath(argv[1]);
    MainBundle::install(bundle);

    const auto displays = QtScreens().displays();
    if (displays.empty() || !displays.front().uuid) {
        std::fprintf(stderr, "startup_fixture: no display to place stickers on\n");
        return 1;
    }
    const auto& display = displays.front();

    std::vector<std::string> ids;
    for (const auto& sticker : Catalog::load("starter", false).stickers) ids.push_back(sticker.id);
    std::vector<std::string> copies;
    for (const auto& entry : Catalog::entries("popular").value_or(std::vector<PopularEntry>{})) copies.push_back(entry.id);
    CopyStore::save(copies);
    ids.insert(ids.end(), copies.begin(), copies.end());
    const std::vector<std::string> emoji = {"😀", "🎉", "🌵", "🐙", "🍕", "⭐"};
    EmojiStore::save(emoji);
    for (const auto& e : emoji) ids.push_back(EmojiCatalog::sticker(e).id);
    if (ids.empty()) {
        std::fprintf(stderr, "startup_fixture: the application's resources hold no stickers\n");
        return 1;
    }

    constexpr int kPlaced = 200, kColumns = 20;
    const double width = display.frame.width, height = display.frame.height;
    std::vector<Placement> placements;
    for (int i = 0; i < kPlaced; ++i) {
        Placement p;
        p.id = Uuid::random();
        p.stickerId = ids[static_cast<std::size_t>(i) % ids.size()];
        p.display = *display.uuid;
        p.x = (i % kColumns + 0.5) * width / kColumns;
        p.y = (i / kColumns + 0.5) * height / (kPlaced / kColumns);
        p.size = 64;
        p.tilt = (i % 7) - 3;
        placements.push_back(std::move(p));
    }
    PlacementStore::save(placements);
    std::printf("%d placements of %zu stickers on display %s\n", kPlaced, ids.size(), display.uuid->c_str());
    return 0;
}
