#pragma once

#include "ConfigHome.h"
#include "base/Parameters.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "canvas/SettingsSave.h"

#include <gtest/gtest.h>

// A test on a settings profile of its own, with the program's identity values set and no message
// box or file dialog answer left from another test.
class FreshProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.isValid());
        InitPictoraParameters();
        TMsg::reset();
        TDialogs::reset();
        TSettingsSave::Reset();
    }

    TScopedConfigHome settings;
};
