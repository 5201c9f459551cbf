// The live picture of the camera dialog: 300 frames of 1280 x 720 as a webcam sends them (NV12),
// handed over as the camera source hands them, converted at the view's size, adjusted in brightness
// and contrast, and shown in the dialog, which repaints after each one. Frames per second must stay at or
// above the camera's 30. The stages on their own are measured too, to see where the time goes.
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "camera/Camera.h"
#include "camera/CropPicture.h"
#include "camera/FaceDetector.h"
#include "camera/QtCapture.h"
#include "camera/SyntheticCapture.h"
#include "card/PhotoAdjust.h"

#include <QApplication>
#include <QEventLoop>
#include <QGraphicsView>
#include <QTemporaryDir>
#include <QTimer>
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
    // A picture as the camera would send it: BT.601 video range, chroma averaged over 2 x 2.
    explicit TWebcamPixels(const QImage &picture)
    {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32).scaled(FrameSize);
        luma.resize(size_t(FrameSize.width()) * size_t(FrameSize.height()));
        chroma.resize(luma.size() / 2);
        for (int y = 0; y < FrameSize.height(); ++y)
            for (int x = 0; x < FrameSize.width(); ++x) {
                const QRgb p = rgb.pixel(x, y);
                luma[size_t(y * FrameSize.width() + x)] =
                    uchar(((66 * qRed(p) + 129 * qGreen(p) + 25 * qBlue(p) + 128) >> 8) + 16);
            }
        for (int y = 0; y < FrameSize.height() / 2; ++y)
            for (int x = 0; x < FrameSize.width() / 2; ++x) {
                const QRgb p = rgb.pixel(2 * x, 2 * y);
                uchar *uv = &chroma[size_t(y * FrameSize.width() + 2 * x)];
                uv[0] = uchar(((-38 * qRed(p) - 74 * qGreen(p) + 112 * qBlue(p) + 128) >> 8) + 128);
                uv[1] = uchar(((112 * qRed(p) - 94 * qGreen(p) - 18 * qBlue(p) + 128) >> 8) + 128);
            }
    }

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

// The dialog on the benchmark's camera, open and capturing.
struct TLiveDialog
{
    TLiveDialog()
        : source(std::make_unique<TFeedSource>()), feed(source.get()),
          dialog(nullptr, "Photo", 76, photo, std::move(source))
    {
        dialog.show();
        QCoreApplication::processEvents();
    }
    QImage photo;
    std::unique_ptr<TFeedSource> source;
    TFeedSource *feed;
    TFCamera dialog;
};

void BM_LivePath(benchmark::State &state)
{
    const TWebcamPixels pixels;
    for (auto _ : state) {
        state.PauseTiming();
        TLiveDialog live;
        if (!live.feed->Capturing())
            state.SkipWithError("the dialog did not start the camera");
        state.ResumeTiming();
        for (int i = 0; i < Frames; ++i) {
            live.feed->Feed(pixels.Frame());
            live.dialog.LiveView()->viewport()->repaint();
        }
        if (live.dialog.CameraBitmap().size() != FrameSize)
            state.SkipWithError("the frames did not reach the live picture");
    }
    FramesPerSecond(state);
}

// A face before the camera, frames coming at the camera's 30 a second through the window's event
// loop, as in the dialog: detection runs a few times a second beside the view, the face box shows.
// CPU is the window's thread's alone (detection runs on another), for 90 frames; frames per
// second must stay 30.
void BM_LivePathWithFaceBox(benchmark::State &state)
{
    constexpr int Seconds = 3, Rate = 30;
    const TWebcamPixels pixels(TSyntheticCaptureSource::TestPicture(FrameSize, 0));
    for (auto _ : state) {
        state.PauseTiming();
        TLiveDialog live;
        QEventLoop loop;
        QTimer camera;
        camera.setTimerType(Qt::PreciseTimer);
        camera.setInterval(1000 / Rate);
        int sent = 0;
        QObject::connect(&camera, &QTimer::timeout, &loop, [&] {
            live.feed->Feed(pixels.Frame());
            if (++sent == Seconds * Rate)
                loop.quit();
        });
        state.ResumeTiming();
        camera.start();
        loop.exec();
        state.PauseTiming();
        const bool shown = live.dialog.CropPicture().FaceBoxes().size() == 1;
        state.ResumeTiming();
        if (!shown)
            state.SkipWithError("the live view shows no face box");
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(Seconds * Rate) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// One detection on a 1280 x 720 frame, the scaled copy made from the whole picture included.
void BM_FaceDetection(benchmark::State &state)
{
    const QImage frame = TSyntheticCaptureSource::TestPicture(FrameSize, 0);
    if (TFaceDetector::Shared()->Faces(frame).size() != 1)
        state.SkipWithError("the face was not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(TFaceDetector::Shared()->Faces(frame));
}

BENCHMARK(BM_Conversion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Effect)->Unit(benchmark::kMillisecond)->UseRealTime();
// The CPU column counts every thread: Qt scales and converts large pictures on a pool of its own.
BENCHMARK(BM_LivePath)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_LivePathWithFaceBox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// Real time: OpenCV spreads one detection over several threads, and the bar is how long it takes.
BENCHMARK(BM_FaceDetection)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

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
