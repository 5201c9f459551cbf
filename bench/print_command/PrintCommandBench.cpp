// pictora print of 500 simulated users into one PDF, from a fresh process each time: the whole run
// from start to end, and the program's resident memory when its progress reaches card 100 and card
// 500 (read from /proc/PID/status as the lines arrive; flat when nothing grows per card).
#include "Bs2Simulator.h"
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "config/ConnectionSettings.h"
#include "template_store/DDBB.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

const int Users = 500;

// Resident memory of the process in MB; 0 where there is no /proc.
double ResidentMB(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The stored settings of an operator who passed the login test against a site of 500 users.
struct TPrintSite
{
    TPrintSite()
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "PICTORA_CONFIG_HOME"})
            qputenv(name, home.path().toLocal8Bit());
        InitPictoraParameters();
        TConnectionSettings connection;
        connection.Https = false;
        connection.IP = "127.0.0.1";
        connection.Port = QString::number(sim.start());
        connection.TAPort = "1";
        connection.UserId = "admin";
        connection.Password = "admin";
        TAPIRegistry reg(SettingsFolder, true);
        connection.Save(reg);
        reg.WriteString(Setting::DatabasePath.Name, home.filePath("cards.db"));
        TdmDDBB ddbb;
        ddbb.connectar(home.filePath("cards.db")); // the seed templates
    }

    QTemporaryDir home;
    bs2sim::Simulator sim{bs2sim::Options{Users}};
};

std::unique_ptr<TPrintSite> TheSite;

void BM_PrintCommand500UsersToOnePdf(benchmark::State &state)
{
    if (!TheSite)
        TheSite = std::make_unique<TPrintSite>();
    const QString pdf = TheSite->home.filePath("cards.pdf");
    double at100 = 0, at500 = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess program;
        program.setReadChannel(QProcess::StandardError);
        // Every user of the site: an empty filter shows them all.
        program.start(PICTORA_PROGRAM, {"print", "--template", "template-2", "--filter", "", "--pdf", pdf});
        QByteArray err;
        while (program.state() != QProcess::NotRunning && program.waitForReadyRead(30000)) {
            err += program.readAllStandardError();
            for (int newline; (newline = err.indexOf('\n')) >= 0; err.remove(0, newline + 1)) {
                const QByteArray line = err.left(newline);
                // Said before each card: "User 101" follows card 100.
                if (line.startsWith("User 101 of "))
                    at100 = ResidentMB(program.processId());
                if (line.startsWith(QString("User %1 of ").arg(Users).toLatin1()))
                    at500 = ResidentMB(program.processId());
            }
        }
        program.waitForFinished(60000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (program.exitCode() != 0)
            state.SkipWithError(("pictora print ended with " + std::to_string(program.exitCode()) + ": " +
                                 program.readAllStandardError().toStdString())
                                    .c_str());
    }
    state.counters["MB_at_card_100"] = at100;
    state.counters["MB_at_card_500"] = at500;
    state.counters["MB_growth"] = at500 - at100;
}

BENCHMARK(BM_PrintCommand500UsersToOnePdf)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheSite.reset();
    return 0;
}
