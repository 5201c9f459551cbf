// Loading the whole user list as the main window does, against a bare simdjson
// parse of the same answer bytes, for 1,000, 10,000 and 100,000 users.
//
//   users_load [benchmark flags]
//
// Each size runs its own simulator process; the peak memory of a load is taken
// in a fresh process of this program (--memory-probe), so earlier sizes and the
// simulator's own data do not count.
#include "server_api/BS2_API.h"
#include "base/Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

const char *const ProbeFlag = "--memory-probe=";

// The peak resident memory of this process image. Not getrusage: its maximum
// survives exec, so a probe would report the peak of the program that started it.
double PeakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression peak(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = peak.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

// A simulator process serving a number of generated users.
class TSimulatorProcess
{
public:
    explicit TSimulatorProcess(int users)
    {
        FProcess.setProgram(QStringLiteral(BS2SIM_EXECUTABLE));
        FProcess.setArguments({"--users", QString::number(users), "--port", "0"});
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start();
        const QRegularExpression serving(QStringLiteral("at (http://127\\.0\\.0\\.1:\\d+/api/)"));
        QByteArray output;
        while (FProcess.waitForReadyRead(120000)) {
            output += FProcess.readAll();
            const QRegularExpressionMatch match = serving.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                FUrl = match.captured(1);
                return;
            }
        }
        throw Exception(QStringLiteral("The simulator did not start: ") + QString::fromUtf8(output));
    }
    ~TSimulatorProcess()
    {
        FProcess.terminate();
        FProcess.waitForFinished(10000);
    }
    const QString &Url() const { return FUrl; }

private:
    QProcess FProcess;
    QString FUrl;
};

std::unique_ptr<TDM_BS2API> LoggedInClient(const QString &apiUrl)
{
    auto api = std::make_unique<TDM_BS2API>(nullptr);
    api->SetTransferTimeout(120);
    TResponse response;
    api->Login(response, apiUrl, QStringLiteral("admin"), QStringLiteral("admin"), QString());
    return api;
}

void LoadAll(TDM_BS2API &api, TUsers &users)
{
    TResponse response;
    api.getUsersList(response, users, 1);
    if (!response.ok)
        throw Exception(QStringLiteral("The user list failed: ") + response.message);
}

// One load in this fresh process; prints its peak resident memory.
int MemoryProbe(const QString &apiUrl)
{
    try {
        std::unique_ptr<TDM_BS2API> api = LoggedInClient(apiUrl);
        const double before = PeakMegabytes();
        TUsers users;
        LoadAll(*api, users);
        std::printf("users=%zu before_mb=%.1f peak_mb=%.1f\n", users.user.size(), before, PeakMegabytes());
        return 0;
    } catch (const Exception &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.Message()));
        return 1;
    }
}

double ProbePeakMegabytes(const QString &apiUrl)
{
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ProbeFlag) + apiUrl});
    probe.waitForFinished(300000);
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("peak_mb=([0-9.]+)")).match(output);
    if (!match.hasMatch())
        throw Exception(QStringLiteral("The memory probe failed: ") +
                        QString::fromUtf8(probe.readAllStandardError()));
    return match.captured(1).toDouble();
}

struct TSize
{
    int users;
    std::unique_ptr<TSimulatorProcess> simulator;
    std::unique_ptr<TDM_BS2API> api;
    simdjson::padded_string answer;
    double bareParseSeconds = 0; // best of several
    double peakMegabytes = 0;
};

void PrepareSize(TSize &size)
{
    size.simulator = std::make_unique<TSimulatorProcess>(size.users);
    size.api = LoggedInClient(size.simulator->Url());
    size.answer = simdjson::padded_string(
        size.api->Get(size.simulator->Url() + "users?limit=0&group_id=1").toStdString());
    simdjson::dom::parser parser;
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        simdjson::dom::element root;
        if (parser.parse(size.answer).get(root) != simdjson::SUCCESS)
            throw Exception(QStringLiteral("The list answer is not JSON"));
        best = std::min(best, double(clock.nsecsElapsed()) / 1e9);
    }
    size.bareParseSeconds = best;
    size.peakMegabytes = ProbePeakMegabytes(size.simulator->Url());
}

void BM_BareParse(benchmark::State &state, TSize *size)
{
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        benchmark::DoNotOptimize(parser.parse(size->answer).get(root));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size->answer.size()));
}

void BM_GetUsersList(benchmark::State &state, TSize *size)
{
    size_t count = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Freeing the list is not part of loading it: only the load is timed.
        auto users = std::make_unique<TUsers>();
        QElapsedTimer clock;
        clock.start();
        LoadAll(*size->api, *users);
        const double iteration = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(iteration);
        seconds += iteration;
        count = users->user.size();
        users.reset();
        // Settle the allocator's debts from freeing the list here, not in the next timed load.
        malloc_trim(0);
    }
    const double secondsPerLoad = seconds / double(state.iterations());
    state.counters["users"] = double(count);
    state.counters["answer_MB"] = double(size->answer.size()) / (1024.0 * 1024.0);
    state.counters["bare_parse_ms"] = size->bareParseSeconds * 1000.0;
    state.counters["ratio_to_parse"] = secondsPerLoad / size->bareParseSeconds;
    state.counters["peak_MB"] = size->peakMegabytes;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (qstrncmp(argv[i], ProbeFlag, qstrlen(ProbeFlag)) == 0)
            return MemoryProbe(QString::fromLocal8Bit(argv[i] + qstrlen(ProbeFlag)));

    benchmark::Initialize(&argc, argv);
    std::vector<std::unique_ptr<TSize>> sizes;
    try {
        for (const int users : {1000, 10000, 100000}) {
            sizes.push_back(std::make_unique<TSize>());
            sizes.back()->users = users;
            PrepareSize(*sizes.back());
        }
    } catch (const Exception &failure) {
        std::fprintf(stderr, "users_load: %s\n", qPrintable(failure.Message()));
        return 1;
    }
    for (const auto &size : sizes) {
        const std::string suffix = "/" + std::to_string(size->users);
        benchmark::RegisterBenchmark(("BM_BareParse" + suffix).c_str(), BM_BareParse, size.get())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_GetUsersList" + suffix).c_str(), BM_GetUsersList, size.get())
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(2.0);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
