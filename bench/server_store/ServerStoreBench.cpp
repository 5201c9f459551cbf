// What several desks wait for on a PostgreSQL server: ten desks (processes) logging a thousand cards
// each at once, and a template loaded from the server, beside the same template loaded from the
// local file as the baseline. Runs on a server of its own in a temporary folder (pg-server).
#include "PgTestServer.h"
#include "base/Exception.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"
#include "template_store/Postgres.h"
#include "template_store/ServerStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Together they set the row count a run must reach: 10 desks of 1000 cards make 10,000.
constexpr int Desks = 10;
constexpr int CardsPerDesk = 1000;

// One desk: its own local file, logging its cards as printing does.
int RunDesk(const QString &desk, const QString &file, int cards)
{
    TdmDDBB ddbb;
    ddbb.connectar(file);
    // An empty text means the server was taken into use. Any other text ends the desk with exit
    // code 1, which the parent process counts as a failed run.
    if (const QString problem = ddbb.UseServer(std::make_unique<TServerStore>(PgTestServer::Settings(desk)));
        !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    TCardLog log(ddbb);
    for (int i = 0; i < cards; ++i) {
        log.Add(PgTestServer::PrintedCard(desk, i));
    }
    // Cards still waiting here also give exit code 1, so a desk that logged everything locally but
    // did not send it all fails the run.
    return log.Waiting() == 0 ? 0 : 1;
}

void BM_TenDesksLoggingAtOnce(benchmark::State &state)
{
    TServerStore(PgTestServer::Settings(QStringLiteral("check"))).Connect();
    TPgConnection check(PgTestServer::Settings(QStringLiteral("check")));
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration counts from an empty table; without this the second would find 20,000
        // rows.
        check.Exec("truncate card_log;");
        QTemporaryDir folder;
        std::vector<std::unique_ptr<QProcess>> desks;
        state.ResumeTiming();
        for (int i = 0; i < Desks; ++i) {
            auto desk = std::make_unique<QProcess>();
            desk->setProcessChannelMode(QProcess::ForwardedChannels);
            // Starts this same executable, whose main turns the four arguments into RunDesk. The
            // call does not wait for the desk to end, so the desks overlap, and their start-up is
            // part of the measured time.
            desk->start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--desk"), QStringLiteral("desk-%1").arg(i),
                         folder.filePath(QStringLiteral("desk-%1.db").arg(i)),
                         QString::number(CardsPerDesk)});
            desks.push_back(std::move(desk));
        }
        bool allSent = true;
        // The wait stands first in the condition, so every desk is waited for even after an
        // earlier one failed.
        for (auto &desk : desks)
            allSent = desk->waitForFinished(120000) && desk->exitCode() == 0 && allSent;
        state.PauseTiming();
        const int rows = check.Exec("select count(*) from card_log;").Value(0, 0).toInt();
        // Catches what the row count alone would miss: one card lost and another stored twice
        // still make 10,000 rows, but only 9,999 distinct users.
        const int distinct = check.Exec("select count(distinct user_id) from card_log;").Value(0, 0).toInt();
        state.counters["rows"] = rows;
        if (!allSent || rows != Desks * CardsPerDesk || distinct != rows)
            state.SkipWithError("not every card reached the server exactly once");
        state.ResumeTiming();
    }
}
// Real time, because the work is done in other processes while this one mostly waits.
BENCHMARK(BM_TenDesksLoggingAtOnce)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The seed templates: template-2 has a background picture, a photo and a free text.
struct TTemplates
{
    TTemplates()
    {
        ddbb.connectar(folder.filePath(QStringLiteral("templates.db")));
        server.Publish(ddbb);
    }
    // Declared first so that it is destroyed last, after the database whose file lies in it.
    QTemporaryDir folder;
    TdmDDBB ddbb;
    TServerStore server{PgTestServer::Settings(QStringLiteral("bench"))};
};

TTemplates &Templates()
{
    // Built on the first call and shared by both load benchmarks, which call it before their loops
    // to keep the set-up out of the timing.
    static TTemplates templates;
    return templates;
}

void BM_TemplateLoadFromLocalFile(benchmark::State &state)
{
    TdmDDBB &ddbb = Templates().ddbb;
    for (auto _ : state)
        for (const QString &side : {CardLayout::Front, CardLayout::Back}) {
            benchmark::DoNotOptimize(ddbb.CardSideRead(QStringLiteral("template-2"), side));
            benchmark::DoNotOptimize(ddbb.CardFieldsRead(QStringLiteral("template-2"), side));
        }
}
BENCHMARK(BM_TemplateLoadFromLocalFile)->Unit(benchmark::kMillisecond);

void BM_TemplateLoadFromServer(benchmark::State &state)
{
    TServerStore &server = Templates().server;
    for (auto _ : state)
        benchmark::DoNotOptimize(server.DesignRead(QStringLiteral("template-2")));
}
BENCHMARK(BM_TemplateLoadFromServer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        // Tested before the server check, so a desk goes straight to its cards. The five arguments
        // are the program, the switch, the desk's name, its file and its card count.
        if (args.size() == 5 && args[1] == QLatin1String("--desk"))
            return RunDesk(args[2], args[3], args[4].toInt());
        if (!PgTestServer::Running()) {
            // A server of the benchmark's own, stopped again at the end.
            QTemporaryDir state;
            // Blocks until the script ends, which keeps the temporary folder alive that long, and
            // passes on its exit code. The arguments still begin with this program's path.
            return QProcess::execute(
                QStringLiteral(PG_SERVER_SCRIPT),
                QStringList{QStringLiteral("run"), state.filePath(QStringLiteral("state"))} + args);
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const Exception &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.Message()));
        return 1;
    }
    return 0;
}
