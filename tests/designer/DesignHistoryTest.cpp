/*
 * Tests the undo history with plain integers as the recorded states. Reset sets the starting
 * state, Record adds a named step with the state after it, and Undo and Redo move along the steps
 * and give the state they arrive at.
 */
#include "designer/DesignHistory.h"

#include <gtest/gtest.h>

TEST(DesignHistory, StepsGoBackAndForthNamingWhatTheyWillUndoOrRedo)
{
    TDesignHistory<int> history;
    history.Reset(0);
    EXPECT_FALSE(history.Undo());
    history.Record("Move", 1);
    history.Record("Resize", 2);
    EXPECT_EQ(history.UndoText(), "Resize");
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_EQ(history.UndoText(), "Move");
    EXPECT_EQ(history.RedoText(), "Resize");
    EXPECT_EQ(history.Undo(), 0);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.Redo(), 1);
    EXPECT_EQ(history.Current(), 1);
    // A new change after an undo drops the steps undone.
    history.Record("Style", 5);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_EQ(history.RedoText(), "Style");
    history.Reset(9);
    EXPECT_FALSE(history.CanUndo() || history.CanRedo());
}

TEST(DesignHistory, KeepsTheLatestHundredSteps)
{
    TDesignHistory<int> history;
    history.Reset(0);
    for (int i = 1; i <= TDesignHistory<int>::Limit + 20; ++i)
        history.Record(QString::number(i), i);
    int steps = 0;
    while (history.Undo())
        ++steps;
    EXPECT_EQ(steps, TDesignHistory<int>::Limit);
    // The last state is Limit + 20, so Limit steps back end at 20. The starting state and states 1
    // to 19 can no longer be reached.
    EXPECT_EQ(history.Current(), 20);
}
