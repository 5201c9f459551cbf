#pragma once

#include "ConfigHome.h"
#include "base/Msg.h"
#include "shell/Main.h"

#include <gtest/gtest.h>

// A widget test on a settings profile of its own, with the program's identity
// values set and no message box recorded yet.
class FreshProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.isValid());
        InitPictoraParameters();
        TMsg::reset();
    }

    TScopedConfigHome settings;
};
