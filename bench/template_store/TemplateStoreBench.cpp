// Saving and loading a full template, as the operator waits for it: a side with
// a 1048 x 671 background and 50 fields. The baselines are the PNG encoding and
// decoding of that background alone, which no template store can avoid.
#include "template_store/Base64.h"
#include "template_store/DDBB.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

const QString Card = QStringLiteral("bench");
const QString Front = QStringLiteral("front");
constexpr int FieldCount = 50;

// A connected database holding the seed templates and a picture to save.
struct TBenchDatabase
{
    // connectar has to come first, since the two calls after it already use the database. The card
    // is inserted once here because WriteSide updates and fills a side but inserts no card.
    TBenchDatabase()
    {
        ddbb.connectar(folder.filePath(QStringLiteral("bench.db")));
        background = ddbb.CardSideRead(QStringLiteral("template-1"), Front).background;
        ddbb.CardInsert(Card);
    }

    // Puts the side update and the 50 field inserts, 51 calls in all, under one commit. If one of
    // them throws, Commit is not reached.
    void Save()
    {
        TdmDDBB::Transaction save(ddbb);
        WriteSide();
        save.Commit();
    }

    void WriteSide()
    {
        ddbb.CardSideUpdate(Card, Front, background, QStringLiteral("Landscape"));
        TTextSettings text;
        text.FontFamily = QStringLiteral("Arial");
        text.FontSize = 14;
        // Staggers the fields so that each has its own place: field-0 sits at (0, 0) and field-49
        // at (269.5, 159.25), each 120 x 30.
        for (int i = 0; i < FieldCount; ++i)
            ddbb.CardFieldsInsert(Card, Front, QStringLiteral("field-%1").arg(i),
                                  QStringLiteral("{name}\r\n{phone}"), QRectF(i * 5.5, i * 3.25, 120, 30),
                                  text);
    }

    // Declared before ddbb, so it is destroyed after it: the database object is gone before the
    // folder with its file is removed.
    QTemporaryDir folder;
    TdmDDBB ddbb;
    QImage background;
};

void BM_TemplateSave(benchmark::State &state)
{
    // Built outside the loop, so connecting and reading the seed background are not timed.
    TBenchDatabase database;
    for (auto _ : state)
        database.Save();
}

// Every write its own durable commit: what a save costs without the transaction.
void BM_TemplateSaveUnwrapped(benchmark::State &state)
{
    TBenchDatabase database;
    for (auto _ : state)
        database.WriteSide();
}

void BM_TemplateLoad(benchmark::State &state)
{
    TBenchDatabase database;
    // One untimed save gives every iteration the same template to read.
    database.Save();
    for (auto _ : state) {
        const TCardSide side = database.ddbb.CardSideRead(Card, Front);
        const QList<TCardFieldSettings> fields = database.ddbb.CardFieldsRead(Card, Front);
        // Compares the field count and the picture's dimensions, not its pixels. A mismatch marks
        // the run as failed, and TRatioReporter then leaves it out of the ratios.
        if (fields.size() != FieldCount || side.background.size() != database.background.size())
            state.SkipWithError("the template did not load whole");
        benchmark::DoNotOptimize(side);
    }
}

void BM_BaselinePngEncode(benchmark::State &state)
{
    TBenchDatabase database;
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageToBase64(database.background));
}

void BM_BaselinePngDecode(benchmark::State &state)
{
    TBenchDatabase database;
    // Encoded once before the loop, so only the decoding is timed.
    const QString text = ImageToBase64(database.background);
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64ToImage(text));
}

// The unit matters beyond the display: GetAdjustedRealTime answers in it, and TRatioReporter
// stores and prints that number as milliseconds.
BENCHMARK(BM_TemplateSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemplateSaveUnwrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemplateLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselinePngEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselinePngDecode)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps the times for the ratios at the end.
class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    TRatioReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Leaves out failed runs and aggregates such as mean and median. When a benchmark is
        // repeated under one name, the last repetition overwrites the earlier ones.
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                FMilliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Both names must match the registered benchmarks exactly. Prints nothing when either has no
    // stored time, for instance after a filter, or when the baseline would make the division
    // meaningless. A measured 30 ms against a baseline of 20 ms prints as 1.50 x.
    void PrintRatio(const char *what, const std::string &measured, const std::string &baseline) const
    {
        const auto m = FMilliseconds.find(measured);
        const auto b = FMilliseconds.find(baseline);
        if (m == FMilliseconds.end() || b == FMilliseconds.end() || b->second <= 0)
            return;
        std::printf("%s: %.2f ms = %.2f x %s\n", what, m->second, m->second / b->second, baseline.c_str());
    }

private:
    std::map<std::string, double> FMilliseconds;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios can only come after the run that fills the reporter. Saves are set against
    // encoding and the load against decoding, the picture work each contains.
    reporter.PrintRatio("save of 50 fields", "BM_TemplateSave", "BM_BaselinePngEncode");
    reporter.PrintRatio("save without transaction", "BM_TemplateSaveUnwrapped", "BM_BaselinePngEncode");
    reporter.PrintRatio("load of 50 fields", "BM_TemplateLoad", "BM_BaselinePngDecode");
    benchmark::Shutdown();
    return 0;
}
