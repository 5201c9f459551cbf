// A batch of 500 simulated users printed to PDF, as one job for all (one-sided and two-sided) and
// as a job (a file) per card: cards per second, the share of the time spent waiting for the server, and the
// memory in use at card 100 and card 500 (flat when nothing grows per card). The baseline, measured in the
// same run: the 500 users read from the server alone, which is what a batch cannot go below.
#include "Bs2Simulator.h"
#include "WidgetBenchMain.h"
#include "base/Parameters.h"
#include "card_screen/BatchPrint.h"
#include "server_api/BS2_API.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

const int Users = 500;

// Resident memory in MB as the system reports it; 0 where there is no /proc.
double MemoryMB(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

struct TBatchSite
{
    TBatchSite()
    {
        qputenv("PICTORA_CONFIG_HOME", home.path().toLocal8Bit());
        InitPictoraParameters();
        TResponse response;
        api.Login(response, false, "127.0.0.1", QString::number(sim.start()), "admin", "admin", "1");
        TUsers list;
        api.getUsersList(response, list, 1, QString());
        for (const auto &user : list.user)
            users << TBatchUser{user->UserId(), user->Name(), user->PhotoExist() == "true"};
        cards.Prepare(&api, home.filePath("cards.db"), OneSided);
        // The seed template's front, and a back with the user's name, a free text and a code.
        ddbb.CardInsert(TwoSided);
        ddbb.CardSideSave(TwoSided, CardLayout::Front,
                          ddbb.CardSideReadStored(OneSided, CardLayout::Front).storedBackground,
                          CardLayout::Landscape, ddbb.CardFieldsRead(OneSided, CardLayout::Front));
        TTextSettings style;
        style.FontFamily = "Liberation Sans";
        style.FontSize = 24;
        ddbb.CardSideSave(
            TwoSided, CardLayout::Back, QString(), CardLayout::Landscape,
            {{"name", "", QRectF(20, 20, 300, 40), style},
             {CardKind::Free, "Id {user_id}, valid with a photo", QRectF(20, 80, 390, 40), style},
             {CardKind::Barcode, "{user_id}", QRectF(20, 150, 250, 90), style}});
    }

    static inline const QString OneSided = QStringLiteral("template-2");
    static inline const QString TwoSided = QStringLiteral("two-sided");

    static bs2sim::Options Site()
    {
        bs2sim::Options options;
        options.users = Users;
        return options;
    }

    QTemporaryDir home;
    bs2sim::Simulator sim{Site()};
    TDM_BS2API api{nullptr};
    TdmDDBB ddbb;
    TCardPrinter cards{ddbb};
    TCardLog log{ddbb};
    QList<TBatchUser> users;
};

// Made at first use and freed in main, while the application object still exists.
std::unique_ptr<TBatchSite> TheSite;

TBatchSite &Site()
{
    if (!TheSite)
        TheSite = std::make_unique<TBatchSite>();
    return *TheSite;
}

void PrintBatch(benchmark::State &state, TBatchJobs jobs, const QString &file,
                const QString &templateName = TBatchSite::OneSided)
{
    TBatchSite &site = Site();
    site.cards.Prepare(&site.api, site.home.filePath("cards.db"), templateName);
    double at100 = 0, at500 = 0, seconds = 0, server = 0;
    int printed = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(site.home.filePath(file));
        TBatchPrint batch(site.cards, site.log, jobs);
        batch.SetProgress([&](int number, int, const QString &) {
            if (number == 100)
                at100 = MemoryMB("VmRSS:");
            if (number == Users)
                at500 = MemoryMB("VmRSS:");
            return true;
        });
        QElapsedTimer clock;
        clock.start();
        const TBatchResult result = batch.Run(site.users, printer);
        seconds += clock.nsecsElapsed() / 1e9;
        server += result.serverMs / 1e3;
        printed += result.printed;
    }
    state.counters["cards"] = double(printed) / double(state.iterations());
    state.counters["cards_per_s"] = printed / seconds;
    state.counters["server_share"] = server / seconds;
    state.counters["MB_at_card_100"] = at100;
    state.counters["MB_at_card_500"] = at500;
    state.counters["MB_peak"] = MemoryMB("VmHWM:");
}

void BM_Batch500OneJobForAll(benchmark::State &state)
{
    PrintBatch(state, TBatchJobs::OneForAll, "all.pdf");
}

void BM_Batch500TwoSidedOneJobForAll(benchmark::State &state)
{
    PrintBatch(state, TBatchJobs::OneForAll, "two-sided.pdf", TBatchSite::TwoSided);
}

void BM_Batch500JobPerCard(benchmark::State &state)
{
    PrintBatch(state, TBatchJobs::PerUser, "card.pdf");
}

void BM_BaselineRead500UsersOnly(benchmark::State &state)
{
    TBatchSite &site = Site();
    for (auto _ : state)
        for (const TBatchUser &user : site.users) {
            TUser read;
            TResponse response;
            site.api.getUser(response, read, user.id);
            benchmark::DoNotOptimize(read.Photo().size());
        }
}

BENCHMARK(BM_BaselineRead500UsersOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Batch500OneJobForAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Batch500TwoSidedOneJobForAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Batch500JobPerCard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, [] { TheSite.reset(); });
}
