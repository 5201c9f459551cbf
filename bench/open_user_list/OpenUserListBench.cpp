// Opening the user list of a large site, as the operator waits for it: the
// program's OpenUserList from the request to the filled grid, one filter
// rebuild, and the memory. The baseline is the bare client load
// (getUsersList alone) measured in the same run against the same server.
// While the list opens, a timer on the window's thread measures the longest
// time the window went without turning its event loop (without painting).
// Memory: the peak of each opening alone, the resident size after 25
// openings, and after the window and its list are freed against before the
// window was made.
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "base/Platform.h"
#include "config/Crypt.h"
#include "server_api/BS2_API.h"
#include "shell/Main.h"
#include "shell/ProgramParts.h"
#include "shell/UsersModel.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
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

// A figure of /proc/self/status in MB: VmHWM the peak resident memory, VmRSS the resident now.
double StatusMB(const char *name)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression figure(QString::fromLatin1(name) + R"(:\s+(\d+) kB)");
    const QRegularExpressionMatch match = figure.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

double PeakMemoryMB()
{
    return StatusMB("VmHWM");
}

double ResidentMB()
{
    return StatusMB("VmRSS");
}

// Starts the peak over from the resident size now, so each run has a peak of its own.
void ResetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::fprintf(stderr, "The peak memory cannot be reset here: the figures add up over runs.\n");
}

// The longest time between two turns of this thread's event loop while it watches: a fast
// timer notes each turn.
class TStallWatch
{
public:
    TStallWatch()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Turn(); });
    }
    void Start()
    {
        FClock.start();
        FLast = 0;
        FTimer.start();
    }
    void Stop()
    {
        Turn();
        FTimer.stop();
    }
    double LongestMs() const { return double(FLongest) / 1e6; }

private:
    void Turn()
    {
        const qint64 now = FClock.nsecsElapsed();
        FLongest = std::max(FLongest, now - FLast);
        FLast = now;
    }

    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
};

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
    TStallWatch stalls;
    double peak = 0;
    for (auto _ : state) {
        ResetPeakMemory();
        stalls.Start();
        Window->OpenUserList();
        stalls.Stop();
        peak = std::max(peak, PeakMemoryMB());
    }
    if (Window->UsersModel()->rowCount() != SiteUsers())
        state.SkipWithError("the grid does not show every user");
    state.counters["rows"] = Window->UsersModel()->rowCount();
    state.counters["stall_ms"] = stalls.LongestMs();
    state.counters["run_peak_MB"] = peak;
    state.counters["resident_MB"] = ResidentMB();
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
    // This list goes as the window's do, so the memory after the window is freed is the window's.
    users.reset();
    ReturnFreeMemory();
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
            if (run.run_type == Run::RT_Iteration) {
                FMilliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
                for (const auto &counter : run.counters)
                    FCounters[run.benchmark_name() + " " + counter.first] = counter.second.value;
            }
    }

    void Summary(double beforeWindowMB, double afterWindowMB) const
    {
        std::printf("\n%d users; program peak memory after start-up %.0f MB\n", SiteUsers(), FStartPeakMB);
        const auto open = Find("BM_OpenUserList/iterations:5");
        const auto bare = Find("BM_GetUsersList/iterations:5");
        if (open && bare)
            std::printf(
                "OpenUserList %.0f ms, bare getUsersList %.0f ms: the grid adds %.1f %% (goal < 25 %%)\n",
                *open, *bare, (*open / *bare - 1) * 100);
        const auto stall = FindCounter("BM_OpenUserList/iterations:5 stall_ms");
        const auto peak = FindCounter("BM_OpenUserList/iterations:5 run_peak_MB");
        const auto reopened = FindCounter("BM_OpenUserList25/iterations:25 resident_MB");
        if (stall && peak)
            std::printf("an opening: longest stall of the window %.1f ms (goal < 50 ms), peak %.0f MB\n",
                        *stall, *peak);
        if (reopened)
            std::printf("resident after 25 more openings %.0f MB (goal < 450 MB)\n", *reopened);
        std::printf("resident before the window %.0f MB, after it and its list were freed %.0f MB (goal: "
                    "within 50 MB)\n",
                    beforeWindowMB, afterWindowMB);
        for (int i = 0; i < int(std::size(Filters)); ++i)
            if (const auto filter = Find("BM_FilterRebuild/" + std::to_string(i)))
                std::printf("filter rebuild \"%s\" %.1f ms (goal < 50 ms)\n", Filters[i], *filter);
    }

private:
    static std::optional<double> Lookup(const std::map<std::string, double> &figures, const std::string &name)
    {
        const auto found = figures.find(name);
        return found == figures.end() ? std::nullopt : std::optional<double>(found->second);
    }
    std::optional<double> Find(const std::string &name) const { return Lookup(FMilliseconds, name); }
    std::optional<double> FindCounter(const std::string &name) const { return Lookup(FCounters, name); }

    std::map<std::string, double> FMilliseconds;
    std::map<std::string, double> FCounters;
    double FStartPeakMB;
};

} // namespace

BENCHMARK(BM_OpenUserList)->Unit(benchmark::kMillisecond)->Iterations(5);
// The resident size after many reopenings: memory that each opening leaves behind adds up here.
BENCHMARK(BM_OpenUserList)->Name("BM_OpenUserList25")->Unit(benchmark::kMillisecond)->Iterations(25);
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
    TDM_BS2API client(nullptr);
    const double beforeWindowMB = ResidentMB();
    auto window = std::make_unique<TFMain>(QStringList(), TProgramParts{ddbb, cardLog, client, {}, {}});
    Window = window.get();
    if (!Window->UserListShown()) {
        std::fprintf(stderr, "The program did not reach the user list.\n");
        return 1;
    }

    TSummaryReporter reporter(PeakMemoryMB());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    window.reset();
    reporter.Summary(beforeWindowMB, ResidentMB());
    benchmark::Shutdown();
    return 0;
}
