#include "designer/FontsList.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

TEST(FontsList, EachFamilyOnceInAlphabeticalOrderWhateverTheCase)
{
    // A family reported once per character set comes in a row; a sorted list also drops a later repeat.
    const TFontsList sorted(true,
                            {"Verdana", "Arial", "arial", "ARIAL", "Courier New", "Arial", "", "verdana"});
    EXPECT_EQ(sorted.Names(), QStringList({"Arial", "Courier New", "Verdana"}));
    EXPECT_EQ(sorted.IndexOf("courier new"), 1);
    EXPECT_EQ(sorted.IndexOf("Helvetica"), -1);
    EXPECT_EQ(sorted.IndexOf(""), -1);

    // Unsorted, only repeats in a row are dropped.
    const TFontsList asReported(false, {"Verdana", "verdana", "Arial", "Verdana"});
    EXPECT_EQ(asReported.Names(), QStringList({"Verdana", "Arial", "Verdana"}));
}

TEST(FontsList, TheInstalledFamiliesHoldTheCardFontsWithoutDuplicates)
{
    const TFontsList installed(true);
    EXPECT_GE(installed.IndexOf("Liberation Sans"), 0);
    EXPECT_GE(installed.IndexOf("DejaVu Sans"), 0);
    for (int i = 1; i < installed.Count(); ++i)
        EXPECT_LT(installed.Names().at(i - 1).compare(installed.Names().at(i), Qt::CaseInsensitive), 0)
            << installed.Names().at(i).toStdString();
}

} // namespace
