#include "canvas/PlainText.h"

#include "MarkupProbe.h"

#include <QLabel>
#include <QProgressDialog>
#include <gtest/gtest.h>

namespace {

TEST(PlainText, LabelsTooltipsAndProgressLabelsShowMarkupAsItIs)
{
    const TMarkupProbe probe;
    QWidget parent;

    QLabel *label = PlainLabel(probe.Text(), &parent);
    EXPECT_FALSE(TMarkupProbe::ReadAsMarkup(*label));
    EXPECT_EQ(label->text(), probe.Text());

    EXPECT_EQ(TMarkupProbe::ShownToolTip(PlainToolTip(probe.Text())), probe.Text());
    EXPECT_EQ(TMarkupProbe::ShownToolTip(PlainToolTip("two\nlines & <b>")), "two\nlines & <b>");
    EXPECT_EQ(PlainToolTip("Plain & simple\n"), "Plain & simple\n") << "a text Qt shows plain stays as it is";
    EXPECT_TRUE(PlainToolTip(QString()).isEmpty());

    QProgressDialog progress("Working...", "Cancel", 0, 3);
    for (int step = 0; step < 2; ++step) { // the second call keeps the plain label it was given
        SetPlainLabelText(progress, probe.Text() + QString::number(step));
        const QList<QLabel *> labels = progress.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0]->text(), probe.Text() + QString::number(step));
        EXPECT_FALSE(TMarkupProbe::ReadAsMarkup(*labels[0]));
    }
}

} // namespace
