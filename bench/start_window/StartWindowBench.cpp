// Start to a usable window: the time from starting the program until its window is shown and its
// event loop turns (pictora --quit-after-load prints its line then, on a fresh settings profile with
// no server, so the start stays on the configuration page), and the peak memory at that moment;
// against an empty Qt Widgets window started the same way. Shutting down is not timed. On a busy
// machine the time on the processor until then (cpu_ms) varies less than the time that passed.
//
//   start_window [benchmark flags]
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

double PeakMegabytesOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB"))
                                              .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

// The time the process has run on a processor so far, from the scheduler's own count.
double CpuMillisecondsOf(qint64 pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    return schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
}

void BM_StartToWindow(benchmark::State &state, const char *program, QStringList arguments)
{
    QTemporaryDir profile;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PICTORA_CONFIG_HOME", profile.path());
    environment.insert("HOME", profile.path());
    if (environment.value("QT_QPA_PLATFORM").isEmpty())
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    double peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        if (!process.waitForReadyRead(30000)) {
            state.SkipWithError("the program printed nothing");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        peak = std::max(peak, PeakMegabytesOf(process.processId()));
        cpu += CpuMillisecondsOf(process.processId());
        process.waitForFinished(30000);
    }
    state.counters["peak_MB"] = peak;
    state.counters["cpu_ms"] = cpu / double(std::max<int64_t>(1, state.iterations()));
}

} // namespace

BENCHMARK_CAPTURE(BM_StartToWindow, pictora, PICTORA_PROGRAM, QStringList{"--quit-after-load"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_StartToWindow, empty_window, EMPTY_WINDOW_PROGRAM, QStringList())
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

BENCHMARK_MAIN();
