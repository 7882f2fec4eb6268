// Makes a desk profile for bench/measure-desk: COUNT placements of the given sticker ids, laid in a
// grid on the primary display, written where the app reads them (XDG_DATA_HOME decides). Run on the
// display the app will use, so the placements name that display the way the app names it.
//   desk-profile COUNT STICKER_ID...
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "Base/core/Uuid.h"
#include "Desk/core/Placements.h"
#include "platform/linux/QtScreens.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: desk-profile COUNT STICKER_ID...\n");
        return 2;
    }
    const int count = std::stoi(argv[1]);
    const std::vector<std::string> ids(argv + 2, argv + argc);
    const auto displays = QtScreens().displays();
    if (displays.empty() || !displays.front().uuid) {
        std::fprintf(stderr, "desk-profile: no display to place stickers on\n");
        return 1;
    }
    const DeskDisplay& display = displays.front();
    const double width = display.frame.width, height = display.frame.height;
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(count * width / height))));
    const int rows = std::max(1, (count + columns - 1) / columns);
    std::vector<Placement> placements;
    for (int i = 0; i < count; ++i) {
        const double x = (i % columns + 0.5) * width / columns, y = (i / columns + 0.5) * height / rows;
        placements.push_back({Uuid::random(), ids[static_cast<std::size_t>(i) % ids.size()], *display.uuid, x, y,
                              150, static_cast<double>(i % 7) * 3 - 9});
    }
    PlacementStore::save(placements);
    std::printf("%s\n", PlacementStore::url().c_str());
    return 0;
}
