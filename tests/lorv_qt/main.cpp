// The Qt layer's tests run on Qt's offscreen platform, inside one
// application object, with a private D-Bus session bus so that nothing
// talks to the desktop of whoever runs them.

#include "lorv_qt/qt_test_support.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    lorv::qt::testing::PrivateBus bus;
    if (!listing) bus.start();
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
