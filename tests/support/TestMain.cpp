// Shared test main: a Qt application on the offscreen platform, then GoogleTest.
#include "TestAddresses.h"

#include <gtest/gtest.h>

#ifdef PICTORA_TEST_WIDGETS
#include "base/Msg.h"
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    // A first start logs in to this computer's own address; in tests that stays on loopback.
    SetAddressLister(TestAddressLister);
#ifdef PICTORA_TEST_WIDGETS
    // A box nobody answered in advance must not wait for a click that never comes.
    TMsg::setUnattended(true);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
