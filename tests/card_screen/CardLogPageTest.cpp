/*
 * Tests the card log page against a real database holding more entries than the page reads at
 * once. The fixture writes the log, then builds the page and refreshes it, so each test starts
 * with the newest entries loaded. The tests fetch the remaining pages as a scrolling view would,
 * filter through the line edit, export through the button, and run a model checker over the same
 * steps. User ids equal the insertion index, which lets a row's expected content be computed from
 * its position.
 */
#include "card_screen/CardLogPage.h"
#include "FreshProfile.h"
#include "ModelCheck.h"
#include "base/Exception.h"
#include "canvas/Dialogs.h"
#include "template_store/DDBB.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two full pages and a partial third, so reading to the end takes two fetches after the first
// page.
constexpr int Rows = 2 * TFCardLog::PageRows + 50;

// A log longer than two pages: user i printed at minute i, and the oldest card is the only one of
// a user whose name has letters SQL's own LIKE would not fold.
class CardLogPageTest : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp());
        ASSERT_TRUE(dir.isValid());
        ddbb.connectar(dir.filePath("cards.db"));
        const QDateTime start(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
        // One transaction around all the inserts, committed before the page reads the log.
        TdmDDBB::Transaction writes(ddbb);
        for (int i = 0; i < Rows; ++i) {
            TCardLogEntry entry;
            entry.time = start.addSecs(60 * i);
            entry.user_id = QString::number(i);
            entry.user_name = i == 0 ? QStringLiteral("Àngels Núñez") : QStringLiteral("User %1").arg(i);
            entry.template_name = QStringLiteral("badge");
            entry.outcome = CardLogOutcome::Printed;
            log.Add(entry);
        }
        writes.Commit();
        // Printing is not part of these tests: a call for it throws instead of passing unnoticed.
        page = std::make_unique<TFCardLog>(
            log, []() -> TCardPrinting { throw Exception("no printing here"); },
            [](const QString &) { return std::nullopt; });
        page->Refresh();
    }

    QTableView *Table() const { return page->findChild<QTableView *>("tblCardLog"); }

    QTemporaryDir dir;
    TdmDDBB ddbb;
    TCardLog log{ddbb};
    // Created in SetUp once the log is filled; declared after log so that it is destroyed first.
    std::unique_ptr<TFCardLog> page;
};

TEST_F(CardLogPageTest, OpensOnTheNewestPageAndReadsTheRestAsTheTableScrolls)
{
    QAbstractItemModel *model = Table()->model();
    ASSERT_EQ(page->Shown().size(), TFCardLog::PageRows) << "the whole log was read at once";
    EXPECT_EQ(model->rowCount(), TFCardLog::PageRows);
    EXPECT_EQ(model->index(0, TFCardLog::ColUserId).data().toString(), QString::number(Rows - 1));
    int pages = 1;
    while (model->canFetchMore({})) {
        model->fetchMore({});
        ++pages;
        // Three pages are expected; the limit ends the loop if canFetchMore never turns false.
        ASSERT_LE(pages, 4);
    }
    ASSERT_EQ(model->rowCount(), Rows);
    for (int row = 0; row < Rows; ++row)
        ASSERT_EQ(model->index(row, TFCardLog::ColUserId).data().toString(), QString::number(Rows - 1 - row))
            << "row " << row << " out of order or twice";
}

TEST_F(CardLogPageTest, TheFilterReachesRowsNotReadYetAndTheExportHasEveryRowItPasses)
{
    auto *filter = page->findChild<QLineEdit *>("eLogFilter");
    // Each letter has the opposite case of the stored name, accented ones included, and the match
    // is the oldest entry, which the first page does not hold.
    filter->setText(QStringLiteral("àNGELS núÑEZ"));
    ASSERT_EQ(page->Shown().size(), 1);
    EXPECT_EQ(page->Shown().first().user_id, "0");

    // Every user but the oldest: more than a page.
    filter->setText(QStringLiteral("user"));
    const int passing = Rows - 1;
    EXPECT_EQ(page->Shown().size(), TFCardLog::PageRows);

    const QString csv = dir.filePath("log.csv");
    TDialogs::setNextFileName(csv);
    page->findChild<QPushButton *>("btnLogExport")->click();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting after the final newline leaves one empty piece, hence header + passing + 1.
    ASSERT_EQ(lines.size(), passing + 2) << "a header, the rows, and the end of the last line";
    // The export is newest first: user 449 printed 449 minutes after 08:00, which is 15:29.
    EXPECT_TRUE(lines[1].startsWith("\"2026-03-01T15:29:00.000Z\",\"449\",")) << lines[1].toStdString();
}

TEST_F(CardLogPageTest, QtsModelTesterFindsNothingAsPagesAreReadAndFiltered)
{
    // Attached before the fetches and filters, so that it sees the model change through them.
    const TModelCheck check(Table()->model());
    while (Table()->model()->canFetchMore({}))
        Table()->model()->fetchMore({});
    auto *filter = page->findChild<QLineEdit *>("eLogFilter");
    // Many matches, then none, then the filter cleared: the model shrinks to empty and grows
    // again.
    for (const QString &text : {QStringLiteral("user"), QStringLiteral("nobody"), QString()})
        filter->setText(text);
    page->Refresh();
    EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join('\n').toStdString();
}

} // namespace
