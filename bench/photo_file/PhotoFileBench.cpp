// A phone's photo chosen as a user's photo: a 4032 x 3024 JPEG (12 megapixels) read, framed and
// made ready for the server. What the operator feels is the window's longest stall, the time
// between two turns of its event loop: it must stay under 0.2 s. Reading the file on the window's
// thread, as the program once did, is measured beside it.
#include "camera/PhotoCrop.h"
#include "template_store/Base64.h"
#include "template_store/PictureReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>

namespace {

// Detail everywhere, as a photo has, so the decoder has real work.
QString PhoneJpeg(const QTemporaryDir &dir)
{
    QImage photo(4032, 3024, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb((x * 7 + y) & 0xff, (x ^ y) & 0xff, (x * y / 97) & 0xff);
    }
    const QString file = dir.filePath("phone.jpg");
    photo.save(file, "JPEG", 90);
    return file;
}

// The longest time between two turns of the event loop while work runs.
class TStallMeter
{
public:
    TStallMeter()
    {
        FTick.setInterval(1);
        QObject::connect(&FTick, &QTimer::timeout, [this] { Turn(); });
        FTick.start();
        FSince.start();
    }
    void Turn()
    {
        FLongest = std::max(FLongest, FSince.nsecsElapsed());
        FSince.restart();
    }
    double LongestMs() const { return FLongest / 1e6; }

private:
    QTimer FTick;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
};

const QString &File()
{
    static QTemporaryDir dir;
    static const QString file = PhoneJpeg(dir);
    return file;
}

void BM_FramedOffTheWindowsThread(benchmark::State &state)
{
    double opening = 0, reading = 0, ok = 0;
    for (auto _ : state) {
        QElapsedTimer open;
        open.start();
        auto dialog = std::make_unique<TFPhotoCrop>(nullptr, "Photo", 76, File());
        dialog->show();
        opening = std::max(opening, open.nsecsElapsed() / 1e6);
        {
            TStallMeter meter;
            QEventLoop read;
            QObject::connect(dialog.get(), &TFPhotoCrop::PictureRead, &read, &QEventLoop::quit);
            QTimer::singleShot(30000, &read, &QEventLoop::quit);
            read.exec();
            QApplication::processEvents();
            meter.Turn();
            reading = std::max(reading, meter.LongestMs());
        }
        QElapsedTimer press;
        press.start();
        dialog->findChild<QToolButton *>("btnOk")->click();
        benchmark::DoNotOptimize(PhotoToBase64(dialog->Photo()));
        ok = std::max(ok, press.nsecsElapsed() / 1e6);
    }
    // Each is a stretch the window cannot turn its event loop.
    state.counters["open_ms"] = opening;
    state.counters["longest_stall_while_reading_ms"] = reading;
    state.counters["ok_and_encode_ms"] = ok;
}

void BM_ReadOnTheWindowsThread(benchmark::State &state)
{
    double longest = 0;
    for (auto _ : state) {
        TStallMeter meter;
        QApplication::processEvents();
        benchmark::DoNotOptimize(PictureReader::ReadFile(File()));
        meter.Turn();
        longest = std::max(longest, meter.LongestMs());
    }
    state.counters["longest_stall_ms"] = longest;
}

BENCHMARK(BM_FramedOffTheWindowsThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadOnTheWindowsThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's main window is up when a photo is chosen: the first window's start-up is not
    // the framing's.
    QToolButton first;
    first.show();
    QApplication::processEvents();
    File(); // made before the clock runs
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
