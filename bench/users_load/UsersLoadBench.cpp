// Loading the whole user list as the main window does, against what bounds it:
// the time curl takes to fetch the same answer from the same simulator process,
// plus a bare simdjson parse of the answer bytes; for 1,000, 10,000 and 100,000
// users. The summary at the end gives the best time of each and the ratio
// load / (curl + parse).
//
//   users_load [benchmark flags]
//
// Each size runs its own simulator process; the peak memory of a load is taken
// in a fresh process of this program (--memory-probe), so earlier sizes and the
// simulator's own data do not count.
#include "base/Exception.h"
#include "server_api/BS2_API.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <limits>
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

// Runs curl with these arguments and answers its standard output.
QByteArray Curl(const QStringList &arguments)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), QStringList{"--silent", "--show-error", "--fail"} + arguments);
    if (!curl.waitForFinished(300000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        throw Exception(QStringLiteral("curl failed (%1): %2")
                            .arg(curl.errorString(), QString::fromLocal8Bit(curl.readAllStandardError())));
    return curl.readAllStandardOutput();
}

// A session of its own for curl, from the simulator's login.
QString CurlSession(const QString &apiUrl)
{
    const QByteArray headers =
        Curl({"--dump-header", "-", "--output", "/dev/null", "--header", "Content-Type: application/json",
              "--data", R"({"User":{"login_id":"admin","password":"admin"}})", apiUrl + "login"});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("bs-session-id: *([0-9a-f]+)"),
                                                             QRegularExpression::CaseInsensitiveOption)
                                              .match(QString::fromLatin1(headers));
    if (!match.hasMatch())
        throw Exception(QStringLiteral("The simulator gave curl no session: ") +
                        QString::fromLatin1(headers));
    return match.captured(1);
}

const char *const ListPath = "users?limit=0&group_id=1";

struct TSize
{
    int users;
    std::unique_ptr<TSimulatorProcess> simulator;
    std::unique_ptr<TDM_BS2API> api;
    QString curlSession;
    simdjson::padded_string answer;
    double peakMegabytes = 0;
    // Best times in seconds, of all iterations of the benchmarks below.
    double curlSeconds = std::numeric_limits<double>::infinity();
    double parseSeconds = std::numeric_limits<double>::infinity();
    double freshParseSeconds = std::numeric_limits<double>::infinity();
    double loadSeconds = std::numeric_limits<double>::infinity();
    double answerSeconds = std::numeric_limits<double>::infinity(); // the client's fetch and parse alone
};

void PrepareSize(TSize &size)
{
    size.simulator = std::make_unique<TSimulatorProcess>(size.users);
    size.api = LoggedInClient(size.simulator->Url());
    size.curlSession = CurlSession(size.simulator->Url());
    size.answer = simdjson::padded_string(size.api->Get(size.simulator->Url() + ListPath).toStdString());
    size.peakMegabytes = ProbePeakMegabytes(size.simulator->Url());
}

// curl's own measure of the request, from connecting to the last byte written to /dev/null.
void BM_CurlFetch(benchmark::State &state, TSize *size)
{
    for (auto _ : state) {
        const QList<QByteArray> figures =
            Curl({"--output", "/dev/null", "--header", "bs-session-id: " + size->curlSession, "--write-out",
                  "%{time_total} %{size_download}", size->simulator->Url() + ListPath})
                .split(' ');
        if (figures.size() != 2 || figures[1].toULongLong() != size->answer.size())
            throw Exception(QStringLiteral("curl fetched another answer than the client"));
        const double seconds = figures[0].toDouble();
        state.SetIterationTime(seconds);
        size->curlSeconds = std::min(size->curlSeconds, seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size->answer.size()));
}

// A bare parse; with a fresh parser each time, its buffers are new memory as in
// the client, which gives them back after a long answer to keep its peak low.
void BM_BareParse(benchmark::State &state, TSize *size, bool freshParser)
{
    simdjson::dom::parser parser;
    simdjson::dom::document document;
    double &best = freshParser ? size->freshParseSeconds : size->parseSeconds;
    for (auto _ : state) {
        if (freshParser)
            parser = simdjson::dom::parser();
        QElapsedTimer clock;
        clock.start();
        simdjson::dom::element root;
        if (parser
                .parse_into_document(document, reinterpret_cast<const uint8_t *>(size->answer.data()),
                                     size->answer.size(), false)
                .get(root) != simdjson::SUCCESS)
            throw Exception(QStringLiteral("The list answer is not JSON"));
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size->answer.size()));
}

// The same request without building the records: the client's transfer and parse.
void BM_GetUsersAnswer(benchmark::State &state, TSize *size)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TResponse response;
        size->api->getUsers(response, 1);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (!response.ok)
            throw Exception(QStringLiteral("The user list failed: ") + response.message);
        state.SetIterationTime(seconds);
        size->answerSeconds = std::min(size->answerSeconds, seconds);
    }
}

void BM_GetUsersList(benchmark::State &state, TSize *size)
{
    size_t count = 0;
    for (auto _ : state) {
        // Freeing the list is not part of loading it: only the load is timed.
        auto users = std::make_unique<TUsers>();
        QElapsedTimer clock;
        clock.start();
        LoadAll(*size->api, *users);
        const double iteration = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(iteration);
        size->loadSeconds = std::min(size->loadSeconds, iteration);
        count = users->user.size();
        users.reset();
        // Settle the allocator's debts from freeing the list here, not in the next timed load.
        malloc_trim(0);
    }
    state.counters["users"] = double(count);
    state.counters["answer_MB"] = double(size->answer.size()) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = size->peakMegabytes;
}

void PrintSummary(const std::vector<std::unique_ptr<TSize>> &sizes)
{
    std::printf("\nBest times (ms)   curl    parse  parse*   answer     load  load/(curl+parse)  peak MB\n"
                "(parse*: with a fresh parser; answer: the client's fetch and parse without the records)\n");
    for (const auto &size : sizes)
        if (size->loadSeconds < std::numeric_limits<double>::infinity()) // not left out by a filter
            std::printf("%7d users %8.1f %8.1f %7.1f %8.1f %8.1f %18.2f %8.1f\n", size->users,
                        size->curlSeconds * 1e3, size->parseSeconds * 1e3, size->freshParseSeconds * 1e3,
                        size->answerSeconds * 1e3, size->loadSeconds * 1e3,
                        size->loadSeconds / (size->curlSeconds + size->parseSeconds), size->peakMegabytes);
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
        benchmark::RegisterBenchmark(("BM_CurlFetch" + suffix).c_str(), BM_CurlFetch, size.get())
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(2.0);
        benchmark::RegisterBenchmark(("BM_BareParse" + suffix).c_str(), BM_BareParse, size.get(), false)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("BM_BareParseFreshParser" + suffix).c_str(), BM_BareParse, size.get(),
                                     true)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("BM_GetUsersAnswer" + suffix).c_str(), BM_GetUsersAnswer, size.get())
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(2.0);
        benchmark::RegisterBenchmark(("BM_GetUsersList" + suffix).c_str(), BM_GetUsersList, size.get())
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(2.0);
    }
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const Exception &failure) {
        std::fprintf(stderr, "users_load: %s\n", qPrintable(failure.Message()));
        return 1;
    }
    benchmark::Shutdown();
    PrintSummary(sizes);
    return 0;
}
