// Shared test main: a Qt application on the offscreen platform, then GoogleTest.
// Every test runs in a home folder of its own; widget tests also must use every
// dialog answer they queue.
#include "ConfigHome.h"
#include "TestAddresses.h"

#include <gtest/gtest.h>

#ifdef PICTORA_TEST_WIDGETS
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

namespace {

class TTestSandbox : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        FHome = std::make_unique<TSandboxedHome>();
        if (!FHome->isValid())
            ADD_FAILURE() << "no temporary home folder for the test";
    }

    // Runs before the result is printed, so a failure here still fails the test.
    void OnTestEnd(const ::testing::TestInfo &) override
    {
#ifdef PICTORA_TEST_WIDGETS
        EXPECT_EQ(TMsg::pendingAnswers(), 0) << "queued message box answers were left unused";
        EXPECT_EQ(TDialogs::pendingAnswers(), 0) << "queued file or folder dialog answers were left unused";
        TMsg::reset();
        TDialogs::reset();
        TMsg::setUnattended(true);
        TDialogs::setUnattended(true);
#endif
        FHome.reset();
    }

    std::unique_ptr<TSandboxedHome> FHome;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Whatever the application object itself writes (caches, runtime files) stays out of the real home too.
    const TSandboxedHome processHome;
    TestApplication app(argc, argv);
    // A first start logs in to this computer's own address; in tests that stays on loopback.
    SetAddressLister(TestAddressLister);
#ifdef PICTORA_TEST_WIDGETS
    // A box or dialog nobody answered in advance must not wait for a click that never comes.
    TMsg::setUnattended(true);
    TDialogs::setUnattended(true);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TTestSandbox);
    return RUN_ALL_TESTS();
}
