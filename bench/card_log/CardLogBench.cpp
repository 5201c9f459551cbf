// What the operator waits for on the card log page of a large log: the page filled when it opens,
// the table after a keystroke in the user filter, and the whole log exported to CSV. The baseline is
// the whole log read alone.
#include "WidgetBenchMain.h"
#include "base/Exception.h"
#include "canvas/Dialogs.h"
#include "card_screen/CardLogPage.h"
#include "template_store/DDBB.h"
#include "template_store/Sqlite.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// A template file whose log holds `rows` cards of 2,000 users over a year.
struct TLogFile
{
    explicit TLogFile(int rows)
    {
        ddbb.connectar(folder.filePath("templates.db"));
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
        TdmDDBB::Transaction writes(ddbb);
        for (int i = 0; i < rows; ++i) {
            TCardLogEntry entry;
            entry.time = start.addSecs(qint64(i) * 600);
            entry.user_id = QString::number(1 + i % 2000);
            entry.user_name = QString("User %1 Surname").arg(1 + i % 2000);
            entry.template_name = "badge";
            entry.printer = "Card Printer";
            entry.sides = 1;
            entry.outcome = "printed";
            log.Add(entry);
        }
        writes.Commit();
    }

    QTemporaryDir folder;
    TdmDDBB ddbb;
    TCardLog log{ddbb};
};

TLogFile &LogOf(int rows)
{
    static std::map<int, std::unique_ptr<TLogFile>> files;
    auto &file = files[rows];
    if (!file)
        file = std::make_unique<TLogFile>(rows);
    return *file;
}

void BM_LogRead(benchmark::State &state)
{
    TLogFile &file = LogOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(file.log.Read());
}
BENCHMARK(BM_LogRead)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

std::unique_ptr<TFCardLog> Page(TLogFile &file)
{
    return std::make_unique<TFCardLog>(
        file.log, []() -> TCardPrinting { throw Exception("no printing in this benchmark"); },
        [](const QString &) { return std::optional<TBatchUser>(); });
}

void BM_PageOpened(benchmark::State &state)
{
    TLogFile &file = LogOf(int(state.range(0)));
    const auto page = Page(file);
    for (auto _ : state)
        page->Refresh();
}
BENCHMARK(BM_PageOpened)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The first opening of a log the version before kept, which learns its users once.
void BM_EarlierLogOpened(benchmark::State &state)
{
    TLogFile &file = LogOf(int(state.range(0)));
    const auto page = Page(file);
    const QString path = file.folder.filePath("templates.db");
    for (auto _ : state) {
        state.PauseTiming();
        file.ddbb.desconnectar();
        TSqliteConnection(path, TSqliteConnection::TAccess::ReadWriteCreate)
            .Exec(
                "drop trigger card_log_user_added; drop table card_log_user; drop index card_log_user_time;");
        file.ddbb.connectar(path);
        state.ResumeTiming();
        page->Refresh();
    }
}
BENCHMARK(BM_EarlierLogOpened)->Arg(200000)->Unit(benchmark::kMillisecond);

// The page opened on the benchmark's log, and its user filter.
struct TOpenedPage
{
    explicit TOpenedPage(const benchmark::State &state) : page(Page(LogOf(int(state.range(0)))))
    {
        page->Refresh();
    }

    std::unique_ptr<TFCardLog> page;
    QLineEdit *filter = page->findChild<QLineEdit *>("eLogFilter");
};

// Typing "12" into the filter: two keystrokes, the second on far fewer rows.
void BM_FilterTyped(benchmark::State &state)
{
    const TOpenedPage opened(state);
    QLineEdit *filter = opened.filter;
    for (auto _ : state) {
        filter->setText("1");
        filter->setText("12");
        state.PauseTiming();
        filter->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterTyped)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A name no card has: the filter goes through the whole log for nothing.
void BM_FilterWithoutMatch(benchmark::State &state)
{
    const TOpenedPage opened(state);
    QLineEdit *filter = opened.filter;
    for (auto _ : state) {
        filter->setText("Nobody");
        state.PauseTiming();
        if (!opened.page->Shown().isEmpty())
            state.SkipWithError("the filter chose rows");
        filter->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterWithoutMatch)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// From a text on every card to one on none, ASCII and not: the page shows the newest of the cards
// each matches (all 200,000, 111,100, 11,100, 1,100, 100, none, none).
const char *const Filters[] = {"Surname", "User 1", "User 12", "User 123", "User 1234", "Nobody", "Ñobody"};

void BM_FilterMatching(benchmark::State &state)
{
    const TOpenedPage opened(state);
    const QString text = QString::fromUtf8(Filters[state.range(1)]);
    state.SetLabel(text.toStdString());
    for (auto _ : state) {
        opened.filter->setText(text);
        state.PauseTiming();
        if (opened.page->Shown().isEmpty() != (state.range(1) >= 5))
            state.SkipWithError("the filter chose other rows");
        opened.filter->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterMatching)
    ->ArgsProduct({{200000}, benchmark::CreateDenseRange(0, std::size(Filters) - 1, 1)})
    ->Unit(benchmark::kMillisecond);

void BM_Exported(benchmark::State &state)
{
    TLogFile &file = LogOf(int(state.range(0)));
    const auto page = Page(file);
    page->Refresh();
    const QString csv = file.folder.filePath("log.csv");
    for (auto _ : state) {
        TDialogs::setNextFileName(csv);
        page->findChild<QPushButton *>("btnLogExport")->click();
    }
    if (QFileInfo(csv).size() < state.range(0) * 50)
        state.SkipWithError("the export does not hold the log");
}
BENCHMARK(BM_Exported)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
