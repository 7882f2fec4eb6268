#include <QApplication>
#include <gtest/gtest.h>

// Test executables that draw (fonts, screens, widgets) need a full application; they run on the
// offscreen platform unless a harness gives them an X server.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
