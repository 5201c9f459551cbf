// Run by the test command, which expects the first test to fail: an answer queued and never used is
// a test that did not go the way it meant to. The second shows that the queues start empty again.
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"

#include <gtest/gtest.h>

namespace {

TEST(QueuedAnswers, LeftUnusedFailTheTest)
{
    TMsg::setNextAnswer(QMessageBox::Yes);
    TDialogs::setNextFileName(QString("/srv/cards.db"));
}

TEST(QueuedAnswers, StartEmptyInTheNextTest)
{
    EXPECT_EQ(TMsg::pendingAnswers(), 0);
    EXPECT_EQ(TDialogs::pendingAnswers(), 0);
}

} // namespace
