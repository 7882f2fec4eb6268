#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test executable has a QCoreApplication, so Qt-based code under test finds its event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
