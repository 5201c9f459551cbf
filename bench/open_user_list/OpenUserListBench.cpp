// Opening the user list of a large site, as the operator waits for it: the
// program's OpenUserList from the request to the filled grid, one filter
// rebuild, and the peak memory. The baseline is the bare client load
// (getUsersList alone) measured in the same run against the same server.
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "config/Crypt.h"
#include "server_api/BS2_API.h"
#include "shell/Main.h"
#include "shell/ProgramParts.h"
#include "shell/UsersModel.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <signal.h>
#include <sys/prctl.h>

namespace {

const QString Login = "bench-admin";
const QString Password = "bench-password";

int SiteUsers()
{
    const int users = qEnvironmentVariableIntValue("PICTORA_BENCH_USERS");
    return users > 0 ? users : 100000;
}

// Peak resident memory of this process so far, in MB.
double PeakMemoryMB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression peak(R"(VmHWM:\s+(\d+) kB)");
    const QRegularExpressionMatch match = peak.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

// The simulator as a separate process, serving the site on an ephemeral port.
class TSiteServer
{
public:
    TSiteServer()
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // However this process ends, the server ends with it.
        FProcess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        FProcess.start(BS2SIM_PROGRAM, {"--users", QString::number(SiteUsers()), "--admin-login", Login,
                                        "--admin-password", Password});
        const QRegularExpression serving(R"(Serving \d+ users at http://127\.0\.0\.1:(\d+)/api/)");
        QString output;
        while (FProcess.waitForReadyRead(120000)) {
            output += QString::fromLocal8Bit(FProcess.readAll());
            const QRegularExpressionMatch match = serving.match(output);
            if (match.hasMatch()) {
                FPort = match.captured(1).toInt();
                return;
            }
        }
        std::fprintf(stderr, "The simulator did not start: %s\n", qPrintable(output));
        std::exit(1);
    }
    ~TSiteServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }

    int Port() const { return FPort; }

private:
    QProcess FProcess;
    int FPort = 0;
};

// The program's main window on a settings profile of its own, logged in to the site.
struct TBenchProgram
{
    TBenchProgram()
    {
        qputenv("PICTORA_CONFIG_HOME", settings.path().toLocal8Bit());
        InitPictoraParameters();
        TAPIRegistry reg(SettingsFolder, true);
        reg.WriteString("bs2-api-protocol", "http");
        reg.WriteString("bs2-api-ip", "127.0.0.1");
        reg.WriteString("bs2-api-port", QString::number(server.Port()));
        reg.WriteString("bs2-userid", Login);
        reg.WriteString("bs2-password",
                        TCrypt::EncodePWDEx(Password, TCrypt::PasswordSecurityString(), 0, 5));
    }

    TSiteServer server;
    QTemporaryDir settings;
};

TBenchProgram *Program = nullptr;
TFMain *Window = nullptr;

void BM_OpenUserList(benchmark::State &state)
{
    for (auto _ : state)
        Window->OpenUserList();
    if (Window->UsersModel()->rowCount() != SiteUsers())
        state.SkipWithError("the grid does not show every user");
    state.counters["rows"] = Window->UsersModel()->rowCount();
}

// A filter that finds some users, and one that finds none (every field scanned).
const char *const Filters[] = {"mart", "zzz"};

void BM_FilterRebuild(benchmark::State &state)
{
    auto *filter = Window->findChild<QLineEdit *>("eFiltre");
    filter->setText(Filters[state.range(0)]);
    for (auto _ : state)
        Window->btnFiltreClick();
    state.SetLabel(Filters[state.range(0)]);
    state.counters["rows"] = Window->UsersModel()->rowCount();
    filter->clear();
    Window->btnFiltreClick();
}

// Loads as OpenUserList does (the old list freed before the next arrives), after
// one untimed load, so both runs reuse memory the same way.
void BM_GetUsersList(benchmark::State &state)
{
    TDM_BS2API api(nullptr);
    TResponse response;
    api.Login(response, false, "127.0.0.1", QString::number(Program->server.Port()), Login, Password, "3000");
    auto users = std::make_unique<TUsers>();
    api.getUsersList(response, *users, 1, QString());
    for (auto _ : state) {
        users.reset();
        users = std::make_unique<TUsers>();
        api.getUsersList(response, *users, 1, QString());
        if (int(users->user.size()) != SiteUsers())
            state.SkipWithError("the client did not load every user");
    }
}

// Keeps each benchmark's mean time and the program's memory peak for the summary.
class TSummaryReporter : public benchmark::ConsoleReporter
{
public:
    explicit TSummaryReporter(double startPeakMB) : FStartPeakMB(startPeakMB) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                FMilliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        // The bare client runs last; the peak before it is the program's.
        if (!runs.empty() && runs.front().run_name.function_name != "BM_GetUsersList")
            FProgramPeakMB = PeakMemoryMB();
    }

    void Summary() const
    {
        std::printf("\n%d users; program peak memory after start-up %.0f MB, after the runs %.0f MB (goal < "
                    "500 MB)\n",
                    SiteUsers(), FStartPeakMB, FProgramPeakMB);
        const auto open = Find("BM_OpenUserList/iterations:5");
        const auto bare = Find("BM_GetUsersList/iterations:5");
        if (open && bare)
            std::printf(
                "OpenUserList %.0f ms, bare getUsersList %.0f ms: the grid adds %.1f %% (goal < 25 %%)\n",
                *open, *bare, (*open / *bare - 1) * 100);
        for (int i = 0; i < int(std::size(Filters)); ++i)
            if (const auto filter = Find("BM_FilterRebuild/" + std::to_string(i)))
                std::printf("filter rebuild \"%s\" %.1f ms (goal < 50 ms)\n", Filters[i], *filter);
    }

private:
    std::optional<double> Find(const std::string &name) const
    {
        const auto found = FMilliseconds.find(name);
        return found == FMilliseconds.end() ? std::nullopt : std::optional<double>(found->second);
    }

    std::map<std::string, double> FMilliseconds;
    double FStartPeakMB;
    double FProgramPeakMB = 0;
};

} // namespace

BENCHMARK(BM_OpenUserList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilterRebuild)->Unit(benchmark::kMillisecond)->DenseRange(0, 1);
BENCHMARK(BM_GetUsersList)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    TBenchProgram program;
    Program = &program;
    TdmDDBB ddbb;
    TCardLog cardLog(ddbb);
    auto window = std::make_unique<TFMain>(QStringList(), TProgramParts{ddbb, cardLog, {}, {}});
    Window = window.get();
    if (!Window->UserListShown()) {
        std::fprintf(stderr, "The program did not reach the user list.\n");
        return 1;
    }

    TSummaryReporter reporter(PeakMemoryMB());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Summary();
    window.reset();
    benchmark::Shutdown();
    return 0;
}
