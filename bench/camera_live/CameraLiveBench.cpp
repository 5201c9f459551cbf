// The live picture of the camera dialog: 300 frames of 1280 x 720 as a webcam sends them (NV12),
// handed over as the camera source hands them, converted at the view's size, adjusted in brightness
// and contrast, and shown in the dialog, which repaints after each one. Frames per second must stay at or
// above the camera's 30. The stages on their own are measured too, to see where the time goes.
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "camera/Camera.h"
#include "camera/QtCapture.h"
#include "card/PhotoAdjust.h"

#include <QApplication>
#include <QGraphicsView>
#include <QTemporaryDir>
#include <QVideoFrameFormat>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

constexpr int Frames = 300;
const QSize FrameSize(1280, 720);

// The pixels a camera sends: a gradient of light and some colour, so the conversion has real work.
struct TWebcamPixels
{
    TWebcamPixels()
    {
        luma.resize(size_t(FrameSize.width()) * size_t(FrameSize.height()));
        chroma.resize(luma.size() / 2);
        for (int y = 0; y < FrameSize.height(); ++y)
            for (int x = 0; x < FrameSize.width(); ++x)
                luma[size_t(y * FrameSize.width() + x)] = uchar((x + y) & 0xff);
        for (size_t i = 0; i < chroma.size(); ++i)
            chroma[i] = uchar((i / size_t(FrameSize.width()) * 3) & 0xff);
    }

    // A new frame each time, as the camera sends them: a frame converts its picture only once.
    QVideoFrame Frame() const
    {
        QVideoFrame frame(QVideoFrameFormat(FrameSize, QVideoFrameFormat::Format_NV12));
        frame.map(QVideoFrame::WriteOnly);
        for (int y = 0; y < FrameSize.height(); ++y)
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), &luma[size_t(y * FrameSize.width())],
                        size_t(FrameSize.width()));
        for (int y = 0; y < FrameSize.height() / 2; ++y)
            std::memcpy(frame.bits(1) + y * frame.bytesPerLine(1), &chroma[size_t(y * FrameSize.width())],
                        size_t(FrameSize.width()));
        frame.unmap();
        return frame;
    }

    std::vector<uchar> luma, chroma;
};

// The frames of the benchmark, handed to the dialog as a camera would.
class TFeedSource : public TCaptureSource
{
public:
    QStringList Devices() override { return {"Benchmark camera"}; }
    QList<TCaptureFormat> Formats(int) override { return {{FrameSize, 30}}; }
    void SelectDevice(int) override { FChosen = true; }
    bool HasDevice() const override { return FChosen; }
    void SelectFormat(int) override {}
    void Start() override { FCapturing = true; }
    void Stop() override { FCapturing = false; }
    bool Capturing() const override { return FCapturing; }
    void Feed(const QVideoFrame &frame) { emit FrameReady(CameraFrame(frame)); }

private:
    bool FChosen = false;
    bool FCapturing = false;
};

void FramesPerSecond(benchmark::State &state)
{
    state.counters["frames_per_second"] =
        benchmark::Counter(double(Frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Conversion(benchmark::State &state)
{
    const TWebcamPixels pixels;
    for (auto _ : state)
        for (int i = 0; i < Frames; ++i)
            benchmark::DoNotOptimize(ConvertVideoFrame(pixels.Frame()));
    FramesPerSecond(state);
}

void BM_Effect(benchmark::State &state)
{
    const QImage picture = ConvertVideoFrame(TWebcamPixels().Frame());
    for (auto _ : state)
        for (int i = 0; i < Frames; ++i)
            benchmark::DoNotOptimize(PhotoAdjust::AdjustBrightnessContrast(picture, 0.1, 1.5));
    FramesPerSecond(state);
}

void BM_LivePath(benchmark::State &state)
{
    const TWebcamPixels pixels;
    for (auto _ : state) {
        state.PauseTiming();
        QImage photo;
        auto source = std::make_unique<TFeedSource>();
        TFeedSource *feed = source.get();
        TFCamera dialog(nullptr, "Photo", 76, photo, std::move(source));
        dialog.show();
        QCoreApplication::processEvents();
        if (!feed->Capturing())
            state.SkipWithError("the dialog did not start the camera");
        state.ResumeTiming();
        for (int i = 0; i < Frames; ++i) {
            feed->Feed(pixels.Frame());
            dialog.LiveView()->viewport()->repaint();
        }
        if (dialog.CameraBitmap().size() != FrameSize)
            state.SkipWithError("the frames did not reach the live picture");
    }
    FramesPerSecond(state);
}

BENCHMARK(BM_Conversion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Effect)->Unit(benchmark::kMillisecond)->UseRealTime();
// The CPU column counts every thread: Qt scales and converts large pictures on a pool of its own.
BENCHMARK(BM_LivePath)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The dialog remembers its choices: in a settings folder of the benchmark's own.
    QTemporaryDir settings;
    qputenv("PICTORA_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    InitPictoraParameters();
    // The dialog opens on the benchmark's camera, capturing.
    TAPIRegistry reg(SettingsFolder, true);
    reg.WriteInteger(Setting::CameraDevice.Name, 0);
    reg.WriteInteger(QString(Setting::CameraResolutionPrefix.Name) + "0", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
