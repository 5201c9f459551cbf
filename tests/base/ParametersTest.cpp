/*
 * Checks that InitParameters derives the settings folder and service names from its arguments and
 * leaves the service panel hidden.
 */
#include "base/Parameters.h"

#include <gtest/gtest.h>

TEST(Parameters, DerivedNamesFollowTheProgramName)
{
    InitParameters("Pictora", "Pictora - Biostar2", "V.1.2.2", ">> Application >>");
    EXPECT_EQ(SettingsFolder, "BS2_Pictora");
    EXPECT_EQ(ServiceName, "BS2_Pictora_Service");
    EXPECT_EQ(ServiceDisplayName, "TAVREX-BS2 - Pictora - Biostar2");
    EXPECT_FALSE(ServicePanelVisible);
}
