#pragma once

#include "shell/AppBottomPanel.h"

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

// The state of a bottom panel that no page has set up yet: the access button alone shows.
inline void ExpectOnlyTheAccessButton(const TFAppBottomPanel &panel)
{
    EXPECT_TRUE(panel.Btn_AccesAplicacio()->isVisible());
    QWidget *const hidden[] = {panel.imgConfig(),       panel.imgSettings(),  panel.imgTest(),
                               panel.imgUserIdChange(), panel.imgAplicacio(), panel.btnRefresh_A(),
                               panel.btnRefresh_B(),    panel.CB_Language(),  panel.imgHelp()};
    for (QWidget *control : hidden)
        EXPECT_FALSE(control->isVisible()) << control->objectName().toStdString();
}
